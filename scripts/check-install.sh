#!/usr/bin/env bash
# Installs the build in BUILD_DIR (default build/) into a temporary prefix and runs the
# installed programs and the run plot scripts from an empty folder, far from the checkout; then
# makes the Debian package and shows what it depends on. The study workflow needs scripts/
# install-study-packages.sh first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
share="$work/prefix/share/morvath"
mkdir "$work/run"
cd "$work/run"
"$work/prefix/bin/morvath" @f "$share/params/default.args" >/dev/null
"$work/prefix/bin/morvath-analyse" @f "$share/params/default.args" >/dev/null
for plot in trajectory lncount demon gas; do
  gnuplot -c "$share/plots/$plot.gp" .
done
for file in et.dat energy_distribution.dat run.json trajectory.png lncount.png demon.png gas.png \
  trajectory.pdf lncount.pdf demon.pdf gas.pdf \
  "$share/schemas/run.schema.json" "$share/schemas/summary.schema.json"; do
  [ -s "$file" ] || { echo "check-install: the installed copy wrote no $file" >&2; exit 1; }
done
# The workflow installed whole, wherever its files lie: the Snakefile, the rules it includes
# and the scripts its jobs run (morvath-study goes to bin/).
workflow_files=$(cd "$root" &&
  find workflow -type f ! -name morvath-study ! -path '*/__pycache__/*' | sort)
while read -r file; do
  [ -f "$share/$file" ] || { echo "check-install: the installed copy lacks $file" >&2; exit 1; }
done <<<"$workflow_files"
# The installed morvath-study answers --help and --version, finds its Slurm profile by name,
# and plans the example study with the installed programs.
"$work/prefix/bin/morvath-study" --help | grep -q '^Usage: morvath-study' ||
  { echo "check-install: morvath-study --help gives no usage" >&2; exit 1; }
"$work/prefix/bin/morvath-study" --version | grep -q '^morvath-study [0-9]' ||
  { echo "check-install: morvath-study --version names no version" >&2; exit 1; }
"$work/prefix/bin/morvath-study" "$share/studies/temperature-curve.yaml" --profile slurm \
  --dry-run --quiet >/dev/null ||
  { echo "check-install: morvath-study does not plan with --profile slurm" >&2; exit 1; }
"$work/prefix/bin/morvath-study" "$share/studies/temperature-curve.yaml" --cores 1 --dry-run \
  --quiet >/dev/null
[ -d "$work/run/results/temperature-curve" ] ||
  { echo "check-install: morvath-study did not plan under the current folder" >&2; exit 1; }
# The installed Python module, not a checkout's (-s: no user site-packages), from the same folder.
python_dir=$(sed -n 's/^MORVATH_PYTHON_INSTALL_DIR:STRING=//p' "$build_dir/CMakeCache.txt")
if [ -n "$python_dir" ]; then
  PYTHONPATH="$work/prefix/$python_dir" /usr/bin/python3 -s -c '
import sys, morvath
assert morvath.__file__.startswith(sys.argv[1]), morvath.__file__
summary = morvath.load_run(".").analyse()
print("installed module:", morvath.__file__, summary["particle0_energy"]["mean"])' \
    "$work/prefix/" >&2
fi
echo "installed copy: ran morvath, morvath-analyse and the plot scripts in an empty folder," \
  "planned the example study" >&2

cd "$build_dir"
cpack -G DEB >/dev/null 2>&1
# shellcheck disable=SC2012 # the newest of cpack's morvath_VERSION_ARCH.deb: plain names
package=$(ls -t "$build_dir"/morvath_*.deb | head -n 1)
dpkg-deb --field "$package" Package Version Depends Suggests >&2
contents=$(dpkg-deb --contents "$package")
grep -q './usr/bin/morvath$' <<<"$contents" ||
  { echo "check-install: $package holds no usr/bin/morvath" >&2; exit 1; }
while read -r file; do
  grep -qF "./usr/share/morvath/$file" <<<"$contents" ||
    { echo "check-install: $package holds no usr/share/morvath/$file" >&2; exit 1; }
done <<<"$workflow_files"
if [ -n "$python_dir" ]; then
  grep -q "\./usr/$python_dir/morvath/_core" <<<"$contents" ||
    { echo "check-install: $package holds no usr/$python_dir/morvath" >&2; exit 1; }
fi
