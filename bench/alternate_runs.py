#!/usr/bin/env python3
"""Wall time of two builds of a program, run after run in alternation, each in a folder of its own.

    bench/alternate_runs.py OLD_BIN_DIR NEW_BIN_DIR PAIRS WORDS...

runs OLD_BIN_DIR/morvath WORDS... and NEW_BIN_DIR/morvath WORDS... PAIRS times each, the order
swapped every pair, and prints the medians and quartiles. The runs start in folders of their own,
so files among the words need absolute paths ($PWD/params/default.args). PROGRAM=morvath-analyse times the
analyser instead (give it a folder that holds a run, e.g. with @RunDir). Alternation spreads the
load of a shared machine over both sides; the medians resist its spikes.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main() -> None:
    old, new, pairs, words = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    program = os.environ.get("PROGRAM", "morvath")
    binaries = {side: os.path.abspath(os.path.join(folder, program))
                for side, folder in (("old", old), ("new", new))}
    times: dict[str, list[float]] = {"old": [], "new": []}
    with tempfile.TemporaryDirectory() as work:
        for pair in range(pairs):
            for side in ("old", "new") if pair % 2 == 0 else ("new", "old"):
                folder = os.path.join(work, side)
                os.makedirs(folder, exist_ok=True)
                start = time.perf_counter()
                subprocess.run([binaries[side]] + words, cwd=folder, stdout=subprocess.DEVNULL,
                               check=True)
                times[side].append(time.perf_counter() - start)
    for side in ("old", "new"):
        low, _, high = statistics.quantiles(times[side], n=4)
        print(f"{side}: median {statistics.median(times[side]) * 1000:.1f} ms "
              f"(quartiles {low * 1000:.1f} - {high * 1000:.1f} ms, {pairs} runs)")


if __name__ == "__main__":
    main()
