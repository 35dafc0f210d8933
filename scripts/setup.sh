#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Installs the Debian packages that building, running and testing cluster-membench need, when
# any is missing. Extra package names may be given as arguments.
# As root it installs them with apt-get, saying so in one line and keeping apt-get's own output
# in a log file (named if anything fails); as another user it names them and stops.
#   scripts/setup.sh [PACKAGE...]     scripts/setup.sh --help | --version
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/packages.sh
source "$here/lib/packages.sh"
# shellcheck source=lib/version.sh
source "$here/lib/version.sh"

case "${1:-}" in
  -h | --help) scriptHelp "$0" '^set -euo'; exit 0 ;;
  --version) echo "setup.sh $(membenchVersion "$here/lib")"; exit 0 ;;
esac

installMissing g++ make cmake openmpi-bin libopenmpi-dev libgtest-dev nlohmann-json3-dev libcli11-dev libtinyxml2-dev "$@"
