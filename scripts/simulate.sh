#!/usr/bin/env bash
# Installs what is missing, builds, runs a simulation, analyses it and plots it: the default
# parameter set params/default.args, or the argument file given first; the "@" words (all of
# them when the first word is one) override it. Results and pictures go to
# runs/<name of the argument file>/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

parameters=$root/params/default.args
if [[ $# -gt 0 && $1 != @* ]]; then
  parameters=$1
  shift
fi
parameters=$(realpath "$parameters")
run_dir="$root/runs/$(basename "$parameters" .args)"
mkdir -p "$run_dir"
cd "$run_dir"
"$root/build/bin/morvath" @f "$parameters" "$@"
echo "Results: $run_dir/et.dat, $run_dir/energy_distribution.dat"
echo
"$root/build/bin/morvath-analyse" @f "$parameters" "$@"
if command -v gnuplot >/dev/null 2>&1; then
  gnuplot -c "$root/plots/trajectory.gp" "$run_dir"
  gnuplot -c "$root/plots/lncount.gp" "$run_dir"
  echo "Plots: $run_dir/trajectory.png, $run_dir/lncount.png"
else
  echo "gnuplot not found: no plots (scripts/setup.sh installs gnuplot-nox)" >&2
fi
