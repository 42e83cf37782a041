#!/usr/bin/env bash
# Runs a run again from its record alone and checks that it writes the same files:
#   scripts/replay.sh RUN_FOLDER [NEW_FOLDER]
# The record RUN_FOLDER/run.json is checked against the files beside it as the analysis checks
# it (morvath-analyse --replay-args, which prints the record's words); morvath then runs with
# those words in NEW_FOLDER (default: a new folder under /tmp), and et.dat and
# energy_distribution.dat are compared byte for byte with RUN_FOLDER's. Exit 0 when both are the
# same. A NEW_FOLDER that holds another run (a run.json or an et.dat, and no replay.args of an
# earlier replay) is refused. MORVATH (default build/bin/morvath) names the program, ANALYSE
# (default beside it) the analyser. The command it runs is printed first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if (($# < 1 || $# > 2)); then
  echo "usage: scripts/replay.sh RUN_FOLDER [NEW_FOLDER]" >&2
  exit 2
fi
run=$(realpath -- "$1")
morvath=${MORVATH:-$root/build/bin/morvath}
analyse=${ANALYSE:-$(dirname "$morvath")/morvath-analyse}
# The record's words, each value a whole number or a generator's name: nothing of the record
# reaches the argument file unchecked.
words=$("$analyse" --replay-args "$run") || exit 1
if (($# == 2)); then
  new=$2
  mkdir -p -- "$new"
else
  new=$(mktemp -d /tmp/morvath-replay.XXXXXX)
fi
new=$(realpath -- "$new")
[ "$new" != "$run" ] || { echo "replay: the new folder must not be the run's" >&2; exit 2; }
if [ ! -e "$new/replay.args" ] && { [ -e "$new/run.json" ] || [ -e "$new/et.dat" ]; }; then
  echo "replay: $new holds another run; give an empty or new folder" >&2
  exit 2
fi
printf '# the parameters of a run record, from morvath-analyse --replay-args\n%s\n' "$words" \
  >"$new/replay.args"

echo "cd $new && $morvath @f replay.args" >&2
(cd "$new" && "$morvath" @f replay.args >/dev/null)
same=0
for file in et.dat energy_distribution.dat; do
  if cmp -s "$run/$file" "$new/$file"; then
    echo "replay: $file is the same" >&2
  else
    echo "replay: $file differs from $run/$file" >&2
    same=1
  fi
done
exit "$same"
