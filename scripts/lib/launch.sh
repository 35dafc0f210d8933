# shellcheck shell=bash
# Sourced by every script that starts an MPI job, and by membench-launch: the MPI library's own
# folders, private to the run. Left to itself, Open MPI 4 keeps its session folder at
# /tmp/ompi.<host>.<uid> (under TMPDIR where set) and its shared-memory files in /dev/shm, under
# names another user can foresee; at its end it empties whatever stands under that name, a link
# planted there by another user included. Every launch gets a new folder of its own instead,
# made and checked before the run (makeOwnFolder) and removed after it.
# Needs trusted_path.sh.

# privateMpiFolder: makes a new folder for one run's MPI files (mode 0700, under TMPDIR, else
# /tmp), checked as made, and says its path; status 1 with a line on standard error otherwise.
privateMpiFolder() {
  local base=${TMPDIR:-/tmp} folder refusal
  refusal=$(pathRefusal "$base") || { echo "the MPI library's folder: $refusal" >&2; return 1; }
  folder=$(mktemp -d "$base/membench-mpi.XXXXXXXX") || {
    echo "no folder for the MPI library's files could be made in $base" >&2
    return 1
  }
  refusal=$(ownFolderReason "$folder") || { echo "the MPI library's folder: $refusal" >&2; return 1; }
  printf '%s\n' "$folder"
}

# mpiFolderSettings FOLDER: the settings (NAME=value, one per line) that put every file of the
# MPI library into FOLDER: its temporary folder (TMPDIR, which MPICH's Hydra and Open MPI both
# use), Open MPI's session folder's base and its shared-memory files.
mpiFolderSettings() {
  printf '%s\n' "TMPDIR=$1" "OMPI_MCA_orte_tmpdir_base=$1" "OMPI_MCA_btl_vader_backing_directory=$1"
}

# launchPrivately COMMAND...: runs an MPI launcher command with a private folder for the MPI
# library's files, removed after the run; its status (2 when no folder could be made, nothing
# started). Standard input stays the caller's. SIGINT and SIGTERM are handed on to the launcher,
# and the folder is removed all the same.
launchPrivately() {
  local folder settings pid status=0
  folder=$(privateMpiFolder) || return 2
  mapfile -t settings < <(mpiFolderSettings "$folder")
  env "${settings[@]}" "$@" <&0 &
  pid=$!
  trap 'kill -TERM "$pid" 2>/dev/null' TERM
  trap 'kill -INT "$pid" 2>/dev/null' INT
  while :; do
    wait "$pid" && status=0 || status=$?
    # wait returns early, above 128, for a signal caught here; the launcher may still run.
    kill -0 "$pid" 2>/dev/null || break
  done
  trap - TERM INT
  rm -rf -- "$folder"
  return "$status"
}

# launchCommandLine COMMAND...: the command line a person would type for COMMAND with the same
# private folders, as the scripts print what they run: membench-launch, then the command.
launchCommandLine() {
  local word line="membench-launch"
  for word in "$@"; do
    line+=" $(printf '%q' "$word")"
  done
  printf '%s\n' "$line"
}
