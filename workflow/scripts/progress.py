"""A line on standard error for every batch of a study that ends: how many of the study's runs
are done, how many remain and about how long they take. Snakemake calls log_handler with each of
its messages (morvath-study passes this file as --log-handler-script, and the study file in
MORVATH_STUDY_FILE); Snakemake runs in the study's folder. The time left is the cost model's
prediction of the remaining runs (study_jobs.run_seconds) scaled by how long the finished ones took
against theirs, so it holds for any number of parallel jobs and for runs of unequal cost."""

from __future__ import annotations

import os
import sys
import time
from typing import Any, Optional

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import study_jobs  # noqa: E402
import study_plan  # noqa: E402
from study_file import load  # noqa: E402


class Progress:
    def __init__(self, study_file: str) -> None:
        study = load(study_file)
        plan = study_plan.plan(study, ".")
        self.name = study["name"]
        self.generator = study["generator"]
        self.batches = plan.batches()
        self.total = len(plan.runs)
        self.left = {r.folder for r in plan.runs if not os.path.isdir(os.path.join("runs", r.folder))}
        self.cost_left = sum(study_jobs.run_seconds(r, self.generator) for r in plan.runs
                             if r.folder in self.left)
        self.cost_done = 0.0
        self.start = time.monotonic()
        self.jobs: dict[int, int] = {}  # Snakemake's job id -> batch number

    def job_started(self, job_id: int, marker: str) -> None:
        self.jobs[job_id] = int(marker.partition(".")[0])

    def batch_finished(self, job_id: int) -> Optional[str]:
        batch = self.jobs.pop(job_id, None)
        if batch is None:
            return None
        finished = [r for r in self.batches.get(batch, []) if r.folder in self.left]
        for run in finished:
            self.left.discard(run.folder)
            cost = study_jobs.run_seconds(run, self.generator)
            self.cost_left -= cost
            self.cost_done += cost
        elapsed = time.monotonic() - self.start
        line = (f"Study {self.name}: batch {batch} done, {self.total - len(self.left)} of"
                f" {self.total} runs done, {len(self.left)} to run")
        if self.left and self.cost_done > 0:
            line += f", about {duration(elapsed * self.cost_left / self.cost_done)} left"
        return line


def duration(seconds: float) -> str:
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 90 * 60:
        return f"{seconds / 60:.0f} min"
    return f"{seconds / 3600:.1f} h"


progress: Optional[Progress] = None


def log_handler(message: dict[str, Any]) -> None:
    global progress
    level = message.get("level")
    if level == "job_info" and message.get("name") == "batch":
        if progress is None:
            progress = Progress(os.environ["MORVATH_STUDY_FILE"])
        progress.job_started(message["jobid"], message["wildcards"]["marker"])
    elif level == "job_finished" and progress is not None:
        line = progress.batch_finished(message["jobid"])
        if line:
            print(line, file=sys.stderr, flush=True)
