# shellcheck shell=bash
# Sourced by the scripts that root runs. The one rule for every path root trusts (the scripts'
# copy of the programs' own, records/trusted_path.h, worded alike): no other user may be able to
# change what the path names.
#   - every component on the way, the file itself where it exists, and every link on the way
#     (and the path it points to, by the same rule) is owned by root or the caller;
#   - no folder on the way is writable by group or others, unless it is sticky (/tmp): there
#     others cannot rename or remove what is not theirs;
#   - the file itself, where it exists, is not writable by group or others.
# Components that do not exist yet are the caller's to make, and pass.

# untrustedPathReason PATH CALLER: why another user could steer what PATH names when the user
# CALLER (an id) uses it ("/scratch/alice is owned by alice (uid 1000)"), on standard output;
# nothing when no other user can.
untrustedPathReason() {
  local path=$1 caller=$2 start parts
  [ -n "$path" ] || return 0
  _trustedEntryReason / "$caller" no || return 0
  start=/
  if [ "${path#/}" = "$path" ]; then
    start=$(pwd -P) || { echo "the current folder is unknown"; return 0; }
    IFS=/ read -r -a parts <<<"$start"
    _trustedWalk / "$caller" 0 "${parts[@]}" || return 0
  fi
  IFS=/ read -r -a parts <<<"$path"
  _trustedWalk "$start" "$caller" 0 "${parts[@]}" || return 0
}

# pathRefusal PATH: as root, the line to refuse PATH with ("PATH is not safe for root: REASON")
# on standard output, and status 1; nothing and status 0 when no other user can steer it, and
# for any user but root (a shared folder is then the user's own choice).
pathRefusal() {
  local reason
  [ "$(id -u)" -eq 0 ] || return 0
  reason=$(untrustedPathReason "$1" 0)
  [ -n "$reason" ] || return 0
  echo "$1 is not safe for root: $reason"
  return 1
}

# One entry as lstat sees it (ENTRY CALLER LAST: whether it is the path's last component): its
# reason on standard output and status 1, or status 0. An entry that is not there passes.
_trustedEntryReason() {
  local entry=$1 caller=$2 last=$3 owner mode kind name
  read -r owner mode kind < <(stat -c '%u %a %F' -- "$entry" 2>/dev/null) || return 0
  if [ "$owner" -ne 0 ] && [ "$owner" -ne "$caller" ]; then
    name=$(getent passwd "$owner" | cut -d: -f1)
    echo "$entry is owned by ${name:-an unknown user} (uid $owner)"
    return 1
  fi
  case "$kind" in
    symbolic*) return 0 ;;
    directory)
      if [ $((8#$mode & 8#022)) -ne 0 ] && [ $((8#$mode & 8#1000)) -eq 0 ]; then
        echo "$entry is writable by group or others"
        return 1
      fi ;;
    *)
      if [ "$last" = yes ] && [ $((8#$mode & 8#022)) -ne 0 ]; then
        echo "$entry is writable by group or others"
        return 1
      fi ;;
  esac
  return 0
}

# Walks the components from the real folder FOLDER (no link in it, already checked), following
# links by the same rule: FOLDER CALLER LINKS COMPONENT...; a reason and status 1, or status 0.
_trustedWalk() {
  local folder=$1 caller=$2 links=$3 index name entry last target rest
  shift 3
  local parts=("$@")
  for ((index = 0; index < ${#parts[@]}; index++)); do
    name=${parts[index]}
    case "$name" in
      "" | .) continue ;;
      ..) folder=$(dirname -- "$folder"); continue ;;
    esac
    entry=${folder%/}/$name
    if [ ! -e "$entry" ] && [ ! -L "$entry" ]; then
      return 0  # the caller's to make
    fi
    last=no
    [ $((index + 1)) -lt ${#parts[@]} ] || last=yes
    _trustedEntryReason "$entry" "$caller" "$last" || return 1
    if [ -L "$entry" ]; then
      links=$((links + 1))
      [ "$links" -le 40 ] || { echo "$entry leads through too many links"; return 1; }
      target=$(readlink -- "$entry") || { echo "$entry is a link that cannot be read"; return 1; }
      IFS=/ read -r -a rest <<<"$target"
      rest+=("${parts[@]:index+1}")
      if [ "${target#/}" != "$target" ]; then
        _trustedWalk / "$caller" "$links" "${rest[@]}"
      else
        _trustedWalk "$folder" "$caller" "$links" "${rest[@]}"
      fi
      return
    fi
    folder=$entry
  done
  return 0
}

# ownFolderReason FOLDER: why FOLDER, a folder the caller has just made, is not what it made: a
# link, another kind of file, another user's, open to others (group or others may write it), or
# something other than what its name named when opened. Judged through a descriptor opened on
# it and the name alike (both the same folder), so that what is checked is what is used. The
# reason on standard output and status 1; nothing and status 0 when it is the caller's own.
ownFolderReason() {
  local folder=$1 fd opened named owner mode kind
  if [ -L "$folder" ] || [ ! -d "$folder" ]; then
    echo "$folder is not the folder that was made (a link, or another kind of file)"
    return 1
  fi
  exec {fd}<"$folder" || { echo "$folder cannot be opened"; return 1; }
  read -r owner mode kind opened < <(stat -L -c '%u %a %F %d:%i' "/proc/$BASHPID/fd/$fd")
  named=$(stat -c '%d:%i' -- "$folder" 2>/dev/null)
  exec {fd}<&-
  if [ "$kind" != directory ] || [ "$opened" != "$named" ]; then
    echo "$folder is not the folder that was made (it was replaced)"
    return 1
  fi
  if [ "$owner" -ne "$(id -u)" ]; then
    echo "$folder is not the caller's (uid $owner)"
    return 1
  fi
  if [ $((8#$mode & 8#022)) -ne 0 ]; then
    echo "$folder may be written by group or others"
    return 1
  fi
  return 0
}

# makeOwnFolder FOLDER [MODE]: makes FOLDER new (its last part only: the folder it is in must
# exist; mode 0700 unless given, never open to others), then checks what was made
# (ownFolderReason). Create first, check after: never check a name and create it afterwards,
# when another user may have put a link there in between. Status 1 and a reason on standard
# output when the name exists already or what was made is not the caller's own.
makeOwnFolder() {
  local folder=$1 mode=${2:-700}
  if ! mkdir -m "$mode" -- "$folder" 2>/dev/null; then
    if [ -e "$folder" ] || [ -L "$folder" ]; then
      echo "$folder exists already"
    else
      echo "$folder cannot be made"
    fi
    return 1
  fi
  ownFolderReason "$folder"
}

# makeOwnFolderPath FOLDER [MODE]: as makeOwnFolder, making the folders above it that do not
# exist first, each one the same way (made new, then checked).
makeOwnFolderPath() {
  local folder=$1 mode=${2:-700} parent
  parent=$(dirname -- "$folder")
  if [ "$parent" != "$folder" ] && [ ! -e "$parent" ] && [ ! -L "$parent" ]; then
    makeOwnFolderPath "$parent" "$mode" || return 1
  fi
  makeOwnFolder "$folder" "$mode"
}

# jobOutputIsOwn: in a Slurm batch job, whether the output file Slurm opened for it before the
# script began (it opens it as the job's user, following whatever stands under its name) is the
# file its name names and the caller's own: not a link, nor another user's file, planted under
# the name in a shared submission folder. Status 0 when it is, and outside a batch job.
jobOutputIsOwn() {
  local named opened folder owner
  [ -n "${SLURM_JOB_ID:-}" ] || return 0
  named=$(scontrol show job "$SLURM_JOB_ID" 2>/dev/null | sed -n 's/^ *StdOut=//p' | head -n 1)
  [ -n "$named" ] || return 0
  opened=$(readlink "/proc/$$/fd/1" 2>/dev/null) || return 0
  [ ! -c "$opened" ] || return 0  # /dev/null, or a terminal
  folder=$(cd "$(dirname -- "$named")" 2>/dev/null && pwd -P) || return 1
  [ "$opened" = "$folder/$(basename -- "$named")" ] || return 1
  owner=$(stat -c %u -- "$opened") || return 1
  [ "$owner" = "$(id -u)" ]
}

# refuseForeignJobOutput NAME: ends the job (status 2) when jobOutputIsOwn says no, writing
# nothing more into that file; the reason goes to the system log only.
refuseForeignJobOutput() {
  jobOutputIsOwn && return 0
  exec >/dev/null 2>&1
  logger -t "$1" "job ${SLURM_JOB_ID:-}: its output file is a link or another user's file under the name Slurm was given; nothing was run" || true
  exit 2
}

# The folder the install makes for the job scripts' output (root's, mode 0755): as the install
# wrote it beside this library, else the package's.
jobLogFolder=/var/log/cluster-membench
if [ -f "$(dirname -- "${BASH_SOURCE[0]}")/log-folder" ]; then
  jobLogFolder=$(head -n 1 "$(dirname -- "${BASH_SOURCE[0]}")/log-folder")
fi

# takeJobOutput NAME: the job's output, made by the job itself. The job scripts give Slurm
# /dev/null (#SBATCH --output=/dev/null), so that Slurm's daemon never opens a name another user
# could have planted in the submission folder (as root, through a link to /etc/nologin, say);
# the script then makes its own file, new (O_EXCL: never through a link, never over a file that
# is there), and takes it as its standard output and error: NAME-<job id>.out in the submission
# folder; where that folder is one another user could steer (as root), or the name is taken
# there, in the log folder (MEMBENCH_JOB_LOG_DIR, else the one the install made,
# /var/log/cluster-membench), its first line saying why. An --output given to sbatch is the
# submitter's choice, and is judged as before (refuseForeignJobOutput). Ends the job with status
# 2, said only to the system log (there is nowhere else to say it), when no file can be made.
takeJobOutput() {
  local name=$1 given folder file refusal why="" logs=${MEMBENCH_JOB_LOG_DIR:-$jobLogFolder}
  [ -n "${SLURM_JOB_ID:-}" ] || return 0
  given=$(readlink "/proc/$$/fd/1" 2>/dev/null || true)
  if [ "$given" != /dev/null ]; then
    refuseForeignJobOutput "$name"
    return 0
  fi
  folder=${SLURM_SUBMIT_DIR:-$PWD}
  file=$folder/$name-$SLURM_JOB_ID.out
  if ! refusal=$(pathRefusal "$folder"); then
    why="the submission folder $refusal"
  elif ! _newFile "$file"; then
    why="$file exists already (a link or a file another user may have planted)"
  else
    exec >>"$file" 2>&1
    return 0
  fi
  file=$logs/$name-$SLURM_JOB_ID.out
  if [ -d "$logs" ] && pathRefusal "$logs" >/dev/null && _newFile "$file"; then
    exec >>"$file" 2>&1
    echo "$name: the job's output is here, not in the submission folder: $why"
    return 0
  fi
  logger -t "$name" "job $SLURM_JOB_ID: its output cannot be written: $why, and no new file can be made in $logs; nothing was run" || true
  exit 2
}

# _newFile FILE: makes FILE new and empty, or status 1 when anything stands under its name: the
# shell creates it exclusively (set -C: O_EXCL, which never follows a link).
_newFile() {
  [ ! -e "$1" ] && [ ! -L "$1" ] && (set -C; : >"$1") 2>/dev/null
}
