#!/usr/bin/python3
"""Real run.json and summary.json files against schemas/: a seeded and an unseeded run, each
analysed, and a folder without a record analysed with words. Also shows that the schemas refuse
a record with a field missing or of the wrong type, so that a pass means something.

usage: check_schemas.py SCHEMA_DIR MORVATH MORVATH_ANALYSE
Exit 77 (CTest's skip) when python3-jsonschema is missing: scripts/setup.sh installs it."""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (scripts/setup.sh installs it)", file=sys.stderr)
    sys.exit(77)

schema_dir, morvath, analyse = sys.argv[1:4]
WORDS = ["@particles", "10", "@cycles", "3", "@MaxEnergy", "8", "@equilibration", "0",
         "@TotEnergy", "200"]
# Hot and short: too few batches of 20 autocorrelation times, so no error bar and no test.
DECLINED = ["@particles", "2", "@cycles", "3", "@MaxEnergy", "100", "@equilibration", "1",
            "@TotEnergy", "5000", "@RandomSeed", "1"]


def validator(name):
    with open(os.path.join(schema_dir, name)) as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    return jsonschema.Draft7Validator(schema)


def read(folder, name):
    with open(os.path.join(folder, name)) as f:
        return json.load(f)


def run(program, words, folder):
    subprocess.run([program] + words, cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def blocks_done(folder):
    try:
        return read(folder, "run.json")["blocks_done"]
    except (OSError, ValueError, KeyError):
        return 0


def refused(check, document, why):
    errors = list(check.iter_errors(document))
    if not errors:
        sys.exit(f"the schema takes a document with {why}")


def main():
    run_schema = validator("run.schema.json")
    summary_schema = validator("summary.schema.json")
    checked = 0
    with tempfile.TemporaryDirectory() as work:
        for name, words in [("seeded", WORDS + ["@RandomSeed", "4357"]), ("unseeded", WORDS)]:
            folder = os.path.join(work, name)
            os.mkdir(folder)
            run(morvath, words, folder)
            run(analyse, ["."], folder)
            record = read(folder, "run.json")
            run_schema.validate(record)
            summary_schema.validate(read(folder, "summary.json"))
            checked += 2
            if record["seed"]["drawn"] != (name == "unseeded"):
                sys.exit(f"{name}: seed.drawn is {record['seed']['drawn']}")
            if read(folder, "summary.json")["demon_energy"]["mean"] is None:
                sys.exit(f"{name}: no demon's mean energy beside its distribution")
        # A folder of an older build: no record and no level distributions, the summary's run
        # identity and the demon's and gas's figures null.
        folder = os.path.join(work, "seeded")
        for name in ["run.json", "demon_distribution.dat", "gas_distribution.dat"]:
            os.remove(os.path.join(folder, name))
        run(analyse, WORDS + ["@RunDir", folder], work)
        summary = read(folder, "summary.json")
        summary_schema.validate(summary)
        checked += 1
        if summary["run"]["seed"] is not None:
            sys.exit("a summary without a record names a seed")
        if summary["demon_energy"]["mean"] is not None:
            sys.exit("a summary without the demon's distribution gives its mean")

        missing = dict(record)
        del missing["moves"]
        refused(run_schema, missing, "no moves")
        no_id = dict(record)
        del no_id["run_id"]
        refused(run_schema, no_id, "schema_version 2 and no run_id")

        # A stopped run: its record, and the partial analysis of its whole blocks.
        folder = os.path.join(work, "stopped")
        os.mkdir(folder)
        stopped = subprocess.Popen([morvath] + WORDS[:2] + ["@cycles", "100000"] + WORDS[4:] +
                                   ["--checkpoint-interval", "0"], cwd=folder,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while blocks_done(folder) < 2:  # block 0 is not sampled
            time.sleep(0.05)
        stopped.send_signal(signal.SIGTERM)
        if stopped.wait() != 75:
            sys.exit("a stopped run did not end with status 75")
        stopped_record = read(folder, "run.json")
        run_schema.validate(stopped_record)
        checked += 1
        if stopped_record["state"] != "stopped" or stopped_record["completed"]:
            sys.exit("a stopped run's record does not say so")
        run(analyse, ["."], folder)
        partial = read(folder, "summary.json")
        summary_schema.validate(partial)
        checked += 1
        if not partial["run"]["partial"]:
            sys.exit("the summary of a stopped run is not marked partial")
        wrong = json.loads(json.dumps(record))
        wrong["parameters"]["particles"] = "10"
        refused(run_schema, wrong, "particles as a string")
        no_run = dict(summary)
        del no_run["run"]
        refused(summary_schema, no_run, "no run")

        # Figures declined: null, each with its reason; a null without one is refused.
        folder = os.path.join(work, "declined")
        os.mkdir(folder)
        run(morvath, DECLINED, folder)
        run(analyse, ["."], folder)
        declined = read(folder, "summary.json")
        summary_schema.validate(declined)
        checked += 1
        if declined["particle0_energy"]["error"] is not None:
            sys.exit("the hot, short run got an error bar")
        for group, reason in [("particle0_energy", "error_missing"),
                              ("histogram_test", "test_missing"),
                              ("demon_energy", "error_missing"),
                              ("temperature", "gas_fitted_error_missing"),
                              ("temperature", "demon_fitted_error_missing"),
                              ("demon_test", "test_missing"), ("gas_test", "test_missing")]:
            unexplained = json.loads(json.dumps(declined))
            unexplained[group][reason] = None
            refused(summary_schema, unexplained, f"a null figure without {group}.{reason}")
        both = json.loads(json.dumps(summary))
        both["particle0_energy"]["error_missing"] = "a reason beside an error bar"
        refused(summary_schema, both, "an error bar and a reason for its absence")
    print(f"{checked} files valid against their schemas")


main()
