"""A study's folder: which run folders are whole, what a start killed hard left behind and its
recovery, and where each run stands (docs/studies.md, "Recovery")."""

from __future__ import annotations

import fcntl
import itertools
import json
import os
import re
import shutil
import time
from pathlib import Path
from typing import Optional

from study_file import Folder, StudyError, load
from study_plan import LEDGER, Plan, Run, plan

TRAJECTORY = {"keep": "et.dat", "compress": "et.dat.zst", "drop": None}
# The files every whole run folder holds, whatever becomes of its trajectory. morvath's own
# record, run.json, joins them where morvath writes one.
RUN_FILES = ("run.args", "energy_distribution.dat", "morvath.out", "analyse.out",
             "trajectory_plot.dat", "lncount_plot.dat", "summary.json", "study.json")


def summary_fault(run: Run, folder: Path, seed: int) -> Optional[str]:
    """Why a run folder's summary.json is not this run's, or None."""
    try:
        summary = json.loads((folder / "summary.json").read_text())
        parameters = summary["parameters"]
    except (ValueError, KeyError, TypeError, UnicodeDecodeError):
        return "summary.json is not a summary of morvath-analyse"
    expected = dict(run.arguments(seed))
    for name, value in parameters.items():
        if name in expected and expected[name] != value:
            return f"summary.json has @{name} {value}, the run {expected[name]}"
    return None


def run_fault(run: Run, folder: Path, seed: int, trajectories: str) -> Optional[str]:
    """Why a run folder is not a whole run of the study, or None."""
    trajectory = TRAJECTORY[trajectories]
    for name in RUN_FILES + ((trajectory,) if trajectory else ()):
        if not (folder / name).is_file():
            return f"{name} is missing"
    return summary_fault(run, folder, seed)


def has_record(folder: Path) -> bool:
    return (folder / "run.json").is_file()


def seeds_named(folder: Path) -> list[int]:
    """The first seeds a run folder names: in run.args, by which it ran, and in summary.json,
    from morvath's record, where there is one."""
    seeds = []
    try:
        for line in (folder / "run.args").read_text().splitlines():
            if line.startswith("@RandomSeed "):
                seeds.append(int(line.split()[1]))
        seed = json.loads((folder / "summary.json").read_text()).get("run", {}).get("seed")
    except (OSError, ValueError, IndexError, AttributeError, UnicodeDecodeError):
        return seeds  # not whole: run_fault names it
    if isinstance(seed, int):
        seeds.append(seed)
    return seeds


def check_kept_seeds(plan_: Plan, runs_folder: Path, ledger_file: Path) -> None:
    """Refuses a start whose kept runs used seeds other than the ledger gives them: a ledger
    changed by hand, or a run folder from elsewhere, would make new runs reuse their seeds."""
    line_of = {run: number for number, run in enumerate(plan_.ledger, start=2)}
    for run in plan_.runs:
        folder = runs_folder / run.folder
        if run.folder in plan_.new or not folder.is_dir():
            continue
        entry = plan_.ledger[run.folder]
        for seed in seeds_named(folder):
            if seed != entry.first_seed:
                raise StudyError(
                    f"{ledger_file}: line {line_of[run.folder]}: run {run.folder} starts at seed"
                    f" {entry.first_seed}, but its folder ran with seed {seed}: put back the"
                    f" line with the seeds {folder / 'study.json'} names, or remove the run"
                    " folder to run it again with the ledger's seeds")


def recover(study_file: str, folder: Folder) -> list[str]:
    """For a new start of a study that no other start is running (morvath-study holds its lock):
    removes half-written tables and run folders left by a start killed hard, but for those that
    hold a run's record, which their batch goes on from, and run folders that are not whole
    (each named), so that their batches run again. Returns the lines to show."""
    study = load(study_file)
    plan_ = plan(study, folder)
    runs_folder = Path(folder) / "runs"
    check_kept_seeds(plan_, runs_folder, Path(folder) / LEDGER)
    new = set(plan_.new)
    planned = {run.folder for run in plan_.runs}
    said = []
    for leftover in itertools.chain(Path(folder).glob(".*.partial-*"),
                                    runs_folder.glob(".*.partial-*")):
        run = leftover.name[1:].rsplit(".partial-", 1)[0]
        if leftover.parent == runs_folder and run in planned and has_record(leftover):
            said.append(f"kept {leftover}: run {run} goes on from its last checkpoint")
            continue
        shutil.rmtree(leftover) if leftover.is_dir() else leftover.unlink()
        said.append(f"removed {leftover}, left by a start that was killed")
    for run in plan_.runs:
        run_folder = runs_folder / run.folder
        if run.folder in new or not run_folder.exists():
            continue
        fault = run_fault(run, run_folder, plan_.seed(run), study["trajectories"])
        if fault:
            shutil.rmtree(run_folder)
            said.append(f"run {run.folder}: {fault}; removed, to be run again")
    return said


# ---- where each run stands ----

# A run is done (its folder is there, renamed into place whole), running (a temporary folder
# that morvath holds locked or that was written to within RUNNING_SECONDS: the analysis and the
# compression hold no lock, and a lock taken on another node may not show here), stopped (a
# temporary folder left by a job that ended: its run goes on from its last checkpoint, or from
# its first sweep where morvath had written no record yet), or to do.
RUN_STATES = ("done", "running", "stopped", "to do")
RUNNING_SECONDS = 60


def partial_running(partial: Path) -> bool:
    try:
        descriptor = os.open(partial, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return False
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        return True
    finally:
        os.close(descriptor)
    newest = max((entry.stat().st_mtime for entry in os.scandir(partial)),
                 default=partial.stat().st_mtime)
    return time.time() - newest < RUNNING_SECONDS


def run_states(plan_: Plan, folder: Folder) -> dict[str, str]:
    """Run folder -> its state in RUN_STATES, for every run of the plan."""
    runs_folder = Path(folder) / "runs"
    names = set(os.listdir(runs_folder)) if runs_folder.is_dir() else set()
    partial = {}
    for name in names:
        match = re.fullmatch(r"\.(.+)\.partial-\d+", name)
        if match:
            running = partial_running(runs_folder / name)
            partial[match.group(1)] = partial.get(match.group(1), False) or running
    states = {}
    for run in plan_.runs:
        if run.folder in names:
            states[run.folder] = "done"
        elif run.folder in partial:
            states[run.folder] = "running" if partial[run.folder] else "stopped"
        else:
            states[run.folder] = "to do"
    return states
