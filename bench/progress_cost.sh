#!/usr/bin/env bash
# What the progress line costs a run: runs of 10 particles (the smallest sweeps, where a check
# per sweep weighs most) alternating between build/bin/morvath with the line hidden
# (MORVATH_PROGRESS=0), the same with the line drawn (MORVATH_PROGRESS=1, into /dev/null), the
# same as a batch job runs it (MORVATH_PROGRESS unset, standard error not a terminal: the log's
# lines, which a run shorter than a minute never writes, but with their clock reads), and,
# when given, another build's morvath (e.g. one from before the line existed). Prints each
# variant's median wall and CPU seconds over the repetitions.
#   bench/progress_cost.sh [OTHER_MORVATH] [REPETITIONS] [CYCLES]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
morvath=${MORVATH:-$root/build/bin/morvath}
other=${1:-}
repetitions=${2:-7}
cycles=${3:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
words=(@particles 10 @cycles "$cycles" @MaxEnergy 10 @equilibration 0 @TotEnergy 200
  @RandomSeed 1)

# One timed run: "wall cpu" in seconds.
timed() {
  local program=$1 setting=$2
  local environment=(MORVATH_PROGRESS="$setting")
  [[ $setting != log ]] || environment=(-u MORVATH_PROGRESS)
  (cd "$work" && env "${environment[@]}" /usr/bin/time -o "$work/time" -f "%e %U %S" \
    "$program" "${words[@]}" >/dev/null 2>&1)
  awk '{ print $1, $2 + $3 }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

variants=("hidden:$morvath:0" "drawn:$morvath:1" "log:$morvath:log")
[ -z "$other" ] || variants+=("other:$other:0")
for ((i = 0; i < repetitions; i++)); do
  for variant in "${variants[@]}"; do
    IFS=: read -r name program setting <<<"$variant"
    echo "$name $(timed "$program" "$setting")" >>"$work/times"
  done
done
for variant in "${variants[@]}"; do
  name=${variant%%:*}
  wall=$(awk -v n="$name" '$1 == n { print $2 }' "$work/times" | median)
  cpu=$(awk -v n="$name" '$1 == n { print $3 }' "$work/times" | median)
  echo "$name: median wall $wall s, CPU $cpu s over $repetitions runs of $cycles blocks"
done
