# shellcheck shell=bash
# Sourced by the run scripts (after mpi_launcher.sh's chooseMpi) and the rank wrappers. Says
# which programs a run takes, finds the recorder of host facts, and builds them from the
# source tree.

# Every program a run of the benchmark takes: the benchmark, the recorder of each rank's host
# facts (run before the benchmark on every rank), and the reader that summarises the runs.
# shellcheck disable=SC2034  # for the scripts that source this file
runPrograms=(cluster-membench cluster-membench-facts cluster-membench-results)

# factsRecorder PROGRAM: the recorder of host facts that goes with PROGRAM, as every script and
# every rank finds it: MEMBENCH_FACTS_PROGRAM, else cluster-membench-facts beside PROGRAM, else
# the one on the PATH; nothing when there is none.
factsRecorder() {
  local facts=${MEMBENCH_FACTS_PROGRAM:-$(dirname -- "$1")/cluster-membench-facts}
  [ -x "$facts" ] || facts=$(command -v cluster-membench-facts || true)
  printf '%s' "$facts"
}

# How many compilers may run at once: one per core, and no more than the memory holds (about
# 1.5 GiB each at the heaviest files), at least one.
buildJobs() {
  local cores available
  cores=$(nproc)
  available=$(awk '/^MemAvailable:/ { print int($2 / 1572864) }' /proc/meminfo 2>/dev/null || echo "$cores")
  [ -n "$available" ] && [ "$available" -ge 1 ] || available=1
  echo $((available < cores ? available : cores))
}

# buildPrograms SOURCE PROGRAM...: configures SOURCE/$buildDir with the MPI library chooseMpi
# chose and builds the named programs there. One line on standard error; CMake's own output goes
# to SOURCE/$buildDir.log, whose end is shown when the build fails (status 1).
# shellcheck disable=SC2154  # buildDir, mpiCompiler and launcher: set by mpi_launcher.sh's chooseMpi
buildPrograms() {
  local source=$1
  shift
  local log=$source/$buildDir.log fresh=()
  # A build folder made here holds only programs: no tests, benchmarks or debug information,
  # which take most of a build's time (a folder configured before keeps its own settings).
  [ -f "$source/$buildDir/CMakeCache.txt" ] ||
    fresh=(-DBUILD_TESTING=OFF -DMEMBENCH_BUILD_BENCH=OFF -DMEMBENCH_DEBUG_INFO=OFF)
  echo "building: $* in $source/$buildDir" >&2
  if ! { cmake -S "$source" -B "$source/$buildDir" -DMPI_CXX_COMPILER="$mpiCompiler" -DMPIEXEC_EXECUTABLE="$launcher" \
               "${fresh[@]}" &&
         cmake --build "$source/$buildDir" --target "$@" -j "$(buildJobs)"; } >"$log" 2>&1; then
    echo "building failed; CMake's output is in $log, ending with:" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
}
