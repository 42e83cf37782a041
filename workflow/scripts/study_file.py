"""A study file read and checked: its schema, what the schema cannot say, its generator against
morvath's list, and what a total energy allows. Refusals are StudyError, one line naming the key
(docs/studies.md, "Checked before anything runs")."""

from __future__ import annotations

import math
import subprocess
from pathlib import Path
from typing import TYPE_CHECKING, Any, Optional, Union

if TYPE_CHECKING:  # imported where used: a batch job starts faster without jsonschema
    from jsonschema.exceptions import ValidationError

SCHEMA = Path(__file__).resolve().parent.parent / "schemas" / "study.schema.yaml"
# The largest seed a run may use: GSL's mt19937 keeps only a seed's low 32 bits, and morvath
# reads the seed as a signed 32-bit integer.
LAST_SEED = 2**31 - 1
# The most runs a study plans: 10^5 take 181 MB and 4 s to plan (docs/studies.md), and the
# plan grows with them.
MOST_RUNS = 10**6
# A study as read from its file (YAML's types), with its defaults once checked.
Study = dict[str, Any]
# A folder as the callers give it: a name or a path.
Folder = Union[str, Path]


class StudyError(Exception):
    """A fault of the study file, as one line naming the file and the key."""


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
