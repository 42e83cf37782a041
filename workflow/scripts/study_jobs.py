"""What a batch job asks of a cluster: its time, memory and cores from the cost model, and
sbatch's further words (docs/studies.md, "On a Slurm cluster")."""

from __future__ import annotations

import math

from study_file import Study
from study_machine import histogram_bytes
from study_plan import SWEEPS_PER_BLOCK, Run

# Seconds of a run as a batch job carries it out (morvath, morvath-analyse, zstd), its CPU time
# on the portable kernels (the slowest path a node may take; with a worker thread, the wall
# time is less): a part once a run (the programs' start, and the analysis's exact law, which
# grows with N), a part per sweep (its row of et.dat written, analysed and compressed, the
# samples) and a part per trial move (3N a sweep), by generator class. Other GSL types than
# mt19937 are priced as the slowest accepted one, ranlxd2. Measured by bench/study_cost.py;
# docs/performance.md ("A study's jobs").
RUN_START_SECONDS = 0.1
RUN_PARTICLE_SECONDS = 30e-6
SWEEP_SECONDS = 1.2e-6
TRIAL_SECONDS = {"philox": 8e-9, "mt19937": 8e-9, "gsl": 750e-9}
# A job asks for this many times the work it predicts, plus its own start (Snakemake reading
# the Snakefile again on the node), and never less than a minute, Slurm's unit.
TIME_MARGIN = 3.0
JOB_START_SECONDS = 60.0
# A job's memory: Snakemake on the node (its plan of 10^5 runs took 181 MB; docs/studies.md,
# "Scale") and the run's own allocation beyond its gas and histogram (the ring of trials, the
# rows, the program), with room to spare.
SNAKEMAKE_MB = 400
RUN_BASE_MB = 100
# Philox draws a small gas's trials in place (TrialDraws.cpp, philoxBatchedTrials: 3N <= 64);
# every other generator and gas has a worker thread draw the coming sweeps on a second core.
PHILOX_IN_PLACE_TRIALS = 64


def slurm_words(study: Study, batch: int, cpus: int) -> str:
    """sbatch's words beyond Snakemake's own (a later word wins): the job's name, the study's
    and the batch's (Snakemake 7.21 names a job after its rule and its own job number); the
    cores for the job step that Snakemake starts with srun, which since Slurm 22.05 does not
    take the job's --cpus-per-task; the study's QoS. The schema's patterns keep the words free
    of the shell's characters."""
    words = f"-J {study['name']}.batch{batch} --export=ALL,SRUN_CPUS_PER_TASK={cpus}"
    qos = study.get("slurm", {}).get("qos")
    return f"{words} --qos={qos}" if qos else words


def generator_class(generator: str) -> str:
    return generator if generator in ("philox", "mt19937") else "gsl"


def run_seconds(run: Run, generator: str) -> float:
    """The model's wall seconds of one run, without the margin."""
    sweeps = SWEEPS_PER_BLOCK * run.cycles
    trial = TRIAL_SECONDS[generator_class(generator)]
    once = RUN_START_SECONDS + RUN_PARTICLE_SECONDS * run.particles
    return once + sweeps * (SWEEP_SECONDS + 3 * run.particles * trial)


def job_minutes(runs: list[Run], generator: str) -> int:
    """The time limit of a job that carries out these runs, in whole minutes."""
    seconds = JOB_START_SECONDS + TIME_MARGIN * sum(run_seconds(run, generator) for run in runs)
    return max(1, math.ceil(seconds / 60))


def run_memory_bytes(run: Run) -> int:
    """What morvath allocates for the gas and its histogram (MorvathSys::memoryNeeded): the
    histogram's cube and three int numbers a particle."""
    return histogram_bytes(run) + 3 * 4 * run.particles


def job_memory_mb(runs: list[Run]) -> int:
    return SNAKEMAKE_MB + RUN_BASE_MB + math.ceil(max(map(run_memory_bytes, runs)) / 2**20)


def job_cpus(runs: list[Run], generator: str) -> int:
    """Cores a job's runs use: one, or two where a worker thread draws ahead."""
    in_place = generator == "philox" and all(3 * run.particles <= PHILOX_IN_PLACE_TRIALS
                                             for run in runs)
    return 1 if in_place else 2
