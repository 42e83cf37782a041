#!/usr/bin/python3
"""Calibration of morvath-analyse's p-values and error bars over many independent correct runs.

    validation/calibrate.py [--runs 200] [--jobs 2] [--seed 10000000[:RUNS] ...] [--build build]
                            [--generator NAME] [--analyser PROGRAM ...] [--markdown]
                            [--results FILE] [SETTING ...]

A SETTING is particles:TotEnergy:MaxEnergy:equilibration:cycles[:type] (default: the three
below; the GSL type, default mt19937, goes to the simulator as GSL_RNG_TYPE, which builds
without @generator know too). Run i of a setting uses seed SEED + i * 1000 * cycles: a run with
seed s and C blocks uses the seeds s ... s + 1000 C - 1, so no two runs share random numbers.
With --generator NAME (given to both programs as @generator) and NAME philox, run i uses seed
SEED + i: Philox keyed by the seed makes consecutive seeds independent runs. Several
--seed SEED:RUNS give RUNS runs from each SEED in turn (the last, the rest), so that fresh runs
may come from more than one free range of seeds. The figures come
from each run's summary.json; a figure the analysis does not give (null) is counted, not used.

For each setting and analyser it prints, for particle 0's mean energy and the fitted
temperature, how many runs give an error bar, the shares of |z| beyond 1.96 and 3 beside what
Student's t with each run's stated degrees of freedom predicts (the normal law when none is
stated; an analysis that states none had batches - 1 of its test), the shares of z below -1.96
and above +1.96 (each expected at half the first), the mean and standard deviation of z, and the
mean deviation from theory in standard errors of that mean over the runs (a bias); for the
histogram test, how many runs give a p-value, the shares below 0.05 and 0.01 and a
Kolmogorov-Smirnov test of them against the uniform law (the analysis library's, through the
build's ks_uniform); and the runs whose summary.json gives a p-value where it tested nothing or
a null where schemas/summary.schema.json allows none (the analysis writes a figure that is not
finite as null); then the same for the demon's mean energy, the gas's and the demon's fitted
temperatures and the tests of the demon's and the gas's distributions, and the median ratio of
particle 0's temperature error to the gas's (with --markdown, a second row of these). Each
--analyser (default: the build's morvath-analyse) analyses the same simulated runs, so that an
earlier build and this one compare on the same data.

With --results FILE each run's figures are added to FILE (one JSON line per run) as soon as its
analyses end, and a run already there for the same setting, seed and analysers is not run again:
a calibration cut short continues where it stopped when given the same words, and its report
covers every run.
"""
import argparse
import concurrent.futures
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import threading
from pathlib import Path
from typing import Any, Optional, Sequence

import jsonschema

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "workflow" / "scripts"))
import study_plan  # noqa: E402

DEFAULT_SETTINGS = ["100:2000:20:2:20", "10:200:20:2:50", "2:40:20:2:50"]
SUMMARY_SCHEMA = Path(__file__).resolve().parent.parent / "schemas" / "summary.schema.json"

# particles, TotEnergy, MaxEnergy, equilibration, cycles, GSL type
Setting = tuple[int, int, int, int, int, str]
# A z-score with its degrees of freedom and the deviation from theory, or None.
Figure = Optional[dict[str, Any]]
# One run's figures under one analyser (figure(), p-values, flags and the seed).
Result = dict[str, Any]
# The cells of one row of a --markdown table, by key.
Row = dict[str, str]


def kolmogorov_p(values: Sequence[float], program: str) -> tuple[float, float]:
    """D and p of the one-sample KS test of values against U(0, 1): the analysis library's
    uniformityPValue (Kolmogorov's series with Stephens' small-sample correction), read from
    PROGRAM, the build's ks_uniform, so that the project computes it in one place."""
    numbers = " ".join(repr(float(value)) for value in values)
    output = subprocess.run([program], input=numbers, stdout=subprocess.PIPE, text=True,
                            check=True).stdout
    distance, p = (float(word) for word in output.split())
    return distance, p


def finite(value: Any) -> bool:
    return isinstance(value, (int, float)) and math.isfinite(value)


def figure(value: Any, error: Any, reference: Any, freedom: Optional[int]) -> Figure:
    """A z-score with its degrees of freedom, or None when the analysis gives no error bar."""
    if not (finite(value) and finite(error) and finite(reference)) or error <= 0:
        return None
    return {"z": (value - reference) / error, "dof": freedom, "deviation": value - reference}


def degrees_of_freedom(group: dict[str, Any], test: dict[str, Any]) -> Optional[int]:
    """The degrees of freedom the summary states; an analysis that states none used its test's
    batches, batches - 1."""
    if "degrees_of_freedom" in group:
        return group["degrees_of_freedom"]
    batches = test.get("batches")
    return batches - 1 if finite(batches) and batches > 1 else None


def level_figures(summary: dict[str, Any]) -> Result:
    """The demon's and the whole gas's figures: z-scores of the demon's mean energy and of the
    gas's and the demon's fitted temperatures, the p-values of their tests, and the ratio of
    particle 0's temperature error to the gas's. An analyser without them gives None."""
    demon, fit = summary["demon_energy"], summary["temperature"]
    p = lambda group: summary.get(group, {}).get("p_value")
    ratio = None
    if finite(fit.get("fitted_error")) and finite(fit.get("gas_fitted_error")) and \
            fit["gas_fitted_error"] > 0:
        ratio = fit["fitted_error"] / fit["gas_fitted_error"]
    return {
        "demon_energy": figure(demon.get("mean"), demon.get("error"), demon.get("reference"),
                               demon.get("degrees_of_freedom")),
        "gas_fit": figure(fit.get("gas_fitted"), fit.get("gas_fitted_error"),
                          fit.get("gas_fit_reference"), fit.get("gas_degrees_of_freedom")),
        "demon_fit": figure(fit.get("demon_fitted"), fit.get("demon_fitted_error"),
                            fit.get("demon_fit_reference"), fit.get("demon_degrees_of_freedom")),
        "demon_p": p("demon_test") if finite(p("demon_test")) else None,
        "gas_p": p("gas_test") if finite(p("gas_test")) else None,
        "error_ratio": ratio,
    }


def null_where_schema_forbids(summary: dict[str, Any],
                              validator: jsonschema.Draft7Validator) -> bool:
    """Whether summary.json holds a null that its schema forbids: the analysis writes a figure
    that is not finite as null, and the schema allows null only where a figure may be missing,
    and then only with the reason beside it. Other faults (such as the groups an earlier
    analyser did not write) do not count."""
    return any(error.validator == "type" and error.instance is None
               for error in validator.iter_errors(summary))


def analysed(analyser: str, words: list[str], folder: str,
             validator: jsonschema.Draft7Validator) -> Result:
    subprocess.run([analyser] + words + ["@RunDir", folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(folder, "summary.json"), encoding="utf-8") as file:
        summary = json.load(file)
    energy, fit, test = summary["particle0_energy"], summary["temperature"], summary["histogram_test"]
    return {
        "energy": figure(energy["mean"], energy["error"], energy["theory"],
                         degrees_of_freedom(energy, test)),
        "fit": figure(fit["fitted"], fit["fitted_error"], fit["fit_reference"],
                      degrees_of_freedom(fit, test)),
        "p": test["p_value"] if finite(test["p_value"]) else None,
        # A p-value given where the test had one cell or no more batches than cells.
        "placeholder": test["p_value"] is not None and test["p_value"] != 0 and
                       (test["cells"] < 2 or test["batches"] <= test["cells"]),
        "not_finite": null_where_schema_forbids(summary, validator),
        **level_figures(summary),
    }


def run_seeds(arguments: argparse.Namespace, cycles: int) -> list[int]:
    """The first seed of each run: RUNS runs from each SEED[:RUNS] in turn, the rest from the
    last; consecutive runs of a range are apart by the seeds a run uses."""
    counter_based = arguments.generator in study_plan.COUNTER_BASED
    step = 1 if counter_based else study_plan.SWEEPS_PER_BLOCK * cycles
    seeds = []
    for number, text in enumerate(arguments.seed):
        first, _, count = text.partition(":")
        last = number == len(arguments.seed) - 1
        count = arguments.runs - len(seeds) if last or not count else int(count)
        seeds += [int(first) + i * step for i in range(min(count, arguments.runs - len(seeds)))]
    return seeds


def one_run(arguments: argparse.Namespace, setting: Setting, seed: int) -> list[Result]:
    """The run's results under each analyser, in the order given."""
    particles, total, edge, equilibration, cycles, generator = setting
    words = ["@particles", str(particles), "@TotEnergy", str(total), "@MaxEnergy", str(edge),
             "@equilibration", str(equilibration), "@cycles", str(cycles)]
    environment = dict(os.environ)
    if arguments.generator:
        words += ["@generator", arguments.generator]
    else:
        environment["GSL_RNG_TYPE"] = generator
    with tempfile.TemporaryDirectory(prefix="morvath-calibrate-") as folder:
        subprocess.run([os.path.join(arguments.build, "bin", "morvath")] + words +
                       ["@RandomSeed", str(seed)], cwd=folder, check=True, env=environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        validator = jsonschema.Draft7Validator(json.loads(SUMMARY_SCHEMA.read_text()))
        return [dict(analysed(analyser, words, folder, validator), seed=seed)
                for analyser in arguments.analyser]


def incomplete_beta(x: float, a: float, b: float) -> float:
    """The regularised incomplete beta function I_x(a, b), by its continued fraction (Lentz)."""
    if x <= 0.0 or x >= 1.0:
        return 0.0 if x <= 0.0 else 1.0
    if x > (a + 1.0) / (a + b + 2.0):
        return 1.0 - incomplete_beta(1.0 - x, b, a)
    front = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) +
                     b * math.log1p(-x)) / a
    tiny, c, d = 1e-300, 1.0, 1.0 - (a + b) * x / (a + 1.0)
    d = 1.0 / (d if abs(d) > tiny else tiny)
    result = d
    for m in range(1, 300):
        for numerator in (m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m)),
                          -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1))):
            d = 1.0 + numerator * d
            d = 1.0 / (d if abs(d) > tiny else tiny)
            c = 1.0 + numerator / c
            c = c if abs(c) > tiny else tiny
            result *= c * d
    return front * result


def tail(dof: Optional[int], level: float) -> float:
    """P(|T| > level) for Student's t with dof degrees of freedom (the normal law for None)."""
    if not dof:
        return math.erfc(level / math.sqrt(2.0))
    return incomplete_beta(dof / (dof + level * level), dof / 2.0, 0.5)


def z_report(name: str, results: list[Figure], runs: int) -> tuple[str, Row]:
    given = [r for r in results if r is not None]
    if len(given) < 2:
        return f"  {name}: {len(given)} of {runs} runs give an error bar", {}
    zs = [g["z"] for g in given]
    share = lambda level: sum(abs(z) > level for z in zs) / len(zs)
    predicted = lambda level: statistics.fmean(tail(g["dof"], level) for g in given)
    deviations = [g["deviation"] for g in given]
    bias = statistics.fmean(deviations) / (statistics.stdev(deviations) / math.sqrt(len(given)))
    below = sum(z < -1.96 for z in zs) / len(zs)
    row = {"given": f"{len(given)}/{runs}",
           "z196": f"{100 * share(1.96):.1f}% ({100 * predicted(1.96):.1f}%)",
           "z3": f"{100 * share(3):.1f}% ({100 * predicted(3):.1f}%)",
           "sides": f"{100 * below:.1f}%, {100 * (share(1.96) - below):.1f}%",
           "moments": f"{statistics.fmean(zs):+.2f}, {statistics.stdev(zs):.2f}",
           "bias": f"{bias:+.1f}"}
    dofs = sorted({g["dof"] for g in given if g["dof"]})
    line = (f"  {name}: {row['given']} runs give an error bar; |z| > 1.96 in {row['z196']}, "
            f"> 3 in {row['z3']} (Student's t predicts the figures in brackets); below -1.96 "
            f"and above +1.96 {row['sides']}; z mean, sd "
            f"{row['moments']}; mean deviation {row['bias']} standard errors; degrees of "
            f"freedom {dofs[0] if dofs else '-'} to {dofs[-1] if dofs else '-'}")
    return line, row


def report(setting: Setting, analyser: str, results: list[Result], markdown: bool,
           ks_program: str) -> None:
    runs = len(results)
    particles, total, edge, equilibration, cycles, generator = setting
    print(f"N = {particles}, TotEnergy {total}, MaxEnergy {edge}, equilibration {equilibration}, "
          f"{cycles} blocks, {generator}: {runs} runs from seed {results[0]['seed']} on, "
          f"analysed by {analyser}")
    energy_line, energy = z_report("mean energy", [r["energy"] for r in results], runs)
    fit_line, fit = z_report("fitted T", [r["fit"] for r in results], runs)
    print(energy_line)
    print(fit_line)
    test_line, test = p_report("histogram test", [r["p"] for r in results if r["p"] is not None],
                               runs, ks_program)
    print(test_line)
    flawed = sum(r["placeholder"] or r["not_finite"] for r in results)
    print(f"  runs with inf, NaN or a placeholder p-value: {flawed}")
    if markdown:
        cells = lambda row, keys: [row.get(k, "-") for k in keys]
        keys = ["given", "z196", "z3", "sides", "moments", "bias"]
        print("| " + " | ".join([f"{particles}", f"{total}", f"{edge}", f"{cycles}", generator] +
                                cells(energy, keys) + cells(fit, keys) +
                                [test["given"], test["p05"], test["p01"], test["ks"],
                                 str(flawed)]) + " |")
    sys.stdout.flush()


def p_report(name: str, ps: list[float], runs: int, ks_program: str) -> tuple[str, Row]:
    """The share of p-values below 0.05 and 0.01 and their KS test against uniform."""
    row = {"given": f"{len(ps)}/{runs}", "p05": "-", "p01": "-", "ks": "-"}
    if ps:
        row["p05"] = f"{100 * sum(p < 0.05 for p in ps) / len(ps):.1f}%"
        row["p01"] = f"{100 * sum(p < 0.01 for p in ps) / len(ps):.1f}%"
        row["ks"] = f"{kolmogorov_p(ps, ks_program)[1]:.2g}" if len(ps) > 1 else "-"
    line = (f"  {name}: {row['given']} runs give a p-value; p < 0.05 in {row['p05']}, "
            f"p < 0.01 in {row['p01']}; KS against uniform p = {row['ks']}")
    return line, row


def level_report(setting: Setting, results: list[Result], markdown: bool,
                 ks_program: str) -> None:
    """The demon's and the whole gas's figures, after the rest of the setting's report."""
    runs = len(results)
    rows = []
    for name, key in [("demon's mean energy", "demon_energy"), ("gas's fitted T", "gas_fit"),
                      ("demon's fitted T", "demon_fit")]:
        line, row = z_report(name, [r.get(key) for r in results], runs)
        print(line)
        rows.append(row)
    tests = []
    for name, key in [("demon's test", "demon_p"), ("gas's test", "gas_p")]:
        line, row = p_report(name, [r[key] for r in results if r.get(key) is not None], runs,
                             ks_program)
        print(line)
        tests.append(row)
    ratios = [r["error_ratio"] for r in results if r.get("error_ratio") is not None]
    median = f"{statistics.median(ratios):.1f}" if ratios else "-"
    print(f"  particle 0's T error / the gas's: median {median} over {len(ratios)} runs")
    if markdown:
        particles, total, edge, equilibration, cycles, generator = setting
        keys = ["given", "z196", "moments"]
        print("| " + " | ".join([f"{particles}", f"{total}", f"{edge}", f"{cycles}", generator] +
                                [row.get(k, "-") for row in rows for k in keys] +
                                [row[k] for row in tests for k in ["given", "p05", "ks"]] +
                                [median]) + " |")
    sys.stdout.flush()


class ResultFile:
    """Runs' results kept in a file of JSON lines, each naming its setting, seed and analysers."""

    def __init__(self, path: Optional[str], setting: Setting, analysers: list[str]) -> None:
        self.path = path
        self.key = {"setting": ":".join(str(v) for v in setting), "analysers": analysers}
        self.lock = threading.Lock()
        self.kept: dict[int, list[Result]] = {}
        if path and os.path.exists(path):
            self.end_last_line()
            with open(path, encoding="utf-8") as file:
                for number, line in enumerate(file, 1):
                    try:
                        entry = json.loads(line)
                    except json.JSONDecodeError:
                        # A line cut short by a killed calibration: its run is simply run again.
                        print(f"{path}:{number}: not a whole line, left out", file=sys.stderr)
                        continue
                    if all(entry.get(k) == v for k, v in self.key.items()):
                        self.kept[entry["seed"]] = entry["results"]

    def end_last_line(self) -> None:
        """Ends a line cut short, so that the next run's line starts on a line of its own."""
        with open(self.path, "rb+") as file:
            if file.seek(0, os.SEEK_END) == 0:
                return
            file.seek(-1, os.SEEK_END)
            if file.read(1) != b"\n":
                file.write(b"\n")

    def results(self, seed: int, compute) -> list[Result]:
        """The run's results from the file, or computed and added to it."""
        if seed in self.kept:
            return self.kept[seed]
        results = compute()
        if self.path:
            line = json.dumps({**self.key, "seed": seed, "results": results}) + "\n"
            with self.lock, open(self.path, "a", encoding="utf-8") as file:
                file.write(line)
        return results


def parse_setting(text: str) -> Setting:
    words = text.split(":")
    return tuple(int(v) for v in words[:5]) + (words[5] if len(words) > 5 else "mt19937",)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--seed", action="append",
                        help="SEED[:RUNS], the first seed of a range (default 10000000); "
                             "may be repeated")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--generator", help="@generator of every run (default: none given)")
    parser.add_argument("--analyser", action="append",
                        help="a morvath-analyse to run (default: the build's); may be repeated")
    parser.add_argument("--markdown", action="store_true", help="also a table row per setting")
    parser.add_argument("--results", help="a file that keeps each run's figures, so that a "
                                          "calibration cut short continues")
    parser.add_argument("settings", nargs="*", default=DEFAULT_SETTINGS)
    arguments = parser.parse_args()
    arguments.seed = arguments.seed or ["10000000"]
    arguments.analyser = arguments.analyser or [os.path.join(arguments.build, "bin",
                                                             "morvath-analyse")]
    ks_program = os.path.join(arguments.build, "bin", "ks_uniform")
    for text in arguments.settings:
        setting = parse_setting(text)
        if arguments.generator:  # the name the runs use, in the report
            setting = setting[:5] + (arguments.generator,)
        kept = ResultFile(arguments.results, setting, arguments.analyser)
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            results = list(pool.map(
                lambda seed: kept.results(seed, lambda: one_run(arguments, setting, seed)),
                run_seeds(arguments, setting[4])))
        for which, analyser in enumerate(arguments.analyser):
            report(setting, analyser, [r[which] for r in results], arguments.markdown,
                   ks_program)
            level_report(setting, [r[which] for r in results], arguments.markdown, ks_program)


if __name__ == "__main__":
    main()
