"""load_study on a real small study, run by the workflow with this build's programs: the tables as
the workflow wrote them, the tidy form equal to points.csv, a run of it (its trajectory kept
compressed) loaded through the same reader."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import morvath
from conftest import BIN, SOURCE


@pytest.fixture(scope="module")
def study(tmp_path_factory: pytest.TempPathFactory) -> Path:
    if shutil.which("snakemake") is None:
        message = "snakemake is missing (scripts/install-study-packages.sh installs it)"
        if os.environ.get("CI") == "true":
            pytest.fail(message)
        pytest.skip(message)
    results = tmp_path_factory.mktemp("results")
    subprocess.run([str(SOURCE / "workflow" / "morvath-study"),
                    str(SOURCE / "tests" / "study" / "tiny.yaml"), "--results", str(results),
                    "--bin", str(BIN), "--cores", "2", "--quiet"],
                   check=True, capture_output=True, text=True)
    return results / "tiny"


def test_a_study_loads_with_its_tables_tidy_form_and_dictionary(study: Path) -> None:
    loaded = morvath.load_study(study)

    for name, table in [("points.csv", loaded.points), ("runs.csv", loaded.runs),
                        ("large_n.csv", loaded.large_n), ("columns.csv", loaded.columns)]:
        pd.testing.assert_frame_equal(table, pd.read_csv(study / name))
    assert len(loaded.points) == 2 and len(loaded.runs) == 6

    long = loaded.long
    quantities = sorted(set(long["quantity"]))
    assert "temperature_fitted" in quantities and "particle0_energy_mean" in quantities
    assert len(long) == len(loaded.points) * len(quantities)
    for _, row in long.iterrows():
        point = loaded.points[loaded.points["point"] == row["point"]].iloc[0]
        assert point["energy_per_particle"] == row["energy_per_particle"]
        assert row["value"] == point[row["quantity"] + "_mean"] or np.isnan(row["value"])
        assert row["error"] == point[row["quantity"] + "_error"] or np.isnan(row["error"])
    assert "[ε/k_B]" in loaded.describe("temperature_fitted_mean")


def test_a_runs_compressed_trajectory_loads_as_its_summary_counts_it(study: Path) -> None:
    loaded = morvath.load_study(study)
    name = loaded.runs["run"].iloc[0]
    assert (study / "runs" / name / "et.dat.zst").exists()
    assert not (study / "runs" / name / "et.dat").exists()

    run = loaded.run(name)

    assert len(run.trajectory) == run.summary["sweeps"]["analysed"]
    assert run.summary["particle0_energy"]["mean"] == pytest.approx(
        loaded.runs["particle0_energy_mean"].iloc[0], rel=1e-9)


def test_a_folder_without_tables_raises_an_os_error(tmp_path: Path) -> None:
    with pytest.raises(morvath.RunFileError, match="points.csv: missing"):
        morvath.load_study(tmp_path)
