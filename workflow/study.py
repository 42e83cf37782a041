"""A study of morvath runs: its file checked, its runs planned with their seeds, and a batch
of runs carried out. Shared by the Snakefile and the aggregation; as a program,
    study.py check STUDY.yaml       refuses a bad study file in one line (scripts/study.sh)
    study.py run-batch RUNS_FOLDER BIN_FOLDER GENERATOR RUNS_JSON
                                    carries out the runs of one batch (the Snakefile's jobs)"""

import itertools
import json
import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

SCHEMA = Path(__file__).with_name("study.schema.yaml")
SWEEPS_PER_BLOCK = 1000
# The largest seed a run may use: GSL's mt19937 keeps only a seed's low 32 bits, and morvath
# reads the seed as a signed 32-bit integer.
LAST_SEED = 2**31 - 1
# The files of a run folder. The folder is made whole beside its place and renamed into it.
RUN_FILES = ("run.args", "et.dat", "energy_distribution.dat", "morvath.out", "analyse.out",
             "trajectory_plot.dat", "lncount_plot.dat", "summary.json", "run.json")


class StudyError(Exception):
    """A fault of the study file, as one line naming the file and the key."""


@dataclass(frozen=True)
class Run:
    folder: str  # under the study's runs/ folder: one per point and repeat
    point: str  # the point's name: the run's parameters without the repeat
    repeat: int
    particles: int
    energy_per_particle: float  # as the study file gives it
    tot_energy: int
    cycles: int
    equilibration: int
    max_energy: int
    seed: int

    def arguments(self):
        """The run's words, in the argument-file order of params/default.args."""
        return [
            ("particles", self.particles),
            ("cycles", self.cycles),
            ("MaxEnergy", self.max_energy),
            ("equilibration", self.equilibration),
            ("TotEnergy", self.tot_energy),
            ("RandomSeed", self.seed),
        ]


def key_path(error):
    path = "".join(f"[{p}]" if isinstance(p, int) else f".{p}" for p in error.absolute_path)
    return path.lstrip(".") or "the study"


def schema_fault(study):
    """The first fault the schema finds, as "key: message", or None."""
    import yaml
    from jsonschema import Draft202012Validator
    from jsonschema.exceptions import best_match

    schema = yaml.safe_load(SCHEMA.read_text())
    error = best_match(Draft202012Validator(schema).iter_errors(study))
    if error is None:
        return None
    if error.validator == "additionalProperties":
        unknown = sorted(set(study) - set(schema["properties"]))
        return f"{', '.join(unknown)}: unknown key (known: {', '.join(schema['properties'])})"
    if error.validator == "required":
        missing = [key for key in error.validator_value if key not in error.instance]
        return f"{', '.join(missing)}: a required key is missing"
    if error.validator == "enum":
        return f"{key_path(error)}: {error.instance!r} is not one of GSL's generator types"
    if error.validator == "minItems":
        return f"{key_path(error)}: the list is empty"
    return f"{key_path(error)}: {error.message}"


def validate_with_snakemake(study):
    """Snakemake's own check of the study against the schema, which also fills the defaults
    (first_seed, generator, runs_per_job). Raises StudyError with the schema's first fault."""
    from snakemake.exceptions import WorkflowError
    from snakemake.utils import validate

    try:
        validate(study, str(SCHEMA))
    except WorkflowError:
        raise StudyError(schema_fault(study) or "does not fit the study schema") from None


def total_energy(particles, energy_per_particle):
    return int(particles * energy_per_particle + 0.5)


def check_values(study):
    """What the schema cannot say: energies above the ground state, sampled sweeps."""
    for particles, energy in itertools.product(study["particles"], study["energy_per_particle"]):
        total = total_energy(particles, energy)
        if total <= 3 * particles:
            raise StudyError(
                f"energy_per_particle: {energy} gives TotEnergy {total} for {particles} particles,"
                f" not above the ground state {3 * particles}"
            )
        if total > LAST_SEED:
            raise StudyError(
                f"energy_per_particle: {energy} gives TotEnergy {total} for {particles} particles,"
                " beyond a 32-bit integer"
            )
    cycles = min(study["cycles"])
    for equilibration in study["equilibration"]:
        if equilibration >= cycles - 1:
            raise StudyError(
                f"equilibration: {equilibration} leaves no block sampled of cycles {cycles}"
                " (blocks 0 up to equilibration are skipped)"
            )


def load(path):
    """The study file read and checked, with its defaults filled in. Raises StudyError."""
    import yaml  # here, not for every batch: a batch job starts faster without it

    source = Path(path)
    try:
        study = yaml.safe_load(source.read_text())
    except OSError as error:
        raise StudyError(f"study file {path}: cannot be read: {error.strerror}") from None
    except yaml.YAMLError as error:
        where = getattr(error, "problem_mark", None)
        line = f" at line {where.line + 1}" if where else ""
        raise StudyError(f"study file {path}: not YAML{line}") from None
    if not isinstance(study, dict):
        raise StudyError(f"study file {path}: the study: must be a mapping of keys to values")
    try:
        validate_with_snakemake(study)
        check_values(study)
        plan(study)
    except StudyError as error:
        raise StudyError(f"study file {path}: {error}") from None
    return study


def point_name(particles, tot_energy, cycles, equilibration, max_energy):
    return f"N{particles}-E{tot_energy}-c{cycles}-eq{equilibration}-M{max_energy}"


def plan(study):
    """Every run of the study. Seeds come in consecutive blocks of 1000 · (the largest cycles)
    seeds, one block per run, repeat by repeat (all points of repeat 0, then of repeat 1, ...),
    so more repeats add runs without changing the seeds of the others. Raises StudyError when
    the last seed would pass 2^31 - 1."""
    points = list(
        itertools.product(
            study["particles"],
            study["energy_per_particle"],
            study["cycles"],
            study["equilibration"],
            study["MaxEnergy"],
        )
    )
    stride = SWEEPS_PER_BLOCK * max(study["cycles"])
    count = len(points) * study["repeats"]
    last = study["first_seed"] + count * stride - 1
    if last > LAST_SEED:
        raise StudyError(
            f"first_seed: {count} runs of {stride} seeds from {study['first_seed']} reach seed"
            f" {last}, beyond {LAST_SEED}: lower first_seed, repeats or cycles"
        )
    runs = []
    for repeat in range(study["repeats"]):
        for index, (particles, energy, cycles, equilibration, max_energy) in enumerate(points):
            tot_energy = total_energy(particles, energy)
            point = point_name(particles, tot_energy, cycles, equilibration, max_energy)
            seed = study["first_seed"] + (repeat * len(points) + index) * stride
            runs.append(
                Run(
                    f"{point}-r{repeat}",
                    point,
                    repeat,
                    particles,
                    energy,
                    tot_energy,
                    cycles,
                    equilibration,
                    max_energy,
                    seed,
                )
            )
    return runs


def batches(runs, runs_per_job):
    """The runs in jobs of runs_per_job, in the plan's order."""
    return [runs[i : i + runs_per_job] for i in range(0, len(runs), runs_per_job)]


def run_args_text(run, generator):
    lines = [
        f"# morvath run {run.folder}: `GSL_RNG_TYPE={generator} morvath @f run.args`",
        "# in an empty folder writes this folder's et.dat and energy_distribution.dat again.",
    ]
    lines += [f"@{name} {value}" for name, value in run.arguments()]
    return "\n".join(lines) + "\n"


def accepted_percent(report):
    """The share of accepted moves in morvath's report ("Accepted moves : 62.6%")."""
    match = re.search(r"Accepted moves\s*:\s*([0-9.eE+-]+)%", report)
    return float(match.group(1)) if match else None


def timed(command, folder, environment, report):
    """Runs the command in the folder with its standard output into the report file; returns
    its wall time in seconds. Raises RuntimeError with the command's error line on failure."""
    start = time.perf_counter()
    with open(folder / report, "w") as out:
        result = subprocess.run(
            command, cwd=folder, env=environment, stdout=out, stderr=subprocess.PIPE, text=True
        )
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        why = result.stderr.strip().splitlines()[-1:] or [f"exit status {result.returncode}"]
        raise RuntimeError(f"{folder.name}: {Path(command[0]).name}: {why[0]}")
    return seconds


def run_environment(generator):
    """The user's environment with GSL's generator set from the study, never inherited."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("GSL_RNG_")}
    environment["GSL_RNG_TYPE"] = generator
    return environment


def carry_out(run, runs_folder, binaries, generator):
    """Simulates and analyses one run in a temporary folder beside its own, then renames that
    folder into place: a run folder is whole or absent, never a part of a run that a later
    step could take for a whole one."""
    final = Path(runs_folder) / run.folder
    work = Path(runs_folder) / f".{run.folder}.partial-{os.getpid()}"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    try:
        (work / "run.args").write_text(run_args_text(run, generator))
        environment = run_environment(generator)
        simulate = timed([binaries["morvath"], "@f", "run.args"], work, environment, "morvath.out")
        analyse = timed(
            [binaries["analyse"], "@f", "run.args", "@RunDir", "."], work, environment, "analyse.out"
        )
        record = {
            "folder": run.folder,
            "point": run.point,
            "repeat": run.repeat,
            "seed": run.seed,
            "generator": generator,
            "energy_per_particle": run.energy_per_particle,
            "accepted_percent": accepted_percent((work / "morvath.out").read_text()),
            "simulate_seconds": simulate,
            "analyse_seconds": analyse,
            "host": os.uname().nodename,
        }
        (work / "run.json").write_text(json.dumps(record, indent=2) + "\n")
        shutil.rmtree(final, ignore_errors=True)
        work.replace(final)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def runs_json(runs):
    """The runs of a batch as one word for the command line of run-batch."""
    return json.dumps([run.__dict__ for run in runs])


def check(study_file):
    try:
        study = load(study_file)
    except StudyError as error:
        print(error, file=sys.stderr)
        return 1
    runs = plan(study)
    print(
        f"Study {study['name']}: {len(runs)} runs, seeds {runs[0].seed} to"
        f" {runs[-1].seed + SWEEPS_PER_BLOCK * max(study['cycles']) - 1}"
    )
    return 0


def run_batch(runs_folder, bin_folder, generator, batch_json):
    binaries = {
        "morvath": str(Path(bin_folder) / "morvath"),
        "analyse": str(Path(bin_folder) / "morvath-analyse"),
    }
    for fields in json.loads(batch_json):
        try:
            carry_out(Run(**fields), runs_folder, binaries, generator)
        except (RuntimeError, OSError) as error:
            print(f"study run failed: {error}", file=sys.stderr)
            return 1
    return 0


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "check":
        return check(arguments[1])
    if len(arguments) == 5 and arguments[0] == "run-batch":
        return run_batch(*arguments[1:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
