#!/usr/bin/env bash
# What binding a record to its files costs: a run of CYCLES blocks (10^4: 10^7 sweeps, 760 MB of
# et.dat) of PARTICLES particles, its wall and CPU time, and the best of three reads of its four
# files' lengths and CRC-32s as morvath makes them for its record and morvath-analyse checks
# them (morvath-analyse --replay-args, which does little else), with the files in the page cache
# as they are right after the run.
#   bench/record_digest_cost.sh BIN_DIR [PARTICLES] [CYCLES]
set -euo pipefail
bin=$(realpath "$1") particles=${2:-10} cycles=${3:-10000}
work=$(mktemp -d "${TMPDIR:-/tmp}/morvath-digest.XXXXXX")
trap 'rm -rf "$work"' EXIT
TIMEFORMAT='%R %U %S'
# "wall cpu" in seconds of the command, its output discarded.
timed() { { time "$@" >/dev/null; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'; }
read -r run_wall run_cpu < <(cd "$work" && timed "$bin/morvath" @particles "$particles" \
  @cycles "$cycles" @MaxEnergy 20 @equilibration 0 @TotEnergy $((20 * particles)) @RandomSeed 1)
best_wall=999999 best_cpu=999999
for _ in 1 2 3; do
  read -r wall cpu < <(timed "$bin/morvath-analyse" --replay-args "$work")
  best_wall=$(awk -v a="$wall" -v b="$best_wall" 'BEGIN { print (a < b ? a : b) }')
  best_cpu=$(awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { print (a < b ? a : b) }')
done
bytes=$(stat -c %s "$work/et.dat")
echo "run: $particles particles, $cycles blocks, et.dat $bytes bytes: $run_wall s wall, $run_cpu s CPU"
echo "digests of the four files, best of 3: $best_wall s wall, $best_cpu s CPU"
awk -v w="$best_wall" -v c="$best_cpu" -v rw="$run_wall" -v rc="$run_cpu" -v b="$bytes" \
  'BEGIN { printf "share of the run: %.4f wall, %.4f CPU; %.0f MB/s wall\n", w / rw, c / rc, b / w / 1e6 }'
