#!/usr/bin/env bash
# Study files: every shipped one plans its runs in a dry run; bad ones are refused with one
# line naming the key, by the check morvath-study makes before Snakemake starts and by the
# workflow, and nothing runs. Usage: test_study_files.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1 bin_dir=$2
# shellcheck source=study_test_lib.sh
. "$source_dir/tests/study/study_test_lib.sh"
make_work_dir

for study in "$source_dir"/studies/*.yaml; do
  /usr/bin/python3 "$source_dir/workflow/scripts/study.py" check "$study" "$work/none" "$bin_dir" \
    >/dev/null || fail "$study is refused"
  runs=$(/usr/bin/python3 -c "import sys; sys.path.insert(0, '$source_dir/workflow/scripts')
import study_file, study_plan; s = study_file.load('$study')
print(len(study_plan.plan(s, '$work/none').batches()))")
  batches=$(planned_jobs "$work" "$study" | awk '$1 == "batch" { print $2 }')
  [ "$batches" -eq "$runs" ] || fail "$study: the dry run plans $batches batches, not $runs"
done
[ ! -e "$work/results" ] || fail "a dry run wrote results: $(find "$work/results")"

# Each case: what to change in tests/study/tiny.yaml (a Python statement on the dict `s`),
# then a text the one line must hold. Cases marked "W " also go through the workflow itself
# (a few: each start of Snakemake takes seconds), one for each kind of check: the schema,
# the values, the seed plan, the generator.
cases=(
  "W s['colour'] = 'red'|colour: unknown key"
  "s['particles'] = ['ten']|particles[0]: 'ten' is not of type 'integer'"
  "s['cycles'] = []|cycles: the list is empty"
  "W s['energy_per_particle'] = [3.01]|energy_per_particle: 3.01 gives TotEnergy 15 for 5 particles, not above the ground state 15"
  "s['energy_per_particle'] = [3]|energy_per_particle[0]: 3 is less than or equal to the minimum of 3"
  "W s['first_seed'] = 2147480000|first_seed: 6 new runs of 3000 seeds from 2147480000 reach seed"
  "s['first_seed'] = 0|first_seed: 0 is less than the minimum of 1"
  "s['repeats'] = 1.5|repeats: 1.5 is not a whole number"
  "s['generator'] = 'mt'|generator: 'mt'"
  "W s['generator'] = 'ranlux'|generator: 'ranlux'"
  "s['energy_per_particle'] = [float('nan')]|energy_per_particle[0]: nan is not a finite number"
  "s['energy_per_particle'] = [6, float('inf')]|energy_per_particle[1]: inf is not a finite number"
  "W s['energy_per_particle'] = [10, 10.01]|energy_per_particle: 10 and 10.01 both give TotEnergy 50 for 5 particles"
  "s['repeats'] = 2.0|repeats: 2.0 is not a whole number without a decimal point"
  "s['cycles'] = [3.0]|cycles[0]: 3.0 is not a whole number without a decimal point"
  "s['name'] = 'tiny\\n'|name: 'tiny\\n' holds a control character"
  "s['trajectories'] = 'zip'|trajectories: 'zip' is not one of"
  "s['equilibration'] = [2]|equilibration: 2 leaves no block sampled of cycles 3"
  "del s['MaxEnergy']|MaxEnergy: a required key is missing"
  "s['name'] = '../up'|name: '../up' does not match"
  "s['slurm'] = {'partition': 'a;rm -rf x'}|slurm.partition: 'a;rm -rf x' does not match"
  "s['slurm'] = {'runtime': 2.0}|slurm.runtime: 2.0 is not a whole number without a decimal point"
  "s['slurm'] = {'time': 5}|slurm.time: unknown key (known: partition, account, qos, runtime, mem_mb)"
  "s['repeats'] = 20000000|repeats: 20000000 repeats of 2 points make 40000000 runs, beyond the 1000000 a study plans"
  "s['first_seed'] = 2**40|first_seed: 1099511627776 is greater than the maximum of 2147483647"
)
for case in "${cases[@]}"; do
  change=${case%%|*} says=${case#*|} through_workflow=false
  if [[ $change == "W "* ]]; then
    change=${change#W } through_workflow=true
  fi
  bad="$work/bad.yaml"
  /usr/bin/python3 -c "import yaml; s = yaml.safe_load(open('$source_dir/tests/study/tiny.yaml'))
$change
yaml.safe_dump(s, open('$bad', 'w'))"
  status=0
  /usr/bin/python3 "$source_dir/workflow/scripts/study.py" check "$bad" "$work/results/x" \
    "$bin_dir" 2>"$work/err" >/dev/null || status=$?
  [ "$status" -eq 1 ] || fail "$change: check exits with $status"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$change: not one line: $(cat "$work/err")"
  grep -qF "study file $bad: $says" "$work/err" || fail "$change: says $(cat "$work/err")"
  if $through_workflow; then
    study_snakemake "$work" "$bad" --cores 1 >"$work/out" 2>&1 && fail "$change: the workflow ran"
    grep -qF "$says" "$work/out" || fail "$change: the workflow says $(cat "$work/out")"
    [ ! -e "$work/results" ] || fail "$change: the workflow wrote results"
  fi
done

# A job's resources: the cost model's by default, the study file's where it gives them, the
# command line's over both (Snakemake's --set-resources); the job's Slurm name says the study
# and the batch, and its QoS; two cores where a worker thread draws ahead, one for a small gas's
# Philox.
resources() {
  study_snakemake "$work" "$@" --cores 1 --dry-run >"$work/dry" 2>&1 ||
    fail "the dry run of $*: $(tail -3 "$work/dry")"
  # Batch 0's job: its output line, then its resources.
  awk '/output: .*\.batches\/0$/ { found = 1 } found && /resources:/ { print; exit }' "$work/dry"
}
/usr/bin/python3 -c "import yaml; s = yaml.safe_load(open('$source_dir/tests/study/tiny.yaml'))
s['slurm'] = {'runtime': 77, 'mem_mb': 900, 'partition': 'long', 'qos': 'high'}
yaml.safe_dump(s, open('$work/given.yaml', 'w'))
s['generator'] = 'philox'; del s['slurm']
yaml.safe_dump(s, open('$work/philox.yaml', 'w'))"
# Each case: study|Snakemake's words|the resources the dry run must show, separated by ";".
while IFS='|' read -r study words expected; do
  # shellcheck disable=SC2086 # words: Snakemake's options, split on purpose
  got=$(resources "$study" $words)
  IFS=';' read -ra wants <<<"$expected"
  for want in "${wants[@]}"; do
    [[ ", ${got#*resources: }, " == *", $want, "* ]] || fail "$study $words: no $want in: $got"
  done
done <<CASES
$source_dir/tests/study/tiny.yaml||runtime=2;mem_mb=501;cpus_per_task=2;slurm_extra=-J tiny.batch0 --export=ALL,SRUN_CPUS_PER_TASK=2
$work/given.yaml||runtime=77;mem_mb=900;slurm_partition=long;slurm_extra=-J tiny.batch0 --export=ALL,SRUN_CPUS_PER_TASK=2 --qos=high
$work/given.yaml|--set-resources batch:runtime=5 batch:slurm_partition=short|runtime=5;mem_mb=900;slurm_partition=short
$work/philox.yaml||cpus_per_task=1;slurm_extra=-J tiny.batch0 --export=ALL,SRUN_CPUS_PER_TASK=1
CASES

# --help and --version answer on standard output with status 0; a bad word says where help is.
morvath_study --help | grep -q '^Usage: morvath-study STUDY.yaml' || fail "--help gives no usage"
morvath_study --version | grep -qx "morvath-study $("$bin_dir/morvath" --version | cut -d' ' -f2-)" ||
  fail "--version: $(morvath_study --version)"
status=0
"$source_dir/workflow/morvath-study" --colour 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a bad first word: status $status"
grep -q "morvath-study --help" "$work/err" || fail "a bad first word: $(cat "$work/err")"

# Not YAML, a key twice, and no file at all: each through morvath-study, which stops before
# Snakemake starts.
printf 'name: tiny\nparticles: [5\n' >"$work/broken.yaml"
{ cat "$source_dir/tests/study/tiny.yaml"; echo "repeats: 4"; } >"$work/twice.yaml"
while IFS='|' read -r file says; do
  (cd "$work" && morvath_study "$file" --cores 1) >"$work/out" 2>"$work/err" &&
    fail "$file passes"
  grep -qx "study file $file: $says" "$work/err" || fail "$file: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$file: not one line: $(cat "$work/err")"
done <<CASES
$work/broken.yaml|not YAML at line 3
$work/twice.yaml|repeats: the key is given twice (line 11)
$work/none.yaml|cannot be read: No such file or directory
CASES
[ ! -e "$work/results" ] || fail "a refused study made a folder"

# A study path that YAML would read as a mapping (": ") or a comment (" #") is a path all the
# same: Snakemake, which reads --config values as YAML, gets the study it was given.
mkdir "$work/odd: path #1"
cp "$source_dir/tests/study/tiny.yaml" "$work/odd: path #1/tiny.yaml"
(cd "$work" && morvath_study "$work/odd: path #1/tiny.yaml" -n) >"$work/out" 2>&1 ||
  fail "a study path with ': ' is not planned: $(tail -3 "$work/out")"
rm -rf "$work/results"

# zstd's own reason reaches the line of a failed compression (a full disk, here a stand-in).
mkdir -p "$work/fake" "$work/z/runs"
printf '#!/bin/sh\necho "zstd: error 70 : Write error : No space left on device" >&2\nexit 70\n' \
  >"$work/fake/zstd"
chmod +x "$work/fake/zstd"
printf 'run,batch,first_seed,last_seed,generator\nN5-E30-c3-eq0-M12-r0,0,7,3006,mt19937\n' \
  >"$work/z/seeds.csv"
PATH="$work/fake:$PATH" /usr/bin/python3 "$source_dir/workflow/scripts/run_batch.py" \
  "$work/z/done" "$work/z/runs" "$bin_dir" compress 60 N5-E30-c3-eq0-M12-r0 2>"$work/err" &&
  fail "a failed compression passed"
if ! grep -qF "N5-E30-c3-eq0-M12-r0.partial-" "$work/err" ||
  ! grep -qF "No space left on device" "$work/err"; then
  fail "the failed compression says: $(cat "$work/err")"
fi
[ -z "$(ls -A "$work/z/runs")" ] || fail "a failed run left $(ls -A "$work/z/runs")"
[ ! -e "$work/z/done" ] || fail "a failed batch is marked done"
echo "shipped studies plan their runs; ${#cases[@]} bad study files refused in one line"
