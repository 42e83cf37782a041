"""A study of morvath runs, checked, made ready for a new start and looked at: the program
morvath-study runs before and beside Snakemake,
    study.py check STUDY.yaml FOLDER BIN_FOLDER [this-machine|cluster]
                refuses a bad study in one line before anything runs; prints the plan.
                On this machine (the default) also the memory and disk the runs need
    study.py recover STUDY.yaml FOLDER
                clears what a study killed hard leaves behind (morvath-study, under its lock)
    study.py status STUDY.yaml FOLDER
                how many runs are done, running, stopped and to do, per point, from the folder
The batch job is run_batch.py. See docs/studies.md for the rules of seeds, folders and
recovery."""

from __future__ import annotations

import sys

from study_file import Folder, Study, StudyError, check_generator, load
from study_folder import RUN_STATES, recover, run_states
from study_machine import check_machine
from study_plan import Plan, plan


def checked_plan(study_file: str, folder: Folder, bin_folder: Folder,
                 machine: str = "this-machine") -> tuple[Study, Plan]:
    """The study loaded, its generator, plan and (for runs on this machine) the machine checked:
    (study, plan)."""
    study = load(study_file)
    try:
        check_generator(study, bin_folder)
        plan_ = plan(study, folder)
        if machine == "this-machine":
            check_machine(study, plan_, folder)
    except StudyError as error:
        raise StudyError(f"study file {study_file}: {error}") from None
    return study, plan_


def check(study_file: str, folder: Folder, bin_folder: Folder,
          machine: str = "this-machine") -> int:
    try:
        study, plan_ = checked_plan(study_file, folder, bin_folder, machine)
    except StudyError as error:
        print(error, file=sys.stderr)
        return 1
    seeds = [plan_.ledger[run.folder] for run in plan_.runs]
    done = sum(state == "done" for state in run_states(plan_, folder).values())
    extending = f", {len(plan_.extended)} extending shorter runs" if plan_.extended else ""
    print(f"Study {study['name']}: {len(plan_.runs)} runs, {done} done, {len(plan_.runs) - done}"
          f" to run ({len(plan_.new)} new{extending}), seeds {min(e.first_seed for e in seeds)}"
          f" to {max(e.last_seed for e in seeds)}")
    return 0


def status(study_file: str, folder: Folder) -> int:
    """Prints how many runs of the study are done, running, stopped and to do, per point, from
    the study's folder alone."""
    study = load(study_file)
    plan_ = plan(study, folder)
    states = run_states(plan_, folder)
    points: dict[str, dict[str, int]] = {}
    for run in plan_.runs:
        counts = points.setdefault(run.point, dict.fromkeys(RUN_STATES, 0))
        counts[states[run.folder]] += 1
    total = {state: sum(states[r.folder] == state for r in plan_.runs) for state in RUN_STATES}
    print(f"Study {study['name']} in {folder}: {len(plan_.runs)} runs, "
          + ", ".join(f"{count} {state}" for state, count in total.items()))
    width = max(len("point"), *map(len, points))
    print(f"{'point':{width}}" + "".join(f" {state:>8}" for state in RUN_STATES))
    for point, counts in points.items():
        print(f"{point:{width}}" + "".join(f" {counts[state]:8}" for state in RUN_STATES))
    return 0


def main(arguments: list[str]) -> int:
    try:
        if len(arguments) in (4, 5) and arguments[0] == "check":
            return check(*arguments[1:])
        if len(arguments) == 3 and arguments[0] == "recover":
            for line in recover(*arguments[1:]):
                print(f"study: {line}", file=sys.stderr)
            return 0
        if len(arguments) == 3 and arguments[0] == "status":
            return status(*arguments[1:])
    except StudyError as error:
        print(error, file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
