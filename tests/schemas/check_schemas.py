#!/usr/bin/python3
"""Real run.json and summary.json files against schemas/: a seeded and an unseeded run, each
analysed, and a folder without a record analysed with words. Also shows that the schemas refuse
a record with a field missing or of the wrong type, so that a pass means something.

usage: check_schemas.py SCHEMA_DIR MORVATH MORVATH_ANALYSE
Exit 77 (CTest's skip) when python3-jsonschema is missing: scripts/setup.sh installs it."""
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (scripts/setup.sh installs it)", file=sys.stderr)
    sys.exit(77)

schema_dir, morvath, analyse = sys.argv[1:4]
WORDS = ["@particles", "10", "@cycles", "3", "@MaxEnergy", "8", "@equilibration", "0",
         "@TotEnergy", "200"]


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
        # A folder of an older build: no record, the summary's run identity null.
        folder = os.path.join(work, "seeded")
        os.remove(os.path.join(folder, "run.json"))
        run(analyse, WORDS + ["@RunDir", folder], work)
        summary = read(folder, "summary.json")
        summary_schema.validate(summary)
        checked += 1
        if summary["run"]["seed"] is not None:
            sys.exit("a summary without a record names a seed")

        missing = dict(record)
        del missing["moves"]
        refused(run_schema, missing, "no moves")
        wrong = json.loads(json.dumps(record))
        wrong["parameters"]["particles"] = "10"
        refused(run_schema, wrong, "particles as a string")
        no_run = dict(summary)
        del no_run["run"]
        refused(summary_schema, no_run, "no run")
    print(f"{checked} files valid against their schemas")


main()
