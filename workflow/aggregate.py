"""The tables of a study: runs.csv, one row per run, and points.csv, one row per point with
the figures combined over its repeats and compared with theory. Figures are read from each
run's summary.json by name and flattened ("temperature": {"fitted": ...} becomes
temperature_fitted), so figures that the analysis adds later appear without a change here.
    aggregate.py STUDY_JSON RUNS_FOLDER RUNS_CSV POINTS_CSV
where STUDY_JSON is the study as the Snakefile loaded and checked it, with its defaults."""

import json
import math
import os
import sys
from pathlib import Path

import pandas as pd

import study as studies

# The run's parameters and where it stands in the study, first in both tables.
POINT_COLUMNS = ["point", "particles", "energy_per_particle", "TotEnergy", "cycles",
                 "equilibration", "MaxEnergy"]
RUN_COLUMNS = ["run", "repeat", "seed", "generator"]
# Columns that are not figures of a run, so not averaged over repeats.
NOT_FIGURES = set(POINT_COLUMNS + RUN_COLUMNS)


def flatten(tree, prefix=""):
    flat = {}
    for key, value in tree.items():
        name = f"{prefix}{key}"
        if isinstance(value, dict):
            flat.update(flatten(value, name + "_"))
        else:
            flat[name] = value
    return flat


def require_same_parameters(run, summary, file):
    """A summary from another run's parameters would mix results: refuse it."""
    expected = dict(run.arguments())
    for name, value in summary["parameters"].items():
        if name in expected and expected[name] != value:
            raise ValueError(f"{file}: @{name} {value}, but the study's run has {expected[name]}")


def run_row(run, runs_folder):
    folder = Path(runs_folder) / run.folder
    summary = json.loads((folder / "summary.json").read_text())
    record = json.loads((folder / "run.json").read_text())
    require_same_parameters(run, summary, folder / "summary.json")
    row = {
        "point": run.point,
        "particles": run.particles,
        "energy_per_particle": run.energy_per_particle,
        "TotEnergy": run.tot_energy,
        "cycles": run.cycles,
        "equilibration": run.equilibration,
        "MaxEnergy": run.max_energy,
        "run": run.folder,
        "repeat": run.repeat,
        "seed": run.seed,
        "generator": record["generator"],
    }
    row.update({k: v for k, v in flatten(summary).items() if not k.startswith("parameters_")})
    accepted = record.get("accepted_percent")
    row["acceptance_measured"] = None if accepted is None else accepted / 100.0
    row["simulate_seconds"] = record["simulate_seconds"]
    row["analyse_seconds"] = record["analyse_seconds"]
    return row


def combined(runs_table):
    """Mean, standard deviation, standard error and count over the repeats of every numeric
    figure, one row per point."""
    figures = [c for c in runs_table.select_dtypes("number").columns if c not in NOT_FIGURES]
    grouped = runs_table.groupby(POINT_COLUMNS, sort=False)[figures]
    parts = {"mean": grouped.mean(), "std": grouped.std(), "sem": grouped.sem(),
             "count": grouped.count()}
    table = pd.concat(parts, axis=1)
    table.columns = [f"{figure}.{what}" for what, figure in table.columns]
    ordered = [f"{figure}.{what}" for figure in figures for what in parts]
    order = ["particles", "cycles", "equilibration", "MaxEnergy", "energy_per_particle"]
    return table[ordered].reset_index().sort_values(order, kind="stable", ignore_index=True)


def own_errors(runs_table, points, error):
    """Per point, in the order of points: the root mean square of its runs' own errors, and
    how many runs give one."""
    by_point = runs_table.groupby("point")[error]
    rms = by_point.apply(lambda errors: math.sqrt((errors**2).mean()))
    return points["point"].map(rms), points["point"].map(by_point.count())


def z_from_errors(runs_table, points, figure, error, reference):
    """Against the error of the mean combined from the runs' own errors, sqrt(sum of squares) /
    count: a z-score, normal for honest error bars whatever the number of repeats (the scatter
    over a few repeats is no such error)."""
    rms, count = own_errors(runs_table, points, error)
    spread = rms / count**0.5
    return (points[f"{figure}.mean"] - reference) / spread.where(spread > 0)


def error_ratio(runs_table, points, figure, error):
    """The scatter over repeats against the error bars the runs give: near 1 when they are
    honest (within about 1/sqrt(2 (repeats - 1)))."""
    rms, _ = own_errors(runs_table, points, error)
    return points[f"{figure}.std"] / rms


def theory_and_z_scores(runs_table, points):
    # The theory is the same for every repeat of a point.
    first = runs_table.groupby("point").first()
    theory = lambda figure: points["point"].map(first[figure])
    points["theory_temperature_large_n"] = theory("temperature_implied")
    # The exact finite-N law is not exponential: what a correct run's fitted temperature
    # estimates is the same fit to the law's expected counts, which morvath-analyse gives.
    points["theory_temperature_exact"] = theory("temperature_fit_reference")
    points["theory_particle0_energy"] = theory("particle0_energy_theory")
    points["theory_acceptance"] = theory("acceptance_exact").fillna(theory("acceptance_large_n"))
    points["z_temperature_fitted_exact"] = z_from_errors(
        runs_table, points, "temperature_fitted", "temperature_fitted_error",
        points["theory_temperature_exact"])
    points["z_temperature_fitted_large_n"] = z_from_errors(
        runs_table, points, "temperature_fitted", "temperature_fitted_error",
        points["theory_temperature_large_n"])
    points["z_particle0_energy"] = z_from_errors(
        runs_table, points, "particle0_energy_mean", "particle0_energy_error",
        points["theory_particle0_energy"])
    points["error_ratio_temperature_fitted"] = error_ratio(
        runs_table, points, "temperature_fitted", "temperature_fitted_error")
    points["error_ratio_particle0_energy"] = error_ratio(
        runs_table, points, "particle0_energy_mean", "particle0_energy_error")
    return points


def write_whole(table, file):
    """The table under a temporary name first, renamed when complete."""
    partial = Path(file).with_name(f".{Path(file).name}.partial-{os.getpid()}")
    table.to_csv(partial, index=False, float_format="%.10g")
    partial.replace(file)


def write_tables(runs, runs_folder, runs_csv, points_csv):
    runs_table = pd.DataFrame([run_row(run, runs_folder) for run in runs])
    points = theory_and_z_scores(runs_table, combined(runs_table))
    write_whole(runs_table, runs_csv)
    write_whole(points, points_csv)


if __name__ == "__main__":
    study_json, runs_folder, runs_csv, points_csv = sys.argv[1:5]
    write_tables(studies.plan(json.loads(study_json)), runs_folder, runs_csv, points_csv)
