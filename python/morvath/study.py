"""A study's folder (docs/studies.md), read into pandas data frames: the tables the workflow
wrote, a tidy long form of the figures per point, and the column dictionary."""

from __future__ import annotations

from functools import cached_property
from pathlib import Path

import pandas as pd

from .runs import PathLike, Run, RunFileError, load_run

TABLES = ("points.csv", "runs.csv", "large_n.csv", "columns.csv")
# The columns that name a point: its parameters.
POINT_COLUMNS = ["point", "particles", "energy_per_particle", "TotEnergy", "cycles",
                 "equilibration", "MaxEnergy"]


def read_table(file: Path) -> pd.DataFrame:
    try:
        return pd.read_csv(file)
    except FileNotFoundError:
        raise RunFileError(f"{file}: missing: not a study folder, or its tables are not written"
                           " yet (they come when every run of the study is done)") from None
    except (OSError, ValueError) as error:
        raise RunFileError(f"{file}: cannot be read as a table: {error}") from None


class Study:
    """A study's tables: points (one row per point, the figures over its repeats with their
    errors, the theory and z-scores), runs (one row per run), large_n (the large-N curves the
    figures draw) and columns (each column's meaning and unit), as the workflow wrote them."""

    def __init__(self, folder: PathLike):
        self.folder = Path(folder)
        if not self.folder.is_dir():
            raise FileNotFoundError(2, "no such study folder", str(self.folder))
        self.points = read_table(self.folder / "points.csv")
        self.runs = read_table(self.folder / "runs.csv")
        self.large_n = read_table(self.folder / "large_n.csv")
        self.columns = read_table(self.folder / "columns.csv")

    @cached_property
    def long(self) -> pd.DataFrame:
        """One row per point and quantity: the point's parameters, then quantity (as in
        points.csv: temperature_fitted, particle0_energy_mean, ...), value (the mean over the
        repeats, points.csv's <quantity>_mean) and error (the error bar the figures show,
        <quantity>_error). Every quantity of points.csv that has both is there."""
        quantities = [column[:-len("_mean")] for column in self.points.columns
                      if column.endswith("_mean")
                      and column[:-len("_mean")] + "_error" in self.points.columns]
        keys = [column for column in POINT_COLUMNS if column in self.points.columns]
        parts = [self.points[keys].assign(quantity=quantity,
                                          value=self.points[quantity + "_mean"],
                                          error=self.points[quantity + "_error"])
                 for quantity in quantities]
        if not parts:
            return pd.DataFrame(columns=keys + ["quantity", "value", "error"])
        return pd.concat(parts, ignore_index=True)

    def describe(self, column: str) -> str:
        """A column's meaning and unit, from the column dictionary (columns.csv)."""
        rows = self.columns[self.columns["column"] == column]
        if rows.empty:
            raise KeyError(column)
        row = rows.iloc[0]
        unit = "" if pd.isna(row["unit"]) else f" [{row['unit']}]"
        return f"{row['meaning']}{unit}"

    def run(self, name: str) -> Run:
        """One of the study's runs, by its folder's name (the column run of runs.csv)."""
        return load_run(self.folder / "runs" / name)

    def __repr__(self) -> str:
        return f"Study('{self.folder}': {len(self.points)} points, {len(self.runs)} runs)"


def load_study(folder: PathLike) -> Study:
    """Reads a study's folder (results/<name>/ of morvath-study): its tables points.csv,
    runs.csv, large_n.csv and columns.csv as data frames, the figures per point in a tidy long
    form (Study.long), and each run on demand (Study.run(name), a Run). Raises
    FileNotFoundError for a missing folder and RunFileError (an OSError) for a missing or
    unreadable table."""
    return Study(folder)
