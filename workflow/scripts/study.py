"""A study of morvath runs: its file checked, its runs planned with their seeds, a batch of runs
carried out, and a study folder made ready for a new start. Shared by the Snakefile, the
aggregation and morvath-study; as a program,
    study.py check STUDY.yaml FOLDER BIN_FOLDER [this-machine|cluster]
                refuses a bad study in one line before anything runs; prints the plan.
                On this machine (the default) also the memory and disk the runs need
    study.py recover STUDY.yaml FOLDER
                clears what a study killed hard leaves behind (morvath-study, under its lock)
    study.py run-batch MARKER RUNS_FOLDER BIN_FOLDER TRAJECTORIES CHECKPOINT_SECONDS RUN_FOLDER...
                carries out those runs of a batch that are not done (the Snakefile's jobs),
                then makes the file MARKER; status 75 when asked to stop by a signal
    study.py status STUDY.yaml FOLDER
                how many runs are done, running, stopped and to do, per point, from the folder
See docs/studies.md for the rules of seeds, folders and recovery."""

from __future__ import annotations

import fcntl
import itertools
import json
import math
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field, replace
from pathlib import Path
from typing import TYPE_CHECKING, Any, Optional, Union

if TYPE_CHECKING:  # imported where used: a batch job starts faster without jsonschema
    from jsonschema.exceptions import ValidationError

SCHEMA = Path(__file__).resolve().parent.parent / "schemas" / "study.schema.yaml"
# @cycles counts blocks of this many sweeps: sweepsPerBlock of src/run/RunFormat.h. Written here,
# not asked of morvath, as the seeds are planned before any run; tests/study/check_study.py holds
# it and TRAJECTORY_BYTES_PER_SWEEP against a study's runs.
SWEEPS_PER_BLOCK = 1000
# The largest seed a run may use: GSL's mt19937 keeps only a seed's low 32 bits, and morvath
# reads the seed as a signed 32-bit integer.
LAST_SEED = 2**31 - 1
# A counter-based generator takes one key per run and counts its sweeps itself.
COUNTER_BASED = {"philox"}
# The seed ledger in the study's folder: every run the study ever planned, its seeds and batch.
LEDGER = "seeds.csv"
LEDGER_HEADER = "run,batch,first_seed,last_seed,generator"
# Without runs_per_job in the study: batches of at least this many runs, and at most about
# AUTOMATIC_BATCHES new batches each time the study grows (planning time grows with them).
AUTOMATIC_RUNS_PER_JOB = 10
AUTOMATIC_BATCHES = 300
# The most runs a study plans: 10^5 take 181 MB and 4 s to plan (docs/studies.md), and the
# plan grows with them.
MOST_RUNS = 10**6
TRAJECTORY = {"keep": "et.dat", "compress": "et.dat.zst", "drop": None}
# The files every whole run folder holds, whatever becomes of its trajectory. morvath's own
# record, run.json, joins them where morvath writes one.
RUN_FILES = ("run.args", "energy_distribution.dat", "morvath.out", "analyse.out",
             "trajectory_plot.dat", "lncount_plot.dat", "summary.json", "study.json")
# Bytes of et.dat per sweep, a row of five numbers of 15 characters each (rowFields and
# rowFieldWidth of src/system/MorvathSys.cpp; the row's line end is not counted), and what zstd
# leaves of them at most (measured about 1/30 on the example study; planned with room to spare).
TRAJECTORY_BYTES_PER_SWEEP = 75
COMPRESSED_SHARE = 0.1
FOLDER_PATTERN = re.compile(r"N(\d+)-E(\d+)-c(\d+)-eq(\d+)-M(\d+)-r(\d+)")
# A study as read from its file (YAML's types), with its defaults once checked.
Study = dict[str, Any]
# A folder as the callers give it: a name or a path.
Folder = Union[str, Path]


class StudyError(Exception):
    """A fault of the study file, as one line naming the file and the key."""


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


# ---- what a total energy allows: src/common/EnergyBounds.h's figures, held to them by
# tests/common/check_energy_bounds.py ----


def ground_state_energy(particles: int) -> int:
    return 3 * particles


def leaves_demon_room(particles: int, tot_energy: int) -> bool:
    return tot_energy > ground_state_energy(particles)


def most_for_particle0(particles: int, tot_energy: int) -> int:
    return tot_energy - ground_state_energy(particles - 1) - 1


# ---- reading and checking the study file ----


def key_path(error: ValidationError) -> str:
    path = "".join(f"[{p}]" if isinstance(p, int) else f".{p}" for p in error.absolute_path)
    return path.lstrip(".") or "the study"


def schema_fault(study: Study) -> str:
    """The first fault the schema finds, as "key: message"."""
    import yaml
    from jsonschema import Draft202012Validator
    from jsonschema.exceptions import best_match

    schema = yaml.safe_load(SCHEMA.read_text())
    error = best_match(Draft202012Validator(schema).iter_errors(study))
    if error is None:
        return "does not fit the study schema"
    if error.validator == "additionalProperties":
        known = error.schema["properties"]
        where = "".join(f"{p}." for p in error.absolute_path)
        unknown = sorted(f"{where}{key}" for key in set(error.instance) - set(known))
        return f"{', '.join(unknown)}: unknown key (known: {', '.join(known)})"
    if error.validator == "required":
        missing = [key for key in error.validator_value if key not in error.instance]
        return f"{', '.join(missing)}: a required key is missing"
    if error.validator == "minItems":
        return f"{key_path(error)}: the list is empty"
    return f"{key_path(error)}: {error.message}"


def total_energy(particles: int, energy_per_particle: float) -> int:
    return int(particles * energy_per_particle + 0.5)


def integer_keys() -> list[str]:
    """The keys whose values (or list items) are whole numbers, from the schema."""
    import yaml

    properties = yaml.safe_load(SCHEMA.read_text())["properties"]
    return [key for key, rule in properties.items()
            if rule.get("type") == "integer" or rule.get("items", {}).get("type") == "integer"]


def check_numbers(study: Study) -> None:
    """What the schema lets through: NaN and infinities, which pass every comparison, and whole
    numbers written as 2.0, which JSON Schema counts as integers but Python does not."""
    for key in ("energy_per_particle",):
        for index, value in enumerate(study.get(key) or []):
            if isinstance(value, float) and not math.isfinite(value):
                raise StudyError(f"{key}[{index}]: {value} is not a finite number")
    slurm = study.get("slurm")
    for key in ("runtime", "mem_mb"):
        if isinstance(slurm, dict) and isinstance(slurm.get(key), float):
            raise StudyError(f"slurm.{key}: {slurm[key]} is not a whole number without a decimal"
                             " point")
    for key in integer_keys():
        values = study.get(key)
        listed = isinstance(values, list)
        for index, value in enumerate(values if listed else [values]):
            if isinstance(value, float):
                where = f"{key}[{index}]" if listed else key
                raise StudyError(f"{where}: {value} is not a whole number without a decimal point")


def check_name(study: Study) -> None:
    name = study.get("name")
    # The schema's pattern ends in $, which also matches before a last line end.
    if isinstance(name, str) and any(ord(c) < 32 or ord(c) == 127 for c in name):
        raise StudyError(f"name: {name!r} holds a control character")


def check_size(study: Study) -> None:
    """A study of at most MOST_RUNS runs: planning holds every run in memory."""
    points = math.prod(len(study[key]) for key in
                       ("particles", "energy_per_particle", "cycles", "equilibration", "MaxEnergy"))
    if points * study["repeats"] > MOST_RUNS:
        raise StudyError(f"repeats: {study['repeats']} repeats of {points} points make"
                         f" {points * study['repeats']} runs, beyond the {MOST_RUNS} a study"
                         " plans: make it several studies")


def check_values(study: Study) -> None:
    """What the schema cannot say: a plan that fits in memory, energies above the ground state
    and apart after rounding, sampled sweeps."""
    check_size(study)
    for particles in study["particles"]:
        seen: dict[int, float] = {}
        for energy in study["energy_per_particle"]:
            total = total_energy(particles, energy)
            if not leaves_demon_room(particles, total):
                raise StudyError(
                    f"energy_per_particle: {energy} gives TotEnergy {total} for {particles}"
                    f" particles, not above the ground state {ground_state_energy(particles)}")
            if total > LAST_SEED:
                raise StudyError(
                    f"energy_per_particle: {energy} gives TotEnergy {total} for {particles}"
                    " particles, beyond a 32-bit integer")
            if total in seen:
                raise StudyError(
                    f"energy_per_particle: {seen[total]} and {energy} both give TotEnergy {total}"
                    f" for {particles} particles (one point twice)")
            seen[total] = energy
    cycles = min(study["cycles"])
    for equilibration in study["equilibration"]:
        if equilibration >= cycles - 1:
            raise StudyError(
                f"equilibration: {equilibration} leaves no block sampled of cycles {cycles}"
                " (blocks 0 up to equilibration are skipped)")


def unique_key_loader() -> type:
    """YAML's safe loader, refusing a key given twice in one mapping (YAML keeps the last)."""
    import yaml

    class UniqueKeyLoader(yaml.SafeLoader):
        def construct_mapping(self, node: yaml.MappingNode,
                              deep: bool = False) -> dict[Any, Any]:
            keys = set()
            for key_node, _ in node.value:
                key = self.construct_object(key_node, deep=deep)
                if key in keys:
                    raise StudyError(f"{key}: the key is given twice (line {key_node.start_mark.line + 1})")
                keys.add(key)
            return super().construct_mapping(node, deep)

    return UniqueKeyLoader


def read_study_file(path: str) -> Study:
    import yaml  # here, not for every batch: a batch job starts faster without it

    try:
        text = Path(path).read_text()
    except OSError as error:
        raise StudyError(f"cannot be read: {error.strerror}") from None
    except UnicodeDecodeError:
        raise StudyError("not text in UTF-8") from None
    try:
        study = yaml.load(text, Loader=unique_key_loader())
    except yaml.YAMLError as error:
        where = getattr(error, "problem_mark", None)
        line = f" at line {where.line + 1}" if where else ""
        raise StudyError(f"not YAML{line}") from None
    if not isinstance(study, dict):
        raise StudyError("the study: must be a mapping of keys to values")
    return study


def read(path: str) -> Study:
    """The study file read, refused for what the schema lets through."""
    study = read_study_file(path)
    check_name(study)
    check_numbers(study)
    return study


def load(path: str) -> Study:
    """The study file read and checked, with its defaults filled in. Raises StudyError naming
    the file. The Snakefile takes the same steps itself, with the same words."""
    from snakemake.exceptions import WorkflowError
    from snakemake.utils import validate

    try:
        study = read(path)
        try:
            # Snakemake's check against the schema, which also fills in the defaults
            # (first_seed, generator, trajectories).
            validate(study, str(SCHEMA))
        except WorkflowError:
            raise StudyError(schema_fault(study)) from None
        check_values(study)
    except StudyError as error:
        raise StudyError(f"study file {path}: {error}") from None
    return study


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


# ---- what the machine can hold ----


def histogram_bytes(run: Run) -> int:
    """morvath's histogram: a dense cube of 8-byte counts whose edge is MaxEnergy or, when
    smaller, 1 + the largest quantum number particle 0 can reach (the other particles keep 3
    each, the demon 1 and particle 0's two other numbers 1 each), as morvath sizes it."""
    reachable = math.isqrt(max(most_for_particle0(run.particles, run.tot_energy) - 2, 0)) + 1
    return 8 * min(run.max_energy, reachable)**3


def trajectory_bytes(run: Run, trajectories: str) -> float:
    whole = TRAJECTORY_BYTES_PER_SWEEP * SWEEPS_PER_BLOCK * run.cycles
    return {"keep": whole, "compress": whole * COMPRESSED_SHARE, "drop": 0}[trajectories]


def available_memory() -> Optional[int]:
    """MemAvailable of /proc/meminfo in bytes, or None where there is none."""
    try:
        for line in Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def gigabytes(count: float) -> str:
    return f"{count / 1e9:.3g} GB"


def check_machine(study: Study, plan_: Plan, folder: Folder) -> None:
    """Refuses a run whose histogram exceeds the memory available, and new runs whose
    trajectories (with one whole et.dat per run being written) exceed the free disk."""
    memory = available_memory()
    largest = max(plan_.runs, key=histogram_bytes)
    if memory is not None and histogram_bytes(largest) > memory:
        raise StudyError(
            f"MaxEnergy: {largest.max_energy} makes a histogram of"
            f" {gigabytes(histogram_bytes(largest))}"
            f" per run, beyond the {gigabytes(memory)} of memory available")
    new = [run_of_folder(name) for name in plan_.new + list(plan_.extended)]
    if not new:
        return
    kept = sum(trajectory_bytes(run, study["trajectories"]) for run in new)
    writing = max(trajectory_bytes(run, "keep") for run in new) * (os.cpu_count() or 1)
    existing = Path(folder)
    while not existing.exists():
        existing = existing.parent
    free = shutil.disk_usage(existing).free
    if kept + writing > free:
        raise StudyError(
            f"trajectories: {study['trajectories']} needs {gigabytes(kept + writing)} of disk for"
            f" {len(new)} new runs, beyond the {gigabytes(free)} free in {existing}")


# ---- what a job asks of a cluster: the cost model ----

# Seconds of a run as a batch job carries it out (morvath, morvath-analyse, zstd), its CPU time
# on the portable kernels (the slowest path a node may take; with a worker thread, the wall
# time is less): a part once a run (the programs' start, and the analysis's exact law, which
# grows with N), a part per sweep (its row of et.dat written, analysed and compressed, the
# samples) and a part per trial move (3N a sweep), by generator class. Other GSL types than
# mt19937 are priced as the slowest accepted one, ranlxd2. Measured by bench/study_cost.py;
# docs/performance.md ("A study's jobs").
RUN_START_SECONDS = 0.1
RUN_PARTICLE_SECONDS = 30e-6
SWEEP_SECONDS = 1.2e-6
TRIAL_SECONDS = {"philox": 8e-9, "mt19937": 8e-9, "gsl": 750e-9}
# A job asks for this many times the work it predicts, plus its own start (Snakemake reading
# the Snakefile again on the node), and never less than a minute, Slurm's unit.
TIME_MARGIN = 3.0
JOB_START_SECONDS = 60.0
# A job's memory: Snakemake on the node (its plan of 10^5 runs took 181 MB; docs/studies.md,
# "Scale") and the run's own allocation beyond its gas and histogram (the ring of trials, the
# rows, the program), with room to spare.
SNAKEMAKE_MB = 400
RUN_BASE_MB = 100
# Philox draws a small gas's trials in place (TrialDraws.cpp, philoxBatchedTrials: 3N <= 64);
# every other generator and gas has a worker thread draw the coming sweeps on a second core.
PHILOX_IN_PLACE_TRIALS = 64


def slurm_words(study: Study, batch: int, cpus: int) -> str:
    """sbatch's words beyond Snakemake's own (a later word wins): the job's name, the study's
    and the batch's (Snakemake 7.21 names a job after its rule and its own job number); the
    cores for the job step that Snakemake starts with srun, which since Slurm 22.05 does not
    take the job's --cpus-per-task; the study's QoS. The schema's patterns keep the words free
    of the shell's characters."""
    words = f"-J {study['name']}.batch{batch} --export=ALL,SRUN_CPUS_PER_TASK={cpus}"
    qos = study.get("slurm", {}).get("qos")
    return f"{words} --qos={qos}" if qos else words


def generator_class(generator: str) -> str:
    return generator if generator in ("philox", "mt19937") else "gsl"


def run_seconds(run: Run, generator: str) -> float:
    """The model's wall seconds of one run, without the margin."""
    sweeps = SWEEPS_PER_BLOCK * run.cycles
    trial = TRIAL_SECONDS[generator_class(generator)]
    once = RUN_START_SECONDS + RUN_PARTICLE_SECONDS * run.particles
    return once + sweeps * (SWEEP_SECONDS + 3 * run.particles * trial)


def job_minutes(runs: list[Run], generator: str) -> int:
    """The time limit of a job that carries out these runs, in whole minutes."""
    seconds = JOB_START_SECONDS + TIME_MARGIN * sum(run_seconds(run, generator) for run in runs)
    return max(1, math.ceil(seconds / 60))


def run_memory_bytes(run: Run) -> int:
    """What morvath allocates for the gas and its histogram (MorvathSys::memoryNeeded): the
    histogram's cube and three int numbers a particle."""
    return histogram_bytes(run) + 3 * 4 * run.particles


def job_memory_mb(runs: list[Run]) -> int:
    return SNAKEMAKE_MB + RUN_BASE_MB + math.ceil(max(map(run_memory_bytes, runs)) / 2**20)


def job_cpus(runs: list[Run], generator: str) -> int:
    """Cores a job's runs use: one, or two where a worker thread draws ahead."""
    in_place = generator == "philox" and all(3 * run.particles <= PHILOX_IN_PLACE_TRIALS
                                             for run in runs)
    return 1 if in_place else 2


def generator_fault(generator: str, bin_folder: Folder) -> Optional[str]:
    """Why morvath does not take the generator, or None: from morvath's own list."""
    morvath = str(Path(bin_folder) / "morvath")
    try:
        listed = subprocess.run([morvath, "--list-generators"], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=60)
    except OSError as error:
        return f"cannot run {morvath}: {error.strerror}"
    accepted = listed.stdout.split()
    if listed.returncode != 0 or not accepted:
        return f"{morvath} --list-generators names no generator"
    if generator in accepted:
        return None
    return f"{generator!r} is not one morvath accepts ({', '.join(accepted)})"


def check_generator(study: Study, bin_folder: Folder) -> None:
    fault = generator_fault(study["generator"], bin_folder)
    if fault:
        raise StudyError(f"generator: {fault}")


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


# ---- a run folder: whole or not ----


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


# ---- carrying out a run ----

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


def has_record(folder: Path) -> bool:
    return (folder / "run.json").is_file()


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


# ---- the program ----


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
        if len(arguments) >= 6 and arguments[0] == "run-batch":
            return run_batch(*arguments[1:6], arguments[6:])
    except StudyError as error:
        print(error, file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
