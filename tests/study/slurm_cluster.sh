# shellcheck shell=bash
# A Slurm cluster of one machine for the tests, from Debian's packages: munged, MariaDB,
# slurmdbd, slurmctld and slurmd, all with their configuration, state, sockets and logs in one
# private folder and on free loopback ports, none of them the defaults. Source this file, then
#   cluster_start FOLDER [USER]
#                          starts everything and waits until the node takes jobs; exports
#                          SLURM_CONF, and CLUSTER_ACCOUNT and CLUSTER_PARTITION for jobs;
#                          CLUSTER_SHORT_PARTITION's jobs may take at most a minute.
#                          USER (besides root) may submit jobs, which then run as USER
#   cluster_stop           stops what cluster_start started, by process id (call it from a trap)
# Every wait is bounded; a failure prints the daemon's log and returns non-zero.

CLUSTER_ACCOUNT=studies
CLUSTER_PARTITION=studies
CLUSTER_SHORT_PARTITION=short
cluster_pids=()

cluster_log() { echo "slurm cluster: $*" >&2; }

# Four free loopback ports, printed on one line.
free_ports() {
  /usr/bin/python3 -c '
import socket
sockets = [socket.socket() for _ in range(4)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in sockets])'
}

# wait_for SECONDS DESCRIPTION COMMAND...: runs COMMAND every half second until it succeeds.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      cluster_log "gave up after ${seconds} s waiting for $what"
      return 1
    fi
    sleep 0.5
  done
}

# start_daemon LOG COMMAND...: starts a daemon that stays in the foreground, remembering its id.
start_daemon() {
  local log=$1
  shift
  "$@" >>"$log" 2>&1 &
  cluster_pids+=($!)
}

show_logs() {
  local log
  for log in "$cluster_dir"/*.log; do
    echo "---- $log (last lines)" >&2
    tail -n 15 "$log" >&2
  done
}

write_slurm_conf() {
  cat >"$cluster_dir/slurm.conf" <<EOF
ClusterName=morvathtest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$cluster_dir/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$cluster_dir/ctld
SlurmdSpoolDir=$cluster_dir/slurmd
SlurmctldPidFile=$cluster_dir/slurmctld.pid
SlurmdPidFile=$cluster_dir/slurmd.pid
SlurmctldLogFile=$cluster_dir/slurmctld.log
SlurmdLogFile=$cluster_dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=127.0.0.1
AccountingStoragePort=$dbd_port
# For a connection to slurmdbd this names munged's socket, not a password.
AccountingStoragePass=$cluster_dir/munge.socket
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
ReturnToService=2
SlurmdTimeout=60
NodeName=morvathnode NodeHostname=$(hostname) NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=2000 State=UNKNOWN
PartitionName=$CLUSTER_PARTITION Nodes=morvathnode Default=YES MaxTime=60 State=UP
PartitionName=$CLUSTER_SHORT_PARTITION Nodes=morvathnode MaxTime=1 State=UP
EOF
  # slurmdbd reads its file from the folder of SLURM_CONF; it holds the database's access.
  cat >"$cluster_dir/slurmdbd.conf" <<EOF
AuthType=auth/munge
AuthInfo=socket=$cluster_dir/munge.socket
DbdHost=localhost
DbdAddr=127.0.0.1
DbdPort=$dbd_port
SlurmUser=root
PidFile=$cluster_dir/slurmdbd.pid
LogFile=$cluster_dir/slurmdbd.log
StorageType=accounting_storage/mysql
StorageHost=127.0.0.1
StoragePort=$db_port
StorageUser=root
StorageLoc=slurm_acct_db
EOF
  chmod 600 "$cluster_dir/slurmdbd.conf"
}

start_munge() {
  dd if=/dev/urandom of="$cluster_dir/munge.key" bs=1024 count=1 status=none
  chmod 400 "$cluster_dir/munge.key"
  start_daemon "$cluster_dir/munged.out.log" munged --foreground --force \
    --socket="$cluster_dir/munge.socket" --key-file="$cluster_dir/munge.key" \
    --pid-file="$cluster_dir/munged.pid" --log-file="$cluster_dir/munged.log" \
    --seed-file="$cluster_dir/munged.seed"
  wait_for 20 munged test -S "$cluster_dir/munge.socket"
}

# MariaDB on loopback only, without grant tables: no password exists to leak, and only this
# machine's processes reach the private port.
start_database() {
  mariadb-install-db --no-defaults --user=root --datadir="$cluster_dir/db" \
    --auth-root-authentication-method=normal --skip-test-db >"$cluster_dir/db-install.log" 2>&1 ||
    return 1
  start_daemon "$cluster_dir/mariadb.log" mariadbd --no-defaults --user=root \
    --datadir="$cluster_dir/db" --socket="$cluster_dir/mysql.sock" --port="$db_port" \
    --bind-address=127.0.0.1 --skip-grant-tables --pid-file="$cluster_dir/mariadb.pid" \
    --innodb-buffer-pool-size=64M
  wait_for 60 MariaDB mariadb-admin --no-defaults --socket="$cluster_dir/mysql.sock" ping
}

register_account() {
  local user
  sacctmgr -i add cluster morvathtest &&
    sacctmgr -i add account "$CLUSTER_ACCOUNT" cluster=morvathtest || return 1
  for user in "$@"; do
    sacctmgr -i add user "$user" account="$CLUSTER_ACCOUNT" cluster=morvathtest || return 1
  done
}

node_idle() { sinfo -h -n morvathnode -o %t | grep -qx idle; }

cluster_start() {
  cluster_dir=$1
  local users=("${USER:-$(id -un)}" "${@:2}")
  mkdir -p "$cluster_dir/ctld" "$cluster_dir/slurmd"
  # Users reach slurm.conf and munged's socket here; the keys and the database stay root's.
  chmod 755 "$cluster_dir"
  export USER=${USER:-$(id -un)} # Snakemake's Slurm executor reads it
  export SLURM_CONF=$cluster_dir/slurm.conf
  read -r db_port dbd_port ctld_port slurmd_port < <(free_ports)
  write_slurm_conf
  cluster_log "munged, MariaDB :$db_port, slurmdbd :$dbd_port, slurmctld :$ctld_port," \
    "slurmd :$slurmd_port in $cluster_dir"
  start_munge || { show_logs; return 1; }
  start_database || { show_logs; return 1; }
  start_daemon "$cluster_dir/slurmdbd.out.log" slurmdbd -D
  wait_for 60 slurmdbd sacctmgr -n list cluster || { show_logs; return 1; }
  register_account "${users[@]}" >"$cluster_dir/sacctmgr.log" 2>&1 || { show_logs; return 1; }
  start_daemon "$cluster_dir/slurmctld.out.log" slurmctld -D -i
  wait_for 60 slurmctld scontrol ping || { show_logs; return 1; }
  start_daemon "$cluster_dir/slurmd.out.log" slurmd -D -N morvathnode
  wait_for 90 "the node to be idle" node_idle || { show_logs; return 1; }
  export CLUSTER_ACCOUNT CLUSTER_PARTITION CLUSTER_SHORT_PARTITION
}

# Stops the daemons in the reverse order of their start: SIGTERM, then SIGKILL to those still
# there after 15 s.
cluster_stop() {
  local pid i
  for ((i = ${#cluster_pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${cluster_pids[i]}" 2>/dev/null || true
  done
  for pid in "${cluster_pids[@]}"; do
    for _ in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  cluster_pids=()
}
