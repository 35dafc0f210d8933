# shellcheck shell=bash
# Sourced by the health check (after slurm.sh): how a node's run ended, and draining the nodes
# the reader names. Kept here, apart from the job, so that tests source it and try it with
# Slurm commands of their own (MEMBENCH_SLURM_BIN), without a cluster or root.

# stepEnd STATUS SECONDS LIMIT: how a run's step ended, as the record of runs says it: "ok";
# "timeout LIMIT" when it was ended for outliving its limit (timeout's 124 after SIGTERM, or
# 137 after the SIGKILL that follows when the step ignored SIGTERM); else "status STATUS" (a
# step killed by SIGKILL before its limit, by the kernel's out-of-memory killer say, is that).
stepEnd() {
  local status=$1 seconds=$2 limit=$3
  if [ "$status" -eq 0 ]; then
    echo ok
  elif { [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; } && [ "$seconds" -ge "$limit" ]; then
    echo "timeout $limit"
  else
    echo "status $status"
  fi
}

# drainNamedNodes ME NODE...: drains the nodes the reader names on standard input ("NODE<tab>
# REASON" lines, as check --format drain writes them) with their reasons. Only a whole name of
# the job's own nodes (NODE...) is ever handed to scontrol, never a word of a longer text or a
# list; a node drained meanwhile for a reason the check did not write keeps it. Each is said
# on standard error.
drainNamedNodes() {
  local me=$1 node reason known ofThisJob
  shift
  while IFS=$'\t' read -r node reason; do
    ofThisJob=false
    for known in "$@"; do
      [ "$node" != "$known" ] || ofThisJob=true
    done
    if ! $ofThisJob; then
      echo "$me: not a node of this job, not drained: $node" >&2
      continue
    fi
    if [[ "$(nodeState "$node")" == *DRAIN* ]] && [[ "$(nodeReason "$node")" != cluster-membench:* ]]; then
      echo "$me: left alone: $node is drained already for another reason: $(nodeReason "$node")" >&2
      continue
    fi
    slurm scontrol update nodename="$node" state=DRAIN reason="$reason" && echo "$me: drained $node: $reason" >&2
  done
}

# nodeCheck READER REFERENCE OUTCOMES [OPTION...]: the check of a health check's record of runs,
# as the health check and the re-check make it: the workers of every node against the
# reference, with the tolerance (MEMBENCH_TOLERANCE, default 0.10) and the busy load
# (MEMBENCH_BUSY_LOAD, default 1) of the environment; the reader's own status.
nodeCheck() {
  local reader=$1 reference=$2 outcomes=$3
  shift 3
  "$reader" check --reference "$reference" --tolerance "${MEMBENCH_TOLERANCE:-0.10}" \
    --busy-load "${MEMBENCH_BUSY_LOAD:-1}" --role worker --outcomes "$outcomes" "$@"
}

# notMeasuredRun NODE HOST FOLDER CAUSE: the record's line of a node whose runs were cut before
# they ended, or never made ("time limit", "cancelled": records/outcomes.h has every cause).
notMeasuredRun() {
  printf '%s\t%s\t%s\tnot measured: %s\n' "$1" "$2" "$3" "$4"
}

# endedCause LEFT: why a job ended from outside was ended, by the time Slurm says it had left
# when its end came (squeue's %L: "INVALID" once past its limit): "time limit" past it or
# within 90 s of it, else "cancelled".
endedCause() {
  local seconds
  if [ "$1" = INVALID ]; then
    echo "time limit"
  elif seconds=$(slurmSeconds "$1") && [ "$seconds" -le 90 ]; then
    echo "time limit"
  else
    echo "cancelled"
  fi
}
