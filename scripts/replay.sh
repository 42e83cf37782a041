#!/usr/bin/env bash
# Runs a run again from its record alone and checks that it writes the same files:
#   scripts/replay.sh RUN_FOLDER [NEW_FOLDER]
# morvath runs in NEW_FOLDER (default: a new folder under /tmp) with the parameters, the seed and
# the generator of RUN_FOLDER/run.json; et.dat and energy_distribution.dat are then compared
# byte for byte with RUN_FOLDER's. Exit 0 when both are the same. MORVATH (default
# build/bin/morvath) names the program. The command it runs is printed first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if (($# < 1 || $# > 2)); then
  echo "usage: scripts/replay.sh RUN_FOLDER [NEW_FOLDER]" >&2
  exit 2
fi
run=$(realpath "$1")
record=$run/run.json
[ -f "$record" ] || { echo "replay: $record: no run record there" >&2; exit 1; }
new=${2:-$(mktemp -d /tmp/morvath-replay.XXXXXX)}
mkdir -p "$new"
new=$(realpath "$new")
[ "$new" != "$run" ] || { echo "replay: the new folder must not be the run's" >&2; exit 2; }
morvath=${MORVATH:-$root/build/bin/morvath}

# The record's parameters as an argument file, and its generator, by Debian's Python.
/usr/bin/python3 - "$record" "$new/replay.args" "$new/generator" <<'PYTHON'
import json
import sys

record_file, arguments_file, generator_file = sys.argv[1:4]
with open(record_file) as f:
    record = json.load(f)
with open(arguments_file, "w") as f:
    f.write(f"# the parameters of {record_file}\n")
    for name, value in record["parameters"].items():
        f.write(f"@{name} {value}\n")
with open(generator_file, "w") as f:
    f.write(record["generator"])
PYTHON
generator=$(<"$new/generator")
rm "$new/generator"

# @generator rather than GSL_RNG_TYPE: it names philox as well as GSL's types.
echo "cd $new && $morvath @f replay.args @generator $generator" >&2
(cd "$new" && "$morvath" @f replay.args @generator "$generator" >/dev/null)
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
