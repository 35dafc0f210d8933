#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Runs a program (every rank of an MPI job) with the memory allocator of your choice preloaded.
# Launcher-neutral: put it between any launcher and the program.
#
#   with_allocator.sh NAME PROGRAM [ARGS...]
#     mpirun -np 8 scripts/with_allocator.sh jemalloc build/cluster-membench < /dev/null
#     srun --mpi=pmix --input=0 scripts/with_allocator.sh tcmalloc build/cluster-membench
#   with_allocator.sh --check NAME...     says which library each NAME loads here, or why not
#                                         (every NAME; the status of the worst)
#   with_allocator.sh --help | --version
#   with_allocator.sh --package NAME      the Debian package that provides NAME (none: nothing)
#
# NAME: glibc (nothing preloaded: the C library's own malloc), jemalloc, tcmalloc, mimalloc
# (Debian's libjemalloc2, libtcmalloc-minimal4, libmimalloc2.0, found by their library names),
# or the path of any library that replaces malloc.
#
# A library that is missing, cannot be loaded, or does not take over malloc and free on this
# host ends the rank with one line naming the allocator, the library and the host, and status 3:
# never a silent run with glibc.
#
# With MEMBENCH_PEAK_RSS_DIR set to a folder, the rank's peak resident memory (KiB) is written
# there as peak-rss.rank-<rank>.txt (measured by GNU time, Debian package "time").
#
# With MEMBENCH_FACTS_DIR set to a folder, the facts of the rank's host and process (CPU,
# memory, huge pages, kernel, C library, allocator and its package, MPI library, governor,
# affinity, memory policy, load) are recorded there as facts.rank-<rank>.json before the program
# starts, by cluster-membench-facts (beside PROGRAM, MEMBENCH_FACTS_PROGRAM, or on the PATH),
# which then runs the program itself and adds what ran beside it (the CPU time other processes
# took meanwhile). A record that cannot be made is said in one line; the program runs all the
# same.
set -euo pipefail

me=$(basename "$0")
here=$(cd "$(dirname "$0")" && pwd)
library=$here/lib
[ -f "$library/trusted_path.sh" ] || library=$here/../share/cluster-membench/lib
[ -f "$library/trusted_path.sh" ] || { echo "$me: its library (lib/trusted_path.sh) is not beside it" >&2; exit 2; }
# shellcheck source=lib/trusted_path.sh
source "$library/trusted_path.sh"
# shellcheck source=lib/version.sh
source "$library/version.sh"
# shellcheck source=lib/programs.sh
source "$library/programs.sh"
# shellcheck source=lib/checks.sh
source "$library/checks.sh"

# As root, a folder written into or a program or library taken must be one no other user can
# steer: otherwise the rank ends with one line, status 2, and the program is not started.
trusted() {  # what, path
  local refusal
  refusal=$(pathRefusal "$2") || { echo "$me: $1: $refusal; the program is not started" >&2; exit 2; }
}

# A folder that any rank may be the first to make (setting, folder): made when missing (its last
# part only, never checked first and made afterwards), then, as root, judged by what stands
# there: root's own folder, open to no one else; otherwise the rank ends, status 2.
rankFolder() {
  local reason
  mkdir -m 755 -- "$2" 2>/dev/null || true
  [ "$(id -u)" -eq 0 ] || return 0
  reason=$(ownFolderReason "$2") || { echo "$me: $1: $reason; the program is not started" >&2; exit 2; }
}

# Debian package and library name of each allocator.
packageOf() {
  case "$1" in
    jemalloc) echo libjemalloc2 ;;
    tcmalloc) echo libtcmalloc-minimal4 ;;
    mimalloc) echo libmimalloc2.0 ;;
    *) echo "" ;;
  esac
}
sonameOf() {
  case "$1" in
    jemalloc) echo libjemalloc.so.2 ;;
    tcmalloc) echo libtcmalloc_minimal.so.4 ;;
    mimalloc) echo libmimalloc.so.2 ;;
    *) echo "" ;;
  esac
}

host=$(uname -n)

fail() {  # allocator, library, reason
  echo "$me: allocator $1: library $2 $3 on host $host; the program is not started" >&2
  exit 3
}

# Whether the library really takes over malloc and free in a process: a trial process, told to
# bind every symbol at its start and to say where each goes (LD_BIND_NOW, LD_DEBUG=bindings),
# must bind the C library's own calls of both to the library. A library that only exports the
# names, or none at all, fails; one that interposes by any means the loader honours passes.
replacesMalloc() {
  local library=$1 bindings bound symbol
  bindings=$(LD_PRELOAD=$library LD_BIND_NOW=1 LD_DEBUG=bindings /bin/true 2>&1 >/dev/null || true)
  bound=$(grep -F "to $library [" <<<"$bindings" || true)
  for symbol in malloc free; do
    grep -qF "symbol \`$symbol'" <<<"$bound" || return 1
  done
}

# The library to preload for an allocator (empty for glibc), or a failure.
libraryOf() {
  local name=$1 library soname
  case "$name" in
    glibc) echo ""; return ;;
    */*) library=$name
         [ ! -d "$library" ] || fail "$name" "$library" "is a folder, not a library,"
         [ -f "$library" ] || fail "$name" "$library" "does not exist"
         trusted "allocator $name" "$library" ;;
    jemalloc|tcmalloc|mimalloc)
      soname=$(sonameOf "$name")
      library=""
      for ldconfig in ldconfig /sbin/ldconfig /usr/sbin/ldconfig; do
        if command -v "$ldconfig" >/dev/null 2>&1; then
          library=$("$ldconfig" -p 2>/dev/null | awk -v so="$soname" '$1 == so { print $NF; exit }')
          break
        fi
      done
      if [ -z "$library" ]; then
        for folder in /usr/lib/x86_64-linux-gnu /usr/lib64 /usr/lib /lib/x86_64-linux-gnu /usr/local/lib; do
          if [ -f "$folder/$soname" ]; then library=$folder/$soname; break; fi
        done
      fi
      [ -n "$library" ] || fail "$name" "$soname" "is not installed (Debian package $(packageOf "$name"))" ;;
    *) echo "$me: unknown allocator '$name' (glibc, jemalloc, tcmalloc, mimalloc, or a library's path)" >&2
       exit 2 ;;
  esac
  # The dynamic loader only warns about a library it cannot preload, and goes on without it.
  local complaint
  complaint=$(LD_PRELOAD=$library /bin/true 2>&1 | tr '\n' ' ' || true)
  [ -z "$complaint" ] || fail "$name" "$library" "cannot be preloaded ($complaint)"
  replacesMalloc "$library" ||
    fail "$name" "$library" "does not replace malloc and free (the dynamic loader binds them to the C library's)"
  echo "$library"
}

case "${1:-}" in
  -h|--help)
    scriptHelp "$0" '^set -euo'
    exit 0 ;;
  --version)
    echo "$me $(membenchVersion "$library")"
    exit 0 ;;
  "")
    echo "$me: an allocator and a program to run are missing (usage: $me NAME PROGRAM [ARGS...]; see $me --help)" >&2
    exit 2 ;;
  --check)
    # Every allocator given is said, the missing ones too; the status is the worst of them.
    shift
    worst=0
    for name in "$@"; do
      status=0
      library=$(libraryOf "$name") || status=$?
      if [ "$status" -eq 0 ]; then
        echo "$name: ${library:-nothing preloaded, the C library malloc}"
      elif [ "$status" -gt "$worst" ]; then
        worst=$status
      fi
    done
    exit "$worst" ;;
  --package)
    packageOf "${2:-}"
    exit 0 ;;
  -*)
    unknownWord "$me" option "$1" --check --package --help --version
    exit 2 ;;
esac

[ $# -ge 2 ] || { echo "$me: a program to run is missing (usage: $me NAME PROGRAM [ARGS...]; see $me --help)" >&2; exit 2; }
name=$1
shift
library=$(libraryOf "$name")
if [ -n "$library" ]; then
  export LD_PRELOAD="$library${LD_PRELOAD:+:$LD_PRELOAD}"
fi

# The rank as each launcher names it: Open MPI, MPICH's Hydra, PMIx, Slurm.
rank=${OMPI_COMM_WORLD_RANK:-${PMI_RANK:-${PMIX_RANK:-${SLURM_PROCID:-0}}}}

program=$(command -v -- "$1" || true)
[ -z "$program" ] || trusted "the program" "$program"
# What runs the program: GNU time for its peak memory, and the facts recorder around both.
run=("$@")
if [ -n "${MEMBENCH_PEAK_RSS_DIR:-}" ]; then
  # GNU time opens its file by name, following a link there: the folder must be one no other
  # user can plant a link in.
  trusted MEMBENCH_PEAK_RSS_DIR "$MEMBENCH_PEAK_RSS_DIR/peak-rss.rank-$rank.txt"
  [ -x /usr/bin/time ] || { echo "$me: recording peak memory needs GNU time (Debian package time), missing on host $host" >&2; exit 3; }
  rankFolder MEMBENCH_PEAK_RSS_DIR "$MEMBENCH_PEAK_RSS_DIR"
  run=(/usr/bin/time --quiet -f %M -o "$MEMBENCH_PEAK_RSS_DIR/peak-rss.rank-$rank.txt" "${run[@]}")
fi
if [ -n "${MEMBENCH_FACTS_DIR:-}" ]; then
  trusted MEMBENCH_FACTS_DIR "$MEMBENCH_FACTS_DIR"
  facts=$(factsRecorder "$1")
  if [ -z "$facts" ]; then
    echo "$me: cluster-membench-facts not found on host $host; the facts of rank $rank are not recorded" >&2
  else
    trusted cluster-membench-facts "$facts"
    rankFolder MEMBENCH_FACTS_DIR "$MEMBENCH_FACTS_DIR"
    # It says itself when the record cannot be written, and runs the program all the same.
    run=("$facts" --rank "$rank" --output "$MEMBENCH_FACTS_DIR/facts.rank-$rank.json" -- "${run[@]}")
  fi
fi
exec "${run[@]}"
