#!/usr/bin/env bash
# Runs a study from the checkout (docs/studies.md): installs what is missing, builds, then runs
# workflow/morvath-study with this build's programs. The study goes to results/<name> under the
# current folder (or --results DIR); further words go to morvath-study and Snakemake:
#   scripts/study.sh STUDY.yaml [--results DIR] [-n | --cores 1 | --profile slurm ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if (($# < 1)); then
  echo "usage: scripts/study.sh STUDY.yaml [--results DIR] [snakemake options]" >&2
  exit 2
fi
"$root/scripts/install-study-packages.sh"
"$root/scripts/setup.sh"
exec "$root/workflow/morvath-study" "$@" --bin "${MORVATH_BUILD_DIR:-$root/build}/bin"
