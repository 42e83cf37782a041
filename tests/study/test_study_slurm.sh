#!/usr/bin/env bash
# Studies on a real Slurm cluster of this one machine, started here from Debian's packages
# (slurm_cluster.sh) and stopped by process id whatever happens, run as a user who is not root:
# the steps of docs/studies.md ("On a Slurm cluster") word for word, from an installation under
# the user's home and a Python of a virtual environment, not /usr/bin/python3. The tiny study's
# results match the plan; sacct lists every batch's job COMPLETED, run as that user, named after
# the study and the batch, with the cost model's time limit. Two studies whose runs differ about
# 100-fold in the model's cost get limits that follow it, and each run's measured time lies
# within the model's margin of its prediction (CPU time, which the model prices). Needs root to start the daemons and make the
# user; without it the test is skipped (exit 77) with its reason, except under CI=true, where
# it fails. Usage: test_study_slurm.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1 bin_dir=$2
build_dir=$(dirname "$bin_dir")
# shellcheck source=study_test_lib.sh
. "$source_dir/tests/study/study_test_lib.sh"
# shellcheck source=slurm_cluster.sh
. "$source_dir/tests/study/slurm_cluster.sh"

if [ "$(id -u)" -ne 0 ]; then
  [ "${CI:-}" = true ] && fail "the Slurm test must run under CI, but it needs root"
  echo "SKIP: starting Slurm's daemons needs root" >&2
  exit 77
fi
"$source_dir/scripts/install-packages.sh" munge mariadb-server slurmdbd slurmctld slurmd \
  slurm-client python3-venv

# The user who runs the studies: made once, without a password; its home is made here.
user=morvath-study-test
id "$user" >/dev/null 2>&1 || useradd --system --shell /bin/bash --no-create-home "$user"
make_work_dir
home=$work/home
mkdir "$home"
chown "$user:" "$home"
chmod 755 "$work"
# cmake --install writes its list of installed files into the build folder, which is root's.
manifest=$build_dir/install_manifest.txt
[ -e "$manifest" ] || manifest_made=true
touch "$manifest"
chmod o+w "$manifest"
restore() {
  cluster_stop
  if [ "${manifest_made:-}" = true ]; then rm -f "$manifest"; else chmod o-w "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
cluster_start "$work/cluster" "$user" || fail "the cluster did not start"

# as_user COMMAND: a login shell's environment of the user, nothing of root's.
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
    PATH=/usr/local/bin:/usr/bin:/bin SLURM_CONF="$SLURM_CONF" LANG=C.UTF-8 \
    bash -euo pipefail -c "cd \"\$HOME\" && $1"
}

# The steps of docs/studies.md, with this cluster's account and partition, the tiny study and
# the build under test in place of the documentation's names.
steps=$(awk '/^<!-- cluster steps/ { found = 1; next } found && /^    / { sub(/^    /, ""); print; block = 1; next }
             block && !/^$/ { exit }' "$source_dir/docs/studies.md")
[ -n "$steps" ] || fail "docs/studies.md has no cluster steps"
cp "$source_dir/tests/study/tiny.yaml" "$home/tiny.yaml"
chown "$user:" "$home/tiny.yaml"
steps=${steps//morvath-build/$build_dir}
steps=${steps//STUDY.yaml/tiny.yaml}
steps=${steps//ACCOUNT/$CLUSTER_ACCOUNT}
steps=${steps//PARTITION/$CLUSTER_PARTITION}
as_user "$steps" >"$work/log" 2>&1 || { tail -40 "$work/log"; fail "the documented steps failed"; }
# shellcheck disable=SC2016 # $HOME and $PATH: the user's
python=$(as_user 'PATH=$HOME/morvath-python/bin:$PATH; command -v python3')
[ "$python" != /usr/bin/python3 ] || fail "the study ran on /usr/bin/python3"
results=$home/results/tiny
[ "$(stat -c %U "$results/runs.csv")" = "$user" ] || fail "the results are not the user's"
check_results "$home" "$home/tiny.yaml"
grep -q "^Study tiny in $results: 6 runs, 6 done, 0 running, 0 stopped, 0 to do" "$work/log" ||
  fail "--status does not say the study is done: $(tail -5 "$work/log")"
submitted=$(grep -c "has been submitted with SLURM jobid" "$work/log" || true)
[ "$submitted" -eq 3 ] || fail "$submitted Slurm jobs submitted, not one per batch (3)"

# sacct: the jobs, their user, names and time limits; "minutes NAME" lines for the limits the
# model gives the tiny study's batches.
jobs() { sacct -X -n -P -a --format=JobName%60,User,State,Timelimit,ElapsedRaw; }
model_limits() {
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1] + "/workflow/scripts")
import study_file, study_jobs, study_plan
st = study_file.load(sys.argv[2]); name, generator = st["name"], st["generator"]
for number, runs in study_plan.plan(st, sys.argv[3]).batches().items():
    print(f"{name}.batch{number}|{study_jobs.job_minutes(runs, generator)}")' \
    "$source_dir" "$1" "$2"
}
minutes() { awk -F: '{ print $1 * 60 + $2 }' <<<"$1"; } # Slurm's HH:MM:SS
states=$(jobs)
echo "$states"
while IFS='|' read -r name limit; do
  row=$(grep "^$name|" <<<"$states") || fail "sacct lists no job $name"
  IFS='|' read -r _ owner state time_limit _ <<<"$row"
  [ "$owner|$state" = "$user|COMPLETED" ] || fail "$name: $owner $state"
  [ "$(minutes "$time_limit")" -eq "$limit" ] || fail "$name: limit $time_limit, the model $limit min"
done < <(model_limits "$home/tiny.yaml" "$results")
[ "$(wc -l <<<"$states")" -eq 3 ] || fail "sacct lists other jobs too"
# The job step that runs the batch (srun) has the job's two cores, not Slurm's one.
steps=$(sacct -n -P -a --format=JobID,AllocCPUS | grep -E '^[0-9]+\.0\|')
[ "$(grep -c '|2$' <<<"$steps")" -eq 3 ] || fail "the job steps do not have two cores: $steps"

# Two studies of one run each, the second about 100 times the first's cost in the model. Only
# their batches run (--until batch): what is checked is the runs' study.json and sacct, and the
# aggregation's exact law at 10^4 particles takes minutes.
cat >"$home/light.yaml" <<EOF
name: light
particles: [10]
energy_per_particle: [10]
cycles: [20]
equilibration: [1]
MaxEnergy: [12]
repeats: 1
EOF
sed 's/^name: light/name: heavy/; s/^particles: .*/particles: [10000]/; s/^cycles: .*/cycles: [60]/' \
  "$home/light.yaml" >"$home/heavy.yaml"
chown "$user:" "$home/light.yaml" "$home/heavy.yaml"
for study in light heavy; do
  as_user "PATH=\$HOME/morvath/bin:\$HOME/morvath-python/bin:\$PATH
    morvath-study $study.yaml --profile slurm --default-resources slurm_account=$CLUSTER_ACCOUNT \
      slurm_partition=$CLUSTER_PARTITION --until batch" >"$work/$study.log" 2>&1 ||
    { tail -30 "$work/$study.log"; fail "the $study study failed"; }
done
/usr/bin/python3 - "$source_dir" "$home/results" <<'CHECK' || fail "the cost model misses"
import json, sys
sys.path.insert(0, sys.argv[1] + "/workflow/scripts")
import study_file, study_jobs, study_plan
predicted = {}
for name in ("light", "heavy"):
    st = study_file.load(f"{sys.argv[2]}/../{name}.yaml")
    (run,) = study_plan.plan(st, f"{sys.argv[2]}/{name}").runs
    facts = json.loads(open(f"{sys.argv[2]}/{name}/runs/{run.folder}/study.json").read())
    measured = facts["cpu_seconds"]
    predicted[name] = study_jobs.run_seconds(run, st["generator"])
    limit = study_jobs.job_minutes([run], st["generator"])
    print(f"{name}: model {predicted[name]:.2f} s, measured {measured:.2f} s CPU, limit"
          f" {limit} min")
    # The limit holds (the margin covers the measured time) and is not wasted (the model is
    # within the margin of what the run took).
    assert measured <= study_jobs.TIME_MARGIN * predicted[name], name
    assert predicted[name] <= study_jobs.TIME_MARGIN * measured, name
ratio = predicted["heavy"] / predicted["light"]
print(f"model heavy / light: {ratio:.0f}")
assert 50 <= ratio <= 200, ratio
CHECK
states=$(jobs)
for study in light heavy; do
  row=$(grep "^$study.batch0|" <<<"$states") || fail "sacct lists no job $study.batch0"
  IFS='|' read -r _ _ state time_limit elapsed <<<"$row"
  expected=$(model_limits "$home/$study.yaml" "$home/results/$study" | cut -d'|' -f2)
  if [ "$state" != COMPLETED ] || [ "$(minutes "$time_limit")" -ne "$expected" ]; then
    fail "$study: $state, limit $time_limit, the model's $expected min"
  fi
  echo "$study: job limit $time_limit, elapsed ${elapsed} s"
done

# A run of about 80 s of work (sized by the speed of its blocks here; the same run going on
# beside it, uninterrupted, for its files, slows it further) in the partition whose jobs may take
# a minute: at the limit Slurm ends the job (morvath stops with a checkpoint, or is killed by
# srun and goes on from its last one, here at most 5 s old), and the batch, submitted again
# (the profile's restart-times), goes on from there. Only the batch runs (--until batch): the
# aggregation's exact law at 10^5 particles would take minutes.
probe=$work/probe
mkdir "$probe"
block_seconds=$(cd "$probe" && /usr/bin/time -f %e "$bin_dir/morvath" @particles 100000 \
  @MaxEnergy 12 @TotEnergy 1000000 @equilibration 1 @cycles 2 2>&1 >/dev/null | tail -1)
cycles=$(/usr/bin/python3 -c 'import math, sys
print(max(3, math.ceil(80 / (float(sys.argv[1]) / 2))))' "$block_seconds")
printf '%s\n' "name: overlimit" "particles: [100000]" "energy_per_particle: [10]" \
  "cycles: [$cycles]" "equilibration: [1]" "MaxEnergy: [12]" "repeats: 1" \
  "checkpoint_interval: 5" "slurm:" \
  "  partition: $CLUSTER_SHORT_PARTITION" "  runtime: 1" >"$home/overlimit.yaml"
chown "$user:" "$home/overlimit.yaml"
/usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1] + "/workflow/scripts")
import run_batch, study_file, study_plan
st = study_file.load(sys.argv[2]); (run,) = study_plan.plan(st, sys.argv[3]).runs
print(run_batch.run_args_text(run, st["first_seed"], st["generator"]), end="")' \
  "$source_dir" "$home/overlimit.yaml" "$work/nowhere" >"$probe/run.args"
run_uninterrupted "$probe/run.args" "$work/uninterrupted" &
uninterrupted=$!
as_user "PATH=\$HOME/morvath/bin:\$HOME/morvath-python/bin:\$PATH
  morvath-study overlimit.yaml --profile slurm --default-resources \
    slurm_account=$CLUSTER_ACCOUNT --until batch" >"$work/overlimit.log" 2>&1 ||
  { tail -30 "$work/overlimit.log"; fail "the study of a run over the limit failed"; }
wait "$uninterrupted" || fail "the uninterrupted run failed"
states=$(jobs | grep "^overlimit.batch0|") || fail "sacct lists no job overlimit.batch0"
echo "$states"
grep -q "|TIMEOUT|" <<<"$states" || fail "no job of the run ended by the time limit"
[ "$(tail -1 <<<"$states" | cut -d'|' -f3)" = COMPLETED ] || fail "the last job did not complete"
grep -q "study run stopped: .N100000-" "$home"/results/overlimit/.snakemake/slurm_logs/*/*.log ||
  fail "no job says where its run goes on"
run_folder=$(echo "$home"/results/overlimit/runs/N100000-*)
starts=$(sweeps_at_starts "$run_folder")
[[ $starts =~ ^0( [1-9][0-9]*)+$ ]] || fail "the run was taken up at sweeps $starts"
same_files "$run_folder" "$work/uninterrupted"
echo "a run of $cycles blocks over a one-minute limit, taken up at sweeps $starts"
echo "studies on Slurm as $user: the documented steps finish the tiny study; names, limits ok"
