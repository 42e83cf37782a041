#!/usr/bin/python3
"""calibrate.py's Kolmogorov-Smirnov test, which it reads from ks_uniform, on a table of cases.

    validation/test_calibrate_ks.py KS_UNIFORM

Each case holds the statistic D and the p-value of Kolmogorov's series with Stephens'
small-sample correction, written out to the last digit, and the p-value as calibrate.py prints
it (two significant digits): its reports must not move when the test is computed elsewhere. The
one-value cases can be checked by hand: D is the larger of x and 1 - x.
"""
import random
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import calibrate  # noqa: E402

PROGRAM = ""


def uniform(seed: int, count: int, power: float = 1.0) -> list[float]:
    """count numbers of Python's Mersenne Twister from seed, each to the given power (above 1:
    crowded towards 0, as the p-values of a test that refuses too often)."""
    draws = random.Random(seed)
    return [draws.random() ** power for _ in range(count)]


def evenly(count: int) -> list[float]:
    return [(i + 0.5) / count for i in range(count)]


# name: (values, D, p, p as printed)
CASES: dict[str, tuple[list[float], float, float, str]] = {
    "one value in the middle": ([0.5], 0.5, 0.8438198245415606, "0.84"),
    "one value at zero": ([0.0], 1.0, 0.0970268975952207, "0.097"),
    "two values": ([0.1, 0.9], 0.4, 0.8000221652339167, "0.8"),
    "three equal values": ([0.3, 0.3, 0.3], 0.7, 0.054866424704429755, "0.055"),
    "whole p-values 0 and 1": ([0, 1, 1, 0.5], 0.5, 0.18768427419801334, "0.19"),
    "five evenly spaced": (evenly(5), 0.10000000000000009, 0.9999999942894181, "1"),
    "twelve uniform": (uniform(1, 12), 0.15256626306276733, 0.9211422995732392, "0.92"),
    "fifty uniform": (uniform(2, 50), 0.09515089823745349, 0.7348626817932783, "0.73"),
    "four hundred uniform": (uniform(3, 400), 0.02995746198620519, 0.8604077409782606, "0.86"),
    "two hundred skewed to zero": (uniform(4, 200, 3.0), 0.39042250924270555,
                                   2.190821176464208e-27, "2.2e-27"),
    "thousand evenly spaced": (evenly(1000), 0.000500000000000056, 0.9938468875440332, "0.99"),
}


class KolmogorovSmirnov(unittest.TestCase):
    def test_cases(self) -> None:
        for name, (values, distance, p, printed) in CASES.items():
            with self.subTest(name):
                got_distance, got_p = calibrate.kolmogorov_p(values, PROGRAM)
                self.assertAlmostEqual(got_distance, distance, delta=1e-15)
                self.assertAlmostEqual(got_p, p, delta=1e-15 + 1e-12 * p)
                self.assertEqual(f"{got_p:.2g}", printed)

    def test_order_does_not_matter(self) -> None:
        values = uniform(5, 30)
        self.assertEqual(calibrate.kolmogorov_p(values, PROGRAM),
                         calibrate.kolmogorov_p(sorted(values, reverse=True), PROGRAM))

    def test_refuses_no_numbers_and_words(self) -> None:
        for name, text in {"nothing": "", "a word": "0.5 half"}.items():
            with self.subTest(name):
                finished = subprocess.run([PROGRAM], input=text, capture_output=True, text=True)
                self.assertEqual(finished.returncode, 1)
                self.assertIn("ks_uniform: ", finished.stderr)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
