# shellcheck shell=bash
# Sourced by the scripts. installMissing PACKAGE...: installs the Debian packages that are not
# installed yet. As root it installs them with apt-get, saying so in one line on standard error
# and keeping apt-get's own output in a log file (named, with its end, if anything fails: status
# 1); as another user it names them and how to install them (status 1).
# Another package manager that holds dpkg's lock (a freshly booted machine's daily apt jobs, say)
# is waited for, saying so once, up to MEMBENCH_LOCK_WAIT seconds (default 600: apt-get's
# DPkg::Lock::Timeout). A dpkg that was stopped halfway (an earlier set-up interrupted) is
# finished first (dpkg --configure -a), so that the set-up runs again cleanly.

# dpkgLockHolder: whether another process holds dpkg's or apt's lock (status 0): apt and dpkg
# take them as POSIX record locks (fcntl), which the kernel lists in /proc/locks by the lock
# file's inode.
dpkgLockHolder() {
  local lock inode
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock; do
    inode=$(stat -c %i -- "$lock" 2>/dev/null) || continue
    awk -v inode="$inode" '$2 == "POSIX" { split($6, id, ":"); if (id[3] == inode) found = 1 } END { exit !found }' \
      /proc/locks 2>/dev/null && return 0
  done
  return 1
}
installMissing() {
  local missing=() package seen log
  for package in "$@"; do
    for seen in "${missing[@]}"; do
      [ "$seen" != "$package" ] || continue 2
    done
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ "${#missing[@]}" -gt 0 ] || return 0

  if [ "$(id -u)" -ne 0 ]; then
    echo "cluster-membench needs these Debian packages, which are not installed: ${missing[*]}" >&2
    echo "Install them as root, then run this command again:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
  # The log goes to a folder of its own, made new (never a fixed name in a shared /tmp, where
  # another user could have put a link or a pipe under it), or where MEMBENCH_SETUP_LOG says.
  if [ -n "${MEMBENCH_SETUP_LOG:-}" ]; then
    log=$MEMBENCH_SETUP_LOG
  else
    log=$(mktemp -d "${TMPDIR:-/tmp}/cluster-membench-setup.XXXXXX")/apt-get.log
  fi
  # On standard error, like everything the set-up says: the scripts that call it keep standard
  # output for their results.
  echo "installing: ${missing[*]}" >&2
  local wait=${MEMBENCH_LOCK_WAIT:-600}
  if dpkgLockHolder; then
    echo "another package manager holds dpkg's lock (apt's daily jobs?): waiting for it, at most $wait s" >&2
  fi
  local lockOption=(-o "DPkg::Lock::Timeout=$wait")
  # dpkg stopped halfway before (packages left half-installed, or its journal of changes not yet
  # written into its database, which apt-get refuses with 'dpkg was interrupted'): finished
  # first, as apt-get asks.
  if dpkg --audit 2>/dev/null | grep -q . || compgen -G '/var/lib/dpkg/updates/[0-9]*' >/dev/null; then
    echo "dpkg was stopped halfway before: finishing what it had begun (dpkg --configure -a)" >&2
    # dpkg itself does not wait for a lock: the other package manager is waited for here.
    local waited=0
    while dpkgLockHolder && [ "$waited" -lt "$wait" ]; do
      sleep 1
      waited=$((waited + 1))
    done
    DEBIAN_FRONTEND=noninteractive dpkg --configure -a >>"$log" 2>&1 || true
  fi
  if ! { DEBIAN_FRONTEND=noninteractive apt-get "${lockOption[@]}" update -q &&
         DEBIAN_FRONTEND=noninteractive apt-get "${lockOption[@]}" install -y -q "${missing[@]}"; } >>"$log" 2>&1; then
    echo "installing failed; apt-get's output is in $log, ending with:" >&2
    tail -n 15 "$log" >&2
    return 1
  fi
}
