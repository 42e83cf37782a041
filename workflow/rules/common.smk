# The study as the rules see it: the study file checked, its plan, the files of its folder and
# a batch job's resources. Included first by the Snakefile.
import json
import os
import sys

from snakemake.utils import validate

# The study's Python modules, shared with morvath-study and the jobs' scripts.
scripts = os.path.join(workflow.basedir, "scripts")
sys.path.insert(0, scripts)
import study_file
import study_jobs
import study_plan

root = os.path.dirname(os.path.abspath(workflow.basedir))
if "study" not in config:
    raise WorkflowError("no study file: give --config study=STUDY.yaml")
bin_folder = os.path.abspath(config.get("bin", os.path.join(root, "build", "bin")))
study_path = config["study"]
# The steps of study_file.load (the check morvath-study makes before Snakemake starts) one by
# one, so that the schema is checked by Snakemake's validate() here, which also fills in the
# defaults (first_seed, generator, trajectories, checkpoint_interval).
try:
    study = study_file.read(study_path)
    validate(study, "../schemas/study.schema.yaml")
    study_file.check_values(study)
    out = os.path.normpath(config.get("folder", f"results/{study['name']}"))
    study_file.check_generator(study, bin_folder)
    plan = study_plan.plan(study, out)
except WorkflowError:  # validate()'s, in the words of the check before Snakemake starts
    raise WorkflowError(f"study file {study_path}: {study_file.schema_fault(study)}") from None
except study_file.StudyError as error:
    raise WorkflowError(f"study file {study_path}: {error}") from None
# Jobs run programs, not Python code of the rules: Snakemake starts a whole copy of itself for
# every job with a "run:" block, seconds each, more than a batch of short runs takes.
python = sys.executable


def place(name):
    """A file of the study's folder, as Snakemake wants it: no "./" in front."""
    return os.path.normpath(os.path.join(out, name))


def folder_of(wildcards, output):
    """The study's folder, as a rule's first output lies in it: the folder the tables' and the
    figures' programs take."""
    return os.path.dirname(output[0]) or os.curdir


runs_folder = place("runs")
tables = ["runs", "points", "large_n", "finite_n", "columns"]
figures = ["temperature", "gas_temperature", "energy", "acceptance", "pvalues"]
batches = plan.batches()
batch_folder = place(".batches")


def marker(number, generation):
    """The file that says a batch is done: .batches/<number>, then .batches/<number>.<g> for
    the g-th time it ran again because run folders were lost."""
    return os.path.join(batch_folder, f"{number}.{generation}" if generation else str(number))


def generations_done():
    """Batch number -> the latest generation of its marker that is there."""
    latest = {}
    names = os.listdir(batch_folder) if os.path.isdir(batch_folder) else []
    for name in names:
        number, _, generation = name.partition(".")
        if number.isdigit() and (generation == "" or generation.isdigit()):
            latest[int(number)] = max(latest.get(int(number), 0), int(generation or 0))
    return latest


done_generations = generations_done()


def wanted_marker(number):
    """The marker the study asks for: the batch's own while it is not done; once done, the one
    it has, or the next generation where run folders were lost since (a run folder is renamed
    into place whole, so one that is there is done), so that the batch runs again and carries
    out only the lost runs."""
    done = done_generations.get(number)
    if done is None:
        return marker(number, 0)
    folders = (os.path.join(runs_folder, run.folder) for run in batches[number])
    lost = any(not os.path.isdir(folder) for folder in folders)
    return marker(number, done + 1) if lost else marker(number, done)


wanted = [wanted_marker(number) for number in batches]


def batch_number(wildcards):
    return int(wildcards.marker.partition(".")[0])


def batch_runs(wildcards):
    return batches[batch_number(wildcards)]


def batch_resources():
    """A job's resources: the study file's where it gives them, otherwise the cost model's
    (study_jobs.py, job_minutes and job_memory_mb); Snakemake's --set-resources
    batch:NAME=VALUE overrides either. The job's Slurm name carries the study's and the
    batch's."""
    given = study.get("slurm", {})
    return {
        "runtime": given.get("runtime") or (
            lambda wildcards: study_jobs.job_minutes(batch_runs(wildcards), study["generator"])),
        "mem_mb": given.get("mem_mb") or (
            lambda wildcards: study_jobs.job_memory_mb(batch_runs(wildcards))),
        "cpus_per_task": lambda wildcards: study_jobs.job_cpus(batch_runs(wildcards),
                                                               study["generator"]),
        "slurm_extra": lambda wildcards: study_jobs.slurm_words(
            study, batch_number(wildcards), study_jobs.job_cpus(batch_runs(wildcards),
                                                                study["generator"])),
        **{name: given[key] for key, name in (("partition", "slurm_partition"),
                                              ("account", "slurm_account")) if key in given},
    }
