# shellcheck shell=bash disable=SC2154 # source_dir and bin_dir: set by the sourcing test
# What the study tests share; source it with the source folder and the programs' folder set:
#   source_dir=... bin_dir=... . study_test_lib.sh
# The workflow runs as scripts/study.sh runs it, but with the programs of the build under test
# and a private working folder instead of the project's results/.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# study_snakemake WORK STUDY.yaml [snakemake options...]
study_snakemake() {
  local work=$1 study=$2
  shift 2
  /usr/bin/python3 -m snakemake --snakefile "$source_dir/workflow/Snakefile" --directory "$work" \
    --config study="$study" bin="$bin_dir" "$@"
}

# The jobs a dry run plans, one "rule count" pair a line, sorted: Snakemake's job table.
planned_jobs() {
  study_snakemake "$@" --dry-run --quiet 2>&1 |
    awk '/^---/ { table = 1; next } table && NF == 4 && $1 != "total" { print $1, $2 }' | sort
}

# study_name STUDY.yaml: the name the study file gives.
study_name() {
  /usr/bin/python3 -c 'import sys, yaml; print(yaml.safe_load(open(sys.argv[1]))["name"])' "$1"
}

# morvath_study [options...]: the installed command's script, with the programs under test.
morvath_study() {
  "$source_dir/workflow/morvath-study" "$@" --bin "$bin_dir"
}

# check_results WORK STUDY.yaml: the results against the plan (check_study.py).
check_results() {
  /usr/bin/python3 "$source_dir/tests/study/check_study.py" "$source_dir" "$bin_dir" \
    "$1/results/$(study_name "$2")" "$2" ||
    fail "the results in $1 do not match the plan of $2"
}

# A temporary folder removed at the end, whatever happens.
make_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/morvath-study-test.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}
