#!/usr/bin/env bash
# The run plots of the demon and the whole gas from small data files in the analyser's layout,
# in a folder whose name holds a blank and quotes: each writes its PNG and its PDF, the PDF one
# journal column wide (3.4 in) or, asked for, two (7 in), the PNG the same picture at 200 dots
# per inch; a width of another name is refused; without its data file each stops with one line
# naming the file, exit status 1 and no picture, as do the plots of particle 0. Skipped (status
# 77) without gnuplot or pdfinfo (scripts/setup.sh installs both).
# Usage: test_run_plots.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
command -v gnuplot >/dev/null || { echo "gnuplot is not installed"; exit 77; }
command -v pdfinfo >/dev/null || { echo "pdfinfo (poppler-utils) is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/morvath-plots-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder="$work/run 'one' \"a\""
faults=0
fault() {
  echo "FAIL: $*" >&2
  faults=$((faults + 1))
}

# The PDF's page in points (1/72 in), as pdfinfo gives it: "244 x 187".
page_size() { pdfinfo "$1" | sed -n 's/^Page size: *\([0-9.]* x [0-9.]*\) pts.*/\1/p'; }
# The PNG's width and height in pixels, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }'; }

for plot in demon gas; do
  # width word (- for none), the PDF's page in points, the PNG's pixels: 3.4 in by 2.6 in, and
  # 7 in by 3.6 in (cairo rounds the page to whole points)
  while read -r width page pixels; do
    [ "$width" != - ] || width=
    rm -rf "$folder" && mkdir "$folder"
    # With its data: a PNG and a PDF of the chosen size, nothing said.
    cp "$source_dir/tests/plots/${plot}_plot.dat" "$folder/"
    if gnuplot -c "$source_dir/plots/$plot.gp" "$folder" ${width:+"$width"} 2>"$work/err"; then
      [ ! -s "$work/err" ] || fault "$plot says: $(cat "$work/err")"
      [ "$(head -c 8 "$folder/$plot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fault "$plot.png is no PNG"
      [ "$(png_size "$folder/$plot.png")" = "${pixels/x/ }" ] ||
        fault "$plot.png ${width:-single}: $(png_size "$folder/$plot.png") pixels, not $pixels"
      [ "$(page_size "$folder/$plot.pdf")" = "${page/x/ x }" ] ||
        fault "$plot.pdf ${width:-single}: page $(page_size "$folder/$plot.pdf"), not $page"
    else
      fault "$plot fails on its data: $(cat "$work/err")"
    fi
  done <<'SIZES'
- 244x187 680x520
double 504x259 1400x720
SIZES
  # A width that is neither: refused in one line, no picture.
  rm -f "$folder/$plot.png" "$folder/$plot.pdf"
  status=0
  gnuplot -c "$source_dir/plots/$plot.gp" "$folder" wide 2>"$work/err" || status=$?
  says="figure width 'wide': give single (3.4 in) or double (7 in)"
  if [ "$status" -ne 2 ] || [ "$(cat "$work/err")" != "$says" ]; then
    fault "$plot with width wide: status $status, says $(cat "$work/err")"
  fi
  if [ -e "$folder/$plot.png" ] || [ -e "$folder/$plot.pdf" ]; then
    fault "$plot with width wide draws"
  fi
  # Without: one line naming the file, status 1, no picture begun.
  rm "$folder/${plot}_plot.dat"
  status=0
  gnuplot -c "$source_dir/plots/$plot.gp" "$folder" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fault "$plot without data: exit status $status"
  says="$folder/${plot}_plot.dat: cannot be read"
  [ "$(cat "$work/err")" = "$says" ] ||
    fault "$plot without data says: $(cat "$work/err")"
  if [ -e "$folder/$plot.png" ] || [ -e "$folder/$plot.pdf" ]; then
    fault "$plot without data draws"
  fi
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
echo "run plots: drawn from their data as PNG and PDF at both widths, refused in one line without it"
