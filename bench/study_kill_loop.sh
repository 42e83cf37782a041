#!/usr/bin/env bash
# A study killed hard while it draws its figures, again and again: each start after a kill must
# get as far as drawing again (no IncompleteFilesException, no option from the user), and the
# last start must finish the study.
#   bench/study_kill_loop.sh BIN_DIR [TIMES]
# Runs tests/study/tiny.yaml once in a temporary folder, then TIMES times: removes the figures,
# starts the study in its own process group, waits for gnuplot and kills the group. Prints how
# many of the starts after a kill reached a figure, and the last start's end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(realpath "$1") times=${2:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/morvath-kill-loop.XXXXXX")
trap 'rm -rf "$work"' EXIT
study() { "$root/workflow/morvath-study" "$root/tests/study/tiny.yaml" --results "$work/r" \
  --bin "$bin" --cores 1; }
study >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
drawn=0
for i in $(seq "$times"); do
  rm -f "$work/r/tiny/"*.png "$work/r/tiny/"*.pdf
  setsid "$root/workflow/morvath-study" "$root/tests/study/tiny.yaml" --results "$work/r" \
    --bin "$bin" --cores 1 >"$work/log.$i" 2>&1 &
  leader=$!
  caught=false
  for _ in $(seq 3000); do
    if pgrep -g "$leader" gnuplot >/dev/null; then caught=true; break; fi
    kill -0 "$leader" 2>/dev/null || break
    sleep 0.01
  done
  kill -KILL -- "-$leader" 2>/dev/null || true
  wait "$leader" 2>/dev/null || true
  if $caught; then drawn=$((drawn + 1)); else echo "start $i: $(tail -1 "$work/log.$i")"; fi
done
echo "starts after a kill that reached a figure: $drawn of $times"
if ! study >"$work/log" 2>&1; then
  echo "last start failed:"
  tail -5 "$work/log"
  exit 1
fi
echo "last start: $(tail -1 "$work/log")"
