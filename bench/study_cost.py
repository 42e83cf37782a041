#!/usr/bin/env python3
"""The cost of a study's run as a batch job carries it out (morvath, morvath-analyse, zstd:
study.carry_out), against the cost model that sets a cluster job's time limit
(workflow/scripts/study_jobs.py, run_seconds). Runs of 10, 100, 1000 and 10^4 particles for each
generator class of the model, on the portable kernels (MORVATH_NO_AVX2, the slowest path a node
may take); prints each run's measured CPU time beside the model's, and per class the fixed
part, the part per sweep and the part per trial (3N a sweep) that the model's constants come
from. Two runs of each size, one four times as long as the other, tell the fixed part of a run
(the analysis's start, the exact law) from the part per sweep. Run after scripts/setup.sh:
    bench/study_cost.py [BIN_FOLDER (default build/bin)]
docs/performance.md ("A study's jobs") holds its figures and how they became the constants."""

import os
import shutil
import sys
import tempfile
from pathlib import Path

root = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(root / "workflow" / "scripts"))
import run_batch  # noqa: E402
import study_jobs  # noqa: E402
import study_plan  # noqa: E402

# Particles and the shorter run's cycles (the longer run has four times as many): runs of a
# fraction of a second with mt19937.
SIZES = [(10, 50), (100, 10), (1000, 2), (10000, 2)]
GENERATORS = ["mt19937", "philox", "ranlxd2", "taus"]


def timed_run(run: study_plan.Run, generator: str, binaries: dict[str, list[str]]) -> float:
    """CPU seconds (user and system, every thread) of one run carried out as a batch job does
    it. Not wall time: on a shared machine that measures the load; on a node of its own a run
    takes at most its CPU time (less where the worker thread draws beside it)."""
    with tempfile.TemporaryDirectory() as folder:
        entry = study_plan.LedgerEntry(0, 1, run.seeds_used(generator), generator)
        start = run_batch.children_cpu_seconds()
        run_batch.carry_out(run, entry, folder, binaries, "compress", done=[])
        return run_batch.children_cpu_seconds() - start


def main() -> int:
    bin_folder = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build" / "bin").resolve()
    binaries = {"morvath": [str(bin_folder / "morvath")],
                "analyse": [str(bin_folder / "morvath-analyse")]}
    if shutil.which("zstd") is None:
        print("study_cost: zstd is needed", file=sys.stderr)
        return 1
    os.environ["MORVATH_NO_AVX2"] = "1"
    print(f"{'generator':10} {'N':>6} {'sweeps':>7} {'CPU s':>11} {'model s':>8}"
          f" {'model/measured':>14}")
    for generator in GENERATORS:
        per_sweep_points = []
        fixed = []
        for particles, cycles in SIZES:
            times = []
            for blocks in (cycles, 4 * cycles):
                run = study_plan.make_run(particles, 10 * particles, blocks, 0, 20, 0)
                seconds = timed_run(run, generator, binaries)
                times.append((blocks * study_plan.SWEEPS_PER_BLOCK, seconds))
                model = study_jobs.run_seconds(run, generator)
                print(f"{generator:10} {particles:6} {times[-1][0]:7} {seconds:11.3f}"
                      f" {model:8.3f} {model / seconds:14.2f}")
            (short_sweeps, short), (long_sweeps, long) = times
            per_sweep = (long - short) / (long_sweeps - short_sweeps)
            per_sweep_points.append((3.0 * particles, per_sweep))
            fixed.append(short - short_sweeps * per_sweep)
        # A trial from the largest gas against the smallest, a sweep's own part from the
        # smallest gas: a fit over all sizes lets the large gases' noise set the small part.
        (few, smallest), (many, largest) = per_sweep_points[0], per_sweep_points[-1]
        trial = (largest - smallest) / (many - few)
        sweep = smallest - few * trial
        print(f"{generator}: a run = fixed part ({', '.join(f'{f:.3f}' for f in fixed)} s at"
              f" N = {', '.join(str(n) for n, _ in SIZES)}) + sweeps x ({sweep * 1e9:.0f} ns"
              f" + 3N x {trial * 1e9:.2f} ns)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
