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
