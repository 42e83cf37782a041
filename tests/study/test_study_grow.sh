#!/usr/bin/env bash
# A study through morvath-study as a user runs it: the results go under the current folder and
# are named at the end; growing the study by an energy and a repeat runs only the new runs and
# leaves every byte of the old ones; more blocks for mt19937's packed seed ranges are refused in
# one line; a start killed hard (SIGKILL to its process group) is finished by the next start
# with no --unlock and no .partial folder left; a run killed or stopped by Ctrl-C after a
# checkpoint goes on from it at the next start, to the files of the run never stopped; a run
# whose summary is garbage or whose trajectory is gone is named and run again; trajectories
# dropped leave none; runs of the Philox generator take one seed each, and more blocks extend
# them to the files of fresh runs of that length.
# Usage: test_study_grow.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1 bin_dir=$2
# shellcheck source=study_test_lib.sh
. "$source_dir/tests/study/study_test_lib.sh"
make_work_dir
tiny=$source_dir/tests/study/tiny.yaml

# variant NAME PYTHON: tiny.yaml changed by the statement (on the dict s), as $work/NAME.yaml.
variant() {
  /usr/bin/python3 -c "import yaml; s = yaml.safe_load(open('$tiny'))
$2
yaml.safe_dump(s, open('$work/$1.yaml', 'w'))"
}
# fingerprints FOLDER: every file under FOLDER/runs with its checksum, sorted.
fingerprints() { (cd "$1/runs" && find . -type f -print0 | sort -z | xargs -0 md5sum); }

mkdir "$work/user"
(cd "$work/user" && morvath_study "$tiny" --cores 2) >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the study did not run"; }
results=$work/user/results/tiny
tail -1 "$work/log" | grep -qx "Study tiny: results in $results" ||
  fail "the end does not say where: $(tail -1 "$work/log")"
check_results "$work/user" "$tiny"
fingerprints "$results" >"$work/before"

# Grown by an energy and a repeat: only new batches run, and the old runs keep their bytes.
variant grown "s['energy_per_particle'].append(8); s['repeats'] = 4"
(cd "$work/user" && morvath_study "$work/grown.yaml" --cores 2) >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the grown study did not run"; }
check_results "$work/user" "$work/grown.yaml"
head -1 "$work/log" | grep -q "^Study tiny: 12 runs, 6 done, 6 to run (6 new)" ||
  fail "a restart does not say what remains: $(head -1 "$work/log")"
grep -q "^Study tiny: batch [0-9]* done, [0-9]* of 12 runs done" "$work/log" ||
  fail "no line for a finished batch"
(cd "$results/runs" && md5sum --quiet -c "$work/before") || fail "old runs changed"
batches=$(grep -c "^rule batch:" "$work/log" || true)
[ "$batches" -eq 3 ] || fail "$batches batches ran for 6 new runs in jobs of 2, not 3"

# A ledger changed by hand is refused, naming the line, before anything runs: a range that
# does not cover its run's sweeps, reversed or out of range, a run twice, two runs sharing
# seeds, and (by the start, which compares each kept run's seed) a range the run did not use.
ledger=$results/seeds.csv
cp "$ledger" "$work/ledger"
line2=$(sed -n 2p "$work/ledger") line3=$(sed -n 3p "$work/ledger")
IFS=, read -r run2 batch2 first2 last2 generator2 <<<"$line2"
IFS=, read -r run3 batch3 first3 last3 generator3 <<<"$line3"
while IFS='|' read -r edit says; do
  cp "$work/ledger" "$ledger"
  /usr/bin/python3 -c "import sys; lines = open(sys.argv[1]).read().splitlines()
$edit
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')" "$ledger"
  (cd "$work/user" && morvath_study "$work/grown.yaml" --cores 2) >"$work/out" 2>"$work/err" &&
    fail "ledger edit '$edit' passes"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$edit: not one line: $(cat "$work/err")"
  grep -qF "$ledger: $says" "$work/err" || fail "$edit: says $(cat "$work/err")"
done <<CASES
lines[1] = '$run2,$batch2,$first2,$first2,$generator2'|line 2: run $run2 has seeds $first2 to $first2, but its sweeps take 3000
lines[1] = '$run2,$batch2,$last2,$first2,$generator2'|line 2: seeds $last2 to $first2 run backwards
lines[1] = '$run2,$batch2,-3000,-1,$generator2'|line 2: seeds -3000 to -1 are not within 0 to 2147483647
lines.append(lines[1])|line $(($(wc -l <"$work/ledger") + 1)): run $run2 is on line 2 as well
lines[2] = '$run3,$batch3,$((first2 + 1)),$((last2 + 1)),$generator3'|line 3: run $run3 has seeds $((first2 + 1)) to $((last2 + 1)), which overlap those of run $run2 on line 2
lines[1], lines[2] = '$run2,$batch2,$first3,$last3,$generator2', '$run3,$batch3,$first2,$last2,$generator3'|line 2: run $run2 starts at seed $first3, but its folder ran with seed $first2
CASES
cp "$work/ledger" "$ledger"
(cd "$results/runs" && md5sum --quiet -c "$work/before") || fail "a refused start changed runs"

# More blocks: mt19937 seeds each sweep with the next seed and the ledger packs the ranges, so
# the first run's range cannot grow; refused in one line before anything runs, saying what works.
variant more "s['energy_per_particle'].append(8); s['repeats'] = 4; s['cycles'] = [4]"
(cd "$work/user" && morvath_study "$work/more.yaml" --cores 2) >"$work/out" 2>"$work/err" &&
  fail "growing mt19937's packed ranges passes"
IFS=, read -r first_run _ first_seed _ <<<"$(sed -n 2p "$ledger")"
IFS=, read -r second_run _ second_seed second_last _ <<<"$(sed -n 3p "$ledger")"
says="study file $work/more.yaml: cycles: run $first_run cannot grow to 4 blocks: mt19937 seeds each"
says+=" sweep with the next seed, and seeds $first_seed to $((first_seed + 3999)) would meet"
says+=" those of run $second_run ($second_seed to $second_last) in seeds.csv. What works: keep 3"
says+=" among the cycles"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "more blocks: not one line: $(cat "$work/err")"
grep -qF "$says" "$work/err" || fail "more blocks: says $(cat "$work/err")"
grep -qF "generator philox, whose runs' keys never meet" "$work/err" ||
  fail "more blocks: the remedy is missing: $(cat "$work/err")"
cmp -s "$ledger" "$work/ledger" || fail "a refused growth changed the ledger"
(cd "$results/runs" && md5sum --quiet -c "$work/before") || fail "a refused growth changed runs"

# Killed hard while a figure is drawn (Snakemake marks it incomplete): the next start draws it
# again by itself, with no --rerun-incomplete.
# A kill can come just after the figure's job ended: then it is tried again.
for _ in 1 2 3 4 5; do
  rm -f "$results"/*.png "$results"/*.pdf
  setsid "$source_dir/workflow/morvath-study" "$work/grown.yaml" --results "$work/user/results" \
    --bin "$bin_dir" --cores 1 >"$work/log" 2>&1 &
  leader=$!
  for _ in $(seq 2000); do
    pgrep -g "$leader" gnuplot >/dev/null && break
    sleep 0.01
  done
  kill -KILL -- "-$leader" 2>/dev/null || true
  wait "$leader" 2>/dev/null || true
  [ -n "$(ls -A "$results/.snakemake/incomplete" 2>/dev/null)" ] && break
done
[ -n "$(ls -A "$results/.snakemake/incomplete" 2>/dev/null)" ] ||
  fail "never killed while a figure was drawn: $(tail -1 "$work/log")"
(cd "$work/user" && morvath_study "$work/grown.yaml" --cores 2) >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the start after a kill while drawing did not finish the study"; }
grep -q "outputs left incomplete by a start that was killed are made again" "$work/log" ||
  fail "the incomplete outputs are not reported"
check_results "$work/user" "$work/grown.yaml"

# Killed hard while runs are being written: the next start finishes the study alone.
variant long "s['name'] = 'long'; s['cycles'] = [400]; s['repeats'] = 4"
mkdir "$work/other"
setsid "$source_dir/workflow/morvath-study" "$work/long.yaml" --results "$work/other/results" \
  --bin "$bin_dir" --cores 2 >"$work/log" 2>&1 &
leader=$!
long=$work/other/results/long
for _ in $(seq 600); do
  [ -n "$(find "$long/runs" -maxdepth 1 -name '.*partial*' 2>/dev/null)" ] &&
    [ -n "$(ls -A "$long/.snakemake/locks" 2>/dev/null)" ] && break
  sleep 0.1
done
kill -KILL -- "-$leader"
wait "$leader" 2>/dev/null || true
[ -n "$(find "$long/runs" -maxdepth 1 -name '.*partial*')" ] || fail "killed before a run began"
[ -n "$(ls -A "$long/.snakemake/locks")" ] || fail "killed with no Snakemake lock to recover"
(cd "$work/other" && morvath_study "$work/long.yaml" --cores 2) >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the start after a kill did not finish the study"; }
grep -q "removed Snakemake's lock" "$work/log" || fail "the stale lock is not reported"
# A temporary run folder is kept where morvath had written its record, else removed.
grep -Eq "(removed .*partial.*left by a start that was killed|kept .*partial.*goes on from)" \
  "$work/log" || fail "no leftover reported"
check_results "$work/other" "$work/long.yaml"

# A summary turned to garbage and a lost trajectory: both runs named and run again before
# Snakemake starts, so the aggregation never meets them.
garbage=N5-E30-c400-eq0-M12-r1 lost=N5-E50-c400-eq0-M12-r3
echo '{"parameters": ' >"$long/runs/$garbage/summary.json"
rm "$long/runs/$lost/et.dat.zst"
(cd "$work/other" && morvath_study "$work/long.yaml" --cores 2) >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "broken runs not redone"; }
grep -q "run $garbage: summary.json is not a summary" "$work/log" || fail "garbage not named"
grep -q "run $lost: et.dat.zst is missing" "$work/log" || fail "lost trajectory not named"
check_results "$work/other" "$work/long.yaml"

# Stopped in the middle of a run that has checkpointed (at every block's end here), first by
# SIGKILL to the study's process group, then by Ctrl-C's SIGINT: each next start goes on from
# the checkpoint (study.json names the sweeps done at each start), and the run's files are those
# of the run never stopped. (The runs alone: --until batch.)
variant stopped "s['name'] = 'stopped'; s['energy_per_particle'] = [6]; s['cycles'] = [150]
s['repeats'] = 2; s['checkpoint_interval'] = 0"
stopped=$work/other/results/stopped run=N5-E30-c150-eq0-M12-r0 # the first of its batch
checkpointed() { # the sweeps the run's temporary folder's record counts, or nothing
  sed -n 's/^ *"sweeps_written": \([0-9]*\),$/\1/p' "$stopped/runs/.$run".partial-*/run.json \
    2>/dev/null || true
}
# start_and_stop SIGNAL: the study started, and sent the signal to its process group once the
# run has checkpointed beyond the sweeps it began at; returns when the whole group has ended.
start_and_stop() {
  local began
  began=$(checkpointed)
  setsid "$source_dir/workflow/morvath-study" "$work/stopped.yaml" --results \
    "$work/other/results" --bin "$bin_dir" --cores 1 --until batch >"$work/log" 2>&1 &
  leader=$!
  for _ in $(seq 600); do
    [ "$(checkpointed)" -gt "${began:-0}" ] 2>/dev/null && break
    sleep 0.1
  done
  kill -"$1" -- "-$leader"
  wait "$leader" 2>/dev/null || true
  for _ in $(seq 300); do
    pgrep -g "$leader" >/dev/null || break
    sleep 0.1
  done
  [ -n "$(checkpointed)" ] || fail "$1: no run with a checkpoint was left: $(tail -3 "$work/log")"
}
start_and_stop KILL
killed_at=$(checkpointed)
start_and_stop INT
grep -q '"state": "stopped"' "$stopped/runs/.$run".partial-*/run.json ||
  fail "Ctrl-C did not stop the run with a checkpoint"
grep -q "kept .*/.$run.partial-[0-9]*: run $run goes on from its last checkpoint" "$work/log" ||
  fail "the kept run is not reported: $(head -5 "$work/log")"
stopped_at=$(checkpointed)
(cd "$work/other" && morvath_study "$work/stopped.yaml" --cores 1 --until batch) >"$work/log" \
  2>&1 || { cat "$work/log"; fail "the start after a stop did not finish the study"; }
starts=$(sweeps_at_starts "$stopped/runs/$run")
if [ "$starts" != "0 $killed_at $stopped_at" ] || [ "$killed_at" -eq 0 ] ||
  [ "$stopped_at" -le "$killed_at" ]; then
  fail "the run was taken up at sweeps $starts, not 0, $killed_at and $stopped_at"
fi
same_as_uninterrupted "$stopped/runs/$run"
[ "$(ls -A "$stopped/runs")" = "$run"$'\n'"${run%r0}r1" ] ||
  fail "the stopped study's runs folder holds $(ls -A "$stopped/runs")"

# Trajectories dropped: runs keep all else. Philox: one seed a run.
variant dropped "s['name'] = 'dropped'; s['trajectories'] = 'drop'; s['generator'] = 'philox'"
(cd "$work/user" && morvath_study "$work/dropped.yaml" --cores 2) >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the study without trajectories did not run"; }
check_results "$work/user" "$work/dropped.yaml"

# Philox runs grown from 3 to 5 blocks: each run goes on from its end, in its ledger line with
# its key, to the files of a fresh run of 5 blocks. (The runs alone: --until batch.)
variant philox "s['name'] = 'philox'; s['generator'] = 'philox'"
variant philox5 "s['name'] = 'philox'; s['generator'] = 'philox'; s['cycles'] = [5]"
(cd "$work/user" && morvath_study "$work/philox.yaml" --cores 2 --until batch) >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the Philox study did not run"; }
philox=$work/user/results/philox
sed 's/-c3-/-c5-/' "$philox/seeds.csv" >"$work/grown-ledger"
(cd "$work/user" && morvath_study "$work/philox5.yaml" --cores 2 --until batch) >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the Philox study grown by blocks did not run"; }
head -1 "$work/log" | grep -q "^Study philox: 6 runs, 0 done, 6 to run (0 new, 6 extending" ||
  fail "growing by blocks does not say so: $(head -1 "$work/log")"
cmp -s "$philox/seeds.csv" "$work/grown-ledger" || fail "the grown runs' ledger lines changed"
[ "$(ls -A "$philox/runs")" = "$(cut -d, -f1 "$work/grown-ledger" | tail -n +2 | sort)" ] ||
  fail "the runs folder holds $(ls -A "$philox/runs")"
for folder in "$philox"/runs/*; do
  [ "$(sweeps_at_starts "$folder")" = "0 3000" ] || fail "$folder was not extended from 3000"
  same_as_uninterrupted "$folder"
done
echo "studies grow without redoing runs, recover from a kill and from broken runs"
