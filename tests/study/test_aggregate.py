"""The study's planning and aggregation without running a study: the seed ledger as a study
grows, the machine's limits, the accepted share from the run record, the error combined from
the runs' own errors, the whole gas's and the demon's figures in the tables and the figures,
with and without them, the column dictionary of real runs' tables, the large-N curves of the
figures.
    test_aggregate.py SOURCE_DIR MORVATH_ANALYSE"""

import json
import math
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

import pandas as pd

SOURCE = Path(sys.argv.pop(1))
ANALYSER = Path(sys.argv.pop(1)).resolve()
PLOTS = SOURCE / "plots"
sys.path.insert(0, str(SOURCE / "workflow" / "scripts"))
import aggregate  # noqa: E402
import run_batch  # noqa: E402
import study_file  # noqa: E402
import study_machine  # noqa: E402
import study_plan  # noqa: E402


def tiny(**changes):
    study = {"name": "t", "particles": [5], "energy_per_particle": [6, 10], "cycles": [3],
             "equilibration": [0], "MaxEnergy": [12], "repeats": 2, "first_seed": 7,
             "generator": "mt19937", "trajectories": "compress", "runs_per_job": 2}
    study.update(changes)
    return study


class SeedLedger(unittest.TestCase):
    def grown(self, folder, *studies_in_order):
        """The plans of the studies, each started in turn on the same folder."""
        plans = []
        for study in studies_in_order:
            plans.append(study_plan.plan(study, folder))
            study_plan.write_ledger(folder, plans[-1])
        return plans

    def test_growing_keeps_every_old_seed_and_batch(self):
        cases = {
            "an energy": tiny(energy_per_particle=[6, 10, 8]),
            "a repeat": tiny(repeats=3),
            "a particle number and longer runs": tiny(particles=[5, 7], cycles=[3, 9]),
            "an energy and a repeat, automatic batches": tiny(energy_per_particle=[6, 10, 8],
                                                              repeats=3, runs_per_job=None),
        }
        for name, bigger in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                if bigger["runs_per_job"] is None:
                    del bigger["runs_per_job"]
                old, new = self.grown(folder, tiny(), bigger)
                for run in old.runs:
                    self.assertEqual(new.ledger[run.folder], old.ledger[run.folder])
                self.assertEqual(len(new.new), len(new.runs) - len(old.runs))
                old_batches = {old.ledger[run.folder].batch for run in old.runs}
                for added in new.new:
                    self.assertNotIn(new.ledger[added].batch, old_batches)
                ranges = sorted((e.first_seed, e.last_seed) for e in new.ledger.values())
                for (_, last), (first, _) in zip(ranges, ranges[1:]):
                    self.assertGreater(first, last)
                for run in new.runs:
                    entry = new.ledger[run.folder]
                    self.assertEqual(entry.last_seed - entry.first_seed + 1, 1000 * run.cycles)

    def test_fewer_points_and_back_again_give_the_old_seeds(self):
        with tempfile.TemporaryDirectory() as folder:
            first, _, again = self.grown(folder, tiny(), tiny(energy_per_particle=[10]), tiny())
            self.assertEqual(first.ledger, again.ledger)
            self.assertEqual(again.new, [])

    def test_a_counter_based_generator_takes_one_seed_a_run(self):
        with tempfile.TemporaryDirectory() as folder:
            plan = study_plan.plan(tiny(generator="philox"), folder)
            self.assertEqual(sorted(e.first_seed for e in plan.ledger.values()), [7, 8, 9, 10])
            self.assertTrue(all(e.first_seed == e.last_seed for e in plan.ledger.values()))

    def test_another_generator_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            self.grown(folder, tiny())
            with self.assertRaisesRegex(study_file.StudyError, "^generator: ranlxd1, but the runs"):
                study_plan.plan(tiny(generator="ranlxd1"), folder)

    def test_a_damaged_ledger_is_named(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / study_plan.LEDGER).write_text(study_plan.LEDGER_HEADER + "\nx,1\n")
            with self.assertRaisesRegex(study_file.StudyError, "seeds.csv: line 2 is not"):
                study_plan.plan(tiny(), folder)


class MachineLimits(unittest.TestCase):
    def test_refusals(self):
        gb = 10**9
        cases = {  # name: (study, memory, free disk, the refusal's start or None)
            "fits": (tiny(), 8 * gb, 100 * gb, None),
            "histogram beyond memory": (tiny(MaxEnergy=[1000], energy_per_particle=[300000]),
                                        4 * gb, 100 * gb,
                                        "MaxEnergy: 1000 makes a histogram of 8 GB per run"),
            # At 10 units a particle, particle 0 reaches no quantum number beyond 6.
            "an edge beyond reach costs nothing": (tiny(MaxEnergy=[1000]), 4 * gb, 100 * gb, None),
            "kept trajectories beyond disk": (
                tiny(cycles=[100000], trajectories="keep"), 8 * gb, 20 * gb,
                "trajectories: keep needs 45 GB of disk for 4 new runs"),
            "compressed ones fit": (tiny(cycles=[100000]), 8 * gb, 20 * gb, None),
            "dropped ones take one per core": (tiny(cycles=[100000], trajectories="drop"),
                                               8 * gb, 10 * gb, "trajectories: drop needs 15 GB"),
        }
        for name, (study, memory, free, refusal) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder, \
                    mock.patch.object(study_machine, "available_memory", return_value=memory), \
                    mock.patch.object(study_machine.shutil, "disk_usage",
                                      return_value=mock.Mock(free=free)), \
                    mock.patch.object(study_machine.os, "cpu_count", return_value=2):
                plan = study_plan.plan(study, folder)
                if refusal is None:
                    study_machine.check_machine(study, plan, folder)
                else:
                    with self.assertRaisesRegex(study_file.StudyError, "^" + refusal):
                        study_machine.check_machine(study, plan, folder)


class AcceptedShare(unittest.TestCase):
    def test_from_the_run_record(self):
        cases = {  # name: (run.json's moves, or None for no record; the share in percent)
            "a run": ({"attempted": 3000, "accepted": 1878}, 62.6),
            "none accepted": ({"attempted": 300, "accepted": 0}, 0.0),
            "no move attempted": ({"attempted": 0, "accepted": 0}, None),
            "no record": (None, None),
        }
        for name, (moves, share) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                # What the report prints must not be read: a share it would give differs.
                (Path(folder) / "morvath.out").write_text("\tAccepted moves         : 99.9%\n")
                if moves is not None:
                    (Path(folder) / "run.json").write_text(json.dumps({"moves": moves}))
                self.assertEqual(run_batch.accepted_percent(Path(folder)), share)


class RecordedFigures(unittest.TestCase):
    def test_from_the_summary_or_an_older_runs_files(self):
        facts = {"accepted_percent": 40.0, "simulate_seconds": 9.0}
        record = {"moves": {"attempted": 3000, "accepted": 1878}, "wall_seconds": 2.5}
        cases = {  # name: (summary's run and acceptance groups, run.json or None, expected)
            "a summary that gives them": (
                {"seed": 7, "wall_seconds": 1.5}, {"measured": 0.625}, record, (0.625, 1.5)),
            "a summary without a record": (
                {"seed": None, "wall_seconds": None}, {"measured": None}, None, (None, None)),
            "an older summary, a record": ({"seed": 7}, {}, record, (0.626, 2.5)),
            "an older summary, no move tried": (
                {"seed": 7}, {}, {"moves": {"attempted": 0, "accepted": 0}, "wall_seconds": 0.0},
                (None, 0.0)),
            "an older summary, no record": ({}, {}, None, (0.4, 9.0)),
        }
        for name, (identity, acceptance, run_json, (share, seconds)) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                if run_json is not None:
                    (Path(folder) / "run.json").write_text(json.dumps(run_json))
                summary = {"run": identity, "acceptance": {"exact": 0.5, **acceptance}}
                self.assertEqual(aggregate.recorded_figures(summary, Path(folder), facts),
                                 {"acceptance_measured": share, "simulate_seconds": seconds})


class CombinedError(unittest.TestCase):
    def test_z_against_the_runs_own_errors(self):
        runs = pd.DataFrame({"point": ["a", "a", "b"], "x": [1.0, 3.0, 5.0],
                             "x_error": [3.0, 4.0, 0.0]})
        points = pd.DataFrame({"point": ["a", "b"], "x_mean": [2.0, 5.0]})
        z = aggregate.z_from_errors(runs, points, "x", "x_error", pd.Series([1.0, 4.0]))
        # Point a: error of the mean sqrt(3² + 4²) / 2 = 2.5, so z = (2 - 1) / 2.5.
        self.assertAlmostEqual(z[0], 0.4)
        self.assertTrue(math.isnan(z[1]))  # no error given: no z

    def test_one_repeat_shows_the_runs_own_error(self):
        runs = pd.DataFrame({
            "point": ["a", "a", "b"], "particles": [5, 5, 5], "energy_per_particle": [6, 6, 10],
            "TotEnergy": [30, 30, 50], "cycles": [3] * 3, "equilibration": [0] * 3,
            "MaxEnergy": [12] * 3, "temperature_fitted": [2.0, 2.2, 4.0],
            "temperature_fitted_error": [0.3, 0.4, 0.5]})
        points = aggregate.combined(runs).set_index("point")
        self.assertAlmostEqual(points.loc["a", "temperature_fitted_error"], 0.1)  # the sem
        self.assertAlmostEqual(points.loc["a", "temperature_fitted_own_error"], 0.25)
        self.assertAlmostEqual(points.loc["b", "temperature_fitted_error"], 0.5)  # its own
        self.assertEqual(list(points["repeats"]), [2, 1])


def summary(run, seed, gas=None, demon=None):
    """A summary.json of morvath-analyse for the run: particle 0's figures always; the whole
    gas's and the demon's where given (gas: fitted, error, reference, p; demon: fitted, error,
    reference, mean, error of the mean, p), none of their keys otherwise, as an analysis older
    than them wrote."""
    tree = {
        "parameters": dict(run.arguments(seed)),
        "temperature": {"implied": 2.0, "fitted": 2.1, "fitted_error": 0.2,
                        "fit_reference": 2.05},
        "particle0_energy": {"mean": 8.0, "error": 0.5, "theory": 8.2},
        "demon_energy": {"exact": 2.5, "large_n": 2.6},
        "acceptance": {"exact": 0.5, "large_n": 0.51},
        "histogram_test": {"p_value": 0.4},
    }
    if gas:
        fitted, error, reference, p = gas
        tree["temperature"].update({"gas_fitted": fitted, "gas_fitted_error": error,
                                    "gas_fitted_error_missing": None if error else "too short",
                                    "gas_fit_reference": reference})
        tree["gas_test"] = {"p_value": p}
    if demon:
        fitted, error, reference, mean, mean_error, p = demon
        tree["temperature"].update({"demon_fitted": fitted, "demon_fitted_error": error,
                                    "demon_fit_reference": reference})
        tree["demon_energy"].update({"mean": mean, "error": mean_error})
        tree["demon_test"] = {"p_value": p}
    return tree


class NewFigures(unittest.TestCase):
    """The whole gas's and the demon's figures through the tables: combined per point like the
    older ones, nulls and summaries without them skipped and counted."""

    STUDY = tiny(energy_per_particle=[6])

    def write_tables(self, folder, figures):
        """The tables of tiny() at E/N 6 (one point, two repeats) in the folder, from summaries
        that hold figures[repeat] = (gas, demon)."""
        for number, run in enumerate(study_plan.planned_runs(self.STUDY)):
            run_folder = Path(folder) / "runs" / run.folder
            run_folder.mkdir(parents=True)
            seed = 7 + 3000 * number
            gas, demon = figures[run.repeat]
            (run_folder / "summary.json").write_text(json.dumps(summary(run, seed, gas, demon)))
            (run_folder / "study.json").write_text(json.dumps({
                "seeds": [seed, seed + 2999], "generator": "mt19937",
                "accepted_percent": 50.0 + number,
                "simulate_seconds": 0.1, "analyse_seconds": 0.1}))
        aggregate.write_tables(self.STUDY, folder, ANALYSER)

    def tables(self, figures):
        """The point of points.csv and runs.csv (write_tables), every column described."""
        with tempfile.TemporaryDirectory() as folder:
            self.write_tables(folder, figures)
            points = pd.read_csv(Path(folder) / "points.csv")
            runs = pd.read_csv(Path(folder) / "runs.csv")
            columns = pd.read_csv(Path(folder) / "columns.csv")
        self.assertEqual(len(points), 1)
        described = set(zip(columns["table"], columns["column"]))
        for table, frame in (("runs.csv", runs), ("points.csv", points)):
            self.assertEqual([c for c in frame.columns if (table, c) not in described], [])
        return points.iloc[0], runs

    def test_figures_are_drawn_with_and_without_them(self):
        if shutil.which("gnuplot") is None:
            self.skipTest("gnuplot is not installed")
        gas, demon = (2.0, 0.03, 2.02, 0.5), (2.1, 0.3, 1.95, 2.4, 0.2, 0.7)
        other = ((2.04, 0.04, 2.02, 0.1), (2.3, 0.4, 1.95, 2.6, 0.2, 0.9))
        cases = {"given": [(gas, demon), other], "older summaries": [(None, None)] * 2,
                 "one older summary": [(None, None), other]}
        for name, figures in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                self.write_tables(folder, figures)
                for figure in ("temperature", "gas_temperature", "energy", "acceptance",
                               "pvalues"):
                    drawn = subprocess.run(
                        ["gnuplot", "-c", str(PLOTS / f"study_{figure}.gp"), folder, "5", "png"],
                        capture_output=True, text=True)
                    self.assertEqual(drawn.returncode, 0, f"{figure}: {drawn.stderr}")
                    self.assertEqual(drawn.stderr, "", figure)  # no warning of empty data
                    picture = (Path(folder) / f"{figure}.png").read_bytes()
                    self.assertEqual(picture[:8], b"\x89PNG\r\n\x1a\n", figure)

    def test_cases(self):
        gas = (2.0, 0.03, 2.02, 0.5)
        demon = (2.1, 0.3, 1.95, 2.4, 0.2, 0.7)
        cases = {  # name: (figures per repeat, expected columns of the point; NaN: none)
            "both repeats give them": (
                [(gas, demon), ((2.04, 0.04, 2.02, 0.1), (2.3, 0.4, 1.95, 2.6, 0.2, 0.9))],
                {"temperature_gas_fitted_mean": 2.02, "temperature_gas_fitted_missing": 0,
                 "temperature_gas_fitted_own_error": 0.025,
                 "theory_temperature_gas_exact": 2.02, "z_temperature_gas_fitted_exact": 0.0,
                 "temperature_demon_fitted_mean": 2.2, "theory_temperature_demon_exact": 1.95,
                 "z_temperature_demon_fitted_exact": 0.25 / 0.25,
                 "demon_energy_mean_mean": 2.5, "theory_demon_energy": 2.5,
                 "z_demon_energy_mean": 0.0, "demon_energy_mean_sem": 0.1,
                 "gas_test_p_value_mean": 0.3, "demon_test_p_value_missing": 0,
                 "gas_error_gain": 0.2 / 2**.5 / 0.025,
                 "temperature_fitted_mean": 2.1, "z_temperature_fitted_exact": 0.05 / 0.2 * 2**.5}),
            "summaries without them": (
                [(None, None), (None, None)],
                {"temperature_gas_fitted_mean": math.nan, "temperature_gas_fitted_missing": 2,
                 "temperature_demon_fitted_missing": 2, "demon_energy_mean_missing": 2,
                 "gas_test_p_value_missing": 2, "z_temperature_gas_fitted_exact": math.nan,
                 "theory_temperature_gas_exact": math.nan, "theory_demon_energy": 2.5,
                 "gas_error_gain": math.nan,
                 "temperature_fitted_mean": 2.1, "temperature_fitted_missing": 0}),
            "one older summary, one null": (
                [(None, None), ((2.04, None, 2.02, 0.1), (2.3, 0.4, 1.95, 2.6, 0.2, 0.9))],
                {"temperature_gas_fitted_mean": 2.04, "temperature_gas_fitted_missing": 1,
                 "temperature_gas_fitted_own_error": math.nan,
                 "z_temperature_gas_fitted_exact": math.nan,
                 "theory_temperature_gas_exact": 2.02,
                 "temperature_demon_fitted_mean": 2.3, "temperature_demon_fitted_missing": 1,
                 "temperature_demon_fitted_own_error": 0.4,
                 "temperature_demon_fitted_error": 0.4,  # one repeat gives it: its own error
                 "z_temperature_demon_fitted_exact": 0.35 / 0.4}),
        }
        for name, (figures, expected) in cases.items():
            with self.subTest(name):
                point, runs = self.tables(figures)
                self.assertEqual(len(runs), 2)
                for column, value in expected.items():
                    if column not in point:
                        self.assertTrue(math.isnan(value), f"{column} is not in points.csv")
                    elif math.isnan(value):
                        self.assertTrue(math.isnan(point[column]), f"{column}: {point[column]}")
                    else:
                        self.assertAlmostEqual(point[column], value, msg=column)


def real_run(folder, words):
    """A run of morvath in the folder, analysed by morvath-analyse, with the study's study.json
    beside it: its summary.json holds every figure the analysis writes."""
    folder.mkdir(parents=True)
    subprocess.run([str(ANALYSER.parent / "morvath"), *words], cwd=folder, check=True,
                   capture_output=True)
    subprocess.run([str(ANALYSER), "."], cwd=folder, check=True, capture_output=True)
    seed = int(words[words.index("@RandomSeed") + 1])
    (folder / "study.json").write_text(json.dumps({
        "seeds": [seed, seed + 2999], "generator": "mt19937", "accepted_percent": 50.0,
        "simulate_seconds": 0.1, "analyse_seconds": 0.1}))


class ColumnDictionary(unittest.TestCase):
    """columns.csv describes every column of a study's tables, from real summaries, with a unit
    of the schema's and a meaning that says something, the figures of summary.json named by
    their place in it."""

    STUDY = tiny(particles=[5], energy_per_particle=[10], repeats=2)

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        folder = Path(cls.folder.name)
        for number, run in enumerate(study_plan.planned_runs(cls.STUDY)):
            real_run(folder / "runs" / run.folder,
                     [word for name, value in run.arguments(7 + 3000 * number)
                      for word in (f"@{name}", str(value))])
        aggregate.write_tables(cls.STUDY, folder, ANALYSER)
        cls.columns = pd.read_csv(folder / "columns.csv", keep_default_na=False)
        cls.tables = {name: pd.read_csv(folder / name) for name in
                      ("runs.csv", "points.csv", "large_n.csv", "finite_n.csv")}
        cls.units = aggregate.read_schema()["units"]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_column_is_described(self):
        for table, frame in self.tables.items():
            described = self.columns[self.columns["table"] == table]
            with self.subTest(table):
                self.assertEqual(list(described["column"]), list(frame.columns))
                self.assertGreater(len(frame.columns), 10 if table.endswith("s.csv") else 2)

    def test_no_placeholder(self):
        for row in self.columns.itertuples():
            with self.subTest(f"{row.table}: {row.column}"):
                self.assertIn(row.unit, self.units)
                self.assertGreater(len(row.meaning.split()), 2, row.meaning)
                self.assertNotIn("not described", row.meaning)
                self.assertNotIn("see docs", row.meaning)
                self.assertNotEqual(row.meaning.strip(), row.column)
                self.assertTrue(row.source)

    def test_cases(self):
        cases = {  # (table, column): (unit, source or None, words in the meaning)
            ("runs.csv", "temperature_implied"): ("ε/k_B", "summary.json: temperature.implied",
                                                  "large-N"),
            ("runs.csv", "particle0_energy_tau_int"): ("sweeps",
                                                       "summary.json: particle0_energy.tau_int",
                                                       "autocorrelation time"),
            ("runs.csv", "particle0_energy_tau_window"): ("sweeps", None, "window"),
            ("runs.csv", "demon_energy_batches"): ("count", "summary.json: demon_energy.batches",
                                                   "batches"),
            ("runs.csv", "demon_energy_blocks"): ("blocks", "summary.json: demon_energy.blocks",
                                                  "blocks"),
            ("runs.csv", "temperature_fit_energies"): ("count", None, "energies"),
            ("runs.csv", "particle0_energy_error_from"): ("text", None, "error_floor"),
            ("runs.csv", "histogram_test_p_value"): ("1", "summary.json: histogram_test.p_value",
                                                     "particle 0"),
            ("runs.csv", "gas_test_p_value"): ("1", "summary.json: gas_test.p_value", "gas"),
            ("runs.csv", "sweeps_cut_off"): ("true/false", None, "et.dat"),
            ("runs.csv", "seed"): ("id", "the study", "ledger"),
            ("runs.csv", "MaxEnergy"): ("quantum number", "summary.json: parameters.MaxEnergy",
                                        "edge"),
            ("points.csv", "temperature_fitted_missing"): ("count", "runs.csv: temperature_fitted",
                                                           "repeats"),
            ("points.csv", "temperature_fitted_sem"): ("ε/k_B", "runs.csv: temperature_fitted",
                                                       "standard error"),
            ("points.csv", "theory_temperature_exact"): (
                "ε/k_B", "summary.json: temperature.fit_reference", "exact finite-N"),
            ("points.csv", "z_particle0_energy_mean"): ("standard errors", "points.csv",
                                                        "particle0_energy_error"),
            ("points.csv", "error_ratio_temperature_fitted"): ("1", "points.csv", "honest"),
            ("finite_n.csv", "temperature_exact"): (
                "ε/k_B", "morvath-analyse --finite-n-curve, as summary.json:"
                " temperature.fit_reference", "exact finite-N"),
            ("finite_n.csv", "temperature_classical"): ("ε/k_B", None, "3T/2"),
        }
        described = self.columns.set_index(["table", "column"])
        for (table, column), (unit, source, words) in cases.items():
            with self.subTest(f"{table}: {column}"):
                row = described.loc[(table, column)]
                self.assertEqual(row["unit"], unit)
                if source:
                    self.assertEqual(row["source"], source)
                self.assertIn(words, row["meaning"])


def canonical_laws(temperature):
    """A particle's mean energy 3<n²> and the accepted share 1 - e^(-1/T) / z(T) of the large-N
    law, summed term by term until the terms fall below e^-60 of the first."""
    weights = [(n * n, math.exp(-(n * n - 1) / temperature)) for n in range(1, 10**6)
               if (n * n - 1) / temperature <= 60]
    z = sum(w for _, w in weights)
    return 3 * sum(s * w for s, w in weights) / z, 1 - 1 / z


def curve_points(rows):
    """points.csv's temperature columns, a row (fitted, error, exact, large-N) a point."""
    return pd.DataFrame(rows, columns=["temperature_fitted_mean", "temperature_fitted_error",
                                       "theory_temperature_exact", "theory_temperature_large_n"])


class LargeNCurve(unittest.TestCase):
    """The large-N curves of the figures: from morvath-analyse, across every temperature the
    figures draw against, and drawn by the figures as the law gives them."""

    def test_range_covers_every_temperature_drawn(self):
        nan = math.nan
        cases = {  # name: (rows, the lowest and highest temperatures a figure can draw against)
            "several points": ([(2.0, 0.1, 2.05, 2.2), (9.0, 0.5, 9.3, 9.4)], (1.9, 9.5)),
            "one temperature": ([(3.0, 0.0, 3.0, 3.0)], (3.0 * 0.99, 3.0 * 1.01)),
            "no error": ([(3.0, nan, 3.1, 3.2), (4.0, nan, 4.1, 4.2)], (3.0, 4.2)),
            "error bar below 0": ([(0.5, 0.8, 0.45, 0.6), (1.0, 0.1, 1.0, 1.1)], (0.45e-3, 1.1)),
        }
        for name, (rows, (lowest, highest)) in cases.items():
            with self.subTest(name):
                low, high = aggregate.large_n_range(curve_points(rows))
                self.assertGreater(low, 0)
                self.assertLessEqual(low, lowest)
                self.assertGreaterEqual(high, highest)
                self.assertLess(high, 2 * highest)  # samples not spent far beyond

    def test_curve_is_the_law(self):
        curve = aggregate.large_n_curve(curve_points([(1.0, 0.1, 1.1, 1.2), (30, 2, 31, 32)]),
                                        ANALYSER)
        self.assertEqual(list(curve.columns), list(aggregate.LARGE_N_COLUMNS))
        self.assertEqual(len(curve), aggregate.LARGE_N_SAMPLES)
        for row in curve.iloc[::199].itertuples():
            energy, acceptance = canonical_laws(row.temperature)
            self.assertAlmostEqual(row.particle_energy, energy, delta=1e-10 * energy)
            self.assertAlmostEqual(row.acceptance, acceptance, delta=1e-10)

    def test_a_refusal_of_the_analysis_stops_in_one_line(self):
        with self.assertRaises(SystemExit) as stop:
            aggregate.large_n_curve(curve_points([(-1.0, 0.1, -1.0, -1.0)]), ANALYSER)
        self.assertIn("the large-N curves: Analysis: a curve's temperatures", str(stop.exception))
        self.assertNotIn("\n", str(stop.exception))

    def test_figures_draw_the_law_between_the_samples(self):
        """The functions the figures plot (study_large_n.gp), between the samples and at the
        ends of the file, against the law: far closer than a pixel."""
        if shutil.which("gnuplot") is None:
            self.skipTest("gnuplot is not installed")
        points = curve_points([(0.6, 0.05, 0.62, 0.7), (12, 1, 12.5, 13)])
        temperatures = [0.55, 0.61803, 1.234567, 3.3333, 7.77, 12.999, 14.0]
        with tempfile.TemporaryDirectory() as folder:
            aggregate.write_whole(aggregate.large_n_curve(points, ANALYSER),
                                  Path(folder) / aggregate.LARGE_N_CURVE)
            low, high = aggregate.large_n_range(points)
            temperatures += [low, high]
            script = "\n".join([
                "set datafile separator comma",
                f"large_n = '{folder}/{aggregate.LARGE_N_CURVE}'",
                f"load '{PLOTS}/study_large_n.gp'",
                *(f"print sprintf('%.12g %.12g', canonical({t!r}), acceptance({t!r}))"
                  for t in temperatures),
                f"print canonical({low / 2!r}), acceptance({high * 2!r})"])
            (Path(folder) / "values.gp").write_text(script + "\n")
            drawn = subprocess.run(["gnuplot", str(Path(folder) / "values.gp")],
                                   capture_output=True, text=True)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        lines = drawn.stderr.splitlines()  # gnuplot prints on standard error
        self.assertEqual(len(lines), len(temperatures) + 1, drawn.stderr)
        for temperature, line in zip(temperatures, lines):
            energy, acceptance = (float(word) for word in line.split())
            law_energy, law_acceptance = canonical_laws(temperature)
            self.assertAlmostEqual(energy, law_energy, delta=1e-5 * law_energy, msg=temperature)
            self.assertAlmostEqual(acceptance, law_acceptance, delta=1e-5, msg=temperature)
        self.assertEqual(lines[-1].split(), ["NaN", "NaN"])  # undefined beyond the file


if __name__ == "__main__":
    unittest.main()
