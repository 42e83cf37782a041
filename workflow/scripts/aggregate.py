"""The tables of a study: runs.csv, one row per run; points.csv, one row per point with the
meaningful figures combined over its repeats and compared with theory; large_n.csv and
finite_n.csv, the curves the figures draw; columns.csv, each column's meaning, unit and source.
A run's figures are read from its summary.json by name and flattened ("temperature":
{"fitted": ...} becomes temperature_fitted), so figures that the analysis adds later appear in
runs.csv without a change here (and are described once the schema describes them). A figure
combined per point that a summary lacks (one written before the analysis gave it) counts as
null there.
    aggregate.py STUDY_JSON STUDY_FOLDER MORVATH_ANALYSE
where STUDY_JSON is the study as the Snakefile loaded and checked it, with its defaults, and
MORVATH_ANALYSE the analysis program that computes the curves. A run that cannot be read stops
the aggregation with a line naming it, before any table is written."""

from __future__ import annotations

import io
import json
import math
import os
import subprocess
import sys
from pathlib import Path
from typing import Any, NamedTuple, Optional

import pandas as pd

import study_file
import study_folder
import study_plan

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
# The meaning and unit of every figure of a run's summary.json come from its JSON schema, which
# describes each with "description" and "unit" (one of its "units"); the columns below that are
# the study's own are described here, in the same units.
SUMMARY_SCHEMA = Path(__file__).resolve().parents[2] / "schemas" / "summary.schema.json"
STUDY_SOURCE = "the study"
# Meaning and unit of the columns that are not figures of a summary (the run's parameters are:
# parameters.* in summary.json).
STUDY_COLUMNS = {
    "point": ("the point's name: N, TotEnergy, cycles, equilibration and MaxEnergy", "text"),
    "energy_per_particle": ("total energy per particle as the study file gives it; TotEnergy is"
                            " N times it, rounded", "ε"),
    "run": ("the run's folder under runs/", "text"),
    "repeat": ("the run's repeat of its point, from 0", "id"),
    "seed": ("the run's first seed (@RandomSeed), from the study's seed ledger", "id"),
    "seed_last": ("the last seed the run's sweeps use, from the study's seed ledger", "id"),
    "generator": ("the run's @generator: philox or a GSL type", "text"),
    "acceptance_measured": ("accepted share of trial moves, from the move counts of the run's"
                            " record run.json", "1"),
    "simulate_seconds": ("wall time of morvath", "s"),
    "analyse_seconds": ("wall time of morvath-analyse", "s"),
    "repeats": ("runs of the point", "count"),
    "theory_acceptance": ("exact accepted share of trial moves (summary.json: acceptance.exact),"
                          " the large-N one (acceptance.large_n) where there is no exact one", "1"),
    "z_acceptance_measured": ("(acceptance_measured_mean - theory_acceptance) /"
                              " acceptance_measured_error", "standard errors"),
    "gas_error_gain": (
        "temperature_fitted_own_error / temperature_gas_fitted_own_error: how many times smaller"
        " the error bar of the temperature fitted to the whole gas is than particle 0's", "1"),
}
PARAMETERS = ["particles", "TotEnergy", "cycles", "equilibration", "MaxEnergy"]
# The statistics over a point's repeats: points.csv's column <figure>_<statistic>.
STATISTICS = {
    "mean": "mean over the point's repeats",
    "std": "standard deviation over the repeats",
    "sem": "standard error of the mean from the repeats' scatter",
    "own_error": "error of the mean from the runs' own error bars: sqrt(sum of squares) / count",
    "error": "the error bar the figures show: sem where two repeats or more give the figure, else"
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
    "temperature": ("temperature of the large-N law's curves", "ε/k_B"),
    "particle_energy": ("a particle's mean energy 3<n²>(T) in the large-N (canonical) law", "ε"),
    "acceptance": ("accepted share of trial moves in the large-N law, 1 - e^(-1/T) / z(T)", "1"),
}
LARGE_N_SAMPLES = 2000
# The theory against the energy per particle that the figures draw per particle number, at the
# total energies of a fine grid and of every point, computed by morvath-analyse
# (--finite-n-curve) with the functions its summaries use: at a point's TotEnergy it gives the
# summaries' figures. Its columns, each with the summary figure it equals (None: the curve's
# own) and, for the curve's own, meaning and unit.
FINITE_N_CURVE = "finite_n.csv"
FINITE_N_COLUMNS = {
    "particles": "parameters_particles",
    "TotEnergy": "parameters_TotEnergy",
    "energy_per_particle": ("total energy per particle E/N, TotEnergy / N", "ε"),
    "cycles": "parameters_cycles",
    "equilibration": "parameters_equilibration",
    "MaxEnergy": "parameters_MaxEnergy",
    "temperature_exact": "temperature_fit_reference",
    "temperature_large_n": "temperature_implied",
    "temperature_classical": ("classical temperature of the same energy per particle,"
                              " E/N = 3T/2", "ε/k_B"),
    "particle_energy": "particle0_energy_theory",
    "acceptance_exact": "acceptance_exact",
    "law": "particle0_energy_theory_law",
}
# Total energies per curve, evenly spaced over the figures' range of E/N: with the points' own,
# enough for a smooth line, and at N = 100 up to E/N = 50 about 15 s of the analysis.
FINITE_N_SAMPLES = 150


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


# Figures of summary.json that runs.csv holds under the study's own names.
MEASURED = {"acceptance_measured": ("acceptance", "measured"),
            "simulate_seconds": ("run", "wall_seconds")}


def recorded_figures(summary: dict[str, Any], folder: Path,
                     facts: dict[str, Any]) -> dict[str, Any]:
    """morvath's accepted share and wall time, which the summary carries from the run's record.
    A summary of an analysis older than them lacks run.wall_seconds: then from the record
    itself, or, for a run of a morvath that wrote none, from study.json."""
    if "wall_seconds" in summary.get("run", {}):
        return {column: summary[group][name] for column, (group, name) in MEASURED.items()}
    record_file = folder / "run.json"
    if not record_file.exists():
        accepted = facts.get("accepted_percent")
        return {"acceptance_measured": None if accepted is None else accepted / 100.0,
                "simulate_seconds": facts["simulate_seconds"]}
    record = read_json(record_file)
    moves = record["moves"]
    return {"acceptance_measured": moves["accepted"] / moves["attempted"]
            if moves["attempted"] else None,
            "simulate_seconds": record["wall_seconds"]}


def run_row(run: study_plan.Run, study: study_file.Study, runs_folder: Path,
            energies: dict[tuple[int, int], float]) -> dict[str, Any]:
    folder = Path(runs_folder) / run.folder
    summary = read_json(folder / "summary.json")
    facts = read_json(folder / "study.json")
    seed, last_seed = facts["seeds"]
    fault = study_folder.summary_fault(run, folder, seed)
    if fault:
        raise ValueError(fault)
    identity = summary.get("run", {})
    if identity.get("seed") not in (None, seed):
        raise ValueError(f"summary.json has seed {identity['seed']}, the study's ledger {seed}")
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
        "generator": identity.get("generator") or facts["generator"],
    }
    figures = {"_".join(place) for place in MEASURED.values()}
    row.update({k: v for k, v in flatten(summary).items()
                if not k.startswith("parameters_") and k not in figures})
    row.update(recorded_figures(summary, folder, facts))
    row["analyse_seconds"] = facts["analyse_seconds"]
    return row


def runs_table(study: study_file.Study, study_folder: study_file.Folder) -> pd.DataFrame:
    """One row per run; a run that cannot be read raises SystemExit naming it."""
    energies = {(n, study_file.total_energy(n, e)): e
                for n in study["particles"] for e in study["energy_per_particle"]}
    runs_folder = Path(study_folder) / "runs"
    rows = []
    for run in study_plan.planned_runs(study):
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


class Column(NamedTuple):
    """A column of the tables as columns.csv describes it."""
    meaning: str
    unit: str
    source: str


def read_schema(file: Path = SUMMARY_SCHEMA) -> dict[str, Any]:
    return json.loads(Path(file).read_text())


def resolved(node: dict[str, Any], schema: dict[str, Any]) -> dict[str, Any]:
    """A schema node with what its $ref and allOf bring in: their properties joined, its own
    words (description, unit, title) before theirs."""
    merged: dict[str, Any] = {}
    properties: dict[str, Any] = {}
    parts = [node.get("$ref")] + [part for part in node.get("allOf", [])]
    for part in filter(None, parts):
        if isinstance(part, str):  # "#/definitions/name/...", a pointer into the schema
            pointer, part = part, schema
            for key in pointer.lstrip("#/").split("/"):
                part = part[key]
        brought = resolved(part, schema)
        properties.update(brought.get("properties", {}))
        merged.update(brought)
    properties.update(node.get("properties", {}))
    merged.update({key: value for key, value in node.items() if key not in ("$ref", "allOf")})
    if properties:
        merged["properties"] = properties
    return merged


def summary_figures(schema: dict[str, Any]) -> dict[str, Column]:
    """Every figure of summary.json under its name in runs.csv (temperature.fitted becomes
    temperature_fitted), described as the schema describes it; a figure of a group shared by
    several (the tests) starts with its group's title."""
    figures = {}

    def walk(node: dict[str, Any], path: list[str], title: Optional[str]) -> None:
        node = resolved(node, schema)
        if "properties" not in node:
            meaning = f"{title}: {node['description']}" if title else node["description"]
            figures["_".join(path)] = Column(meaning, node["unit"],
                                             "summary.json: " + ".".join(path))
            return
        for name, child in node["properties"].items():
            walk(child, path + [name], node.get("title", title) if path else None)

    walk(schema, [], None)
    return figures


def undescribed(column: str) -> Column:
    """What a column that nothing describes says: a figure a newer analysis added, before the
    schema describes it (the dictionary's test keeps this from happening)."""
    return Column(f"not described: {column} is no figure of summary.schema.json", "",
                  "summary.json")


def run_column(column: str, figures: dict[str, Column]) -> Column:
    """A column of runs.csv: the study's own, a run parameter or a figure of the summary."""
    if column in STUDY_COLUMNS:
        return Column(*STUDY_COLUMNS[column], STUDY_SOURCE)
    if column in PARAMETERS:
        return figures.get(f"parameters_{column}", undescribed(column))
    return figures.get(column, undescribed(column))


def point_column(column: str, figures: dict[str, Column]) -> Column:
    """A column of points.csv: the point's, a statistic of a figure over the repeats, a theory,
    a z-score or an error ratio."""
    if column in STUDY_COLUMNS or column in PARAMETERS:
        return run_column(column, figures)
    for figure in QUANTITIES:
        for statistic, meaning in STATISTICS.items():
            if column == f"{figure}_{statistic}":
                described = run_column(figure, figures)
                return Column(f"{figure} ({described.meaning}): {meaning}",
                              "count" if statistic == "missing" else described.unit,
                              f"runs.csv: {figure}")
    if column in THEORY:
        described = figures.get(THEORY[column], undescribed(column))
        return Column(f"the same for every repeat: {described.meaning}", described.unit,
                      described.source)
    for name, figure, reference in Z_SCORES:
        if column == name:
            return Column(f"({figure}_mean - {reference}) / the error of the mean from the runs'"
                          f" own errors ({QUANTITIES[figure]})", "standard errors", "points.csv")
    for figure, own in QUANTITIES.items():
        if own and column == f"error_ratio_{figure}":
            return Column(f"{figure}_std / the root mean square of the runs' own errors ({own}):"
                          " near 1 when the error bars are honest", "1", "points.csv")
    return undescribed(column)


def curve_column(column: str, figures: dict[str, Column]) -> Column:
    """A column of finite_n.csv: a figure of the summaries, or the curve's own."""
    described = FINITE_N_COLUMNS.get(column)
    if isinstance(described, str):
        figure = figures.get(described, undescribed(column))
        return figure._replace(source=f"morvath-analyse --finite-n-curve, as {figure.source}")
    if described:
        return Column(*described, "morvath-analyse --finite-n-curve")
    return undescribed(column)


def columns_table(runs: pd.DataFrame, points: pd.DataFrame, large_n: pd.DataFrame,
                  finite_n: pd.DataFrame, schema: dict[str, Any]) -> pd.DataFrame:
    """columns.csv: each column of the tables with its meaning, unit and source."""
    figures = summary_figures(schema)
    large_n_column = {column: Column(*LARGE_N_COLUMNS[column], "morvath-analyse --large-n-curve")
                      for column in LARGE_N_COLUMNS}
    tables = [("runs.csv", runs, lambda c: run_column(c, figures)),
              ("points.csv", points, lambda c: point_column(c, figures)),
              (LARGE_N_CURVE, large_n, lambda c: large_n_column.get(c, undescribed(c))),
              (FINITE_N_CURVE, finite_n, lambda c: curve_column(c, figures))]
    return pd.DataFrame([{"table": table, "column": column, **describe(column)._asdict()}
                         for table, frame, describe in tables for column in frame.columns])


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
    return analysed_csv(command, "the large-N curves")


def analysed_csv(command: list[str], what: str) -> pd.DataFrame:
    """What morvath-analyse prints as CSV; its refusal stops the aggregation in one line."""
    computed = subprocess.run(command, capture_output=True, text=True)
    if computed.returncode != 0:
        raise SystemExit(f"aggregate: {what}: {computed.stderr.strip()}")
    return pd.read_csv(io.StringIO(computed.stdout))


CURVE_SHAPE = ["particles", "cycles", "equilibration", "MaxEnergy"]


def curve_energies(particles: int, low: float, high: float, own: list[int]) -> list[int]:
    """The total energies of a curve at N particles: FINITE_N_SAMPLES evenly spaced over E/N
    from low to high, and the points' own, all above the ground state 3N."""
    grid = {round(particles * (low + (high - low) * k / (FINITE_N_SAMPLES - 1)))
            for k in range(FINITE_N_SAMPLES)}
    return sorted(e for e in grid | set(own) if study_file.leaves_demon_room(particles, e))


def energy_range(points: pd.DataFrame) -> tuple[float, float]:
    """The energies per particle E/N = TotEnergy / N that the figures span: the points' with a
    margin of a twentieth of their spread on each side (0.5 for a single one), but none below
    the ground state's 3 (plots/study_style.gp draws the same range)."""
    energies = points["TotEnergy"] / points["particles"]
    low, high = float(energies.min()), float(energies.max())
    margin = 0.05 * (high - low) if high > low else 0.5
    return max(low - margin, 3.0), high + margin


def finite_n_curve(points: pd.DataFrame, analyser: str | Path) -> pd.DataFrame:
    """The theory against E/N for every particle number (and cycles, equilibration and edge) of
    the points, as morvath-analyse computes it, across the figures' range of E/N."""
    low, high = energy_range(points)
    curves = []
    for shape, group in points.groupby(CURVE_SHAPE, sort=True):
        shape = dict(zip(CURVE_SHAPE, (int(value) for value in shape)))
        energies = curve_energies(shape["particles"], low, high,
                                  [int(e) for e in group["TotEnergy"]])
        command = [str(analyser), "--finite-n-curve", *(str(shape[k]) for k in CURVE_SHAPE),
                   *(str(e) for e in energies)]
        curve = analysed_csv(command, f"the finite-N curve at N = {shape['particles']}")
        curves.append(curve.assign(**{k: shape[k] for k in CURVE_SHAPE[1:]}))
    return pd.concat(curves, ignore_index=True)[list(FINITE_N_COLUMNS)]


def write_whole(table: pd.DataFrame, file: Path, precision: str = "%.10g") -> None:
    """The table under a temporary name first, renamed when complete."""
    partial = Path(file).with_name(f".{Path(file).name}.partial-{os.getpid()}")
    table.to_csv(partial, index=False, float_format=precision)
    partial.replace(file)


def with_every_figure(runs: pd.DataFrame) -> pd.DataFrame:
    """The runs with every figure the points combine or compare with as a number: null in
    summary.json, or absent from it (an analysis older than the figure), becomes NaN, which the
    statistics skip and count as missing, even where no run gives it."""
    figures = (list(QUANTITIES) + list(filter(None, QUANTITIES.values())) + list(THEORY.values())
               + ["acceptance_exact", "acceptance_large_n"])
    absent = {figure: math.nan for figure in figures if figure not in runs}
    return runs.assign(**absent).astype({figure: float for figure in figures})


def write_tables(study: study_file.Study, study_folder: study_file.Folder,
                 analyser: str | Path) -> None:
    runs = with_every_figure(runs_table(study, study_folder))
    points = theory_and_z_scores(runs, combined(runs))
    large_n = large_n_curve(points, analyser)
    finite_n = finite_n_curve(points, analyser)
    columns = columns_table(runs, points, large_n, finite_n, read_schema())
    folder = Path(study_folder)
    write_whole(runs, folder / "runs.csv")
    write_whole(points, folder / "points.csv")
    write_whole(large_n, folder / LARGE_N_CURVE)
    write_whole(finite_n, folder / FINITE_N_CURVE, precision="%.17g")
    write_whole(columns, folder / "columns.csv")


if __name__ == "__main__":
    write_tables(json.loads(sys.argv[1]), sys.argv[2], sys.argv[3])
