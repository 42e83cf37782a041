#!/usr/bin/env bash
# The tests' tiny study on a real Slurm cluster of this one machine, started here from
# Debian's packages (slurm_cluster.sh) and stopped by process id whatever happens: the results
# match the plan, and sacct lists every batch's job COMPLETED. Needs root to start the daemons;
# without it the test is skipped (exit 77) with its reason, except under CI=true, where it
# fails. Usage: test_study_slurm.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1 bin_dir=$2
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
  slurm-client

make_work_dir
trap 'cluster_stop; rm -rf "$work"' EXIT
cluster_start "$work/cluster" || fail "the cluster did not start"
tiny=$source_dir/tests/study/tiny.yaml

# The profile as a user gives it, plus the account and partition of this cluster.
study_snakemake "$work" "$tiny" --cores 1 --profile "$source_dir/profiles/slurm" \
  --default-resources slurm_account="$CLUSTER_ACCOUNT" slurm_partition="$CLUSTER_PARTITION" \
  >"$work/log" 2>&1 || { tail -40 "$work/log"; fail "the study failed on Slurm"; }
check_results "$work" "$tiny"

submitted=$(grep -c "has been submitted with SLURM jobid" "$work/log" || true)
[ "$submitted" -eq 3 ] || fail "$submitted Slurm jobs submitted, not one per batch (3)"
states=$(sacct -X -n -P --format=JobName,State | sort)
echo "$states"
[ "$(grep -c '|COMPLETED$' <<<"$states")" -eq 3 ] || fail "sacct does not list 3 jobs COMPLETED"
[ "$(wc -l <<<"$states")" -eq 3 ] || fail "sacct lists other jobs too"
echo "tiny study on Slurm: results complete, 3 jobs COMPLETED"
