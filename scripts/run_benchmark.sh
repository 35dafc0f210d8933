#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Sets everything up, builds the benchmark and runs it as a local MPI job.
# Usage: scripts/run_benchmark.sh [processes]   (default: one process per core)
# MEMBENCH_MPI=mpich runs it with MPICH instead of Open MPI.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/version.sh
source scripts/lib/version.sh
# shellcheck source=lib/checks.sh
source scripts/lib/checks.sh
case "${1:-}" in
  -h | --help) scriptHelp "$0" '^set -euo'; exit 0 ;;
  --version) echo "$(basename "$0") $(membenchVersion scripts/lib)"; exit 0 ;;
esac

processes=${1:-$(nproc)}
if ! wholeNumberIn "$processes" 1 999999999; then
  echo "run_benchmark.sh: '$processes' is no number of processes (usage: run_benchmark.sh [processes], a whole number, at least 1)" >&2
  exit 2
fi

source scripts/lib/mpi_launcher.sh
source scripts/lib/programs.sh
# shellcheck source=lib/trusted_path.sh
source scripts/lib/trusted_path.sh
# shellcheck source=lib/launch.sh
source scripts/lib/launch.sh
chooseMpi "${MEMBENCH_MPI:-openmpi}" "$processes"
scripts/setup.sh "${mpiPackages[@]}"
# The benchmark alone: this run records no facts and reads no results.
buildPrograms "$(pwd)" cluster-membench || exit 1

# With its own standard input closed, Open MPI's launcher hands the root process an input that
# never ends, and the final wait for Enter would never end either: give it /dev/null instead.
if ! (exec 3<&0) 2>/dev/null; then
  exec </dev/null
fi
# The MPI library's session folder and shared-memory files go into a folder of this run's own,
# removed after it, never under the names another user can foresee.
command=("$launcher" "${launcherFlags[@]}" -np "$processes" "$buildDir/cluster-membench")
echo "running: $(launchCommandLine "${command[@]}")" >&2
launchPrivately "${command[@]}"
