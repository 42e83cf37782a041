"""Shared helpers of the Python module's tests: the programs of this build (MORVATH_BIN, set by
tests/python/CMakeLists.txt) run as a user runs them, to compare the module with."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path
from typing import Any

import pytest

BIN = Path(os.environ.get("MORVATH_BIN", ""))
SOURCE = Path(os.environ.get("MORVATH_SOURCE", Path(__file__).resolve().parents[2]))
RUN_FILES = ["et.dat", "energy_distribution.dat", "demon_distribution.dat",
             "gas_distribution.dat"]
ANALYSIS_FILES = ["summary.json", "trajectory_plot.dat", "lncount_plot.dat", "demon_plot.dat",
                  "gas_plot.dat"]
WORD = {"particles": "particles", "tot_energy": "TotEnergy", "cycles": "cycles",
        "max_energy": "MaxEnergy", "equilibration": "equilibration", "seed": "RandomSeed",
        "generator": "generator"}


def words(**parameters: Any) -> list[str]:
    return [word for name, value in parameters.items() for word in (f"@{WORD[name]}", str(value))]


def program(name: str) -> str:
    path = BIN / name
    if not path.is_file():
        pytest.fail(f"{path} is missing: MORVATH_BIN must name the build's bin folder")
    return str(path)


def simulate(folder: Path, **parameters: Any) -> subprocess.CompletedProcess[str]:
    """morvath with the parameters' words, in the folder (made when missing)."""
    folder.mkdir(parents=True, exist_ok=True)
    return subprocess.run([program("morvath"), *words(**parameters)], cwd=folder, check=True,
                          capture_output=True, text=True)


def analyse(folder: Path) -> subprocess.CompletedProcess[str]:
    return subprocess.run([program("morvath-analyse"), str(folder)], check=True,
                          capture_output=True, text=True)


def same_bytes(first: Path, second: Path, names: list[str]) -> dict[str, bool]:
    return {name: (first / name).read_bytes() == (second / name).read_bytes() for name in names}
