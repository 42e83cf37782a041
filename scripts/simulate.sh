#!/usr/bin/env bash
# Installs what is missing, builds, and runs a simulation: the default parameter set
# params/default.args, or the argument file given first; further "@" words override it.
# Results go to runs/<name of the argument file>/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

parameters=$(realpath "${1:-$root/params/default.args}")
shift || true
run_dir="$root/runs/$(basename "$parameters" .args)"
mkdir -p "$run_dir"
cd "$run_dir"
"$root/build/bin/morvath" @f "$parameters" "$@"
echo "Results: $run_dir/et.dat, $run_dir/energy_distribution.dat"
