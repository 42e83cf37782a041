#!/usr/bin/env bash
# The tests' tiny study end to end on this machine: the results match the plan (check_study.py),
# a second start finds nothing to do, a lost run folder brings back only its batch and what is made
# from it, GSL_RNG_TYPE of the caller's shell does not reach the runs, and a run that fails
# leaves no file a later step could take for whole. Usage: test_study_local.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1 bin_dir=$2
# shellcheck source=study_test_lib.sh
. "$source_dir/tests/study/study_test_lib.sh"
make_work_dir
tiny=$source_dir/tests/study/tiny.yaml

# A generator in the caller's environment that the study must not use (it sets mt19937).
GSL_RNG_TYPE=ranlux GSL_RNG_SEED=5 study_snakemake "$work" "$tiny" --cores 2 >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "the study did not run"; }
grep -q "10 of 10 steps (100%) done" "$work/log" || fail "no progress report: $(tail -3 "$work/log")"
check_results "$work" "$tiny"

[ -z "$(planned_jobs "$work" "$tiny")" ] || fail "a second start plans work"

runs=$work/results/tiny/runs
rm -r "$runs/N5-E50-c3-eq0-M12-r1" # run 3 of 0 ... 5: the second of batch 1
expected=$'aggregate 1\nall 1\nbatch 1\nplot 5'
planned=$(planned_jobs "$work" "$tiny")
[ "$planned" = "$expected" ] || fail "after losing one run the dry run plans: $planned"
# --status from the folder alone: the lost run to do, one running (its temporary folder locked,
# as morvath holds it), one stopped (a temporary folder left long ago).
running=$runs/.N5-E30-c3-eq0-M12-r1.partial-1 stopped=$runs/.N5-E30-c3-eq0-M12-r2.partial-2
mkdir "$running" "$stopped"
mv "$runs/N5-E30-c3-eq0-M12-r1" "$work/kept-r1"
mv "$runs/N5-E30-c3-eq0-M12-r2" "$work/kept-r2"
touch -d '1 hour ago' "$stopped"
exec 8<"$running"
flock -n 8 || fail "could not lock $running"
morvath_study "$tiny" --results "$work/results" --status >"$work/status" ||
  fail "--status failed"
exec 8<&-
rmdir "$running" "$stopped"
mv "$work/kept-r1" "$runs/N5-E30-c3-eq0-M12-r1"
mv "$work/kept-r2" "$runs/N5-E30-c3-eq0-M12-r2"
expected_status="Study tiny in $work/results/tiny: 6 runs, 3 done, 1 running, 1 stopped, 1 to do
point                 done  running  stopped    to do
N5-E30-c3-eq0-M12        1        1        1        0
N5-E50-c3-eq0-M12        2        0        0        1"
[ "$(cat "$work/status")" = "$expected_status" ] || fail "--status says: $(cat "$work/status")"

study_snakemake "$work" "$tiny" --cores 2 >"$work/log" 2>&1 || fail "the lost run not redone"
check_results "$work" "$tiny"

# A run that fails leaves neither its files nor a temporary folder; the runs of its batch that
# were done stay as they were.
broken_bin=$work/broken-bin
mkdir "$broken_bin"
ln -s "$bin_dir/morvath" "$broken_bin/morvath"
printf '#!/bin/sh\necho "Analysis: broken on purpose" >&2\nexit 1\n' >"$broken_bin/morvath-analyse"
chmod +x "$broken_bin/morvath-analyse"
rm -r "$runs/N5-E30-c3-eq0-M12-r0"
(cd "$runs/N5-E50-c3-eq0-M12-r0" && md5sum ./*) >"$work/other"
status=0
bin_dir=$broken_bin study_snakemake "$work" "$tiny" --cores 2 >"$work/log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a failing run passes"
grep -qF "morvath-analyse: Analysis: broken on purpose" "$work/log" ||
  fail "the failure's reason is not shown: $(cat "$work/log")"
[ ! -e "$runs/N5-E30-c3-eq0-M12-r0" ] || fail "the failed run keeps files"
other=$runs/N5-E50-c3-eq0-M12-r0 # the other run of batch_0
(cd "$other" && md5sum --quiet -c "$work/other") || fail "the failed run's batch redid $other"
[ -z "$(find "$work/results" -name '*partial*')" ] || fail "a temporary file is left behind"
study_snakemake "$work" "$tiny" --cores 2 >"$work/log" 2>&1 || fail "the failed batch not redone"
check_results "$work" "$tiny"
echo "tiny study: complete, repeatable, lost and failed runs redone alone"
