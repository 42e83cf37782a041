#!/usr/bin/env bash
# Executes an example notebook with Debian's jupyter-nbconvert, its kernel importing this
# build's module (PYTHONPATH, set by CTest), its files in WORK, its study run by the checkout's
# workflow with this build's programs:
#   run_notebook.sh NOTEBOOK WORK SOURCE_DIR BIN_DIR
# A cell that raises fails the test. Skipped (77) without jupyter-nbconvert, except under CI=true.
set -euo pipefail
notebook=$1 work=$2 source_dir=$3 bin_dir=$4
if ! command -v jupyter-nbconvert >/dev/null; then
  echo "jupyter-nbconvert is missing (scripts/install-python-packages.sh installs it)" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
MORVATH_EXAMPLE_FOLDER="$work/files" MORVATH_STUDY="$source_dir/workflow/morvath-study" \
  MORVATH_STUDY_ARGS="--bin $bin_dir" MORVATH_PROGRESS=0 \
  jupyter-nbconvert --to notebook --execute --ExecutePreprocessor.timeout=600 \
  --output-dir "$work" "$notebook"
