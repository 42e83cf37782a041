#!/usr/bin/env python3
"""What the Python module costs beside the programs: a run through morvath.run against the same
run of the command line, and load_run of a long trajectory against morvath-analyse reading it.

    bench/python_overhead.py [BUILD_DIR] [PAIRS]

BUILD_DIR (default build) holds bin/ and python/ of a build configured with -DMORVATH_PYTHON=ON.
Each comparison runs both sides PAIRS times (default 7), alternating and swapping the order every
pair, each side in a fresh process, and prints medians: the CPU time of the command line's
whole process against that of the morvath.run call (every thread of the Python process, the
waiting one included; Python's start and imports apart), and the CPU time each run's record
counts from its first sweep to its end (run.json's cpu_seconds), for the README's run (N = 100, 20
blocks) and for N = 10^4; then, for a run of 10^7 sweeps, the wall and CPU time of
morvath-analyse on it against load_run, and the memory load_run adds against the size of the
arrays it returns.
"""
from __future__ import annotations

import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

RUNS = {
    "N=100, 20 blocks": dict(particles=100, tot_energy=2000, cycles=20, max_energy=20,
                             equilibration=2, seed=2026),
    "N=10^4, 3 blocks": dict(particles=10000, tot_energy=200000, cycles=3, max_energy=20,
                             equilibration=0, seed=2026),
}
LONG = dict(particles=1, tot_energy=30, cycles=10000, max_energy=8, equilibration=0, seed=1)
WORD = {"particles": "particles", "tot_energy": "TotEnergy", "cycles": "cycles",
        "max_energy": "MaxEnergy", "equilibration": "equilibration", "seed": "RandomSeed"}

# Run in a fresh Python: the CPU time of the call alone, and for load_run its wall time and the
# peak resident memory it added.
PYTHON_RUN = """
import json, sys, time, morvath
parameters = json.loads(sys.argv[1])
start = time.process_time()
morvath.run(folder=sys.argv[2], **parameters)
print(json.dumps({"cpu": time.process_time() - start}))
"""
PYTHON_LOAD = """
import json, resource, sys, time, morvath
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
wall, cpu = time.perf_counter(), time.process_time()
run = morvath.load_run(sys.argv[1])
wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
added = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) * 1024
arrays = int(run.trajectory.memory_usage(index=False).sum())
print(json.dumps({"wall": wall, "cpu": cpu, "added": added, "arrays": arrays,
                  "sweeps": len(run.trajectory)}))
"""


def words(parameters: dict[str, int]) -> list[str]:
    return [word for name, value in parameters.items() for word in (f"@{WORD[name]}", str(value))]


def child_cpu(command: list[str], **options) -> tuple[float, float, str]:
    """Wall and CPU time (user and system, every thread) of a child process, and its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = os.times().elapsed
    done = subprocess.run(command, check=True, capture_output=True, text=True, **options)
    wall = os.times().elapsed - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done.stdout


def median(values: list[float]) -> float:
    return statistics.median(values)


def compare_runs(build: Path, pairs: int, work: Path, environment: dict[str, str]) -> None:
    for case, (name, parameters) in enumerate(RUNS.items()):
        cpu: dict[str, list[float]] = {"command line": [], "morvath.run": []}
        recorded: dict[str, list[float]] = {"command line": [], "morvath.run": []}
        for pair in range(pairs):
            sides = ["command line", "morvath.run"]
            for side in sides if pair % 2 == 0 else sides[::-1]:
                folder = work / f"{side.replace(' ', '-')}-{case}-{pair}"
                if side == "command line":
                    folder.mkdir()
                    cpu[side].append(child_cpu([str(build / "bin" / "morvath"),
                                                *words(parameters)], cwd=folder)[1])
                else:
                    output = child_cpu([sys.executable, "-c", PYTHON_RUN,
                                        json.dumps(parameters), str(folder)],
                                       env=environment)[2]
                    cpu[side].append(json.loads(output)["cpu"])
                record = json.loads((folder / "run.json").read_text())
                recorded[side].append(record["cpu_seconds"])
        line, python = median(cpu["command line"]), median(cpu["morvath.run"])
        print(f"{name}: CPU median command line {line:.3f} s, morvath.run {python:.3f} s,"
              f" ratio {python / line:.3f} ({pairs} pairs)")
        line, python = median(recorded["command line"]), median(recorded["morvath.run"])
        print(f"{name}: run.json's cpu_seconds median command line {line:.3f} s, morvath.run"
              f" {python:.3f} s, ratio {python / line:.3f}")


def compare_loading(build: Path, pairs: int, work: Path, environment: dict[str, str]) -> None:
    folder = work / "long"
    folder.mkdir()
    subprocess.run([str(build / "bin" / "morvath"), *words(LONG)], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    analyser: dict[str, list[float]] = {"wall": [], "cpu": []}
    loader: dict[str, list[float]] = {"wall": [], "cpu": []}
    memory = {}
    for pair in range(pairs):
        for side in ("analyse", "load") if pair % 2 == 0 else ("load", "analyse"):
            if side == "analyse":
                wall, cpu, _ = child_cpu([str(build / "bin" / "morvath-analyse"), str(folder)])
                analyser["wall"].append(wall)
                analyser["cpu"].append(cpu)
            else:
                _, _, output = child_cpu([sys.executable, "-c", PYTHON_LOAD, str(folder)],
                                         env=environment)
                memory = json.loads(output)
                loader["wall"].append(memory["wall"])
                loader["cpu"].append(memory["cpu"])
    for what in ("wall", "cpu"):
        print(f"{memory['sweeps']} sweeps, {what} median: morvath-analyse"
              f" {median(analyser[what]):.2f} s, load_run {median(loader[what]):.2f} s,"
              f" ratio {median(loader[what]) / median(analyser[what]):.2f} ({pairs} pairs)")
    print(f"load_run's peak memory added {memory['added'] / 1e6:.0f} MB for arrays of"
          f" {memory['arrays'] / 1e6:.0f} MB (ratio {memory['added'] / memory['arrays']:.2f})")


def main() -> None:
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    environment = dict(os.environ, PYTHONPATH=str(build / "python"), MORVATH_PROGRESS="0")
    with tempfile.TemporaryDirectory() as work:
        compare_runs(build, pairs, Path(work), environment)
        compare_loading(build, pairs, Path(work), environment)


if __name__ == "__main__":
    main()
