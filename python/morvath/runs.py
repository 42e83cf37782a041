"""A run's folder, read into numpy arrays and pandas data frames through the programs' own C++
readers, and analysed by the same C++ function as morvath-analyse."""

from __future__ import annotations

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
