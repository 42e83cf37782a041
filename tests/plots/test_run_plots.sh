#!/usr/bin/env bash
# The run plots of the demon and the whole gas from small data files in the analyser's layout,
# in a folder whose name holds a blank and quotes: each writes its PNG; without its data file
# each stops with one line naming the file, exit status 1 and no picture, as do the plots of
# particle 0. Skipped (status 77)
# without gnuplot. Usage: test_run_plots.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
command -v gnuplot >/dev/null || { echo "gnuplot is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/morvath-plots-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder="$work/run 'one' \"a\""
faults=0
fault() {
  echo "FAIL: $*" >&2
  faults=$((faults + 1))
}

for plot in demon gas; do
  rm -rf "$folder" && mkdir "$folder"
  # With its data: a PNG, nothing said.
  cp "$source_dir/tests/plots/${plot}_plot.dat" "$folder/"
  if gnuplot -c "$source_dir/plots/$plot.gp" "$folder" 2>"$work/err"; then
    [ ! -s "$work/err" ] || fault "$plot says: $(cat "$work/err")"
    [ "$(head -c 8 "$folder/$plot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      fault "$plot.png is no PNG"
  else
    fault "$plot fails on its data: $(cat "$work/err")"
  fi
  # Without: one line naming the file, status 1, no picture begun.
  rm "$folder/${plot}_plot.dat" "$folder/$plot.png"
  status=0
  gnuplot -c "$source_dir/plots/$plot.gp" "$folder" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fault "$plot without data: exit status $status"
  says="$folder/${plot}_plot.dat: cannot be read"
  [ "$(cat "$work/err")" = "$says" ] ||
    fault "$plot without data says: $(cat "$work/err")"
  [ ! -e "$folder/$plot.png" ] || fault "$plot without data leaves $plot.png"
done
# The plots of particle 0 (drawn from a real run in tests/analysis) refuse an empty folder the
# same way: the first file they need is named.
for plot in trajectory:trajectory_plot.dat lncount:energy_distribution.dat; do
  rm -rf "$folder" && mkdir "$folder"
  status=0
  gnuplot -c "$source_dir/plots/${plot%%:*}.gp" "$folder" 2>"$work/err" || status=$?
  # shellcheck disable=SC2015 # a fault when either the status or the line is not the expected
  [ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "$folder/${plot#*:}: cannot be read" ] ||
    fault "${plot%%:*} in an empty folder: status $status, says $(cat "$work/err")"
  [ -z "$(ls -A "$folder")" ] || fault "${plot%%:*} in an empty folder leaves $(ls "$folder")"
done
[ "$faults" -eq 0 ] || exit 1
echo "run plots: drawn from their data, refused in one line without it"
