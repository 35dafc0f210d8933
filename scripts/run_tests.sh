#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Sets everything up, builds the benchmark and its tests, and runs every test through CTest:
#   1. Open MPI: the whole suite (unit and end-to-end tests)
#   2. MPICH: the end-to-end suite again
#   3. AddressSanitizer and UndefinedBehaviorSanitizer: the unit tests and the jobs of 1 to 3
#      processes with Open MPI, leak checks on
#   4. libFuzzer: the reader's fuzz target for a minute, from its seed corpus and every input it
#      ever found wrong
#   5. Windows: a cross build with mingw-w64, its unit tests and a one-process job under Wine,
#      and its installer (MSI) installed, used and removed under Wine
# Each MPI library is chosen explicitly (its compiler wrapper and its launcher), never by
# whichever mpicxx or mpirun happens to be the system's default. Every build turns the project's
# warnings into errors (CMAKE_COMPILE_WARNING_AS_ERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/version.sh
source scripts/lib/version.sh
case "${1:-}" in
  -h | --help) scriptHelp "$0" '^set -euo'; exit 0 ;;
  --version) echo "$(basename "$0") $(membenchVersion scripts/lib)"; exit 0 ;;
esac
root=$(pwd)

# MPICH beside Open MPI; iproute2 and util-linux for the simulated hosts; Slurm and munge for
# the batch-scheduler tests; e2fsprogs for the tiny file systems of the full-disk tests; an
# allocator and GNU time for the allocator comparisons; faketime for jobs started in the same
# second; Prometheus's promtool and node_exporter for the metrics; Clang and its runtimes for
# fuzzing;
# dpkg-dev and debootstrap to make the Debian package and install it into a clean Debian, lintian
# to judge it; groff and man-db to read the manual pages, Lmod for the module, bash-completion
# for the completion; Python for the checks of the manual; mingw-w64, Wine and wixl for the
# Windows build and its installer; strace to see how the program opens its results file;
# ShellCheck for the scripts.
scripts/setup.sh mpich libmpich-dev iproute2 util-linux slurm-wlm munge e2fsprogs libjemalloc2 time faketime \
                 prometheus prometheus-node-exporter \
                 clang libclang-rt-14-dev dpkg-dev debootstrap lintian groff man-db lmod bash-completion python3 \
                 g++-mingw-w64-x86-64-posix wine64 wixl strace shellcheck

stage() {  # a stage's heading, with the time since the command started
  echo "=== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"
}

configure() {  # build folder, compiler wrapper, launcher, further CMake options
  local folder=$1 compiler=$2 launcher=$3
  shift 3
  cmake -S . -B "$folder" -DBUILD_TESTING=ON -DMEMBENCH_REQUIRE_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        -DMPI_CXX_COMPILER="$compiler" -DMPIEXEC_EXECUTABLE="$launcher" "$@"
}
build() {  # build folder, and the targets to build (all of them when none is named)
  local folder=$1
  shift
  cmake --build "$folder" -j "$(nproc)" ${1:+--target "$@"}
}

# The launcher must never wait on an open terminal or a closed input: standard input is
# /dev/null throughout.
stage "Open MPI: all tests; the Debian package in a clean Debian 12 and under lintian; the installed tree"
# (A build folder that run_benchmark.sh or run_campaign.sh made first holds programs only: the
# options that this stage needs are given, not taken from it.)
configure build /usr/bin/mpicxx.openmpi /usr/bin/mpirun.openmpi -DMEMBENCH_BUILD_BENCH=ON -DMEMBENCH_DEBUG_INFO=ON
build build
(cd build && ctest --output-on-failure </dev/null)

stage "MPICH: end-to-end tests"
# Only what the end-to-end tests run and install is built here (the unit tests ran above, and no
# MPI is in them); the debug information the package keeps apart is not needed either.
configure build-mpich /usr/bin/mpicxx.mpich /usr/bin/mpiexec.mpich \
          -DMEMBENCH_BUILD_BENCH=OFF -DMEMBENCH_DEBUG_INFO=OFF
build build-mpich e2e_tests cluster-membench-results membench_manual_pages membench_changelog membench_bash_completion
(cd build-mpich && ctest --output-on-failure -L e2e </dev/null)

stage "Sanitizers (address, undefined behaviour, leaks): unit tests and jobs of 1 to 3 processes"
# At -O1, as the sanitizers' own guides advise: the instrumented build at the release -O3 took
# 12 minutes of this stage's 17 here, at -O1 about 5.
configure build-sanitize /usr/bin/mpicxx.openmpi /usr/bin/mpirun.openmpi \
          -DMEMBENCH_SANITIZE=ON -DMEMBENCH_BUILD_BENCH=OFF -DMEMBENCH_DEBUG_INFO=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG"
build build-sanitize
# Left out by their labels (tests/CMakeLists.txt says which test has which): the package and the
# manual's examples (run above), tests that preload a library of their own before the sanitizers' runtime, jobs too
# large for the sanitizers' memory, tests of root services, and the one run under strace (the
# leak checker cannot work under ptrace); all run above.
(cd build-sanitize &&
 LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
 UBSAN_OPTIONS=print_stacktrace=1 \
 ctest --output-on-failure -LE "package|docs|preloads-library|large-job|root-services|traced" </dev/null)

stage "Fuzzing the reader for 60 seconds"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMEMBENCH_FUZZ=ON -DMEMBENCH_WITH_MPI=OFF \
      -DBUILD_TESTING=OFF -DMEMBENCH_BUILD_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-fuzz -j "$(nproc)" --target reader_fuzzer
mkdir -p build-fuzz/corpus build-fuzz/findings
# A crash, a sanitizer report, an input slower than 10 s or a process over 2 GiB is a finding:
# the fuzzer stops with a non-zero status and leaves the input in build-fuzz/findings/, which
# then belongs in tests/fuzz/regressions/.
build-fuzz/tests/fuzz/reader_fuzzer -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
    -dict=tests/fuzz/results.dict -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 \
    build-fuzz/corpus tests/fuzz/corpus tests/fuzz/regressions </dev/null

stage "Windows: mingw-w64 cross build and its installer, tests under Wine"
# Microsoft MPI cannot be installed here: the program is compiled against MPICH's standard
# mpi.h, linked to msmpi.dll by name, and the tests run it against a single-process MPI test
# double of that name placed beside it. The installer is made (wixl) and installed, used and
# removed under Wine. GoogleTest is built from Debian's sources; the reader's header-only
# libraries are taken from Debian's headers (only those two folders, never the host's system
# headers).
deps=$root/build-windows-deps/include
mkdir -p "$deps"
ln -sfn /usr/include/nlohmann "$deps/nlohmann"
ln -sfn /usr/include/CLI "$deps/CLI"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DBUILD_TESTING=ON -DMEMBENCH_REQUIRE_TESTS=ON -DMEMBENCH_REQUIRE_XML_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      -DMEMBENCH_GTEST_SOURCE_DIR=/usr/src/googletest \
      -DMEMBENCH_MSMPI_INCLUDE_DIR=/usr/include/x86_64-linux-gnu/mpich \
      -DMEMBENCH_JSON_INCLUDE_DIR="$deps" -DMEMBENCH_CLI11_INCLUDE_DIR="$deps" -DMEMBENCH_BUILD_BENCH=OFF \
      -DMEMBENCH_DEBUG_INFO=OFF -DMEMBENCH_LINUX_READER="$root/build/cluster-membench-results"
cmake --build build-windows -j "$(nproc)"
# One Wine server and its services for all tests, started with no output of ours to hold (CTest
# would otherwise wait for them), and stopped at the end. The prefix is made first, by a
# server of its own, which is let go before the lasting one starts.
export WINEPREFIX=$root/build-windows/wineprefix WINEDEBUG=-all
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 &
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
(cd build-windows && ctest --output-on-failure </dev/null)
echo "=== All stages passed in $((SECONDS / 60)) min $((SECONDS % 60)) s"
