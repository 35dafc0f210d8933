#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# A health check of memory allocation on the nodes of a Slurm allocation: measures every node
# with cluster-membench, checks it against a known-good reference, writes the check's metrics for
# node_exporter's textfile collector, and, when asked, drains the nodes that fail or are broken.
#
#   sbatch --nodes=64 --reservation=maint scripts/slurm/membench-healthcheck.sbatch
#   MEMBENCH_MAKE_REFERENCE=/etc/cluster-membench/ref.json sbatch --nodes=64 ... (make the reference)
#
# Each node is measured on its own: every run is a job step of one node, rank 0 and the node's
# workers together, and the nodes' steps run side by side. A node that crashes, stops answering,
# runs out of memory or cannot start the program costs no other node its verdict, every node
# has the same layout, and rank 0 of each step measures its own node alone as the baseline.
# Every step is bounded twice: rank 0 waits at most MEMBENCH_WAIT_LIMIT seconds for a worker's
# figures, and a step that has not ended after MEMBENCH_STEP_LIMIT seconds is ended. A node whose
# run did not end well is not run again. The verdict on each node (pass, fail, broken and why)
# and which nodes to drain are decided by cluster-membench-results check; this script only hands
# the names it was given, which are always names of this job's nodes, to scontrol.
#
# Environment (sbatch passes the submitting shell's on):
#   MEMBENCH_REFERENCE=FILE        the reference to check against (cluster-membench-results reference)
#   MEMBENCH_MAKE_REFERENCE=FILE   make that reference from this job's runs instead of checking
#   MEMBENCH_RUNS=3                runs on each node
#   MEMBENCH_RANKS_PER_NODE=1      worker ranks on each node, beside the node's rank 0
#   MEMBENCH_TOLERANCE=0.10        a node fails below (1 - tolerance) x its reference
#   MEMBENCH_BUSY_LOAD=1           a node whose recorded load was above this many times its CPUs
#                                  was busy: it is measured once more, and never drained for it
#   MEMBENCH_WAIT_LIMIT=120        seconds rank 0 waits for one worker's figures
#   MEMBENCH_STEP_LIMIT=300        seconds after which a run that has not ended is ended
#   MEMBENCH_TEXTFILE_DIR=DIR      write the check's metrics to DIR/cluster_membench_check.prom
#   MEMBENCH_DRAIN=1               drain every node that fails or is broken (otherwise report only)
#   MEMBENCH_DRAIN_MAX=N           drain none when more than N nodes fail (default: a quarter of
#                                  the nodes, at least 1)
#   MEMBENCH_WORKDIR=DIR           where the runs go: made new (default: a new folder
#                                  ./membench-healthcheck-<job id>.XXXXXX)
#   MEMBENCH_PROGRAM, MEMBENCH_READER   the programs (default: the installed ones, on PATH)
#   MEMBENCH_FACTS_PROGRAM         the recorder of each rank's host facts (default: beside the
#                                  program, else on PATH; the facts name busy and different hosts)
#
# Exit status: 0 when every node passes; 4 when a node fails or is broken (drained when asked),
# or more fail than may be drained (none drained); 2 when the check cannot run: not set up, a
# reference that cannot be read, a program missing, every node failing the same way before its
# first figure (nothing is drained then).
#SBATCH --job-name=membench-healthcheck
#SBATCH --nodes=2
#SBATCH --ntasks-per-node=2
#SBATCH --mem-per-cpu=1G
#SBATCH --time=00:20:00
#SBATCH --exclusive
#SBATCH --output=membench-healthcheck-%j.out
#SBATCH --open-mode=append
set -uo pipefail  # not -e: one node's failure must not end the check of the others
me=membench-healthcheck

cannotRun() {
  echo "$me: $*; no node is drained" >&2
  exit 2
}

# The scripts' library, beside the script that was submitted: Slurm runs a copy of it from its
# spool folder and names the file it was given (Command=); run by hand, it is where it is.
scriptFolder() {
  local command=""
  if [ -n "${SLURM_JOB_ID:-}" ]; then
    command=$(scontrol show job "$SLURM_JOB_ID" 2>/dev/null | sed -n 's/^ *Command=//p' | head -n 1)
  fi
  [ -f "$command" ] || command=$0
  dirname -- "$command"
}
library=""
for candidate in "$(scriptFolder)/lib" "$(scriptFolder)/../lib"; do
  [ -f "$candidate/trusted_path.sh" ] && { library=$candidate; break; }
done
[ -n "$library" ] || cannotRun "its library (lib/trusted_path.sh) is not beside the script submitted; submit the installed file by its path"
# shellcheck source=../lib/trusted_path.sh
source "$library/trusted_path.sh"
# shellcheck source=../lib/version.sh
source "$library/version.sh"
# shellcheck source=../lib/checks.sh
source "$library/checks.sh"
# shellcheck source=../lib/programs.sh
source "$library/programs.sh"
# Asked what it is, it says so and runs nothing.
case "${1:-}" in
  -h | --help) scriptHelp "$0" '^#SBATCH'; exit 0 ;;
  --version) echo "$(basename "$0") $(membenchVersion "$library")"; exit 0 ;;
  "") ;;
  *) echo "$me: it takes no arguments but --help and --version (its settings are in the environment; see --help)" >&2; exit 2 ;;
esac
refuseForeignJobOutput "$me"
# shellcheck source=../lib/slurm.sh
source "$library/slurm.sh"
# shellcheck source=../lib/health.sh
source "$library/health.sh"

# A path root writes, reads with authority or takes a program from: no other user may steer it.
trusted() {  # what, path
  local refusal
  refusal=$(pathRefusal "$2") || cannotRun "$1: $refusal"
}

# A setting that must be a whole number from MIN to MAX: its value, or the check does not run.
wholeNumber() {  # name, value, min, max
  wholeNumberIn "$2" "$3" "$4" || cannotRun "$1 must be a whole number from $3 to $4, not '$2'"
  echo "$2"
}

# A program: as named, else the installed one on PATH. Never one from the current folder.
programOf() {  # setting, value, name
  local program=$2
  [ -n "$program" ] || program=$(command -v "$3") || cannotRun "$3 is not installed; set $1 to it"
  [ -f "$program" ] && [ -x "$program" ] || cannotRun "$1: $program is not a program"
  echo "$program"
}

[ -n "${SLURM_JOB_ID:-}" ] && [ -n "${SLURM_JOB_NODELIST:-}" ] ||
  cannotRun "this is a Slurm batch job: submit it with sbatch"
# The job's output file is opened by Slurm in the folder it was submitted from, before this
# script runs: that folder must be one no other user controls (submit from a folder of your own).
trusted "the submission folder" "${SLURM_SUBMIT_DIR:-$PWD}"
if [ -z "${MEMBENCH_MAKE_REFERENCE:-}" ] && [ ! -f "${MEMBENCH_REFERENCE:-}" ]; then
  cannotRun "set MEMBENCH_REFERENCE to a reference file (or MEMBENCH_MAKE_REFERENCE to make one)"
fi
program=$(programOf MEMBENCH_PROGRAM "${MEMBENCH_PROGRAM:-}" cluster-membench) || exit 2
reader=$(programOf MEMBENCH_READER "${MEMBENCH_READER:-}" cluster-membench-results) || exit 2
trusted MEMBENCH_PROGRAM "$program"
trusted MEMBENCH_READER "$reader"
[ -z "${MEMBENCH_REFERENCE:-}" ] || trusted MEMBENCH_REFERENCE "$MEMBENCH_REFERENCE"
[ -z "${MEMBENCH_MAKE_REFERENCE:-}" ] || trusted MEMBENCH_MAKE_REFERENCE "$MEMBENCH_MAKE_REFERENCE"
[ -z "${MEMBENCH_TEXTFILE_DIR:-}" ] || trusted MEMBENCH_TEXTFILE_DIR "$MEMBENCH_TEXTFILE_DIR"

# Everything the check will write, and the reference it reads, is checked now, before any node
# is measured: a path that cannot be written is not found out after the runs.
writableFolder() {  # setting, folder
  [ -d "$2" ] && [ -w "$2" ] || cannotRun "$1: the folder $2 does not exist or cannot be written"
}
[ -z "${MEMBENCH_MAKE_REFERENCE:-}" ] || writableFolder MEMBENCH_MAKE_REFERENCE "$(dirname -- "$MEMBENCH_MAKE_REFERENCE")"
[ -z "${MEMBENCH_TEXTFILE_DIR:-}" ] || writableFolder MEMBENCH_TEXTFILE_DIR "$MEMBENCH_TEXTFILE_DIR"
if [ -z "${MEMBENCH_MAKE_REFERENCE:-}" ]; then
  said=$("$reader" check --reference "$MEMBENCH_REFERENCE" 2>&1 >/dev/null) ||
    cannotRun "MEMBENCH_REFERENCE: ${said#cluster-membench-results: }"
fi
runs=$(wholeNumber MEMBENCH_RUNS "${MEMBENCH_RUNS:-3}" 1 1000) || exit 2
perNode=$(wholeNumber MEMBENCH_RANKS_PER_NODE "${MEMBENCH_RANKS_PER_NODE:-1}" 1 4095) || exit 2
waitLimit=$(wholeNumber MEMBENCH_WAIT_LIMIT "${MEMBENCH_WAIT_LIMIT:-120}" 1 86400) || exit 2
stepLimit=$(wholeNumber MEMBENCH_STEP_LIMIT "${MEMBENCH_STEP_LIMIT:-300}" 1 86400) || exit 2
tolerance=${MEMBENCH_TOLERANCE:-0.10}
[[ "$tolerance" =~ ^0?\.[0-9]{1,6}$|^0$ ]] || cannotRun "MEMBENCH_TOLERANCE must be a share from 0 to 0.99, not '$tolerance'"
busyLoad=${MEMBENCH_BUSY_LOAD:-1}
[[ "$busyLoad" =~ ^[0-9]{1,6}(\.[0-9]{1,6})?$ ]] || cannotRun "MEMBENCH_BUSY_LOAD must be a number of at most 6 digits and 6 decimals, not '$busyLoad'"
# Without MEMBENCH_DRAIN_MAX the reader takes its default (a quarter of the nodes, at least 1).
drainMax=()
if [ -n "${MEMBENCH_DRAIN_MAX:-}" ]; then
  drainMax=(--drain-max "$(wholeNumber MEMBENCH_DRAIN_MAX "$MEMBENCH_DRAIN_MAX" 0 1000000)") || exit 2
fi
mapfile -t nodes < <(slurm scontrol show hostnames "$SLURM_JOB_NODELIST")
[ "${#nodes[@]}" -gt 0 ] || cannotRun "Slurm names no node of this job"
export MEMBENCH_WAIT_LIMIT=$waitLimit

# The work folder is always new, and only this job's: a folder that exists is never taken over.
if [ -n "${MEMBENCH_WORKDIR:-}" ]; then
  workdir=$MEMBENCH_WORKDIR
  trusted MEMBENCH_WORKDIR "$workdir"
  mkdir -m 700 -- "$workdir" 2>/dev/null || cannotRun "MEMBENCH_WORKDIR $workdir exists or cannot be made: name a new folder"
else
  trusted "the work folder's folder" "$PWD"
  workdir=$(mktemp -d "$PWD/membench-healthcheck-$SLURM_JOB_ID.XXXXXX") || cannotRun "no work folder could be made in $PWD"
fi
workdir=$(cd "$workdir" && pwd -P)

# Each rank first records the facts of its host and process beside the run (cluster-membench-facts,
# beside the program or installed), so that a failing node's differences can be named.
facts=$(factsRecorder "$program")
[ -n "$facts" ] || facts=true
[ "$facts" = true ] || trusted cluster-membench-facts "$facts"
tasks=$((perNode + 1))

# Ends a step that did not end by itself: its processes may be stopped, and a stopped process
# takes only SIGKILL.
endStep() {  # step name
  local step
  step=$(slurm squeue -h -s -j "$SLURM_JOB_ID" -o '%i %j' 2>/dev/null | awk -v name="$1" '$2 == name { print $1; exit }')
  [ -z "$step" ] || slurm scancel --signal=KILL "$step" 2>/dev/null || true
}

# One node's runs, one after the other, until one does not end well. Each run's end goes to the
# node's own outcomes file: "NODE HOST FOLDER ok|status N|timeout N", tab-separated.
measureNode() {  # node
  local node=$1 host run folder started status end
  host=$(slurm scontrol show node -o "$node" 2>/dev/null | sed -n 's/.* NodeHostName=\([^ ]*\).*/\1/p')
  mkdir -p "$workdir/$node"
  # Open MPI's shared-memory files go into the node's own folder of this job, never under
  # names others can foresee in /dev/shm.
  export OMPI_MCA_btl_vader_backing_directory="$workdir/$node"
  for run in $(seq "$runs"); do
    folder=$node/run-$run
    mkdir -p "$workdir/$folder"
    echo "$me: $node: run $run of $runs, $tasks ranks" >&2
    started=$SECONDS
    timeout --kill-after=10 "$stepLimit" \
      "$(slurmPath srun)" --nodes=1 --nodelist="$node" --ntasks="$tasks" --ntasks-per-node="$tasks" --overcommit --kill-on-bad-exit=1 --mpi=pmix \
           --input=0 --chdir="$workdir/$folder" --job-name="$me-$node-$run" \
           /bin/sh -c '"$0" --rank "$SLURM_PROCID" --output "facts.rank-$SLURM_PROCID.json" || true; exec "$1"' \
           "$facts" "$program" </dev/null >"$workdir/$folder/console.txt" 2>"$workdir/$folder/errors.txt"
    status=$?
    end=$(stepEnd "$status" $((SECONDS - started)) "$stepLimit")
    [[ "$end" != timeout* ]] || endStep "$me-$node-$run"
    printf '%s\t%s\t%s\t%s\n' "$node" "$host" "$folder" "$end" >>"$workdir/$node/outcomes.tsv"
    [ "$end" = ok ] || { echo "$me: $node: run $run: $end" >&2; break; }
  done
}

# Whether a name is one Slurm gave this job, whole: never a word of a longer text, never a list.
ofThisJob() {  # name
  local known
  for known in "${nodes[@]}"; do
    [ "$1" != "$known" ] || return 0
  done
  return 1
}

counted() {  # count, thing
  if [ "$1" -eq 1 ]; then echo "1 $2"; else echo "$1 $2s"; fi
}
echo "$me: $(counted "${#nodes[@]}" node), $(counted "$runs" run) each, in $workdir" >&2
for node in "${nodes[@]}"; do
  measureNode "$node" &
done
wait
for node in "${nodes[@]}"; do
  cat "$workdir/$node/outcomes.tsv"
done >"$workdir/outcomes.tsv"

if [ -n "${MEMBENCH_MAKE_REFERENCE:-}" ]; then
  partial=$(mktemp "$(dirname "$MEMBENCH_MAKE_REFERENCE")/.$(basename "$MEMBENCH_MAKE_REFERENCE").XXXXXX") ||
    cannotRun "the reference cannot be written beside $MEMBENCH_MAKE_REFERENCE"
  if ! "$reader" reference --outcomes "$workdir/outcomes.tsv" >"$partial"; then
    rm -f "$partial"
    cannotRun "no reference could be made from these runs"
  fi
  chmod 644 "$partial"
  # -T: a link at the reference's name is replaced, never followed into a folder.
  mv -T -- "$partial" "$MEMBENCH_MAKE_REFERENCE"
  echo "$me: reference of the nodes' runs written to $MEMBENCH_MAKE_REFERENCE" >&2
  exit 0
fi

# The check, of this allocation's nodes and of their workers (rank 0 measures alone, and is not
# checked).
check=("$reader" check --reference "$MEMBENCH_REFERENCE" --tolerance "$tolerance" --busy-load "$busyLoad" --role worker
       --outcomes "$workdir/outcomes.tsv" "${drainMax[@]}")
status=0
"${check[@]}" >"$workdir/check.txt" || status=$?

# A node that was busy during its runs (its recorded load above its CPUs) is measured once more:
# its figures said little. Busy again, it is named and never drained for it.
busyNodes=()
while read -r node; do
  ofThisJob "$node" && busyNodes+=("$node")
done < <(sed -n 's/^BUSY \([^ ]*\) (host .*/\1/p' "$workdir/check.txt")
if [ "$status" -eq 4 ] && [ "${#busyNodes[@]}" -gt 0 ]; then
  echo "$me: busy during their runs, measured once more: ${busyNodes[*]}" >&2
  for node in "${busyNodes[@]}"; do
    mv -T -- "$workdir/$node" "$workdir/$node.busy"
    measureNode "$node" &
  done
  wait
  for node in "${nodes[@]}"; do
    cat "$workdir/$node/outcomes.tsv"
  done >"$workdir/outcomes.tsv"
  status=0
  "${check[@]}" >"$workdir/check.txt" || status=$?
fi
cat "$workdir/check.txt"
case "$status" in
  0 | 4) ;;
  2) echo "$me: no node is drained" >&2; exit 2 ;;  # the reader has said why in one line
  *) cannotRun "the check could not be made (cluster-membench-results check ended with status $status)" ;;
esac
"${check[@]}" --format csv --output "$workdir/check.csv" 2>/dev/null || true
if [ -n "${MEMBENCH_TEXTFILE_DIR:-}" ]; then
  "${check[@]}" --format prometheus --output "$MEMBENCH_TEXTFILE_DIR/cluster_membench_check.prom" 2>/dev/null ||
    [ $? -eq 4 ] || echo "$me: the metrics could not be written to $MEMBENCH_TEXTFILE_DIR" >&2
fi

if [ "${MEMBENCH_DRAIN:-0}" = 1 ] && [ "$status" -eq 4 ]; then
  drainNamedNodes "$me" "${nodes[@]}" < <("${check[@]}" --format drain 2>/dev/null)
fi
exit "$status"
