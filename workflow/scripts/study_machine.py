"""What this machine must hold for a study's runs: a run's histogram in memory, the new runs'
trajectories on disk."""

from __future__ import annotations

import math
import os
import shutil
from pathlib import Path
from typing import Optional

from study_file import Folder, Study, StudyError, most_for_particle0
from study_plan import SWEEPS_PER_BLOCK, Plan, Run, run_of_folder

# Bytes of et.dat per sweep, a row of five numbers of 15 characters each (rowFields and
# rowFieldWidth of src/system/MorvathSys.cpp; the row's line end is not counted), and what zstd
# leaves of them at most (measured about 1/30 on the example study; planned with room to spare).
TRAJECTORY_BYTES_PER_SWEEP = 75
COMPRESSED_SHARE = 0.1


def histogram_bytes(run: Run) -> int:
    """morvath's histogram: a dense cube of 8-byte counts whose edge is MaxEnergy or, when
    smaller, 1 + the largest quantum number particle 0 can reach (the other particles keep 3
    each, the demon 1 and particle 0's two other numbers 1 each), as morvath sizes it."""
    reachable = math.isqrt(max(most_for_particle0(run.particles, run.tot_energy) - 2, 0)) + 1
    return 8 * min(run.max_energy, reachable)**3


def trajectory_bytes(run: Run, trajectories: str) -> float:
    whole = TRAJECTORY_BYTES_PER_SWEEP * SWEEPS_PER_BLOCK * run.cycles
    return {"keep": whole, "compress": whole * COMPRESSED_SHARE, "drop": 0}[trajectories]


def available_memory() -> Optional[int]:
    """MemAvailable of /proc/meminfo in bytes, or None where there is none."""
    try:
        for line in Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def gigabytes(count: float) -> str:
    return f"{count / 1e9:.3g} GB"


def check_machine(study: Study, plan_: Plan, folder: Folder) -> None:
    """Refuses a run whose histogram exceeds the memory available, and new runs whose
    trajectories (with one whole et.dat per run being written) exceed the free disk."""
    memory = available_memory()
    largest = max(plan_.runs, key=histogram_bytes)
    if memory is not None and histogram_bytes(largest) > memory:
        raise StudyError(
            f"MaxEnergy: {largest.max_energy} makes a histogram of"
            f" {gigabytes(histogram_bytes(largest))}"
            f" per run, beyond the {gigabytes(memory)} of memory available")
    new = [run_of_folder(name) for name in plan_.new + list(plan_.extended)]
    if not new:
        return
    kept = sum(trajectory_bytes(run, study["trajectories"]) for run in new)
    writing = max(trajectory_bytes(run, "keep") for run in new) * (os.cpu_count() or 1)
    existing = Path(folder)
    while not existing.exists():
        existing = existing.parent
    free = shutil.disk_usage(existing).free
    if kept + writing > free:
        raise StudyError(
            f"trajectories: {study['trajectories']} needs {gigabytes(kept + writing)} of disk for"
            f" {len(new)} new runs, beyond the {gigabytes(free)} free in {existing}")
