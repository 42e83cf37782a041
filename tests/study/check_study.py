"""Checks the results of a finished study against its plan:
    check_study.py SOURCE_DIR BIN_DIR WORK_DIR STUDY.yaml
every run folder whole and nothing half-written beside it, the seeds those of the plan and
disjoint, one run.args replayed by hand giving the same files byte for byte, runs.csv and
points.csv with a row per run and per point, the four plots as PNG. Prints each fault and
exits with status 1 if there is any."""

import subprocess
import sys
import tempfile
from pathlib import Path

import pandas as pd

source, bin_dir, work, study_file = (Path(a) for a in sys.argv[1:5])
sys.path.insert(0, str(source / "workflow"))
import study as studies  # noqa: E402

faults = []


def expect(condition, what):
    if not condition:
        faults.append(what)
    return condition


study = studies.load(study_file)
runs = studies.plan(study)
results = work / "results" / study["name"]
runs_folder = results / "runs"

# Every run folder whole; nothing half-written left beside them.
expect(sorted(p.name for p in runs_folder.iterdir()) == sorted(r.folder for r in runs),
       f"run folders in {runs_folder} are not one per run of the plan")
for run in runs:
    for name in studies.RUN_FILES:
        expect((runs_folder / run.folder / name).is_file(), f"{run.folder}/{name} is missing")
    args = (runs_folder / run.folder / "run.args").read_text()
    expect(f"@RandomSeed {run.seed}\n" in args, f"{run.folder}/run.args lacks its seed {run.seed}")
expect(not list(results.rglob("*partial*")), "a temporary file or folder is left behind")

# Seeds: run i uses seed ... seed + 1000 cycles - 1; no two ranges overlap.
ranges = sorted((r.seed, r.seed + studies.SWEEPS_PER_BLOCK * r.cycles - 1) for r in runs)
for (_, last), (first, _) in zip(ranges, ranges[1:]):
    expect(first > last, f"seed ranges overlap: {first} <= {last}")
expect(ranges[0][0] == study["first_seed"], "the first run does not start at first_seed")

# The last run replayed by hand in an empty folder, as run.args says.
replayed = runs[-1]
with tempfile.TemporaryDirectory() as empty:
    args = runs_folder / replayed.folder / "run.args"
    subprocess.run([str(bin_dir / "morvath"), "@f", str(args)], cwd=empty, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env={"GSL_RNG_TYPE": study["generator"]})
    for name in ("et.dat", "energy_distribution.dat"):
        expect((Path(empty) / name).read_bytes() ==
               (runs_folder / replayed.folder / name).read_bytes(),
               f"{replayed.folder}/{name} differs from the replay of its run.args")

# The tables: one row per run and per point, figures read from the summaries.
runs_table = pd.read_csv(results / "runs.csv")
points = pd.read_csv(results / "points.csv")
expect(len(runs_table) == len(runs), f"runs.csv has {len(runs_table)} rows for {len(runs)} runs")
expect(sorted(runs_table["seed"]) == sorted(r.seed for r in runs), "runs.csv seeds differ")
point_names = {r.point for r in runs}
expect(len(points) == len(point_names), f"points.csv has {len(points)} rows")
for column in ("histogram_test_p_value", "temperature_fitted", "particle0_energy_mean",
               "acceptance_measured", "simulate_seconds"):
    expect(column in runs_table and runs_table[column].notna().all(), f"runs.csv: {column}")
for column in ("temperature_fitted.mean", "temperature_fitted.sem", "particle0_energy_mean.std",
               "theory_temperature_exact", "z_particle0_energy"):
    expect(column in points and points[column].notna().all(), f"points.csv: {column}")
expect((points["particle0_energy_mean.count"] == study["repeats"]).all(),
       "points.csv: a count is not the number of repeats")

for plot in ("temperature", "energy", "acceptance", "pvalues"):
    png = results / f"{plot}.png"
    expect(png.is_file() and png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", f"{png} is no PNG")

for fault in faults:
    print(f"FAULT: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
