"""The tables of a study: runs.csv, one row per run; points.csv, one row per point with the
meaningful figures combined over its repeats and compared with theory; large_n.csv, the large-N
law's curves the figures draw; columns.csv, each column's meaning and unit. A run's figures are read from its summary.json by name and flattened
("temperature": {"fitted": ...} becomes temperature_fitted), so figures that the analysis adds
later appear in runs.csv without a change here. A figure combined per point that a summary lacks
(one written before the analysis gave it) counts as null there.
    aggregate.py STUDY_JSON STUDY_FOLDER MORVATH_ANALYSE
where STUDY_JSON is the study as the Snakefile loaded and checked it, with its defaults, and
MORVATH_ANALYSE the analysis program that computes the curves. A run
that cannot be read stops the aggregation with a line naming it, before any table is written."""

from __future__ import annotations

import io
import json
import math
import os
import subprocess
import sys
from pathlib import Path
from typing import Any, Optional

import pandas as pd

import study as studies

POINT_COLUMNS = ["point", "particles", "energy_per_particle", "TotEnergy", "cycles",
                 "equilibration", "MaxEnergy"]
RUN_COLUMNS = ["run", "repeat", "seed", "generator"]
# The figures combined per point, each with the summary figure that holds a run's own error
# (None: the run gives none).
QUANTITIES = {
    "temperature_fitted": "temperature_fitted_error",
    "temperature_gas_fitted": "temperature_gas_fitted_error",
    "temperature_demon_fitted": "temperature_demon_fitted_error",
    "particle0_energy_mean": "particle0_energy_error",
    "demon_energy_mean": "demon_energy_error",
    "acceptance_measured": None,
    "histogram_test_p_value": None,
    "demon_test_p_value": None,
    "gas_test_p_value": None,
}
# The theory of a point: its column in points.csv and the summary figure that gives it, the
# same in every repeat.
THEORY = {
    "theory_temperature_exact": "temperature_fit_reference",
    "theory_temperature_large_n": "temperature_implied",
    "theory_temperature_gas_exact": "temperature_gas_fit_reference",
    "theory_temperature_demon_exact": "temperature_demon_fit_reference",
    "theory_particle0_energy": "particle0_energy_theory",
    "theory_demon_energy": "demon_energy_exact",
}
# The z-scores against the error from the runs' own errors: name, figure, theory column.
Z_SCORES = [
    ("z_temperature_fitted_exact", "temperature_fitted", "theory_temperature_exact"),
    ("z_temperature_fitted_large_n", "temperature_fitted", "theory_temperature_large_n"),
    ("z_temperature_gas_fitted_exact", "temperature_gas_fitted", "theory_temperature_gas_exact"),
    ("z_temperature_demon_fitted_exact", "temperature_demon_fitted",
     "theory_temperature_demon_exact"),
    ("z_particle0_energy_mean", "particle0_energy_mean", "theory_particle0_energy"),
    ("z_demon_energy_mean", "demon_energy_mean", "theory_demon_energy"),
]
ENERGY = "ε (levels are ε (nx² + ny² + nz²))"
TEMPERATURE = "ε / k_B"
# Meaning and unit of the columns that are not figures of a summary.
DICTIONARY = {
    "point": ("the point's name: N, TotEnergy, cycles, equilibration, MaxEnergy", ""),
    "particles": ("particle number N (@particles)", "1"),
    "energy_per_particle": ("total energy per particle as the study file gives it", ENERGY),
    "TotEnergy": ("total energy of gas and demon (@TotEnergy), N times the above, rounded",
                  ENERGY),
    "cycles": (f"blocks of {studies.SWEEPS_PER_BLOCK} sweeps (@cycles)", "blocks"),
    "equilibration": ("last block not sampled (@equilibration)", "blocks"),
    "MaxEnergy": ("histogram edge (@MaxEnergy)", "1"),
    "run": ("the run's folder under runs/", ""),
    "repeat": ("the run's repeat of its point, from 0", "1"),
    "seed": ("the run's first seed (@RandomSeed); it uses the range up to seed_last", "1"),
    "seed_last": ("the last seed the run's sweeps use", "1"),
    "generator": ("the runs' @generator: philox or a GSL type", ""),
    "acceptance_measured": ("accepted share of trial moves, as morvath counts them", "1"),
    "simulate_seconds": ("wall time of morvath", "s"),
    "analyse_seconds": ("wall time of morvath-analyse", "s"),
    "repeats": ("runs of the point that give each figure", "1"),
    "theory_temperature_exact": (
        "temperature a correct run's fit estimates: the fit made to the exact finite-N law's"
        " expected counts", TEMPERATURE),
    "theory_temperature_large_n": ("temperature of the large-N law at this energy",
                                   TEMPERATURE),
    "theory_temperature_gas_exact": (
        "temperature a correct run's fit to the whole gas's levels estimates: the same fit made"
        " to the exact law's expected occupations", TEMPERATURE),
    "theory_temperature_demon_exact": (
        "temperature a correct run's demon thermometer estimates: the same fit made to the exact"
        " law's expected counts of the demon's energies", TEMPERATURE),
    "theory_particle0_energy": ("exact mean energy of particle 0", ENERGY),
    "theory_demon_energy": ("exact mean energy of the demon", ENERGY),
    "theory_acceptance": ("exact acceptance (large-N where the exact one is not given)", "1"),
    "z_temperature_fitted_exact": ("(temperature_fitted_mean - theory_temperature_exact) /"
                                   " temperature_fitted_error", "1"),
    "z_temperature_fitted_large_n": ("(temperature_fitted_mean - theory_temperature_large_n) /"
                                     " temperature_fitted_error", "1"),
    "z_temperature_gas_fitted_exact": (
        "(temperature_gas_fitted_mean - theory_temperature_gas_exact) /"
        " temperature_gas_fitted_error", "1"),
    "z_temperature_demon_fitted_exact": (
        "(temperature_demon_fitted_mean - theory_temperature_demon_exact) /"
        " temperature_demon_fitted_error", "1"),
    "z_particle0_energy_mean": ("(particle0_energy_mean_mean - theory_particle0_energy) /"
                                " particle0_energy_mean_error", "1"),
    "z_demon_energy_mean": ("(demon_energy_mean_mean - theory_demon_energy) /"
                            " demon_energy_mean_error", "1"),
    "z_acceptance_measured": ("(acceptance_measured_mean - theory_acceptance) /"
                              " acceptance_measured_error", "1"),
    "error_ratio_temperature_fitted": (
        "temperature_fitted_std / the root mean square of the runs' own errors: near 1 when"
        " the error bars are honest", "1"),
    "error_ratio_particle0_energy_mean": (
        "particle0_energy_mean_std / the root mean square of the runs' own errors", "1"),
    "gas_error_gain": (
        "temperature_fitted_own_error / temperature_gas_fitted_own_error: how many times smaller"
        " the error bar of the temperature fitted to the whole gas is than particle 0's", "1"),
    "error_ratio_temperature_gas_fitted": (
        "temperature_gas_fitted_std / the root mean square of the runs' own errors", "1"),
    "error_ratio_temperature_demon_fitted": (
        "temperature_demon_fitted_std / the root mean square of the runs' own errors", "1"),
    "error_ratio_demon_energy_mean": (
        "demon_energy_mean_std / the root mean square of the runs' own errors", "1"),
}
STATISTICS = {
    "mean": "mean over the point's repeats",
    "std": "standard deviation over the repeats",
    "sem": "standard error of the mean from the repeats' scatter",
    "own_error": "error of the mean from the runs' own error bars: sqrt(sum of squares) / count",
    "error": "the error bar the figures use: sem where two repeats or more give the figure, else"
             " own_error",
    "missing": "repeats whose summary gives no such figure (null, its reason beside it, or no"
               " such key in a summary older than the figure), left out of the others",
}
# The large-N law's curves that the figures energy and acceptance draw against the fitted
# temperature, computed by morvath-analyse (--large-n-curve) so that the law lives in the
# analysis alone: the file's name, its columns with their meaning and unit, and the samples: the
# figures interpolate between them, and at 2000 the curves drawn differ from the law by less than
# a pixel.
LARGE_N_CURVE = "large_n.csv"
LARGE_N_COLUMNS = {
    "temperature": ("temperature of the large-N law's curves", TEMPERATURE),
    "particle_energy": ("a particle's mean energy 3<n²>(T) in the large-N (canonical) law",
                        ENERGY),
    "acceptance": ("accepted share of trial moves in the large-N law, 1 - e^(-1/T) / z(T)", "1"),
}
LARGE_N_SAMPLES = 2000
# Units of the summary's figures by the start of their flattened names.
SUMMARY_UNITS = [("temperature", TEMPERATURE), ("particle0_energy", ENERGY),
                 ("demon_energy", ENERGY), ("acceptance", "1"), ("sweeps", "sweeps"),
                 ("histogram_test", "1"), ("demon_test", "1"), ("gas_test", "1")]


def flatten(tree: dict[str, Any], prefix: str = "") -> dict[str, Any]:
    flat = {}
    for key, value in tree.items():
        name = f"{prefix}{key}"
        if isinstance(value, dict):
            flat.update(flatten(value, name + "_"))
        else:
            flat[name] = value
    return flat


def read_json(file: Path) -> Any:
    try:
        return json.loads(file.read_text())
    except (OSError, ValueError, UnicodeDecodeError) as error:
        raise ValueError(f"{file.name}: {getattr(error, 'strerror', None) or error}") from None


def morvath_record(folder: Path) -> Optional[dict[str, Any]]:
    """morvath's own record of the run, where it wrote one; None otherwise."""
    file = folder / "run.json"
    return read_json(file) if file.exists() else None


def acceptance(record: Optional[dict[str, Any]], facts: dict[str, Any]) -> Optional[float]:
    if record and record.get("moves", {}).get("attempted"):
        return record["moves"]["accepted"] / record["moves"]["attempted"]
    accepted = facts.get("accepted_percent")
    return None if accepted is None else accepted / 100.0


def run_row(run: studies.Run, study: studies.Study, runs_folder: Path,
            energies: dict[tuple[int, int], float]) -> dict[str, Any]:
    folder = Path(runs_folder) / run.folder
    summary = read_json(folder / "summary.json")
    facts = read_json(folder / "study.json")
    record = morvath_record(folder)
    seed, last_seed = facts["seeds"]
    fault = studies.summary_fault(run, folder, seed)
    if fault:
        raise ValueError(fault)
    if record and record["parameters"]["RandomSeed"] != seed:
        raise ValueError(f"run.json has seed {record['parameters']['RandomSeed']}, the"
                         f" study's ledger {seed}")
    row = {
        "point": run.point,
        "particles": run.particles,
        "energy_per_particle": energies[(run.particles, run.tot_energy)],
        "TotEnergy": run.tot_energy,
        "cycles": run.cycles,
        "equilibration": run.equilibration,
        "MaxEnergy": run.max_energy,
        "run": run.folder,
        "repeat": run.repeat,
        "seed": seed,
        "seed_last": last_seed,
        "generator": record["generator"] if record else facts["generator"],
    }
    row.update({k: v for k, v in flatten(summary).items() if not k.startswith("parameters_")})
    row["acceptance_measured"] = acceptance(record, facts)
    row["simulate_seconds"] = record["wall_seconds"] if record else facts["simulate_seconds"]
    row["analyse_seconds"] = facts["analyse_seconds"]
    return row


def runs_table(study: studies.Study, study_folder: studies.Folder) -> pd.DataFrame:
    """One row per run; a run that cannot be read raises SystemExit naming it."""
    energies = {(n, studies.total_energy(n, e)): e
                for n in study["particles"] for e in study["energy_per_particle"]}
    runs_folder = Path(study_folder) / "runs"
    rows = []
    for run in studies.planned_runs(study):
        try:
            rows.append(run_row(run, study, runs_folder, energies))
        except (ValueError, KeyError, TypeError) as error:
            raise SystemExit(f"aggregate: run {runs_folder / run.folder}: {error}") from None
    return pd.DataFrame(rows)


def own_error(runs: pd.DataFrame, points: pd.DataFrame, error: str) -> pd.Series:
    """Per point, in the order of points: the error of the mean from the runs' own errors,
    sqrt(sum of squares) / count."""
    by_point = runs.groupby("point")[error]
    combined = by_point.apply(lambda errors: math.sqrt((errors**2).sum()) / errors.count()
                              if errors.count() else math.nan)
    return points["point"].map(combined)


def z_from_errors(runs: pd.DataFrame, points: pd.DataFrame, figure: str, error: str,
                  reference: pd.Series) -> pd.Series:
    """Against the error of the mean combined from the runs' own errors: a z-score, normal for
    honest error bars whatever the number of repeats (the scatter over a few repeats is no such
    error)."""
    spread = own_error(runs, points, error)
    return (points[f"{figure}_mean"] - reference) / spread.where(spread > 0)


def error_ratio(runs: pd.DataFrame, points: pd.DataFrame, figure: str, error: str) -> pd.Series:
    """The scatter over repeats against the error bars the runs give: near 1 when they are
    honest (within about 1/sqrt(2 (repeats - 1)))."""
    rms = points["point"].map(runs.groupby("point")[error].apply(
        lambda errors: math.sqrt((errors**2).mean())))
    return points[f"{figure}_std"] / rms


def combined(runs: pd.DataFrame) -> pd.DataFrame:
    """One row per point: the repeats, and per quantity its mean, standard deviation, standard
    error, the error from the runs' own errors where they give one, and the error bar to show,
    over the repeats that give it; those that do not (null in summary.json) are counted apart."""
    grouped = runs.groupby(POINT_COLUMNS, sort=False)
    points = grouped.size().rename("repeats").reset_index()
    for figure, error in QUANTITIES.items():
        if figure not in runs:
            continue
        values = grouped[figure]
        for statistic in ("mean", "std", "sem"):
            points[f"{figure}_{statistic}"] = getattr(values, statistic)().values
        points[f"{figure}_missing"] = points["repeats"] - values.count().values
        if error in runs:
            points[f"{figure}_own_error"] = own_error(runs, points, error).values
            given = points["repeats"] - points[f"{figure}_missing"]
            points[f"{figure}_error"] = points[f"{figure}_sem"].where(
                given > 1, points[f"{figure}_own_error"])
        else:
            points[f"{figure}_error"] = points[f"{figure}_sem"]
    order = ["particles", "cycles", "equilibration", "MaxEnergy", "energy_per_particle"]
    return points.sort_values(order, kind="stable", ignore_index=True)


def theory_and_z_scores(runs: pd.DataFrame, points: pd.DataFrame) -> pd.DataFrame:
    # The theory is the same for every repeat of a point: the first repeat that gives it.
    first = runs.groupby("point").first()

    def theory(figure: str) -> pd.Series:
        return points["point"].map(first[figure])

    for column, figure in THEORY.items():
        points[column] = theory(figure)
    points["theory_acceptance"] = theory("acceptance_exact").fillna(theory("acceptance_large_n"))
    for name, figure, reference in Z_SCORES:
        points[name] = z_from_errors(runs, points, figure, QUANTITIES[figure], points[reference])
    error = points["acceptance_measured_error"]
    points["z_acceptance_measured"] = (points["acceptance_measured_mean"] -
                                       points["theory_acceptance"]) / error.where(error > 0)
    for figure, own in QUANTITIES.items():
        if own:
            points[f"error_ratio_{figure}"] = error_ratio(runs, points, figure, own)
    gas = points["temperature_gas_fitted_own_error"]
    points["gas_error_gain"] = points["temperature_fitted_own_error"] / gas.where(gas > 0)
    return points


def describe(column: str) -> tuple[str, str]:
    """A column's meaning and unit for columns.csv."""
    if column in DICTIONARY:
        return DICTIONARY[column]
    for figure in QUANTITIES:
        for statistic, meaning in STATISTICS.items():
            if column == f"{figure}_{statistic}":
                return f"{figure}: {meaning}", describe(figure)[1]
    unit = next((u for prefix, u in SUMMARY_UNITS if column.startswith(prefix)), "")
    if column.endswith(("_p_value", "_share", "_count", "_samples", "_batches", "_cells",
                        "_degrees_of_freedom", "_z")):
        unit = "1"
    return f"summary.json of the run: {column.replace('_', '.', 1)} (see docs/studies.md)", unit


def columns_table(runs: pd.DataFrame, points: pd.DataFrame,
                  curve: pd.DataFrame) -> pd.DataFrame:
    rows = [{"table": table, "column": column, "meaning": describe(column)[0],
             "unit": describe(column)[1]}
            for table, frame in (("runs.csv", runs), ("points.csv", points))
            for column in frame.columns]
    rows += [{"table": LARGE_N_CURVE, "column": column, "meaning": LARGE_N_COLUMNS[column][0],
              "unit": LARGE_N_COLUMNS[column][1]} for column in curve.columns]
    return pd.DataFrame(rows)


def large_n_range(points: pd.DataFrame) -> tuple[float, float]:
    """The temperatures the large-N curves span: every temperature the figures draw against (the
    points' fitted temperatures with their error bars, their exact and large-N temperatures),
    with a margin beyond gnuplot's widening of a range of one temperature by 1%. Never down to
    0, where the law is undefined: a thousandth of the coldest point's temperature at least."""
    fitted = points["temperature_fitted_mean"]
    error = points["temperature_fitted_error"].fillna(0.0)
    temperatures = pd.concat([fitted, points["theory_temperature_exact"],
                              points["theory_temperature_large_n"]]).dropna()
    shown = pd.concat([temperatures, fitted - error, fitted + error]).dropna()
    low, high = float(shown.min()), float(shown.max())
    margin = 0.1 * (high - low) + 0.02 * high
    return max(low - margin, float(temperatures.min()) / 1000), high + margin


def large_n_curve(points: pd.DataFrame, analyser: str | Path) -> pd.DataFrame:
    """The large-N curves over large_n_range, as morvath-analyse computes them."""
    low, high = large_n_range(points)
    command = [str(analyser), "--large-n-curve", f"{low:.17g}", f"{high:.17g}",
               str(LARGE_N_SAMPLES)]
    computed = subprocess.run(command, capture_output=True, text=True)
    if computed.returncode != 0:
        raise SystemExit(f"aggregate: the large-N curves: {computed.stderr.strip()}")
    return pd.read_csv(io.StringIO(computed.stdout))


def write_whole(table: pd.DataFrame, file: Path) -> None:
    """The table under a temporary name first, renamed when complete."""
    partial = Path(file).with_name(f".{Path(file).name}.partial-{os.getpid()}")
    table.to_csv(partial, index=False, float_format="%.10g")
    partial.replace(file)


def with_every_figure(runs: pd.DataFrame) -> pd.DataFrame:
    """The runs with every figure the points combine or compare with as a number: null in
    summary.json, or absent from it (an analysis older than the figure), becomes NaN, which the
    statistics skip and count as missing, even where no run gives it."""
    figures = (list(QUANTITIES) + list(filter(None, QUANTITIES.values())) + list(THEORY.values())
               + ["acceptance_exact", "acceptance_large_n"])
    absent = {figure: math.nan for figure in figures if figure not in runs}
    return runs.assign(**absent).astype({figure: float for figure in figures})


def write_tables(study: studies.Study, study_folder: studies.Folder,
                 analyser: str | Path) -> None:
    runs = with_every_figure(runs_table(study, study_folder))
    points = theory_and_z_scores(runs, combined(runs))
    curve = large_n_curve(points, analyser)
    folder = Path(study_folder)
    write_whole(runs, folder / "runs.csv")
    write_whole(points, folder / "points.csv")
    write_whole(curve, folder / LARGE_N_CURVE)
    write_whole(columns_table(runs, points, curve), folder / "columns.csv")


if __name__ == "__main__":
    write_tables(json.loads(sys.argv[1]), sys.argv[2], sys.argv[3])
