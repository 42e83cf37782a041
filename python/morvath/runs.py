"""A run's folder, read into numpy arrays and pandas data frames through the programs' own C++
readers, and analysed by the same C++ function as morvath-analyse."""

from __future__ import annotations

import itertools
import json
import operator
import os
from collections.abc import Iterator, Mapping
from functools import cached_property
from pathlib import Path
from typing import Any, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from .simulation import execute

RunFileError = _core.RunFileError
PathLike = Union[str, "os.PathLike[str]"]

# The Python names of a run's parameters and their words on the command line.
WORDS = {
    "particles": "particles",
    "tot_energy": "TotEnergy",
    "cycles": "cycles",
    "max_energy": "MaxEnergy",
    "equilibration": "equilibration",
    "seed": "RandomSeed",
    "generator": "generator",
}
REQUIRED = ("particles", "tot_energy", "cycles", "max_energy", "equilibration")
RECORD = "run.json"
SWEEPS_PER_BLOCK = 1000
SUMMARY = "summary.json"


def whole_number(name: str, value: Any) -> int:
    """The value as a Python int, for a parameter that takes whole numbers; TypeError otherwise
    (a bool or a float is refused, as the command line refuses "1e1" or "200.5")."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be a whole number, not a bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be a whole number, not {type(value).__name__}") from None


def words_of(parameters: Mapping[str, Any]) -> list[str]:
    """The command line's words for the parameters given (None: not given). Numbers are written
    as whole numbers, so no value can carry a second word."""
    words = []
    for name, value in parameters.items():
        if value is None:
            continue
        if name == "generator":
            if not isinstance(value, str):
                raise TypeError(f"generator must be a str, not {type(value).__name__}")
            text = value
        else:
            text = str(whole_number(name, value))
        words += ["@" + WORDS[name], text]
    return words


def flatten(tree: Mapping[str, Any], prefix: str = "") -> dict[str, Any]:
    """{"temperature": {"fitted": x}} as {"temperature_fitted": x}: the study tables' names."""
    flat: dict[str, Any] = {}
    for key, value in tree.items():
        if isinstance(value, Mapping):
            flat.update(flatten(value, f"{prefix}{key}_"))
        else:
            flat[f"{prefix}{key}"] = value
    return flat


def read_json(file: Path) -> Any:
    try:
        return json.loads(file.read_text())
    except ValueError as error:
        raise RunFileError(f"{file}: is not JSON: {error}") from None


class RunInterrupted(KeyboardInterrupt):
    """Ctrl-C stopped a run as a signal stops the command line: after its current sweep, its
    state checkpointed, so that .run.continue_to() (or `morvath --continue FOLDER`) goes on to
    the same bytes as a run never stopped. A KeyboardInterrupt, so that the interrupt still
    ends what called the run."""

    def __init__(self, message: str, run: Run):
        super().__init__(message)
        #: The run, continuable.
        self.run = run


class Summary(Mapping[str, Any]):
    """The analysis of a run, as summary.json holds it: groups ("parameters", "temperature",
    "particle0_energy", "demon_energy", "acceptance", "sweeps", "histogram_test", ...) of figures,
    None where a figure does not exist, with the reason beside it under "..._missing". Indexed as
    the JSON is: summary["particle0_energy"]["mean"]."""

    def __init__(self, figures: dict[str, Any], file: Path, report: Optional[str] = None):
        self._figures = figures
        self.file = file
        #: The report morvath-analyse prints, when this summary was made by Run.analyse().
        self.report = report

    def __getitem__(self, group: str) -> Any:
        return self._figures[group]

    def __iter__(self) -> Iterator[str]:
        return iter(self._figures)

    def __len__(self) -> int:
        return len(self._figures)

    def to_dict(self) -> dict[str, Any]:
        """The whole summary as plain dicts, as json.load gives it."""
        return json.loads(json.dumps(self._figures))

    def to_frame(self) -> pd.DataFrame:
        """One row of every figure under its flattened name ("temperature_fitted"), the names of
        a study's runs.csv, so that the frames of many runs concatenate into such a table."""
        return pd.DataFrame([flatten(self._figures)])

    def __repr__(self) -> str:
        return f"Summary({self.file})"


def frame(arrays: Mapping[str, np.ndarray]) -> pd.DataFrame:
    # copy=False: the columns stay the arrays the C++ reader filled, not a second copy.
    return pd.DataFrame(dict(arrays), copy=False)


class Run:
    """A run's folder: its parameters and record, particle 0's trajectory, its histograms and
    its analysis. The files are read when first asked for, each through the programs' own C++
    reader (et.dat.zst as well as et.dat); a file that cannot be read raises RunFileError, an
    OSError naming the file and line."""

    def __init__(self, folder: PathLike, words: tuple[str, ...] = ()):
        self.folder = Path(folder)
        self._words = list(words)
        if not self.folder.is_dir():
            raise FileNotFoundError(2, "no such run folder", str(self.folder))
        if not (self.folder / RECORD).exists() and not words:
            raise RunFileError(
                f"{self.folder / RECORD}: missing, so the run's parameters are unknown; a folder"
                " without its record needs them: load_run(folder, particles=..., tot_energy=...,"
                " cycles=..., max_energy=..., equilibration=...)")
        self.parameters: dict[str, Any] = _core.run_parameters(str(self.folder), self._words)
        """particles, tot_energy, cycles, max_energy, equilibration, seed and generator, from
        the record (or the words of a folder without one)."""
        #: The simulator's report (standard output of the command line), for a run made here.
        self.report: Optional[str] = None

    @property
    def record(self) -> Optional[dict[str, Any]]:
        """run.json as a dict (docs/run-record.md), or None where the folder has none."""
        file = self.folder / RECORD
        return read_json(file) if file.exists() else None

    @property
    def completed(self) -> bool:
        """Whether every planned sweep ran, as the record says; False without a record."""
        record = self.record
        return bool(record and record.get("completed"))

    @cached_property
    def _trajectory(self) -> tuple[pd.DataFrame, bool]:
        arrays = _core.read_trajectory(str(self.folder), self._words)
        cut_off = arrays.pop("cut_off")
        sweeps = np.arange(1, len(arrays["energy"]) + 1, dtype=np.int64)
        return frame({"sweep": sweeps, **arrays}), cut_off

    @property
    def trajectory(self) -> pd.DataFrame:
        """Particle 0 after every sweep, from et.dat or et.dat.zst: columns sweep (from 1),
        energy, nx, ny, nz. A run stopped while writing gives its whole rows."""
        return self._trajectory[0]

    @property
    def cut_off(self) -> bool:
        """Whether et.dat ends inside a row: the run ended while writing it."""
        return self._trajectory[1]

    @cached_property
    def histogram(self) -> Optional[pd.DataFrame]:
        """energy_distribution.dat: one row per state particle 0 was seen in after
        equilibration, columns energy and count (states of one energy are separate rows); None
        for a run that has not written it (one stopped early)."""
        if not (self.folder / "energy_distribution.dat").exists():
            return None
        return frame(_core.read_histogram(str(self.folder), self._words))

    def _levels(self, name: str) -> Optional[pd.DataFrame]:
        if not (self.folder / name).exists():
            return None
        return frame(_core.read_levels(str(self.folder), name))

    @cached_property
    def demon_distribution(self) -> Optional[pd.DataFrame]:
        """demon_distribution.dat: columns block, energy, count (sweeps of the block in which the
        demon held the energy); None where the run has not written it."""
        return self._levels("demon_distribution.dat")

    @cached_property
    def gas_distribution(self) -> Optional[pd.DataFrame]:
        """gas_distribution.dat: columns block, energy (a single-particle level), count (particles
        at it, summed over the block's samples of the whole gas); None where absent."""
        return self._levels("gas_distribution.dat")

    @property
    def summary(self) -> Optional[Summary]:
        """summary.json as written by the last analysis (Run.analyse or morvath-analyse), or
        None where the run has not been analysed."""
        file = self.folder / SUMMARY
        return Summary(read_json(file), file) if file.exists() else None

    def analyse(self) -> Summary:
        """Analyses the run as morvath-analyse FOLDER does, with the same C++ function: the same
        summary.json and plot data are written into the folder, an earlier analysis's removed
        first. Returns the summary; its .report is the text morvath-analyse prints."""
        report = _core.analyse(str(self.folder), self._words)
        file = self.folder / SUMMARY
        return Summary(read_json(file), file, report)

    def continue_to(self, cycles: Optional[int] = None) -> Run:
        """Goes on with a run that was stopped (Ctrl-C, a signal to the command line) from its
        last checkpoint, as `morvath --continue FOLDER` does, to the same bytes as a run never
        stopped; with `cycles` above the planned blocks, extends the run (or a finished one) to
        that many. Returns the run, read anew. Ctrl-C stops it again (RunInterrupted)."""
        words = words_of({"cycles": cycles})
        record = self.record or {}
        blocks = cycles if cycles is not None else record.get("parameters", {}).get("cycles", 0)
        _core.check_run(words, str(self.folder), True)
        outcome = execute(words, self.folder, True, blocks * SWEEPS_PER_BLOCK)
        return finished(self.folder, outcome)

    def __repr__(self) -> str:
        p = self.parameters
        return (f"Run('{self.folder}': {p['particles']} particles, TotEnergy {p['tot_energy']},"
                f" {p['cycles']} blocks, seed {p['seed']})")


def load_run(folder: PathLike, *, particles: Optional[int] = None,
             tot_energy: Optional[int] = None, cycles: Optional[int] = None,
             max_energy: Optional[int] = None, equilibration: Optional[int] = None) -> Run:
    """Reads a run's folder, as morvath or a study wrote it: et.dat or et.dat.zst, the
    histograms, run.json and summary.json, each checked by the programs' own readers.

    The parameters come from the folder's run.json; a folder without one (made by an older
    build) needs them as arguments, which must otherwise agree with the record, as the words
    given to morvath-analyse must. Raises FileNotFoundError for a missing folder, RunFileError
    (an OSError) for a file that is not what the run writes, ValueError for parameters that
    disagree with the record or that no run can have."""
    words = words_of({"particles": particles, "tot_energy": tot_energy, "cycles": cycles,
                      "max_energy": max_energy, "equilibration": equilibration})
    run = Run(folder, tuple(words))
    for part in ("trajectory", "histogram", "demon_distribution", "gas_distribution"):
        getattr(run, part)
    return run


def finished(folder: Path, outcome: Any) -> Run:
    """The run in the folder after `execute`; RunInterrupted when Ctrl-C came meanwhile."""
    made = Run(folder)
    made.report = outcome.report
    if outcome.stopped is not None:
        raise RunInterrupted(outcome.stopped, made)
    if outcome.interrupted:
        raise RunInterrupted(f"interrupted after the run in {folder} was complete", made)
    return made


def new_folder(name: str) -> Path:
    """runs/NAME under the current folder, or runs/NAME-2, -3, ...: made new, never one that
    exists."""
    Path("runs").mkdir(exist_ok=True)
    for number in itertools.count(1):
        folder = Path("runs") / (name if number == 1 else f"{name}-{number}")
        try:
            folder.mkdir()
            return folder.absolute()
        except FileExistsError:
            continue
    raise AssertionError("unreachable")


def run(*, particles: int, tot_energy: int, cycles: int, max_energy: int = 20,
        equilibration: int = 2, seed: Optional[int] = None, generator: Optional[str] = None,
        folder: Optional[PathLike] = None) -> Run:
    """Runs the gas in this process, as the command line `morvath` would with the same words,
    and returns the Run. The files are the command line's, byte for byte for the same
    parameters: et.dat, energy_distribution.dat, demon_distribution.dat, gas_distribution.dat,
    run.json and the checkpoint.

    particles: number of particles N (at least 1) (@particles)
    tot_energy: total energy of gas plus demon; must exceed the ground state 3N (@TotEnergy)
    cycles: number of blocks of 1000 sweeps (at least 1) (@cycles)
    max_energy: histogram edge M: states whose quantum numbers are all below M are recorded
        (@MaxEnergy; default 20, as in params/default.args)
    equilibration: blocks 0 up to this number are not sampled into the histogram
        (@equilibration; default 2)
    seed: optional seed (0 or more); without it one is drawn from the system and named on
        standard error (@RandomSeed), and recorded in run.json and Run.parameters["seed"]
    generator: optional: `philox`, or an accepted GSL type (instead of GSL_RNG_TYPE)
        (@generator)
    folder: where the files go, made when missing (its parent must exist); a run already
        there is replaced, as by the command line. Default: a new folder under runs/ in the
        current folder, named after the parameters (runs/N100-E2000-c20-seed1, or -2, -3, ...
        when taken): never one that holds an earlier run.

    The interpreter's lock is released while the sweeps run. Ctrl-C stops the run after its
    current sweep, checkpointed, and raises RunInterrupted (a KeyboardInterrupt) whose .run
    continues with .continue_to(). A progress bar (tqdm, where installed) shows the sweeps of a
    run longer than a second; on a terminal the command line's own progress line does.
    Parameters that no run can have raise ValueError with the command line's one-line message
    (TypeError for a value that is not a whole number); a folder that cannot be written
    RunFileError, an OSError.
    """
    parameters = {"particles": particles, "tot_energy": tot_energy, "cycles": cycles,
                  "max_energy": max_energy, "equilibration": equilibration, "seed": seed}
    words = words_of(parameters)
    if generator is not None:
        if not isinstance(generator, str):
            raise TypeError(f"generator must be a str, not {type(generator).__name__}")
        _core.check_generator(generator)
        words += words_of({"generator": generator})
    _core.check_run(words, "", False)
    if folder is None:
        name = f"N{particles}-E{tot_energy}-c{cycles}" + ("" if seed is None else f"-seed{seed}")
        where = new_folder(name)
    else:
        where = Path(folder).absolute()
    return finished(where, execute(words, where, False, cycles * SWEEPS_PER_BLOCK))
