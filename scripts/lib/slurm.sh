# shellcheck shell=bash
# Sourced by the scripts that talk to Slurm. Every Slurm command goes through `slurm`, so that a
# test can put commands of its own in their place (MEMBENCH_SLURM_BIN: a folder holding
# scontrol, sbatch, squeue, scancel, srun) and try the logic around them without a cluster.

# slurm COMMAND ARGUMENTS...: runs the Slurm command.
slurm() {
  local command=$1
  shift
  if [ -n "${MEMBENCH_SLURM_BIN:-}" ]; then
    "$MEMBENCH_SLURM_BIN/$command" "$@"
  else
    "$command" "$@"
  fi
}

# slurmPath COMMAND: what to run for the Slurm command, for a program that runs it in its place
# (timeout, env).
slurmPath() {
  if [ -n "${MEMBENCH_SLURM_BIN:-}" ]; then
    echo "$MEMBENCH_SLURM_BIN/$1"
  else
    echo "$1"
  fi
}

# nodeState NODE: the node's state as scontrol gives it ("IDLE+DRAIN", "MIXED"); status 1 for a
# node Slurm does not know.
nodeState() {
  local shown
  shown=$(slurm scontrol show node -o "$1" 2>/dev/null) || return 1
  [[ "$shown" == *NodeName="$1"* ]] || return 1
  sed -n 's/.* State=\([^ ]*\).*/\1/p' <<<"$shown"
}

# nodeReason NODE: the reason the node is drained or down with, as it was given; empty for none.
nodeReason() {
  local reason
  reason=$(slurm sinfo -h -N -n "$1" -o '%E' 2>/dev/null | head -n 1)
  [ "$reason" = none ] || printf '%s\n' "$reason"
}

# waitForJob JOB: waits until the job has ended (Slurm asked every second, as `sbatch --wait`
# asks ever more rarely), then says its script's exit status; status 1 when Slurm gives none.
waitForJob() {
  local shown state exitCode
  while :; do
    shown=$(slurm scontrol show job -o "$1" 2>/dev/null) || return 1
    state=$(sed -n 's/.*JobState=\([^ ]*\).*/\1/p' <<<"$shown")
    case "$state" in
      PENDING | RUNNING | CONFIGURING | COMPLETING | SUSPENDED | REQUEUED | RESIZING | '') sleep 1 ;;
      *) break ;;
    esac
  done
  exitCode=$(sed -n 's/.* ExitCode=\([0-9]*\):[0-9]*.*/\1/p' <<<"$shown")
  [ -n "$exitCode" ] || return 1
  echo "$exitCode"
}
