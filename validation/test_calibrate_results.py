#!/usr/bin/python3
"""calibrate.py's --results file: runs kept there are not run again, runs of another setting or
other analysers are not taken for them, and a line cut short by a killed calibration costs only
its own run."""
import json
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import calibrate  # noqa: E402

SETTING = (2, 70000, 300, 65, 1500, "philox")
ANALYSERS = ["build/bin/morvath-analyse"]


class Computed:
    """A stand-in for a run: counts its calls and gives results naming the seed."""

    def __init__(self) -> None:
        self.calls: list[int] = []

    def __call__(self, seed: int):
        def compute():
            self.calls.append(seed)
            return [{"seed": seed, "p": seed / 1000}]
        return compute


class ResultFileTest(unittest.TestCase):
    def setUp(self) -> None:
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.path = os.path.join(folder.name, "results.jsonl")

    def gather(self, seeds, setting=SETTING, analysers=ANALYSERS):
        run = Computed()
        kept = calibrate.ResultFile(self.path, setting, analysers)
        return [kept.results(seed, run(seed)) for seed in seeds], run.calls

    def test_a_continued_calibration_runs_only_the_missing_runs(self) -> None:
        first, calls = self.gather([1, 2])
        self.assertEqual(calls, [1, 2])
        again, calls = self.gather([1, 2, 3])
        self.assertEqual(calls, [3])
        self.assertEqual(again[:2], first)
        self.assertEqual(again[2], [{"seed": 3, "p": 0.003}])

    def test_runs_of_another_setting_or_analyser_are_not_taken(self) -> None:
        self.gather([1])
        cases = [(SETTING[:4] + (1600, "philox"), ANALYSERS),
                 (SETTING[:5] + ("mt19937",), ANALYSERS),
                 (SETTING, ANALYSERS + ["old/morvath-analyse"])]
        for setting, analysers in cases:
            with self.subTest(setting=setting, analysers=analysers):
                _, calls = self.gather([1], setting, analysers)
                self.assertEqual(calls, [1])

    def test_a_line_cut_short_costs_only_its_own_run(self) -> None:
        self.gather([1, 2])
        with open(self.path, "rb") as file:
            whole = file.read()
        with open(self.path, "wb") as file:  # the second line cut in the middle
            file.write(whole[:len(whole) - 10])
        results, calls = self.gather([1, 2, 3])
        self.assertEqual(calls, [2, 3])
        self.assertEqual([r[0]["seed"] for r in results], [1, 2, 3])
        _, calls = self.gather([1, 2, 3])
        self.assertEqual(calls, [])
        with open(self.path, encoding="utf-8") as file:
            lines = file.read().splitlines()
        self.assertEqual(len(lines), 4)  # the cut line stays, on a line of its own
        self.assertEqual(sorted(json.loads(line)["seed"] for line in lines[2:]), [2, 3])


if __name__ == "__main__":
    unittest.main()
