"""The aggregation's z-scores, without a study: the error combined from the runs' own errors
against a hand-worked point.
    test_aggregate.py SOURCE_DIR"""

import math
import sys
import unittest
from pathlib import Path

import pandas as pd

sys.path.insert(0, str(Path(sys.argv.pop(1)) / "workflow"))
import aggregate  # noqa: E402


class CombinedError(unittest.TestCase):
    def test_z_against_the_runs_own_errors(self):
        runs = pd.DataFrame({"point": ["a", "a", "b"], "x": [1.0, 3.0, 5.0],
                             "x_error": [3.0, 4.0, 0.0]})
        points = pd.DataFrame({"point": ["a", "b"], "x.mean": [2.0, 5.0]})
        z = aggregate.z_from_errors(runs, points, "x", "x_error", pd.Series([1.0, 4.0]))
        # Point a: error of the mean sqrt(3² + 4²) / 2 = 2.5, so z = (2 - 1) / 2.5.
        self.assertAlmostEqual(z[0], 0.4)
        self.assertTrue(math.isnan(z[1]))  # no error given: no z


if __name__ == "__main__":
    unittest.main()
