# One job carries out a batch of runs: a run takes about 0.1 s, a job on a cluster seconds to
# start. A batch is the ledger's: it never changes once planned, so growing the study leaves
# the old batches alone. Its output is a file that says it is done; the job carries out only
# the runs whose folders are not there, so the runs that are done are never run again. (With
# every run folder an output of its batch and an input of the tables, planning 10^5 runs took a
# minute of CPU: Snakemake matches each file against every output of its rule.)
# The shell execs the job's program, so that no shell is left between Snakemake and the run to
# die of Slurm's SIGTERM at a job's time limit while morvath writes its checkpoint.
rule batch:
    output:
        os.path.join(batch_folder, "{marker}"),
    wildcard_constraints:
        marker=r"\d+(\.\d+)?",
    resources:
        **batch_resources(),
    params:
        python=python,
        program=os.path.join(scripts, "run_batch.py"),
        runs_folder=runs_folder,
        bin_folder=bin_folder,
        runs=lambda wildcards: " ".join(run.folder for run in batch_runs(wildcards)),
        trajectories=study["trajectories"],
        checkpoint_seconds=study["checkpoint_interval"],
    shell:
        "exec {params.python:q} {params.program:q} {output:q} {params.runs_folder:q}"
        " {params.bin_folder:q} {params.trajectories} {params.checkpoint_seconds} {params.runs}"
