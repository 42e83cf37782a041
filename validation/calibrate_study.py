#!/usr/bin/python3
"""Calibration of a study's z-scores (points.csv) over many independent studies.

    validation/calibrate_study.py [--studies 10] [--repeats 4] [--cycles 50] [--build build]

Runs STUDIES local studies of 12 points (N = 10, 20, 50; 4 energies per particle) with REPEATS
repeats each, on seed ranges that follow one another, so that no two runs of any study share
random numbers. Prints, for each z-score column of points.csv, the count, mean and standard
deviation and the share beyond 1.96 (about 5% when calibrated), the mean error ratios, and how
many times smaller the whole gas's temperature error is than particle 0's (median).
"""
import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pandas as pd

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "workflow" / "scripts"))
import study_plan  # noqa: E402

STUDY = """name: calibration
particles: [10, 20, 50]
energy_per_particle: [4, 6, 8, 12]
cycles: [{cycles}]
equilibration: [2]
MaxEnergy: [20]
repeats: {repeats}
first_seed: {first_seed}
runs_per_job: 12
"""

# The figures with a run's own error, each with its z-score column of points.csv.
FIGURES = {
    "temperature_fitted": "z_temperature_fitted_exact",
    "particle0_energy_mean": "z_particle0_energy_mean",
    "temperature_gas_fitted": "z_temperature_gas_fitted_exact",
    "temperature_demon_fitted": "z_temperature_demon_fitted_exact",
    "demon_energy_mean": "z_demon_energy_mean",
}


def run_study(work: Path, index: int, arguments: argparse.Namespace) -> pd.DataFrame:
    folder = work / f"study-{index}"
    folder.mkdir()
    runs = 12 * arguments.repeats
    first_seed = 1 + index * runs * study_plan.SWEEPS_PER_BLOCK * arguments.cycles
    study_file = folder / "study.yaml"
    study_file.write_text(STUDY.format(cycles=arguments.cycles, repeats=arguments.repeats,
                                       first_seed=first_seed))
    subprocess.run(
        ["/usr/bin/python3", "-m", "snakemake", "--snakefile", str(ROOT / "workflow/Snakefile"),
         "--directory", str(folder), "--config", f"study={study_file}",
         f"bin={ROOT / arguments.build / 'bin'}", "--cores", str(os.cpu_count()), "--quiet"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return pd.read_csv(folder / "results/calibration/points.csv")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--studies", type=int, default=10)
    parser.add_argument("--repeats", type=int, default=4)
    parser.add_argument("--cycles", type=int, default=50)
    parser.add_argument("--build", default="build")
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as temporary:
        points = pd.concat(run_study(Path(temporary), i, arguments)
                           for i in range(arguments.studies))
    print(f"{len(points)} points of {arguments.repeats} repeats, {arguments.cycles} blocks a run")
    for figure, z in FIGURES.items():
        values = points[z].dropna()
        print(f"{z:34s} count {len(values):4d}  mean {values.mean():+.3f}"
              f"  sd {values.std():.3f}  |z| > 1.96: {100 * (values.abs() > 1.96).mean():.1f}%")
    for figure in FIGURES:
        print(f"error_ratio_{figure:26s} mean {points[f'error_ratio_{figure}'].mean():.3f}")
    print(f"gas_error_gain{'':24s} median {points['gas_error_gain'].median():.3f}")


if __name__ == "__main__":
    main()
