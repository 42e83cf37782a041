"""A study's plan: its runs, their seeds in the seed ledger seeds.csv, and their batches
(docs/studies.md, "Runs, seeds and batches")."""

from __future__ import annotations

import fcntl
import itertools
import math
import os
import re
from dataclasses import dataclass, field, replace
from pathlib import Path
from typing import Optional

from study_file import LAST_SEED, Folder, Study, StudyError, total_energy

# @cycles counts blocks of this many sweeps: sweepsPerBlock of src/run/RunFormat.h. Written here,
# not asked of morvath, as the seeds are planned before any run; tests/study/check_study.py holds
# it and TRAJECTORY_BYTES_PER_SWEEP against a study's runs.
SWEEPS_PER_BLOCK = 1000
# A counter-based generator takes one key per run and counts its sweeps itself.
COUNTER_BASED = {"philox"}
# The seed ledger in the study's folder: every run the study ever planned, its seeds and batch.
LEDGER = "seeds.csv"
LEDGER_HEADER = "run,batch,first_seed,last_seed,generator"
# Without runs_per_job in the study: batches of at least this many runs, and at most about
# AUTOMATIC_BATCHES new batches each time the study grows (planning time grows with them).
AUTOMATIC_RUNS_PER_JOB = 10
AUTOMATIC_BATCHES = 300
FOLDER_PATTERN = re.compile(r"N(\d+)-E(\d+)-c(\d+)-eq(\d+)-M(\d+)-r(\d+)")


@dataclass(frozen=True)
class Run:
    folder: str  # under the study's runs/ folder: one per point and repeat
    particles: int
    tot_energy: int
    cycles: int
    equilibration: int
    max_energy: int
    repeat: int

    @property
    def point(self) -> str:
        """The point's name: the run's parameters without the repeat."""
        return self.folder.rsplit("-r", 1)[0]

    def seeds_used(self, generator: str) -> int:
        """How many consecutive seeds the run takes: one per sweep, or one key."""
        return 1 if generator in COUNTER_BASED else SWEEPS_PER_BLOCK * self.cycles

    def arguments(self, seed: int) -> list[tuple[str, int]]:
        """The run's words, in the argument-file order of params/default.args."""
        return [
            ("particles", self.particles),
            ("cycles", self.cycles),
            ("MaxEnergy", self.max_energy),
            ("equilibration", self.equilibration),
            ("TotEnergy", self.tot_energy),
            ("RandomSeed", seed),
        ]


def make_run(particles: int, tot_energy: int, cycles: int, equilibration: int, max_energy: int,
             repeat: int) -> Run:
    folder = f"N{particles}-E{tot_energy}-c{cycles}-eq{equilibration}-M{max_energy}-r{repeat}"
    return Run(folder, particles, tot_energy, cycles, equilibration, max_energy, repeat)


def run_of_folder(folder: str) -> Run:
    """The run a folder name stands for: the name holds all of a run's parameters."""
    match = FOLDER_PATTERN.fullmatch(folder)
    if match is None:
        raise ValueError(f"{folder}: not the name of a study's run folder")
    return make_run(*(int(number) for number in match.groups()))


# ---- the plan: runs, seeds and batches ----


def planned_runs(study: Study) -> list[Run]:
    """Every run of the study: all points of repeat 0 in the order of the lists, then of repeat
    1, ..."""
    points = list(itertools.product(study["particles"], study["energy_per_particle"],
                                    study["cycles"], study["equilibration"], study["MaxEnergy"]))
    return [
        make_run(particles, total_energy(particles, energy), cycles, equilibration, max_energy,
                 repeat)
        for repeat in range(study["repeats"])
        for particles, energy, cycles, equilibration, max_energy in points
    ]


@dataclass(frozen=True)
class LedgerEntry:
    batch: int
    first_seed: int
    last_seed: int
    generator: str


def read_ledger(folder: Folder) -> dict[str, LedgerEntry]:
    """The seed ledger of a study folder: run folder -> LedgerEntry; empty when there is none.
    Refused (StudyError naming the line) unless it is a ledger this module writes: one line per
    run, each range the seeds of the run's sweeps, within the seeds a run may use, and no two
    ranges sharing a seed."""
    entries: dict[str, LedgerEntry] = {}
    path = Path(folder) / LEDGER
    try:
        lines = path.read_text().splitlines()
    except FileNotFoundError:
        return entries
    except (OSError, UnicodeDecodeError):
        raise StudyError(f"{path}: cannot be read as a seed ledger") from None
    if not lines or lines[0] != LEDGER_HEADER:
        raise StudyError(f"{path}: not a seed ledger (line 1 is not \"{LEDGER_HEADER}\")")
    line_of: dict[str, int] = {}
    for number, line in enumerate(lines[1:], start=2):
        try:
            run, batch, first, last, generator = line.split(",")
            entry = LedgerEntry(int(batch), int(first), int(last), generator)
        except ValueError:
            raise StudyError(f"{path}: line {number} is not"
                             " run,batch,first_seed,last_seed,generator") from None
        if run in entries:
            raise StudyError(f"{path}: line {number}: run {run} is on line {line_of[run]} as"
                             " well; each run has one line: remove the one its run folder's"
                             " study.json does not name")
        check_ledger_entry(path, number, run, entry)
        entries[run] = entry
        line_of[run] = number
    check_disjoint(path, entries, line_of)
    return entries


def check_ledger_entry(path: Path, number: int, run: str, entry: LedgerEntry) -> None:
    """A ledger line's range: the seeds the run's sweeps take, all within 0 to LAST_SEED."""
    fault = None
    if entry.batch < 0:
        fault = f"batch {entry.batch} is negative"
    elif entry.first_seed < 0 or entry.last_seed > LAST_SEED:
        fault = f"seeds {entry.first_seed} to {entry.last_seed} are not within 0 to {LAST_SEED}"
    elif entry.first_seed > entry.last_seed:
        fault = f"seeds {entry.first_seed} to {entry.last_seed} run backwards"
    else:
        try:
            used = run_of_folder(run).seeds_used(entry.generator)
        except ValueError:
            used = None
            fault = f"{run} is not the name of a study's run folder"
        if used is not None and entry.last_seed - entry.first_seed + 1 != used:
            fault = (f"run {run} has seeds {entry.first_seed} to {entry.last_seed}, but its"
                     f" sweeps take {used}")
    if fault:
        raise StudyError(f"{path}: line {number}: {fault}; the ledger was changed: put back the"
                         " line with the seeds the run folder's study.json names, or give the"
                         " study a new name")


def check_disjoint(path: Path, entries: dict[str, LedgerEntry], line_of: dict[str, int]) -> None:
    """No seed in two runs' ranges: sorted by first seed, each range ends before the next."""
    ordered = sorted(entries.items(), key=lambda item: item[1].first_seed)
    for (run, entry), (later, next_entry) in zip(ordered, ordered[1:]):
        if next_entry.first_seed <= entry.last_seed:
            raise StudyError(
                f"{path}: line {line_of[later]}: run {later} has seeds {next_entry.first_seed}"
                f" to {next_entry.last_seed}, which overlap those of run {run} on line"
                f" {line_of[run]} ({entry.first_seed} to {entry.last_seed}); the ledger was"
                " changed: put back each line with the seeds its run folder's study.json names,"
                " or give the study a new name")


def runs_per_job(study: Study, new_runs: int) -> int:
    if "runs_per_job" in study:
        return study["runs_per_job"]
    return max(AUTOMATIC_RUNS_PER_JOB, math.ceil(new_runs / AUTOMATIC_BATCHES))


@dataclass(frozen=True)
class Plan:
    runs: list[Run]  # the study's runs, in the order of planned_runs
    ledger: dict[str, LedgerEntry]  # run folder -> its entry: the old entries and the new ones
    new: list[str]  # the run folders that the ledger did not hold, with seeds of their own
    # run folder -> the ledger's run of fewer blocks it extends, whose line it takes over
    extended: dict[str, str] = field(default_factory=dict)

    def seed(self, run: Run) -> int:
        return self.ledger[run.folder].first_seed

    def batches(self) -> dict[int, list[Run]]:
        """Batch number -> the study's runs in it, in the plan's order."""
        grouped: dict[int, list[Run]] = {}
        for run in self.runs:
            grouped.setdefault(self.ledger[run.folder].batch, []).append(run)
        return grouped


def same_but_cycles(run: Run, other: Run) -> bool:
    """Whether the runs differ at most in their blocks: one can extend the other."""
    return replace(run, folder="", cycles=0) == replace(other, folder="", cycles=0)


def shorter_run(run: Run, candidates: list[Run]) -> Optional[Run]:
    """The candidate with the most blocks below the run's that differs from it in nothing
    else, or None."""
    shorter = [other for other in candidates
               if same_but_cycles(run, other) and other.cycles < run.cycles]
    return max(shorter, key=lambda other: other.cycles, default=None)


def grown_entry(run: Run, old: str, entry: LedgerEntry, ledger: dict[str, LedgerEntry],
                generator: str) -> LedgerEntry:
    """The ledger entry of the run that extends run old: old's first seed and batch, its range
    grown to the run's sweeps. Raises StudyError where the grown range meets another run's."""
    grown = replace(entry, last_seed=entry.first_seed + run.seeds_used(generator) - 1)
    if grown.last_seed > LAST_SEED:
        raise StudyError(f"cycles: run {old} cannot grow to {run.cycles} blocks: its seeds"
                         f" would reach {grown.last_seed}, beyond {LAST_SEED}")
    for name, other in ledger.items():
        meets = other.first_seed <= grown.last_seed and grown.first_seed <= other.last_seed
        if name != old and meets:
            raise StudyError(
                f"cycles: run {old} cannot grow to {run.cycles} blocks: {generator} seeds each"
                f" sweep with the next seed, and seeds {grown.first_seed} to {grown.last_seed}"
                f" would meet those of run {name} ({other.first_seed} to {other.last_seed}) in"
                f" {LEDGER}. What works: keep {run_of_folder(old).cycles} among the cycles, so"
                f" that new runs of {run.cycles} blocks take seeds of their own; a new name for"
                " the study; or a new study with generator philox, whose runs' keys never meet")
    return grown


def extensions(runs: list[Run], ledger: dict[str, LedgerEntry], generator: str
               ) -> tuple[dict[str, LedgerEntry], dict[str, str]]:
    """The ledger with each run of the plan that the ledger lacks, but that differs only by more
    blocks from a run of the ledger that the study no longer plans, in that run's line, its range
    grown (the run continues the shorter one); and run -> the run it extends."""
    planned = {run.folder for run in runs}
    unplanned = [run_of_folder(name) for name in ledger if name not in planned]
    renamed: dict[str, str] = {}  # the shorter run -> the run that extends it
    grown: dict[str, LedgerEntry] = {}
    for run in runs:
        if run.folder in ledger:
            continue
        shorter = shorter_run(run, [r for r in unplanned if r.folder not in renamed])
        if shorter is not None:
            renamed[shorter.folder] = run.folder
            grown[run.folder] = grown_entry(run, shorter.folder, ledger[shorter.folder],
                                            {**ledger, **grown}, generator)
    entries = {renamed.get(name, name): grown.get(renamed.get(name, ""), entry)
               for name, entry in ledger.items()}
    return entries, {run: old for old, run in renamed.items()}


def plan(study: Study, folder: Folder) -> Plan:
    """The study's runs with their seeds and batches. A run the study folder's ledger holds keeps
    its seeds and batch. A run that differs only by more blocks from a run of the ledger that the
    study no longer plans extends that run: it takes over its line, the range grown where the
    generator takes a seed a sweep, and is refused where the grown range would meet another's.
    Each other new run, in the plan's order, takes the range of seeds right after the highest
    seed any run of the ledger took (from first_seed when there is none), and the new runs make
    new batches. So no two runs ever share a seed, and growing a study changes no old run but
    those it extends. Raises StudyError when a seed would pass 2^31 - 1, a range cannot grow or
    the generator changed."""
    generator = study["generator"]
    ledger = read_ledger(folder)
    for name, entry in ledger.items():
        if entry.generator != generator:
            raise StudyError(
                f"generator: {generator}, but the runs of {Path(folder) / LEDGER} used"
                f" {entry.generator} (run {name}): give the study a new name")
    runs = planned_runs(study)
    grown, extended = extensions(runs, ledger, generator)
    new = [run for run in runs if run.folder not in grown]
    next_seed = max([study["first_seed"]] + [e.last_seed + 1 for e in grown.values()])
    next_batch = max([0] + [e.batch + 1 for e in grown.values()])
    per_job = runs_per_job(study, len(new))
    last = next_seed + sum(run.seeds_used(generator) for run in new) - 1
    if new and last > LAST_SEED:
        raise StudyError(
            f"first_seed: {len(new)} new runs of {new[0].seeds_used(generator)} seeds from"
            f" {next_seed} reach seed {last}, beyond {LAST_SEED}: lower first_seed, repeats"
            " or cycles")
    for index, run in enumerate(new):
        used = run.seeds_used(generator)
        grown[run.folder] = LedgerEntry(next_batch + index // per_job, next_seed,
                                        next_seed + used - 1, generator)
        next_seed += used
    return Plan(runs, grown, [run.folder for run in new], extended)


def ledger_fault(old: dict[str, LedgerEntry], plan_: Plan) -> bool:
    """Whether the plan was made from another ledger than old: each old line kept, or taken over
    by the run that extends its run, from the same first seed and in the same batch."""
    taken_over = {shorter: run for run, shorter in plan_.extended.items()}
    for run, entry in old.items():
        mine = plan_.ledger.get(taken_over.get(run, run))
        if mine is None or (mine.first_seed, mine.batch) != (entry.first_seed, entry.batch):
            return True
        if run not in taken_over and mine != entry:
            return True
    return False


def write_ledger(folder: Folder, plan_: Plan) -> None:
    """Writes the plan's new runs and grown ranges into the folder's ledger, whole or not at all.
    Taken under a lock, read again and refused if another start changed it meanwhile."""
    if not plan_.new and not plan_.extended:
        return
    path = Path(folder) / LEDGER
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path.with_name(f".{LEDGER}.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if ledger_fault(read_ledger(folder), plan_):
            raise StudyError(f"{path}: changed by another start of the study; start again")
        lines = [LEDGER_HEADER] + [
            f"{run},{e.batch},{e.first_seed},{e.last_seed},{e.generator}"
            for run, e in plan_.ledger.items()]
        partial = path.with_name(f".{LEDGER}.partial-{os.getpid()}")
        partial.write_text("\n".join(lines) + "\n")
        partial.replace(path)
