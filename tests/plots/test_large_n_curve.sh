#!/usr/bin/env bash
# The large-N curves that the study figures draw, as morvath-analyse --large-n-curve writes
# them, against the same laws summed term by term in gnuplot (cut off where a term falls below
# e^-50 of the first): a particle's mean energy 3<n²>(T) and the accepted share
# 1 - e^{-1/T}/z(T), from the frozen gas to a hot one. They must agree far beyond what a plot
# resolves. Skipped (status 77) without gnuplot.
# Usage: test_large_n_curve.sh MORVATH_ANALYSE
set -euo pipefail
analyse=$1
command -v gnuplot >/dev/null || { echo "gnuplot is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/morvath-curve-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
faults=0
cat >"$work/sums.gp" <<'GNUPLOT'
set datafile separator comma
last_term(T) = 2 + int(sqrt(1 + 50 * T))
canonical(T) = 3 * sum [n = 1:last_term(T)] (n**2 * exp(-(n**2 - 1) / T)) / sum [n = 1:last_term(T)] exp(-(n**2 - 1) / T)
acceptance(T) = 1 - 1 / sum [n = 1:last_term(T)] exp(-(n**2 - 1) / T)
energy_gap(T, energy) = abs(energy / canonical(T) - 1)
acceptance_gap(T, share) = abs(share - acceptance(T))
stats ARG1 skip 1 using (energy_gap(column(1), column(2))) name 'E' nooutput
stats ARG1 skip 1 using (acceptance_gap(column(1), column(3))) name 'A' nooutput
print sprintf('%.3g %.3g %d', E_max, A_max, A_records)
GNUPLOT

# name, low, high, samples
while read -r name low high samples; do
  curve="$work/$name.csv"
  "$analyse" --large-n-curve "$low" "$high" "$samples" >"$curve"
  [ "$(head -n 1 "$curve")" = "temperature,particle_energy,acceptance" ] ||
    { echo "FAIL: $name: header $(head -n 1 "$curve")" >&2; faults=$((faults + 1)); continue; }
  # The largest relative difference of the energies, the largest difference of the shares
  # (which start at 0), and the rows compared.
  read -r energy_gap acceptance_gap rows < <(gnuplot -c "$work/sums.gp" "$curve" 2>&1)
  echo "$name: T from $low to $high: largest gaps $energy_gap (energy, relative)," \
    "$acceptance_gap (share) over $rows temperatures"
  if [ "$rows" != "$samples" ] ||
    ! awk -v e="$energy_gap" -v a="$acceptance_gap" 'BEGIN { exit !(e < 1e-10 && a < 1e-10) }'; then
    echo "FAIL: $name: the curve and gnuplot's sums differ" >&2
    faults=$((faults + 1))
  fi
done <<'CASES'
frozen 0.02 1 50
study 0.5 60 300
hot 100 2000 40
CASES
[ "$faults" -eq 0 ] || exit 1
echo "large-N curves: the analysis's data and gnuplot's sums agree"
