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

# run_uninterrupted RUN_ARGS FOLDER: the run that RUN_ARGS describes, in one go in FOLDER (new).
run_uninterrupted() {
  mkdir "$2"
  (cd "$2" && "$bin_dir/morvath" @f "$1" >/dev/null 2>&1) || fail "$1 does not run"
}

# same_files RUN_FOLDER FRESH_FOLDER: the run's result files (its trajectory, kept or
# compressed, and its level files) are those of the run in FRESH_FOLDER.
same_files() {
  local folder=$1 fresh=$2 name
  if [ -f "$folder/et.dat.zst" ]; then
    zstd -q -d -c "$folder/et.dat.zst" | cmp -s - "$fresh/et.dat" ||
      fail "$folder/et.dat.zst is not the uninterrupted run's et.dat"
  else
    cmp -s "$folder/et.dat" "$fresh/et.dat" || fail "$folder/et.dat is not the uninterrupted run's"
  fi
  for name in energy_distribution.dat demon_distribution.dat gas_distribution.dat; do
    cmp -s "$folder/$name" "$fresh/$name" || fail "$folder/$name is not the uninterrupted run's"
  done
}

# same_as_uninterrupted RUN_FOLDER: the run's result files are those its run.args writes in one
# go in an empty folder.
same_as_uninterrupted() {
  local fresh
  fresh=$(mktemp -u "$work/fresh.XXXXXX")
  run_uninterrupted "$1/run.args" "$fresh"
  same_files "$1" "$fresh"
  rm -r "$fresh"
}

# sweeps_at_starts RUN_FOLDER: the sweeps done when each start took the run up (study.json),
# blank-separated.
sweeps_at_starts() {
  /usr/bin/python3 -c 'import json, sys
print(*json.load(open(sys.argv[1]))["sweeps_at_starts"])' "$1/study.json"
}
