#!/usr/bin/env bash
# Installs what is missing, builds, runs a simulation, analyses it and plots it: the default
# parameter set params/default.args, or the argument file given first; the "@" words (all of
# them when the first word is one) override it. Results and pictures go to
# runs/<name of the argument file>/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$root/build
if [[ -f $build_dir/CMakeCache.txt && -x $build_dir/bin/morvath && -x $build_dir/bin/morvath-analyse ]]
then
  # Built before: only bring the two programs up to date, about a second when they are (the whole
  # set-up takes seconds more). Should that fail, the set-up below installs and configures anew.
  cmake --build "$build_dir" --target morvath morvath-analyse >/dev/null 2>&1 ||
    "$root/scripts/setup.sh"
else
  "$root/scripts/setup.sh"
fi

parameters=$root/params/default.args
if [[ $# -gt 0 && $1 != @* ]]; then
  parameters=$1
  shift
fi
parameters=$(realpath "$parameters")
run_dir="$root/runs/$(basename "$parameters" .args)"
mkdir -p "$run_dir"
cd "$run_dir"
"$build_dir/bin/morvath" @f "$parameters" "$@"
echo "Results: $run_dir/et.dat, $run_dir/energy_distribution.dat, $run_dir/run.json"
echo
"$build_dir/bin/morvath-analyse" . # the parameters from the run's record
if command -v gnuplot >/dev/null 2>&1; then
  for plot in trajectory lncount demon gas; do
    gnuplot -c "$root/plots/$plot.gp" "$run_dir"
  done
  echo "Plots: $run_dir/trajectory.png, $run_dir/lncount.png, $run_dir/demon.png, $run_dir/gas.png"
else
  echo "gnuplot not found: no plots (scripts/setup.sh installs gnuplot-nox)" >&2
fi
