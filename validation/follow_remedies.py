#!/usr/bin/python3
"""Whether the remedy morvath-analyse prints for a withheld figure works when followed.

    validation/follow_remedies.py [--withheld 50] [--seed SEED] [--build build] SETTING

SETTING is particles:TotEnergy:MaxEnergy:equilibration:cycles, as for calibrate.py. Runs with
Philox from seeds SEED, SEED + 1, ... until WITHHELD of them give particle 0's mean energy no
error bar; each of those is run again with exactly the words its remedy names ("run again with
@equilibration E @cycles C") and a fresh seed (SEED + 10^6 + the same number), and analysed.
Prints how many re-runs give figures, and the z-scores of their mean energy against the law
(count, share of |z| beyond 1.96, mean and standard deviation).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Any, Optional

import jsonschema

sys.path.insert(0, str(Path(__file__).resolve().parent))
import calibrate  # noqa: E402

REMEDY = re.compile(r"run again with((?: @\w+ \d+)+)")
# Re-runs take their seeds this far from the first runs', so that none is shared.
FRESH_OFFSET = 10**6


def run_and_analyse(build: str, words: list[str], seed: int) -> dict[str, Any]:
    """The run's particle0_energy group and its figure (None without an error bar)."""
    validator = jsonschema.Draft7Validator(calibrate.json.loads(
        calibrate.SUMMARY_SCHEMA.read_text()))
    with tempfile.TemporaryDirectory(prefix="morvath-remedy-") as folder:
        subprocess.run([os.path.join(build, "bin", "morvath")] + words +
                       ["@generator", "philox", "@RandomSeed", str(seed)], cwd=folder,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result = calibrate.analysed(os.path.join(build, "bin", "morvath-analyse"), [], folder,
                                    validator)
        summary = calibrate.json.loads(Path(folder, "summary.json").read_text())
    return {"figure": result["energy"], "missing": summary["particle0_energy"]["error_missing"]}


def remedy_words(words: list[str], missing: Optional[str]) -> Optional[list[str]]:
    """The run's words with those the remedy names put in their place."""
    found = REMEDY.search(missing or "")
    if not found:
        return None
    changed = found.group(1).split()
    result = list(words)
    for name, value in zip(changed[::2], changed[1::2]):
        result[result.index(name) + 1] = value
    return result


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--withheld", type=int, default=50)
    parser.add_argument("--seed", type=int, default=9_400_000_000_000)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("setting")
    arguments = parser.parse_args()
    particles, total, edge, equilibration, cycles = arguments.setting.split(":")
    words = ["@particles", particles, "@TotEnergy", total, "@MaxEnergy", edge,
             "@equilibration", equilibration, "@cycles", cycles]
    withheld, given, zs, remedies = 0, 0, [], set()
    for number in range(20 * arguments.withheld):
        if withheld == arguments.withheld:
            break
        first = run_and_analyse(arguments.build, words, arguments.seed + number)
        if first["figure"] is not None:
            continue
        remedy = remedy_words(words, first["missing"])
        if remedy is None:
            print(f"seed {arguments.seed + number}: no remedy in: {first['missing']}")
            continue
        withheld += 1
        remedies.add(" ".join(remedy[6:]))
        again = run_and_analyse(arguments.build, remedy, arguments.seed + FRESH_OFFSET + number)
        if again["figure"] is None:
            print(f"seed {arguments.seed + FRESH_OFFSET + number}, {' '.join(remedy)}: "
                  f"withheld again: {again['missing']}")
            continue
        given += 1
        zs.append(again["figure"]["z"])
    beyond = sum(abs(z) > 1.96 for z in zs)
    print(f"{arguments.setting}: {withheld} withheld, {given} re-runs with figures "
          f"({100.0 * given / max(withheld, 1):.0f}%); remedies: {len(remedies)} distinct")
    if len(zs) > 1:
        print(f"re-runs' z: {len(zs)}, |z| > 1.96 in {100.0 * beyond / len(zs):.1f}%, "
              f"mean {statistics.mean(zs):+.2f}, sd {statistics.stdev(zs):.2f}")


if __name__ == "__main__":
    main()
