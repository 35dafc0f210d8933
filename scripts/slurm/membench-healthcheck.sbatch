#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# A health check of memory allocation on the nodes of a Slurm allocation: measures every node
# with cluster-membench, checks it against a known-good reference, writes the check's metrics for
# node_exporter's textfile collector, and, when asked, drains the nodes that fail or are broken.
#
#   sbatch --nodes=64 --reservation=maint membench-healthcheck.sbatch
#   membench-healthcheck.sbatch --help | --version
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
#   MEMBENCH_MAKE_REFERENCE=FILE   make that reference from this job's runs instead of checking;
#                                  runs too noisy for a reference (scattering, or beside other
#                                  processes' load) are refused, unless MEMBENCH_ACCEPT_NOISY=1
#   MEMBENCH_RUNS=3                runs on each node
#   MEMBENCH_RANKS_PER_NODE=1      worker ranks on each node, beside the node's rank 0
#   MEMBENCH_TOLERANCE=0.10        a node fails below (1 - tolerance) x its reference
#   MEMBENCH_BUSY_LOAD=1           a node whose recorded load was above this many times its CPUs
#                                  (or its CPU steal above this many times 10 %)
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
# Every node ends with one outcome: pass, fail, broken, or not measured with its cause (busy
# twice; its runs cut by the job's time limit or its cancelling). Not measured is never a pass,
# and never drained. The job checks at its start that its time limit covers its worst case
# (MEMBENCH_RUNS runs of MEMBENCH_STEP_LIMIT each); a busy node's second measuring is cut to the
# time left. Ended from outside (its time limit, scancel), it records the nodes whose runs had
# not ended as not measured, writes their metrics, drains nothing and ends with status 5.
# Each node's outcome is written to the work folder's nodes.tsv ("NODE<tab>OUTCOME<tab>REASON").
#
# Its output goes to membench-healthcheck-<job id>.out in the submission folder, made new by
# the job itself (Slurm is given /dev/null, so that it never opens a name another user could
# plant there); submitted by root from a folder another user could steer, to
# /var/log/cluster-membench/, where the line refusing the check says why. An --output given to
# sbatch is used as given.
#
# Exit status: 0 when every node passes; 4 when a node fails or is broken (drained when asked),
# or more fail than may be drained (none drained); 5 when none fails but a node was not measured
# (never drained for it); 2 when the check cannot run: not set up, a reference that cannot be
# read, a program missing, a time limit that cannot cover its runs, every node failing the same
# way before its first figure (nothing is drained then).
#SBATCH --job-name=membench-healthcheck
#SBATCH --nodes=2
#SBATCH --ntasks-per-node=2
#SBATCH --mem-per-cpu=1G
#SBATCH --time=00:20:00
#SBATCH --exclusive
#SBATCH --output=/dev/null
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
for candidate in "$(scriptFolder)/lib" "$(scriptFolder)/../lib" "$(scriptFolder)/../share/cluster-membench/lib"; do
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
# shellcheck source=../lib/launch.sh
source "$library/launch.sh"
# Asked what it is, it says so and runs nothing.
case "${1:-}" in
  -h | --help) scriptHelp "$0" '^#SBATCH'; exit 0 ;;
  --version) echo "$(basename "$0") $(membenchVersion "$library")"; exit 0 ;;
  "") ;;
  *) echo "$me: it takes no arguments but --help and --version (its settings are in the environment; see --help)" >&2; exit 2 ;;
esac
takeJobOutput membench-healthcheck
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
export MEMBENCH_WAIT_LIMIT=$waitLimit MEMBENCH_TOLERANCE=$tolerance MEMBENCH_BUSY_LOAD=$busyLoad

# The job's time must cover its worst case: every run of a node reaching its step limit (and the
# 10 s its ending may take), and a minute to judge them. Found out now, not at the limit.
runSeconds=$((stepLimit + 15))
deadline=""
if left=$(jobSecondsLeft "$SLURM_JOB_ID"); then
  deadline=$((SECONDS + left))
  worst=$((runs * runSeconds + 60))
  [ "$left" -ge "$worst" ] ||
    cannotRun "the job's time limit leaves $left s, less than its worst case of $worst s (MEMBENCH_RUNS x (MEMBENCH_STEP_LIMIT + 15 s) + 60 s): submit it with --time=$(((worst + 59) / 60)) or more, or fewer or shorter runs"
fi
secondsLeft() {
  [ -n "$deadline" ] && echo $((deadline - SECONDS))
}

# The work folder is always new, and only this job's: a folder that exists is never taken over.
if [ -n "${MEMBENCH_WORKDIR:-}" ]; then
  workdir=$MEMBENCH_WORKDIR
  trusted MEMBENCH_WORKDIR "$workdir"
  made=$(makeOwnFolder "$workdir") || cannotRun "MEMBENCH_WORKDIR: $made: name a new folder"
else
  trusted "the work folder's folder" "$PWD"
  workdir=$(mktemp -d "$PWD/membench-healthcheck-$SLURM_JOB_ID.XXXXXX") || cannotRun "no work folder could be made in $PWD"
  made=$(ownFolderReason "$workdir") || cannotRun "the work folder: $made"
fi
workdir=$(cd "$workdir" && pwd -P)

# Each rank first records the facts of its host and process beside the run (cluster-membench-facts,
# beside the program or installed), so that a failing node's differences can be named.
# The recorder runs the program itself, to add what ran beside the run (the CPU time other
# processes took): a reference is refused when that load was high.
facts=$(factsRecorder "$program")
if [ -n "$facts" ]; then
  trusted cluster-membench-facts "$facts"
  rankCommand=(/bin/sh -c 'exec "$0" --rank "$SLURM_PROCID" --output "facts.rank-$SLURM_PROCID.json" -- "$1"' "$facts" "$program")
else
  rankCommand=("$program")
fi
tasks=$((perNode + 1))

# Ends a step that did not end by itself: its processes may be stopped, and a stopped process
# takes only SIGKILL.
endStep() {  # step name
  local step
  step=$(slurm squeue -h -s -j "$SLURM_JOB_ID" -o '%i %j' 2>/dev/null | awk -v name="$1" '$2 == name { print $1; exit }')
  [ -z "$step" ] || slurm scancel --signal=KILL "$step" 2>/dev/null || true
}

# One node's runs, one after the other, until one does not end well. Each run's end goes to the
# node's own outcomes file: "NODE HOST FOLDER ok|status N|timeout N", tab-separated; a file
# "done" says that its runs have all ended.
measureNode() {  # node, runs
  local node=$1 count=$2 host run folder started status end
  host=$(slurm scontrol show node -o "$node" 2>/dev/null | sed -n 's/.* NodeHostName=\([^ ]*\).*/\1/p')
  mkdir -p "$workdir/$node"
  rm -f "$workdir/$node/done"
  # Every file of the MPI library (Open MPI's session folder and shared memory, MPICH's
  # temporary files) goes into the node's own folder of this job, never under names others can
  # foresee in /tmp or /dev/shm.
  local settings
  mapfile -t settings < <(mpiFolderSettings "$workdir/$node")
  export "${settings[@]}"
  for run in $(seq "$count"); do
    folder=$node/run-$run
    mkdir -p "$workdir/$folder"
    echo "$me: $node: run $run of $count, $tasks ranks" >&2
    started=$SECONDS
    timeout --kill-after=10 "$stepLimit" \
      "$(slurmPath srun)" --nodes=1 --nodelist="$node" --ntasks="$tasks" --ntasks-per-node="$tasks" --overcommit --kill-on-bad-exit=1 --mpi=pmix \
           --input=0 --chdir="$workdir/$folder" --job-name="$me-$node-$run" \
           "${rankCommand[@]}" </dev/null >"$workdir/$folder/console.txt" 2>"$workdir/$folder/errors.txt"
    status=$?
    end=$(stepEnd "$status" $((SECONDS - started)) "$stepLimit")
    [[ "$end" != timeout* ]] || endStep "$me-$node-$run"
    printf '%s\t%s\t%s\t%s\n' "$node" "$host" "$folder" "$end" >>"$workdir/$node/outcomes.tsv"
    [ "$end" = ok ] || { echo "$me: $node: run $run: $end" >&2; break; }
  done
  : >"$workdir/$node/done"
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
# The record of every node's runs, and the check of it: its text, every node's outcome
# (nodes.tsv), its status.
judge() {
  local node
  for node in "${nodes[@]}"; do
    cat "$workdir/$node/outcomes.tsv" 2>/dev/null
  done >"$workdir/outcomes.tsv"
  status=0
  nodeCheck "$reader" "$MEMBENCH_REFERENCE" "$workdir/outcomes.tsv" "${drainMax[@]}" >"$workdir/check.txt" || status=$?
  nodeCheck "$reader" "$MEMBENCH_REFERENCE" "$workdir/outcomes.tsv" "${drainMax[@]}" --format nodes \
    --output "$workdir/nodes.tsv" 2>/dev/null || true
}

# The metrics of the nodes checked, into node_exporter's textfile folder: the series of every
# node this check did not judge stay (a check of some nodes keeps the others').
writeMetrics() {
  local written=0
  [ -n "${MEMBENCH_TEXTFILE_DIR:-}" ] || return 0
  nodeCheck "$reader" "$MEMBENCH_REFERENCE" "$workdir/outcomes.tsv" "${drainMax[@]}" --format prometheus --update \
    --output "$MEMBENCH_TEXTFILE_DIR/cluster_membench_check.prom" 2>/dev/null || written=$?
  case "$written" in
    0 | 4 | 5) ;;  # written; the status is the check's
    *) echo "$me: the metrics could not be written to $MEMBENCH_TEXTFILE_DIR" >&2 ;;
  esac
}

# Ended from outside (its time limit, or scancel): the nodes whose runs had not ended were not
# measured. Their record says so, the check of what was measured is written with their
# metrics, and nothing is drained.
endedFromOutside() {
  local cause node children
  trap '' TERM INT
  cause=$(endedCause "$(slurm squeue -h -j "$SLURM_JOB_ID" -o %L 2>/dev/null)")
  mapfile -t children < <(jobs -p)
  [ "${#children[@]}" -eq 0 ] || kill "${children[@]}" 2>/dev/null
  echo "$me: ended from outside ($cause): the nodes whose runs had not ended are not measured; no node is drained" >&2
  if [ -n "${MEMBENCH_MAKE_REFERENCE:-}" ]; then
    echo "$me: no reference is written" >&2
    exit 5
  fi
  for node in "${nodes[@]}"; do
    mkdir -p "$workdir/$node"
    [ -e "$workdir/$node/done" ] || notMeasuredRun "$node" "$node" "$node" "$cause" >>"$workdir/$node/outcomes.tsv"
  done
  judge
  cat "$workdir/check.txt"
  writeMetrics
  exit 5
}
trap endedFromOutside TERM INT

echo "$me: $(counted "${#nodes[@]}" node), $(counted "$runs" run) each, in $workdir" >&2
for node in "${nodes[@]}"; do
  measureNode "$node" "$runs" &
done
wait

if [ -n "${MEMBENCH_MAKE_REFERENCE:-}" ]; then
  for node in "${nodes[@]}"; do
    cat "$workdir/$node/outcomes.tsv"
  done >"$workdir/outcomes.tsv"
  partial=$(mktemp "$(dirname "$MEMBENCH_MAKE_REFERENCE")/.$(basename "$MEMBENCH_MAKE_REFERENCE").XXXXXX") ||
    cannotRun "the reference cannot be written beside $MEMBENCH_MAKE_REFERENCE"
  accept=()
  [ "${MEMBENCH_ACCEPT_NOISY:-0}" != 1 ] || accept=(--accept-noisy)
  if ! "$reader" reference "${accept[@]}" --outcomes "$workdir/outcomes.tsv" >"$partial"; then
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
judge

# A node that was busy during its runs (its recorded load above its CPUs) is measured once more,
# with as many runs as the job's time left allows: its figures said little. Busy again, it is
# not measured, and never drained for it.
busyNodes=()
while IFS=$'\t' read -r node outcome reason; do
  [ "$outcome" = "not measured" ] && [[ "$reason" == "cluster-membench: not measured: busy"* ]] && ofThisJob "$node" &&
    busyNodes+=("$node")
done <"$workdir/nodes.tsv"
if [ "${#busyNodes[@]}" -gt 0 ]; then
  again=$runs
  if left=$(secondsLeft); then
    fit=$(((left - 60) / runSeconds))
    [ "$fit" -ge "$again" ] || again=$fit
  fi
  if [ "$again" -lt 1 ]; then
    echo "$me: busy during their runs, not measured once more (the job has ${left:-no} s left): ${busyNodes[*]}" >&2
  else
    echo "$me: busy during their runs, measured once more ($(counted "$again" run)): ${busyNodes[*]}" >&2
    for node in "${busyNodes[@]}"; do
      mv -T -- "$workdir/$node" "$workdir/$node.busy"
      measureNode "$node" "$again" &
    done
    wait
    judge
  fi
fi
cat "$workdir/check.txt"
case "$status" in
  0 | 4 | 5) ;;
  2) echo "$me: no node is drained" >&2; exit 2 ;;  # the reader has said why in one line
  *) cannotRun "the check could not be made (cluster-membench-results check ended with status $status)" ;;
esac
nodeCheck "$reader" "$MEMBENCH_REFERENCE" "$workdir/outcomes.tsv" "${drainMax[@]}" --format csv \
  --output "$workdir/check.csv" 2>/dev/null || true
writeMetrics

if [ "${MEMBENCH_DRAIN:-0}" = 1 ] && [ "$status" -eq 4 ]; then
  drainNamedNodes "$me" "${nodes[@]}" < <(nodeCheck "$reader" "$MEMBENCH_REFERENCE" "$workdir/outcomes.tsv" \
                                           "${drainMax[@]}" --format drain 2>/dev/null)
fi
exit "$status"
