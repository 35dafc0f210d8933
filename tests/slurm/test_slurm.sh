#!/bin/sh
# A Slurm for tests, from Debian's packages (slurm-wlm, munge), with everything of its own: munge
# key and socket (in a folder of their own), configuration, state, logs, ports. It does not touch
# a Slurm or munge that may already run on the machine.
#
#   test_slurm.sh up DIR [NODE...]  start munged, slurmctld and a slurmd per node; wait until
#                                   every node is idle; write DIR/env (source it: SLURM_CONF for
#                                   srun)
#   test_slurm.sh down DIR          stop them again (safe to repeat)
#
# Without NODEs there is one node, this machine under its own name. With NODEs, each is a slurmd
# of its own (slurmd -N NODE, a port of its own) in a UTS namespace of its own whose host name is
# NODE, so that the programs it starts see that host name, as on a cluster of that many hosts.
set -eu

command=$1
dir=$2
shift 2

down() {
    for pidFile in "$dir"/slurmd*.pid "$dir/slurmctld.pid" "$dir/munged.pid"; do
        if [ -f "$pidFile" ]; then
            pid=$(cat "$pidFile")
            kill "$pid" 2>/dev/null || true
            for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.3; done
            kill -9 "$pid" 2>/dev/null || true
            rm -f "$pidFile"
        fi
    done
    if [ -f "$dir/munge.dir" ]; then
        rm -rf "$(cat "$dir/munge.dir")"
        rm -f "$dir/munge.dir"
    fi
}

if [ "$command" = down ]; then
    down
    exit 0
fi
[ "$command" = up ] || { echo "usage: $0 up|down DIR" >&2; exit 2; }

for tool in munged mungekey slurmctld slurmd srun sinfo scontrol unshare; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian: slurm-wlm, munge)" >&2; exit 3; }
done
[ "$(id -u)" -eq 0 ] || { echo "starting slurmd needs root" >&2; exit 3; }

mkdir -p "$dir/state" "$dir/spool"
trap 'down' EXIT  # stop what was started if the rest fails; cleared on success

# munged runs as the munge user, with a key of its own, in a folder that user can reach
# (DIR itself may lie in a folder only root may enter).
munge=$(mktemp -d /tmp/membench-munge-XXXXXX)
echo "$munge" >"$dir/munge.dir"
chown munge "$munge"
chmod 755 "$munge"
mungekey --create --keyfile="$munge/munge.key"
chown munge "$munge/munge.key"
chmod 600 "$munge/munge.key"
runuser -u munge -- munged --key-file="$munge/munge.key" --socket="$munge/munge.socket" \
    --pid-file="$munge/munged.pid" --log-file="$munge/munged.log" --seed-file="$munge/munged.seed"
cp "$munge/munged.pid" "$dir/munged.pid"

# Ports of this run's own, away from Slurm's defaults: the controller's, then one per node.
base=$((20000 + ($$ % 1000) * 10))
if [ "$#" -eq 0 ]; then
    nodes=$(hostname -s)
    nodeLines="NodeName=$nodes NodeAddr=127.0.0.1 CPUs=8 RealMemory=16384 State=UNKNOWN"
    slurmdFiles="SlurmdPidFile=$dir/slurmd.pid
SlurmdLogFile=$dir/slurmd.log"
else
    nodes=$*
    nodeLines=""
    port=$((base + 1))
    for node in $nodes; do
        nodeLines="$nodeLines
NodeName=$node NodeHostname=$node NodeAddr=127.0.0.1 Port=$port CPUs=8 RealMemory=16384 State=UNKNOWN"
        port=$((port + 1))
    done
    slurmdFiles="SlurmdPidFile=$dir/slurmd-%n.pid
SlurmdLogFile=$dir/slurmd-%n.log"
    mkdir -p "$dir/spool"
fi
# Addresses are given, so that nothing depends on resolving this host's name.
cat >"$dir/slurm.conf" <<CONF
ClusterName=membench
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$base
SlurmdPort=$((base + 1))
AuthType=auth/munge
AuthInfo=socket=$munge/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmctldLogFile=$dir/slurmctld.log
$slurmdFiles
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
# More CPUs and memory than the machine has, so that small jobs fit on a 2-core machine (and the
# job scripts' own --mem-per-cpu=1G is granted); slurmd takes the configured counts instead of
# refusing the node.
SlurmdParameters=config_overrides
$nodeLines
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
echo "SLURM_CONF=$dir/slurm.conf; export SLURM_CONF" >"$dir/env"
export SLURM_CONF="$dir/slurm.conf"

slurmctld -i
if [ "$#" -eq 0 ]; then
    mkdir -p "$dir/spool/$nodes"
    slurmd
else
    for node in $nodes; do
        mkdir -p "$dir/spool/$node"
        unshare --uts sh -c 'hostname "$1" && exec slurmd -N "$1"' sh "$node"
    done
fi

# Wait until every node takes jobs.
for _ in $(seq 60); do
    ready=yes
    for node in $nodes; do
        state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
        case "$state" in
            idle*) ;;
            down*|drain*) ready=no; scontrol update nodename="$node" state=resume 2>/dev/null || true ;;
            *) ready=no ;;
        esac
    done
    if [ "$ready" = yes ]; then trap - EXIT; exit 0; fi
    sleep 0.5
done
echo "the Slurm nodes did not all become idle ($(sinfo -h -N -o '%N %T' 2>&1 | tr '\n' ' ')); logs in $dir" >&2
tail -n 20 "$dir"/slurm*.log >&2 || true
exit 1
