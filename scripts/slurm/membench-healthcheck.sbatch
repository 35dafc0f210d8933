#!/bin/bash
# A health check of memory allocation on the nodes of a Slurm allocation: runs cluster-membench
# a few times over them, checks every node against a known-good reference, writes the check's
# metrics for node_exporter's textfile collector, and, when asked, drains the nodes that fail.
#
#   sbatch --nodes=64 --reservation=maint scripts/slurm/membench-healthcheck.sbatch
#   MEMBENCH_MAKE_REFERENCE=/etc/cluster-membench/ref.json sbatch --nodes=64 ... (make the reference)
#
# Environment (sbatch passes the submitting shell's on):
#   MEMBENCH_REFERENCE=FILE        the reference to check against (cluster-membench-results reference)
#   MEMBENCH_MAKE_REFERENCE=FILE   make that reference from this job's runs instead of checking
#   MEMBENCH_RUNS=3                runs of the benchmark
#   MEMBENCH_RANKS_PER_NODE=1      worker ranks per node; rank 0 runs beside the first node's
#   MEMBENCH_TOLERANCE=0.10        a node fails below (1 - tolerance) x its reference
#   MEMBENCH_TEXTFILE_DIR=DIR      write the check's metrics to DIR/cluster_membench_check.prom
#   MEMBENCH_DRAIN=1               drain every node that fails (otherwise report only)
#   MEMBENCH_WORKDIR=DIR           where the runs go (default ./membench-healthcheck-<job id>)
#   MEMBENCH_PROGRAM, MEMBENCH_READER   the programs (default: ./build, else installed ones)
#
# Exit status: the check's: 0 when every node passes, 4 when a node fails or is missing, 1 for
# input that cannot be read; 2 when this job is not set up to run.
#SBATCH --job-name=membench-healthcheck
#SBATCH --nodes=2
#SBATCH --ntasks-per-node=1
#SBATCH --mem-per-cpu=1G
#SBATCH --time=00:20:00
#SBATCH --output=membench-healthcheck-%j.out
set -euo pipefail
me=membench-healthcheck

# A program: as named, else built in ./build, else installed.
programOf() {  # variable value, name
  if [ -n "$1" ]; then echo "$1"; elif [ -x "./build/$2" ]; then echo "./build/$2"; else command -v "$2" || echo "./build/$2"; fi
}
program=$(programOf "${MEMBENCH_PROGRAM:-}" cluster-membench)
reader=$(programOf "${MEMBENCH_READER:-}" cluster-membench-results)
runs=${MEMBENCH_RUNS:-3}
perNode=${MEMBENCH_RANKS_PER_NODE:-1}
tolerance=${MEMBENCH_TOLERANCE:-0.10}
workdir=${MEMBENCH_WORKDIR:-$PWD/membench-healthcheck-${SLURM_JOB_ID:-$$}}
nodes=${SLURM_JOB_NUM_NODES:?this is a Slurm batch job: submit it with sbatch}
if [ -z "${MEMBENCH_MAKE_REFERENCE:-}" ] && [ ! -f "${MEMBENCH_REFERENCE:-}" ]; then
  echo "$me: set MEMBENCH_REFERENCE to a reference file (or MEMBENCH_MAKE_REFERENCE to make one)" >&2
  exit 2
fi

# Each node's Slurm name and the host name its processes report, as "NODE HOST" lines.
mkdir -p "$workdir"
srun --nodes="$nodes" --ntasks-per-node=1 bash -c 'echo "$SLURMD_NODENAME $(hostname)"' | sort -u >"$workdir/nodes.txt"
hosts=$(awk '{ print $2 }' "$workdir/nodes.txt" | paste -sd, -)

# The runs: rank 0 first on the first node, and every node with workers of its own, so that every
# node has worker figures (rank 0 measures alone, and is not checked). Each rank first records the
# facts of its host and process beside the run (cluster-membench-facts, beside the program), so
# that a failing node's differences from the others can be named.
facts=$(dirname "$program")/cluster-membench-facts
[ -x "$facts" ] || facts=$(command -v cluster-membench-facts || echo true)
tasks=$((nodes * perNode + 1))
for run in $(seq "$runs"); do
  folder=$workdir/run-$run
  mkdir -p "$folder"
  echo "$me: run $run of $runs: $tasks ranks on $nodes nodes" >&2
  srun --nodes="$nodes" --ntasks="$tasks" --overcommit --distribution=block --mpi=pmix --input=0 \
       --chdir="$folder" /bin/sh -c '"$0" --rank "$SLURM_PROCID" --output "facts.rank-$SLURM_PROCID.json" || true; exec "$1"' \
       "$facts" "$program" </dev/null >"$folder/console.txt"
done

if [ -n "${MEMBENCH_MAKE_REFERENCE:-}" ]; then
  "$reader" reference "$workdir" >"$MEMBENCH_MAKE_REFERENCE.partial"
  mv "$MEMBENCH_MAKE_REFERENCE.partial" "$MEMBENCH_MAKE_REFERENCE"
  echo "$me: reference of $nodes nodes written to $MEMBENCH_MAKE_REFERENCE" >&2
  exit 0
fi

# The check, only of this allocation's nodes and of their workers: the reference's other nodes
# did not take part, and rank 0's node is measured alone.
check=("$reader" check --reference "$MEMBENCH_REFERENCE" --tolerance "$tolerance" --hosts "$hosts" --role worker)
status=0
"${check[@]}" "$workdir" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 4 ] || exit "$status"
"${check[@]}" --format csv --output "$workdir/check.csv" "$workdir" 2>/dev/null || true
if [ -n "${MEMBENCH_TEXTFILE_DIR:-}" ]; then
  "${check[@]}" --format prometheus --output "$MEMBENCH_TEXTFILE_DIR/cluster_membench_check.prom" "$workdir" \
      2>/dev/null || [ $? -eq 4 ] || echo "$me: the metrics could not be written to $MEMBENCH_TEXTFILE_DIR" >&2
fi

if [ "${MEMBENCH_DRAIN:-0}" = 1 ] && [ "$status" -eq 4 ]; then
  # Per failing host its worst row: "cluster-membench: AllocateAndKeep 0.49x reference".
  awk -F, 'NR > 1 && ($8 == "fail" || $8 == "missing") {
             ratio = ($6 == "" ? -1 : $6 + 0)
             if (!($1 in worst) || ratio < worst[$1]) { worst[$1] = ratio; workload[$1] = $2 }
           }
           END { for (host in worst) print host, workload[host], worst[host] }' "$workdir/check.csv" |
  while read -r host workload ratio; do
    node=$(awk -v host="$host" '$2 == host { print $1; exit }' "$workdir/nodes.txt")
    [ -n "$node" ] || node=$host
    if [ "$ratio" = -1 ]; then
      reason="cluster-membench: $workload no figures"
    else
      reason="cluster-membench: $workload $(printf '%.2f' "$ratio")x reference"
    fi
    scontrol update nodename="$node" state=DRAIN reason="$reason"
    echo "$me: drained $node: $reason" >&2
  done
fi
exit "$status"
