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

# slurmSeconds TIME: seconds of a time as Slurm writes it ("45", "19:58", "1:19:58",
# "2-01:00:00"); status 1 for "UNLIMITED", "NOT_SET", "INVALID" or anything else.
slurmSeconds() {
  local days=0 rest=$1 hours=0 minutes=0 seconds=0
  if [[ "$rest" =~ ^([0-9]+)-(.*)$ ]]; then
    days=$((10#${BASH_REMATCH[1]}))
    rest=${BASH_REMATCH[2]}
  fi
  if [[ "$rest" =~ ^([0-9]+):([0-9]+):([0-9]+)$ ]]; then
    hours=$((10#${BASH_REMATCH[1]})) minutes=$((10#${BASH_REMATCH[2]})) seconds=$((10#${BASH_REMATCH[3]}))
  elif [[ "$rest" =~ ^([0-9]+):([0-9]+)$ ]]; then
    minutes=$((10#${BASH_REMATCH[1]})) seconds=$((10#${BASH_REMATCH[2]}))
  elif [[ "$rest" =~ ^([0-9]+)$ ]] && [ "$days" -eq 0 ]; then
    seconds=$((10#${BASH_REMATCH[1]}))
  else
    return 1
  fi
  echo $((((days * 24 + hours) * 60 + minutes) * 60 + seconds))
}

# jobSecondsLeft JOB: the seconds the job has left before its time limit; status 1 when it has
# no limit or Slurm does not say.
jobSecondsLeft() {
  local left
  left=$(slurm squeue -h -j "$1" -o %L 2>/dev/null | head -n 1) || return 1
  slurmSeconds "$left"
}

# otherJobsOn NODE MINE: the jobs other than MINE that hold the node (running, suspended or
# ending), separated by blanks; empty when none.
otherJobsOn() {
  slurm squeue -h -w "$1" -t RUNNING,SUSPENDED,COMPLETING -o %i 2>/dev/null |
    awk -v mine="$2" '$1 != mine { printf "%s%s", (n++ ? " " : ""), $1 }'
}

# jobEnd JOB PENDING_LIMIT: waits until the job has ended (Slurm asked every second), then says
# "STATE STATUS": Slurm's state (COMPLETED, FAILED, TIMEOUT, CANCELLED, ...) and the script's
# exit status. A job still pending after PENDING_LIMIT seconds is cancelled: "HELD -". Status 1
# when Slurm no longer knows the job.
jobEnd() {
  local shown state pending=0
  while :; do
    shown=$(slurm scontrol show job -o "$1" 2>/dev/null) || return 1
    state=$(sed -n 's/.*JobState=\([^ ]*\).*/\1/p' <<<"$shown")
    case "$state" in
      PENDING | REQUEUED)
        if [ "$pending" -ge "$2" ]; then
          slurm scancel "$1" 2>/dev/null || true
          echo "HELD -"
          return 0
        fi
        pending=$((pending + 1)) ;;
      RUNNING | CONFIGURING | COMPLETING | SUSPENDED | RESIZING | '') ;;
      *) break ;;
    esac
    sleep 1
  done
  echo "$state $(sed -n 's/.* ExitCode=\([0-9]*\):[0-9]*.*/\1/p' <<<"$shown")"
}
