"""The batch job of a study: carries out those runs of a batch that are not done, each
simulated and analysed in a temporary folder renamed into place whole, then makes the file that
says the batch is done. The Snakefile's rule batch runs it:
    run_batch.py MARKER RUNS_FOLDER BIN_FOLDER TRAJECTORIES CHECKPOINT_SECONDS RUN_FOLDER...
Status 75 when asked to stop by a signal. See docs/studies.md for the rules of folders and of
runs that go on from a checkpoint."""

from __future__ import annotations

import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Any, Optional

from study_file import Folder, StudyError
from study_folder import has_record, seeds_named
from study_plan import (FOLDER_PATTERN, LedgerEntry, Run, read_ledger, run_of_folder,
                        same_but_cycles, shorter_run)

# morvath's status after it was asked to stop and checkpointed (EX_TEMPFAIL).
STOPPED_STATUS = 75
# The signals that ask a batch to stop, as they ask morvath: Ctrl-C, scancel and Slurm's time
# limit, scancel --signal=USR1, a CPU limit.
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGUSR1, signal.SIGXCPU)


class RunStopped(Exception):
    """The batch was asked to stop: the run's temporary folder is kept for the next start."""


class StopRequest:
    """Whether the batch was asked to stop. The batch does not pass the signal on to the run:
    the signal reaches morvath too (the terminal's process group, all processes of a Slurm job
    step), and morvath takes a second SIGINT or SIGTERM to mean "end at once"."""

    def __init__(self) -> None:
        self.asked = False

    def handle(self, number: int, frame: Any) -> None:
        self.asked = True

    def listen(self) -> None:
        for number in STOP_SIGNALS:
            signal.signal(number, self.handle)

    def check(self, run: Run) -> None:
        if self.asked:
            raise RunStopped(f"{run.folder}: not begun, the batch was asked to stop")


stop = StopRequest()


def run_args_text(run: Run, seed: int, generator: str) -> str:
    lines = [
        f"# morvath run {run.folder}: `morvath @f run.args` in an empty folder writes this",
        "# folder's et.dat and energy_distribution.dat again.",
    ]
    lines += [f"@{name} {value}" for name, value in run.arguments(seed)]
    lines.append(f"@generator {generator}")
    return "\n".join(lines) + "\n"


def accepted_percent(folder: Path) -> Optional[float]:
    """The share of accepted moves in percent, from the move counts of morvath's record
    (run.json); None where morvath wrote no record or attempted no move."""
    try:
        moves = json.loads((folder / "run.json").read_text())["moves"]
    except FileNotFoundError:
        return None
    return 100.0 * moves["accepted"] / moves["attempted"] if moves["attempted"] else None


class ProgramFailed(RuntimeError):
    """A program of the run ended with a status other than 0: its error line."""

    def __init__(self, message: str, status: int) -> None:
        super().__init__(message)
        self.status = status


def failure_line(result: subprocess.CompletedProcess) -> str:
    """The last line a failed program wrote on standard error, or its exit status."""
    return (result.stderr.strip().splitlines()[-1:] or [f"exit status {result.returncode}"])[0]


def run_zstd(arguments: list[str], work: Path, what: str) -> None:
    """zstd in the work folder; raises RuntimeError with zstd's reason on failure."""
    result = subprocess.run(["zstd", "-q", *arguments], cwd=work, text=True,
                            stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError(f"{work.name}: zstd could not {what}: {failure_line(result)}")


def timed(command: list[str], folder: Path, environment: dict[str, str], report: str) -> float:
    """Runs the command in the folder with its standard output into the report file; returns
    its wall time in seconds. Raises ProgramFailed with the command's error line on failure."""
    start = time.perf_counter()
    with open(folder / report, "w") as out:
        result = subprocess.run(command, cwd=folder, env=environment, stdout=out,
                                stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        raise ProgramFailed(f"{folder.name}: {Path(command[0]).name}: {failure_line(result)}",
                            result.returncode)
    return seconds


def children_cpu_seconds() -> float:
    """User and system CPU seconds of this process's ended children, every thread counted."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_environment() -> dict[str, str]:
    """The user's environment without GSL's generator settings: the study's @generator decides."""
    return {k: v for k, v in os.environ.items() if not k.startswith("GSL_RNG_")}


def store_trajectory(work: Path, trajectories: str) -> None:
    """et.dat as the study keeps it, once the run is analysed."""
    if trajectories == "compress":
        run_zstd(["-f", "--rm", "et.dat"], work, "compress et.dat")
    elif trajectories == "drop":
        (work / "et.dat").unlink()


def restore_trajectory(work: Path) -> None:
    """et.dat back from et.dat.zst, for a run to go on: a compression that was cut short left
    et.dat beside it (zstd --rm removes it only once the copy is whole)."""
    packed, plain = work / "et.dat.zst", work / "et.dat"
    if packed.exists() and plain.exists():
        packed.unlink()
    elif packed.exists():
        run_zstd(["-d", "--rm", packed.name], work, "decompress et.dat.zst")


def done_runs(runs_folder: Path) -> list[Run]:
    """The runs whose folders are there, done."""
    names = os.listdir(runs_folder) if runs_folder.is_dir() else []
    return [run_of_folder(name) for name in names if FOLDER_PATTERN.fullmatch(name)]


def shorter_folder(run: Run, seed: int, runs_folder: Path, done: list[Run]) -> Optional[Path]:
    """The done folder of this run's point and repeat with the most blocks below its own that
    ran from the same first seed: the run the study's plan lets this one extend."""
    candidates = [other for other in done if same_but_cycles(run, other)
                  and seed in seeds_named(runs_folder / other.folder)]
    found = shorter_run(run, candidates)
    return runs_folder / found.folder if found else None


def take_up(run: Run, seed: int, runs_folder: Path, work: Path, done: list[Run]) -> None:
    """Moves to the work folder what this run goes on from, if anything: a temporary folder that
    holds its record, left by a job that was stopped or killed, or else the folder of the
    shorter run it extends. Other temporary folders of the run are removed: Snakemake's lock
    keeps other starts from this run, so they were left by a start that ended."""
    leftovers = sorted(runs_folder.glob(f".{run.folder}.partial-*"), key=os.path.getmtime)
    kept = [folder for folder in leftovers if has_record(folder)][-1:]
    for leftover in leftovers:
        if leftover not in kept:
            shutil.rmtree(leftover, ignore_errors=True)
    source = kept[0] if kept else shorter_folder(run, seed, runs_folder, done)
    if source is not None:
        source.replace(work)


def sweeps_at_starts(work: Path) -> list[int]:
    """The sweeps that were done when each job took the run up, as study.json keeps them."""
    try:
        return json.loads((work / "study.json").read_text()).get("sweeps_at_starts", [0])
    except (OSError, ValueError, AttributeError):
        return []


class ContinuationRefused(RuntimeError):
    """morvath refused to go on from the run's checkpoint: the folder is kept as it is."""


def continuable(work: Path) -> bool:
    """Whether the folder holds a run that morvath can go on from: its record and its
    trajectory (which a study that drops trajectories no longer has)."""
    if has_record(work):
        restore_trajectory(work)
    return has_record(work) and (work / "et.dat").is_file()


def clear_for_new_start(work: Path) -> None:
    for path in work.iterdir():
        shutil.rmtree(path) if path.is_dir() else path.unlink()


def simulate(run: Run, entry: LedgerEntry, work: Path, morvath: list[str],
             environment: dict[str, str]) -> float:
    """Runs morvath: from its last checkpoint where the folder holds a run it can go on from
    (to the run's blocks, which may be more than the record's), otherwise from the first sweep.
    Notes in study.json the sweeps done at this start. A continuation that morvath refuses (a
    checkpoint of an incompatible build, or another process still holding the folder) raises
    ContinuationRefused, naming the folder to remove for a start from the first sweep."""
    starts = sweeps_at_starts(work)
    goes_on = continuable(work)
    if not goes_on:
        clear_for_new_start(work)
    done = json.loads((work / "run.json").read_text())["sweeps_written"] if goes_on else 0
    (work / "study.json").write_text(json.dumps({"sweeps_at_starts": starts + [done]}) + "\n")
    (work / "run.args").write_text(run_args_text(run, entry.first_seed, entry.generator))
    if not goes_on:
        return timed(morvath + ["@f", "run.args"], work, environment, "morvath.out")
    try:
        return timed(morvath + ["--continue", ".", "@cycles", str(run.cycles)], work,
                     environment, "morvath.out")
    except ProgramFailed as error:
        if error.status == STOPPED_STATUS or stop.asked:
            raise
        raise ContinuationRefused(f"{error}; {work} is kept: remove it to run {run.folder} again"
                                  " from its first sweep") from None


def carry_out(run: Run, entry: LedgerEntry, runs_folder: Folder, binaries: dict[str, list[str]],
              trajectories: str, done: list[Run]) -> None:
    """Simulates and analyses one run in a temporary folder beside its own, then renames that
    folder into place: a run folder is whole or absent, never a part of a run that a later
    step could take for a whole one. A run stopped (a signal, status 75) or killed keeps its
    temporary folder with its checkpoint, and the next start goes on from there, as it does
    from the folder of a shorter run that this one extends; one that fails leaves nothing, but
    for a checkpoint that morvath refused to go on from."""
    final = Path(runs_folder) / run.folder
    work = Path(runs_folder) / f".{run.folder}.partial-{os.getpid()}"
    Path(runs_folder).mkdir(parents=True, exist_ok=True)
    take_up(run, entry.first_seed, Path(runs_folder), work, done)
    work.mkdir(exist_ok=True)
    cpu_before = children_cpu_seconds()
    try:
        environment = run_environment()
        simulate_seconds = simulate(run, entry, work, binaries["morvath"], environment)
        analyse = timed(binaries["analyse"] + ["@f", "run.args", "@RunDir", "."], work,
                        environment, "analyse.out")
        store_trajectory(work, trajectories)
        cpu = children_cpu_seconds() - cpu_before
        facts = {
            "run": run.folder,
            "point": run.point,
            "repeat": run.repeat,
            "batch": entry.batch,
            "seeds": [entry.first_seed, entry.last_seed],
            "generator": entry.generator,
            "trajectories": trajectories,
            "accepted_percent": accepted_percent(work),
            "simulate_seconds": simulate_seconds,
            "analyse_seconds": analyse,
            "cpu_seconds": cpu,
            "sweeps_at_starts": sweeps_at_starts(work),
            "host": os.uname().nodename,
        }
        (work / "study.json").write_text(json.dumps(facts, indent=2) + "\n")
        shutil.rmtree(final, ignore_errors=True)
        work.replace(final)
    except (RuntimeError, OSError, ValueError, KeyError) as error:
        if stop.asked or getattr(error, "status", None) == STOPPED_STATUS:
            raise RunStopped(f"{error}; {run.folder} goes on from its last checkpoint in"
                             f" {work.name} at the next start") from None
        if not isinstance(error, ContinuationRefused):
            shutil.rmtree(work, ignore_errors=True)
        raise


def run_batch(marker: str, runs_folder: Folder, bin_folder: Folder, trajectories: str,
              checkpoint_seconds: str, folders: list[str]) -> int:
    """Carries out the runs and makes the marker file. A signal that asks to stop ends the
    batch once morvath has checkpointed (status 75): the job's shell execs this program, so
    that no shell between Snakemake and the run dies of Slurm's SIGTERM at a job's time limit
    while morvath writes its checkpoint."""
    binaries = {
        "morvath": [str(Path(bin_folder) / "morvath"), "--checkpoint-interval",
                    checkpoint_seconds],
        "analyse": [str(Path(bin_folder) / "morvath-analyse")],
    }
    stop.listen()
    ledger = read_ledger(Path(runs_folder).parent)
    done = done_runs(Path(runs_folder))  # read once: a study may hold 10^6 run folders
    for name in folders:
        if (Path(runs_folder) / name).is_dir():  # done: its folder is only ever renamed whole
            continue
        try:
            stop.check(run_of_folder(name))
            carry_out(run_of_folder(name), ledger[name], runs_folder, binaries, trajectories,
                      done)
        except RunStopped as stopped:
            print(f"study run stopped: {stopped}", file=sys.stderr)
            return STOPPED_STATUS
        except (RuntimeError, OSError, ValueError, KeyError,
                subprocess.CalledProcessError) as error:
            print(f"study run failed: {error}", file=sys.stderr)
            return 1
    Path(marker).touch()
    return 0


def main(arguments: list[str]) -> int:
    if len(arguments) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        return run_batch(*arguments[:5], arguments[5:])
    except StudyError as error:
        print(error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
