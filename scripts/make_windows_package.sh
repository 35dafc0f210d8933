#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Makes the Windows installer of cluster-membench on Debian 12: cross-builds the three programs
# for 64-bit Windows with mingw-w64 (Release, the C, C++ and thread runtimes linked in), linked to
# the site's own Microsoft MPI (msmpi.dll, never shipped) by name, and packs them with the
# licence, the guides and the Prometheus rules into cluster-membench-VERSION-win64.msi with
# Debian's wixl. Installs what it needs with apt-get (as root; another user is told which
# packages). Its last line on standard output is the installer's path.
#
#   scripts/make_windows_package.sh [BUILD]     (default build folder: build-windows-package)
#   scripts/make_windows_package.sh --help | --version
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=lib/version.sh
source scripts/lib/version.sh
case "${1:-}" in
  -h | --help) scriptHelp "$0" '^set -euo'; exit 0 ;;
  --version) echo "$(basename "$0") $(membenchVersion scripts/lib)"; exit 0 ;;
  -*) echo "usage: $0 [BUILD]   (see --help)" >&2; exit 2 ;;
esac
build=${1:-build-windows-package}

scripts/setup.sh g++-mingw-w64-x86-64-posix libmpich-dev wixl

# The reader's header-only libraries, taken from Debian's headers (only those two folders, never
# the host's system headers).
deps=$root/$build-deps/include
mkdir -p "$deps"
ln -sfn /usr/include/nlohmann "$deps/nlohmann"
ln -sfn /usr/include/CLI "$deps/CLI"
log=$root/$build.log
echo "building: the Windows programs and installer in $build" >&2
if ! { cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
             -DBUILD_TESTING=OFF -DMEMBENCH_BUILD_BENCH=OFF -DMEMBENCH_DEBUG_INFO=OFF \
             -DMEMBENCH_MSMPI_INCLUDE_DIR=/usr/include/x86_64-linux-gnu/mpich \
             -DMEMBENCH_JSON_INCLUDE_DIR="$deps" -DMEMBENCH_CLI11_INCLUDE_DIR="$deps" &&
       cmake --build "$build" --target membench_windows_package -j "$(nproc)"; } >"$log" 2>&1; then
  echo "building failed; CMake's output is in $log, ending with:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
echo "$root/$build/cluster-membench-$(membenchVersion scripts/lib)-win64.msi"
