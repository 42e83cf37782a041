#!/usr/bin/env python3
"""What the early record and the checkpoints cost a run, in CPU time.

    bench/checkpoint_cost.py OLD_BIN_DIR NEW_BIN_DIR PAIRS

1. The default run (params/default.args), OLD_BIN_DIR/morvath (a build without checkpoints)
   and NEW_BIN_DIR/morvath in alternation, PAIRS times each, each in a folder of its own: the
   medians of the CPU time (user + system, of the process and its threads) and their ratio.
2. NEW_BIN_DIR/morvath_bench's CheckpointWrite and LargeGas at 10^6 particles: one checkpoint
   against the 1000 sweeps of a block, the share that checkpointing every block costs (a block
   of 10^6 particles lasts longer than the default interval of a minute, so it is checkpointed
   at every block end).
"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ARGS = os.path.join(HERE, "..", "params", "default.args")


def child_cpu(command: list[str], folder: str) -> float:
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def default_runs(old: str, new: str, pairs: int) -> None:
    cpu: dict[str, list[float]] = {"old": [], "new": []}
    binaries = {"old": os.path.join(old, "morvath"), "new": os.path.join(new, "morvath")}
    with tempfile.TemporaryDirectory() as work:
        for pair in range(pairs):
            for side in ("old", "new") if pair % 2 == 0 else ("new", "old"):
                folder = os.path.join(work, side)
                os.makedirs(folder, exist_ok=True)
                command = [os.path.abspath(binaries[side]), "@f", os.path.abspath(DEFAULT_ARGS)]
                cpu[side].append(child_cpu(command, folder))
    medians = {side: statistics.median(times) for side, times in cpu.items()}
    for side in ("old", "new"):
        low, _, high = statistics.quantiles(cpu[side], n=4)
        print(f"default run, {side}: median CPU {medians[side] * 1000:.1f} ms "
              f"(quartiles {low * 1000:.1f} - {high * 1000:.1f} ms, {pairs} runs)")
    print(f"default run: CPU new / old = {medians['new'] / medians['old']:.3f}")


UNIT = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}


def bench_line(output: str, name: str) -> list[str]:
    """The fields of the console table's line of benchmark `name`: name, time, unit, CPU, unit."""
    for line in output.splitlines():
        if line.startswith(name + "/"):
            return line.split()
    raise SystemExit(f"morvath_bench printed no line for {name}")


def checkpoint_share(new: str) -> None:
    output = subprocess.run(
        [os.path.join(new, "morvath_bench"), "--benchmark_filter=CheckpointWrite/1000000|LargeGas"],
        check=True, capture_output=True, text=True).stdout
    checkpoint = bench_line(output, "CheckpointWrite/1000000")
    sweep = bench_line(output, "LargeGas/1000000")
    checkpoint_cpu = float(checkpoint[3]) * UNIT[checkpoint[4]]
    checkpoint_wall = float(checkpoint[1]) * UNIT[checkpoint[2]]
    sweep_cpu = float(sweep[3]) * UNIT[sweep[4]]
    print(f"10^6 particles: a checkpoint {checkpoint_cpu * 1000:.1f} ms CPU "
          f"({checkpoint_wall * 1000:.0f} ms wall, {checkpoint[6]} bytes), "
          f"a sweep {sweep_cpu * 1000:.1f} ms CPU")
    print(f"10^6 particles: a checkpoint every block costs "
          f"{checkpoint_cpu / (1000 * sweep_cpu) * 100:.3f}% of the block's CPU")


def main() -> None:
    old, new, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    default_runs(old, new, pairs)
    checkpoint_share(new)


if __name__ == "__main__":
    main()
