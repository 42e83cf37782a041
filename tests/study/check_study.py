"""Checks the results of a finished study against its plan:
    check_study.py SOURCE_DIR BIN_DIR STUDY_FOLDER STUDY.yaml
every run folder whole and nothing half-written beside it, the seeds those of the ledger and
disjoint, one run.args replayed by hand giving the same files byte for byte, the trajectory kept
as the study says, study.json's accepted share, summary.json's and runs.csv's share and
wall time those of run.json, the study's figures of the run
format (sweeps a block, et.dat's row width) those of morvath, runs.csv, points.csv and
columns.csv with a row per run, per point and per column, each with a unit of the summary's
schema, large_n.csv across the points' temperatures, finite_n.csv's theory at each point the
summaries' (within 1e-10 relative), the five figures as PNG and PDF, the PDF at the study's
column width.
Prints each fault and exits with status 1 if there is any."""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

import pandas as pd

source, bin_dir, results, study_path = (Path(a) for a in sys.argv[1:5])
sys.path.insert(0, str(source / "workflow" / "scripts"))
import study_file  # noqa: E402
import study_folder  # noqa: E402
import study_machine  # noqa: E402
import study_plan  # noqa: E402

faults = []


def expect(condition, what):
    if not condition:
        faults.append(what)
    return condition


study = study_file.load(study_path)
plan = study_plan.plan(study, results)
runs = plan.runs
runs_folder = results / "runs"
expect(not plan.new, f"the ledger lacks runs: {plan.new}")
trajectory = study_folder.TRAJECTORY[study["trajectories"]]

# Every run folder whole; nothing half-written left beside them.
expect(sorted(p.name for p in runs_folder.iterdir()) == sorted(r.folder for r in runs),
       f"run folders in {runs_folder} are not one per run of the plan")
for run in runs:
    folder = runs_folder / run.folder
    expect(study_folder.run_fault(run, folder, plan.seed(run), study["trajectories"]) is None,
           f"{run.folder}: {study_folder.run_fault(run, folder, plan.seed(run), study['trajectories'])}")
    kept = {name for name in ("et.dat", "et.dat.zst") if (folder / name).exists()}
    expect(kept == ({trajectory} if trajectory else set()), f"{run.folder} keeps {kept}")
    record = json.loads((folder / "run.json").read_text())
    facts = json.loads((folder / "study.json").read_text())
    moves = record["moves"]
    expect(facts["accepted_percent"] == 100.0 * moves["accepted"] / moves["attempted"],
           f"{run.folder}/study.json: accepted_percent is not run.json's share of moves")
    summary = json.loads((folder / "summary.json").read_text())
    expect(summary["acceptance"]["measured"] == moves["accepted"] / moves["attempted"]
           and summary["run"]["wall_seconds"] == record["wall_seconds"],
           f"{run.folder}/summary.json: acceptance.measured or run.wall_seconds is not run.json's")
    expect(record["sweeps_written"] == run.cycles * study_plan.SWEEPS_PER_BLOCK,
           f"{run.folder}: run.json's sweeps_written is not cycles times SWEEPS_PER_BLOCK")
    args = (folder / "run.args").read_text()
    expect(f"@RandomSeed {plan.seed(run)}\n" in args,
           f"{run.folder}/run.args lacks its seed {plan.seed(run)}")
expect(not list(results.rglob("*partial*")), "a temporary file or folder is left behind")

# Seeds: each run's range as long as it takes seeds; no two ranges overlap.
ranges = sorted((e.first_seed, e.last_seed) for e in plan.ledger.values())
for run in runs:
    entry = plan.ledger[run.folder]
    expect(entry.last_seed - entry.first_seed + 1 == run.seeds_used(study["generator"]),
           f"{run.folder}: the ledger's range is not one seed per sweep")
for (_, last), (first, _) in zip(ranges, ranges[1:]):
    expect(first > last, f"seed ranges overlap: {first} <= {last}")
expect(ranges[0][0] == study["first_seed"], "the first run does not start at first_seed")

# The last run replayed by hand in an empty folder, as run.args says, with no environment.
replayed = runs[-1]
with tempfile.TemporaryDirectory() as empty:
    args = runs_folder / replayed.folder / "run.args"
    subprocess.run([str(bin_dir / "morvath"), "@f", str(args)], cwd=empty, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env={})
    kept = runs_folder / replayed.folder
    if trajectory == "et.dat.zst":
        subprocess.run(["zstd", "-q", "-d", str(kept / trajectory), "-o", f"{empty}/kept.dat"],
                       check=True)
        expect((Path(empty) / "et.dat").read_bytes() == (Path(empty) / "kept.dat").read_bytes(),
               f"{replayed.folder}/et.dat.zst differs from the replay of its run.args")
    elif trajectory == "et.dat":
        expect((Path(empty) / "et.dat").read_bytes() == (kept / "et.dat").read_bytes(),
               f"{replayed.folder}/et.dat differs from the replay of its run.args")
    rows = (Path(empty) / "et.dat").read_text().splitlines()[2:]
    expect(rows and all(len(row) == study_machine.TRAJECTORY_BYTES_PER_SWEEP for row in rows),
           f"{replayed.folder}: et.dat's rows are not TRAJECTORY_BYTES_PER_SWEEP wide")
    expect((Path(empty) / "energy_distribution.dat").read_bytes() ==
           (kept / "energy_distribution.dat").read_bytes(),
           f"{replayed.folder}/energy_distribution.dat differs from the replay of its run.args")

# The tables: one row per run, per point and per column, figures read from the summaries.
runs_table = pd.read_csv(results / "runs.csv")
points = pd.read_csv(results / "points.csv")
columns = pd.read_csv(results / "columns.csv")
curve = pd.read_csv(results / "large_n.csv")
expect(len(runs_table) == len(runs), f"runs.csv has {len(runs_table)} rows for {len(runs)} runs")
expect(sorted(runs_table["seed"]) == sorted(plan.seed(r) for r in runs), "runs.csv seeds differ")
point_names = {r.point for r in runs}
expect(len(points) == len(point_names), f"points.csv has {len(points)} rows")
for column in ("histogram_test_p_value", "temperature_fitted", "particle0_energy_mean",
               "acceptance_measured", "simulate_seconds"):
    expect(column in runs_table and runs_table[column].notna().all(), f"runs.csv: {column}")
recorded = runs_table.set_index("run")
for run in runs:
    record = json.loads((runs_folder / run.folder / "run.json").read_text())
    moves = record["moves"]
    for column, value in (("acceptance_measured", moves["accepted"] / moves["attempted"]),
                          ("simulate_seconds", record["wall_seconds"])):
        expect(abs(recorded.loc[run.folder, column] - value) <= 1e-9 * abs(value),
               f"runs.csv: {run.folder}: {column} is not that of its run.json")
for column in ("temperature_fitted_mean", "temperature_fitted_error", "particle0_energy_mean_std",
               "particle0_energy_mean_error", "theory_temperature_exact",
               "z_particle0_energy_mean"):
    expect(column in points and points[column].notna().all(), f"points.csv: {column}")
expect((points["repeats"] == study["repeats"]).all(), "points.csv: repeats is not the study's")
# The large-N curves across every fitted and exact temperature of the points.
fitted = points["temperature_fitted_mean"]
expect(list(curve.columns) == ["temperature", "particle_energy", "acceptance"]
       and curve["temperature"].min() <= min(fitted.min(), points["theory_temperature_exact"].min())
       and curve["temperature"].max() >= max(fitted.max(), points["theory_temperature_exact"].max()),
       "large_n.csv does not span the points' temperatures")
described = set(zip(columns["table"], columns["column"]))
for table, frame in (("runs.csv", runs_table), ("points.csv", points), ("large_n.csv", curve),
                     ("finite_n.csv", pd.read_csv(results / "finite_n.csv"))):
    missing = [c for c in frame.columns if (table, c) not in described]
    expect(not missing, f"columns.csv does not describe {table}: {missing}")

# The theory curves at each run's TotEnergy give its summary's figures, read at full precision:
# one law for both.
finite_n = pd.read_csv(results / "finite_n.csv", float_precision="round_trip")
curve_rows = finite_n.set_index(["particles", "TotEnergy", "cycles", "equilibration",
                                  "MaxEnergy"])
for run in runs:
    summary = json.loads((runs_folder / run.folder / "summary.json").read_text())
    row = curve_rows.loc[(run.particles, run.tot_energy, run.cycles, run.equilibration,
                          run.max_energy)]
    for curve_column, group, figure in (("temperature_exact", "temperature", "fit_reference"),
                                        ("temperature_large_n", "temperature", "implied"),
                                        ("particle_energy", "particle0_energy", "theory")):
        given = summary[group][figure]
        if given is not None:
            expect(abs(row[curve_column] - given) <= 1e-10 * abs(given),
                   f"finite_n.csv: {curve_column} {row[curve_column]!r} at {run.folder}, its"
                   f" summary's {group}.{figure} {given!r}")
units = json.loads((source / "schemas" / "summary.schema.json").read_text())["units"]
expect(columns["unit"].isin(list(units)).all() and columns["meaning"].str.len().gt(10).all(),
       f"columns.csv: a column without a unit or meaning: {columns[~columns['unit'].isin(list(units))]}")

# Each figure as PNG and PDF, the PDF one journal column wide, as tall as its panels need.
width = study["figure_width"]
for figure in ("temperature", "gas_temperature", "energy", "acceptance", "pvalues"):
    png, pdf = results / f"{figure}.png", results / f"{figure}.pdf"
    expect(png.is_file() and png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", f"{png} is no PNG")
    expect(pdf.is_file() and pdf.read_bytes()[:5] == b"%PDF-", f"{pdf} is no PDF")
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True).stdout
    pages = {("single", False): "244 x 187", ("single", True): "244 x 259",
             ("double", False): "504 x 259", ("double", True): "504 x 331"}
    page = pages[(width, figure != "pvalues")]
    expect(f"Page size:       {page} pts" in info, f"{pdf}: not {page} pts: {info}")

for fault in faults:
    print(f"FAULT: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
