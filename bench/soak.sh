#!/usr/bin/env bash
# Soak run (not part of CI): millions of sweeps of one run, then checks that the energy is
# still consistent and that both files hold exactly the rows the run must have written.
# Usage: bench/soak.sh [blocks of 1000 sweeps, default 2000]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

cycles=${1:-2000}
particles=50 max_energy=30 equilibration=10
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

start=$(date +%s%N)
"$root/build/bin/morvath" @particles $particles @cycles "$cycles" @MaxEnergy $max_energy \
  @equilibration $equilibration @TotEnergy 1000 @RandomSeed 1 >report.txt
milliseconds=$((($(date +%s%N) - start) / 1000000))

fail() { echo "soak: $*" >&2; exit 1; }
# The two energies are in the report alone: the run record (run.json) holds neither.
tracked=$(awk -F': ' '/Final  Energy/ {print $2}' report.txt)
recomputed=$(awk -F': ' '/System Energy/ {print $2}' report.txt)
[ "$tracked" = "$recomputed" ] || fail "tracked energy $tracked, recomputed $recomputed"

# Every row whole, numbered 1, 2, ...; the sampled rows inside the histogram are exactly
# what energy_distribution.dat counts. The format's figures are written here, not read from the
# run, so that the check does not take the program's word: 1000 sweeps a block (sweepsPerBlock,
# src/run/RunFormat.h) and rows of 75 characters (rowFields times rowFieldWidth,
# src/system/MorvathSys.cpp).
read -r rows bad sampled < <(awk -v eq=$equilibration -v m=$max_energy '
  NR > 2 { n++; if (length($0) != 75 || $1 != n) bad++;
           block = int(($1 - 1) / 1000); big = $3; if ($4 > big) big = $4; if ($5 > big) big = $5;
           if (block > eq && big < m) sampled++ }
  END { print n + 0, bad + 0, sampled + 0 }' et.dat)
[ "$rows" -eq $((cycles * 1000)) ] || fail "et.dat has $rows rows, expected $((cycles * 1000))"
[ "$bad" -eq 0 ] || fail "$bad rows of et.dat are malformed or out of order"
counted=$(awk 'NR > 2 { s += $2 } END { print s + 0 }' energy_distribution.dat)
[ "$counted" -eq "$sampled" ] || fail "histogram counts $counted samples, et.dat implies $sampled"

echo "soak: $rows sweeps of $particles particles in ${milliseconds} ms; energy $tracked consistent;" \
  "$counted samples in the histogram match et.dat"
