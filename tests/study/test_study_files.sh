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
import study; s = study.load('$study'); print(len(study.plan(s, '$work/none').batches()))")
  batches=$(planned_jobs "$work" "$study" | grep -c '^batch_')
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
echo "shipped studies plan their runs; ${#cases[@]} bad study files refused in one line"
