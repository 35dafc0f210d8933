# shellcheck shell=bash
# Sourced by the scripts. installMissing PACKAGE...: installs the Debian packages that are not
# installed yet. As root it installs them with apt-get, saying so in one line on standard error
# and keeping apt-get's own output in a log file (named, with its end, if anything fails: status
# 1); as another user it names them and how to install them (status 1).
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
  if ! { DEBIAN_FRONTEND=noninteractive apt-get update -q &&
         DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"; } >"$log" 2>&1; then
    echo "installing failed; apt-get's output is in $log, ending with:" >&2
    tail -n 15 "$log" >&2
    return 1
  fi
}
