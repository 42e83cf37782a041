#!/usr/bin/env bash
# Runs a study (repeats and parameter scans, see README "Studies") with Snakemake: installs
# what is missing, builds, refuses a bad study file in one line, then runs the workflow on
# all local cores. Further words go to Snakemake unchanged (-n, --unlock, --cores 1,
# --profile profiles/slurm, ...). Results go to results/<name>/ in the project's folder.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if (($# < 1)); then
  echo "usage: scripts/study.sh STUDY.yaml [snakemake options]" >&2
  exit 2
fi
study=$(realpath "$1")
shift
"$root/scripts/install-study-packages.sh"
"$root/scripts/setup.sh"
# Debian's Python, with Debian's snakemake and pandas, whatever python3 comes first on PATH.
/usr/bin/python3 "$root/workflow/study.py" check "$study"
cd "$root"
exec /usr/bin/python3 -m snakemake --snakefile "$root/workflow/Snakefile" --directory "$root" \
  --cores all --config study="$study" bin="${MORVATH_BUILD_DIR:-$root/build}/bin" "$@"
