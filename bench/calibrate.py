#!/usr/bin/python3
"""Calibration of morvath-analyse's p-values and error bars over many independent correct runs.

    bench/calibrate.py [--runs 200] [--jobs 2] [--seed 10000000] [--build build]
                       [--generator NAME] [SETTING ...]

A SETTING is particles:TotEnergy:MaxEnergy:equilibration:cycles (default: the three below).
Run i of a setting uses seed SEED + i * 1000 * cycles: a run with seed s and C blocks uses the
seeds s ... s + 1000 C - 1, so no two runs share random numbers. For each setting it prints the
share of histogram-test p-values below 0.05 and 0.01, a Kolmogorov-Smirnov test of the
p-values against the uniform law, and the mean and standard deviation of the z-scores of the
fitted temperature (against the same fit to the law) and of particle 0's mean energy (against
the law's), with the largest |z| of each. For calibrated numbers: shares near 5% and 1%, KS p
not small, z-scores of mean 0 and standard deviation 1. With --generator philox (given to both
programs as @generator) run i uses seed SEED + i: Philox keyed by the seed makes consecutive
seeds independent runs.
"""
import argparse
import concurrent.futures
import math
import os
import re
import subprocess
import sys
import tempfile

DEFAULT_SETTINGS = ["100:2000:20:2:20", "10:200:20:2:50", "2:40:20:2:50"]

NUMBER = r"(-?[0-9.]+(?:e[-+]?[0-9]+)?|inf|nan)"
FIT = re.compile(r"fitted to ln\(count\) per state : " + NUMBER + r" \+- " + NUMBER +
                 r"  \([0-9.]+ sigma from " + NUMBER)
ENERGY = re.compile(r"mean energy after equilibration : " + NUMBER + r" \+- " + NUMBER)
THEORY = re.compile(r"theory: " + NUMBER + r" (?:exact|large-N)")
PVALUE = re.compile(r"p = " + NUMBER + r"  \(g = ")


def kolmogorov_p(values):
    """p of the one-sample KS test of values against U(0, 1), by Kolmogorov's series with
    Stephens' small-sample correction (M. A. Stephens, JRSS B 32, 115 (1970))."""
    xs = sorted(values)
    n = len(xs)
    d = max(max((i + 1) / n - x, x - i / n) for i, x in enumerate(xs))
    t = (math.sqrt(n) + 0.12 + 0.11 / math.sqrt(n)) * d
    p = 2.0 * sum((-1) ** (k - 1) * math.exp(-2.0 * k * k * t * t) for k in range(1, 101))
    return d, min(max(p, 0.0), 1.0)


def one_run(build, base_seed, generator, setting, index):
    particles, total, edge, equilibration, cycles = setting
    seed = base_seed + index * (1 if generator == "philox" else 1000 * cycles)
    words = ["@particles", str(particles), "@TotEnergy", str(total), "@MaxEnergy", str(edge),
             "@equilibration", str(equilibration), "@cycles", str(cycles)]
    if generator:
        words += ["@generator", generator]
    with tempfile.TemporaryDirectory(prefix="morvath-calibrate-") as folder:
        subprocess.run([os.path.join(build, "bin", "morvath")] + words +
                       ["@RandomSeed", str(seed)], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        out = subprocess.run([os.path.join(build, "bin", "morvath-analyse")] + words +
                             ["@RunDir", folder], check=True, capture_output=True,
                             text=True).stdout
    result = {"seed": seed}
    match = PVALUE.search(out)
    result["p"] = float(match.group(1)) if match else None
    fit = FIT.search(out)
    if fit:
        t, error, reference = (float(g) for g in fit.groups())
        result["fitZ"] = (t - reference) / error
    energy, theory = ENERGY.search(out), THEORY.search(out)
    result["energyZ"] = (float(energy.group(1)) - float(theory.group(1))) / float(energy.group(2))
    return result


def moments(values):
    n = len(values)
    mean = sum(values) / n
    sd = math.sqrt(sum((v - mean) ** 2 for v in values) / (n - 1))
    return mean, sd, max(abs(v) for v in values)


def report(setting, results):
    runs = len(results)
    ps = [r["p"] for r in results if r["p"] is not None]
    print(f"N = {setting[0]}, TotEnergy {setting[1]}, MaxEnergy {setting[2]}, "
          f"equilibration {setting[3]}, {setting[4]} blocks: {runs} runs")
    if ps:
        below5 = sum(p < 0.05 for p in ps) / len(ps)
        below1 = sum(p < 0.01 for p in ps) / len(ps)
        d, ks = kolmogorov_p(ps)
        print(f"  histogram test: {len(ps)} p-values, p < 0.05 in {100 * below5:.1f}%, "
              f"p < 0.01 in {100 * below1:.1f}%, KS against uniform D = {d:.3f}, p = {ks:.3f}")
    fits = [r["fitZ"] for r in results if "fitZ" in r]
    if len(fits) > 1:
        mean, sd, largest = moments(fits)
        print(f"  fitted T against its reference: {len(fits)} z-scores, mean {mean:+.3f}, "
              f"sd {sd:.3f}, largest |z| {largest:.2f}")
    else:
        print("  fitted T: no fit (the summary says why)")
    mean, sd, largest = moments([r["energyZ"] for r in results])
    print(f"  mean energy against the law: mean {mean:+.3f}, sd {sd:.3f}, "
          f"largest |z| {largest:.2f}")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seed", type=int, default=10_000_000)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--generator", help="@generator of every run (default: none given)")
    parser.add_argument("settings", nargs="*", default=DEFAULT_SETTINGS)
    arguments = parser.parse_args()
    for text in arguments.settings:
        setting = tuple(int(v) for v in text.split(":"))
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            results = list(pool.map(
                lambda i: one_run(arguments.build, arguments.seed, arguments.generator, setting, i),
                range(arguments.runs)))
        report(setting, results)


if __name__ == "__main__":
    main()
