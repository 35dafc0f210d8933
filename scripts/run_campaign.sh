#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Runs the benchmark job several times for each memory allocator, each run in a folder of its
# own, and summarises the runs per allocator, workload and host (cluster-membench-results
# summary): a CSV on standard output and in DIR/summary.csv, and a chart in DIR/summary.svg.
# With several allocators, each is then compared with the first (cluster-membench-results
# compare: faster, slower, no difference, or too few runs to tell): a table on standard output
# after the summary, and DIR/compare.csv.
#
#   run_campaign.sh [--runs N] [--allocators LIST] [--out DIR] [--launcher "COMMAND"]
#                   [--resume] [processes]
#
#   --runs N             runs per allocator (default 5)
#   --allocators LIST    comma-separated: glibc, jemalloc, tcmalloc, mimalloc, or a library's path
#                        (default glibc); the runs of the allocators take turns
#   --out DIR            where the runs go: DIR/<allocator>/run-<k>/ (default campaign-<date>-<time>,
#                        made new); a DIR that exists must be yours and writable by no one else
#   --launcher "COMMAND" the launcher with its options and process count, split at blanks, e.g.
#                        "mpirun --hostfile hosts -np 64" or "srun --mpi=pmix --input=0";
#                        default: this machine's Open MPI (MEMBENCH_MPI=mpich: MPICH) with
#                        `processes` processes (default: one per core)
#   --help, --version    this text, or the version (nothing is installed, built or run)
#   --resume             continue the campaign in DIR (the same allocators; --runs defaults to its
#                        own; DIR and its campaign.txt yours alone): complete runs are kept, a run without a whole results file is
#                        moved aside to DIR/incomplete/ and run again, and the campaign goes on to
#                        its total
#
# Every rank runs through scripts/with_allocator.sh, which also records its host's facts and its
# peak resident memory in the run's folder (on a cluster, DIR must be on a file system the nodes
# share). Standard
# input is /dev/null. Standard output carries only the summary and the comparison; everything
# else goes to standard error. A failed run stops the campaign with the launcher's status; every file
# already written stays. Interrupted (SIGINT, SIGTERM), it ends the running job, moves that
# run's folder aside, says how to continue, and exits with 128 + the signal's number.
# MEMBENCH_PROGRAM and MEMBENCH_READER name programs that are already built (the facts recorder is
# taken from beside MEMBENCH_PROGRAM, MEMBENCH_FACTS_PROGRAM or the PATH); otherwise, in the
# source tree, every program a run takes is built here (as scripts/run_benchmark.sh does), and
# an installed copy of this script runs the installed programs. A campaign that finds no facts
# recorder says so once at its start, and runs without the facts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
me=run_campaign.sh
if [ -f "$here/../CMakeLists.txt" ] && [ -f "$here/setup.sh" ]; then
  root=$(cd "$here/.." && pwd)   # the source tree
else
  root=""                        # installed: PREFIX/bin, its library in PREFIX/share/cluster-membench/lib
fi
library=$here/lib
[ -f "$library/trusted_path.sh" ] || library=$here/../share/cluster-membench/lib
[ -f "$library/trusted_path.sh" ] || { echo "$me: its library (lib/trusted_path.sh) is not beside it" >&2; exit 2; }

usageText="usage: $me [--runs N] [--allocators LIST] [--out DIR] [--launcher \"COMMAND\"] [--resume] [processes]"
usage() {
  scriptHelp "$0" '^set -euo'
  exit 0
}
# shellcheck source=lib/trusted_path.sh
source "$library/trusted_path.sh"
# shellcheck source=lib/version.sh
source "$library/version.sh"
# shellcheck source=lib/checks.sh
source "$library/checks.sh"
# shellcheck source=lib/launch.sh
source "$library/launch.sh"
# shellcheck source=lib/packages.sh
source "$library/packages.sh"
# As root, a folder written into, a record read or a program taken must be one no other user
# can steer.
trusted() {  # what, path
  local refusal
  refusal=$(pathRefusal "$2") || { echo "$me: $1: $refusal" >&2; exit 2; }
}

# The value after an option, or the usage line when there is none.
valueOf() {  # option, number of words left, the next word
  if [ "$2" -lt 2 ] || [ -z "$3" ]; then
    echo "$me: $1 needs a value ($usageText)" >&2
    exit 2
  fi
}

runs=""
allocators=""
out=""
launcherCommand=""
processes=""
resume=false
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) valueOf "$1" $# "${2:-}"; runs=$2; shift 2 ;;
    --allocators) valueOf "$1" $# "${2:-}"; allocators=$2; shift 2 ;;
    --out) valueOf "$1" $# "${2:-}"; out=$2; shift 2 ;;
    --launcher) valueOf "$1" $# "${2:-}"; launcherCommand=$2; shift 2 ;;
    --resume) resume=true; shift ;;
    -h|--help) usage ;;
    --version) echo "$me $(membenchVersion "$library")"; exit 0 ;;
    -*) unknownWord "$me" option "$1" --runs --allocators --out --launcher --resume --help --version; exit 2 ;;
    *) [ -z "$processes" ] || { echo "$me: one process count only, not '$processes' and '$1' ($usageText)" >&2; exit 2; }
       processes=$1; shift ;;
  esac
done

# Whether a folder or file is the caller's own and no one else may write it: only then are the
# campaign's record and runs in it trusted (a folder others can write may hold what they put there).
ownAndPrivate() {  # path
  local owner mode
  [ ! -L "$1" ] || return 1
  read -r owner mode < <(stat -c '%u %a' -- "$1" 2>/dev/null) || return 1
  [ "$owner" = "$(id -u)" ] && [ $((8#$mode & 8#022)) -eq 0 ]
}

# A resumed campaign takes its allocators and runs from the record its first start left.
if $resume; then
  [ -n "$out" ] || { echo "$me: --resume needs the campaign's --out DIR" >&2; exit 2; }
  [ -f "$out/campaign.txt" ] || { echo "$me: $out holds no campaign to resume (no campaign.txt)" >&2; exit 2; }
  if ! ownAndPrivate "$out" || ! ownAndPrivate "$out/campaign.txt"; then
    echo "$me: $out or its campaign.txt is not yours alone (another user owns it or may write it): not resumed" >&2
    exit 2
  fi
  trusted "the campaign's record" "$out/campaign.txt"
  recordedAllocators=$(sed -n 's/^allocators=//p' "$out/campaign.txt")
  recordedRuns=$(sed -n 's/^runs=//p' "$out/campaign.txt")
  if [ -n "$allocators" ] && [ "$allocators" != "$recordedAllocators" ]; then
    echo "$me: the campaign in $out runs the allocators $recordedAllocators, not $allocators" >&2
    exit 2
  fi
  allocators=$recordedAllocators
  runs=${runs:-$recordedRuns}
fi
runs=${runs:-5}
allocators=${allocators:-glibc}
wholeNumberIn "$runs" 1 999999999 || { echo "$me: --runs takes a whole number, at least 1" >&2; exit 2; }
if [ -n "$processes" ]; then
  wholeNumberIn "$processes" 1 999999999 || { echo "$me: processes must be a whole number, at least 1" >&2; exit 2; }
  [ -z "$launcherCommand" ] || { echo "$me: give the process count inside --launcher" >&2; exit 2; }
fi
IFS=, read -r -a allocatorList <<<"$allocators"
[ "${#allocatorList[@]}" -gt 0 ] || { echo "$me: --allocators names none ($usageText)" >&2; exit 2; }

# A library given by a relative path is made absolute now: every run starts in a folder of its own.
for index in "${!allocatorList[@]}"; do
  case "${allocatorList[$index]}" in
    /*) ;;
    */*) allocatorList[$index]=$(realpath -s -- "${allocatorList[$index]}") ;;
  esac
done

wrapper=$here/with_allocator.sh

# The allocators' packages, GNU time for the memory figures, and the programs.
packages=(time)
for name in "${allocatorList[@]}"; do
  package=$("$wrapper" --package "$name")
  [ -z "$package" ] || packages+=("$package")
done
# shellcheck source=lib/mpi_launcher.sh
source "$library/mpi_launcher.sh"
# shellcheck source=lib/programs.sh
source "$library/programs.sh"

chooseMpi "${MEMBENCH_MPI:-openmpi}" "${processes:-$(nproc)}"
if [ -z "$root" ]; then
  # Installed: the programs beside this folder's; the allocators' packages and GNU time are
  # installed as they are from the repository (as root with apt-get; another user is told which).
  installMissing "${packages[@]}" || exit 1
  bin=$here
elif [ -z "${MEMBENCH_PROGRAM:-}" ] || [ -z "${MEMBENCH_READER:-}" ]; then
  "$root/scripts/setup.sh" "${mpiPackages[@]}" "${packages[@]}"
  buildPrograms "$root" "${runPrograms[@]}" || exit 1
  bin=$root/$buildDir
else
  "$root/scripts/setup.sh" "${packages[@]}"
  bin=""
fi
program=${MEMBENCH_PROGRAM:-$bin/cluster-membench}
reader=${MEMBENCH_READER:-$bin/cluster-membench-results}
trusted MEMBENCH_PROGRAM "$program"
trusted MEMBENCH_READER "$reader"
# The recorder of the hosts' facts, as every rank's wrapper would find it: a campaign without it
# says so here, once, and runs all the same.
facts=$(factsRecorder "$program")
factsSettings=()
[ -z "$facts" ] || trusted cluster-membench-facts "$facts"
if [ -n "$facts" ]; then
  factsSettings=(MEMBENCH_FACTS_PROGRAM="$facts")
else
  echo "$me: cluster-membench-facts is neither beside $program nor on PATH: the hosts' facts are not recorded" >&2
fi

if [ -n "$launcherCommand" ]; then
  read -r -a launcherWords <<<"$launcherCommand"
else
  launcherWords=("$launcher" "${launcherFlags[@]}" -np "${processes:-$(nproc)}")
fi

# Every allocator is checked before the first run; each gets a label (a library's file name
# without its ending) and a folder.
labels=()
for name in "${allocatorList[@]}"; do
  "$wrapper" --check "$name" >/dev/null
  label=$(basename "$name")
  label=${label%%.so*}
  for other in "${labels[@]}"; do
    [ "$other" != "$label" ] || { echo "$me: two allocators are labelled $label" >&2; exit 2; }
  done
  labels+=("$label")
done
# The campaign's folder is made new, never taken over: a folder that exists is used only when it
# is the caller's own and no one else may write it (and, unless resumed, holds no runs of these
# allocators). The default name carries the date and time, and a suffix when it is taken.
# As root, the campaign's folder and every folder above it must be ones no other user can steer
# (swap it for a folder of theirs once the runs have started, say).
if [ -z "$out" ]; then
  trusted "the campaign's folder" "$PWD"
  out=campaign-$(date +%Y%m%d-%H%M%S)
  mkdir -- "$out" 2>/dev/null || out=$(mktemp -d "$out.XXXXXX") ||
    { echo "$me: no campaign folder could be made here" >&2; exit 1; }
  chmod 755 -- "$out"
  made=$(ownFolderReason "$out") || { echo "$me: $made" >&2; exit 2; }
elif [ -e "$out" ] || [ -L "$out" ]; then
  if ! ownAndPrivate "$out"; then
    echo "$me: $out exists and is not yours alone (another user owns it or may write it): give a new --out" >&2
    exit 2
  fi
  trusted "the campaign's folder" "$out"
  if ! $resume; then
    for label in "${labels[@]}"; do
      if [ -e "$out/$label" ]; then
        echo "$me: $out/$label exists already; give another --out, or --resume to continue that campaign" >&2
        exit 2
      fi
    done
  fi
else
  # Made, then checked, with the folders above it that are missing: what stands under the name
  # after making it must be the folder made (never a name checked first and made afterwards,
  # when another user may have put a link there in between).
  trusted "the campaign's folder" "$out"
  made=$(makeOwnFolderPath "$out" 755) || { echo "$me: $made" >&2; exit 2; }
fi
out=$(cd "$out" && pwd)
if ! $resume; then
  printf 'allocators=%s\nruns=%s\n' "$allocators" "$runs" >"$out/campaign.txt"
fi

# Whether a run's folder holds one whole results file (the reader accepts it).
runIsComplete() {
  local folder=$1 files
  [ -d "$folder" ] || return 1
  files=("$folder"/results_memory_windows_clusters\ @\ *)
  [ "${#files[@]}" -eq 1 ] && [ -f "${files[0]}" ] && "$reader" "${files[0]}" >/dev/null 2>&1
}

# Moves a run's folder out of the campaign's folders, never deleting it:
# DIR/incomplete/<label>/run-<k>[.<n>].
moveAside() {
  local folder=$1 label=$2 target
  target=$out/incomplete/$label/$(basename "$folder")
  mkdir -p "$out/incomplete/$label"
  local suffix=1 candidate=$target
  while [ -e "$candidate" ]; do candidate=$target.$suffix; suffix=$((suffix + 1)); done
  mv "$folder" "$candidate"
  echo "$candidate"
}

total=$((runs * ${#allocatorList[@]}))
complete=0       # runs with a whole results file
position=0       # runs passed, complete or started
current=""       # the folder of the run under way
currentLabel=""
launcherPid=""

# On SIGINT or SIGTERM: end the running job, move its folder aside, say how to go on.
interrupted() {
  local number=$1
  trap - INT TERM
  if [ -n "$launcherPid" ]; then
    kill -TERM "$launcherPid" 2>/dev/null || true
    wait "$launcherPid" 2>/dev/null || true
  fi
  if [ -n "$current" ] && [ -d "$current" ]; then
    moveAside "$current" "$currentLabel" >/dev/null
  fi
  echo "$me: interrupted during run $((position + 1)) of $total; $complete complete runs kept in $out;" \
       "continue with --resume" >&2
  exit $((128 + number))
}
trap 'interrupted 2' INT
trap 'interrupted 15' TERM

for round in $(seq "$runs"); do
  for index in "${!allocatorList[@]}"; do
    name=${allocatorList[$index]}
    label=${labels[$index]}
    folder=$out/$label/run-$round
    if runIsComplete "$folder"; then
      position=$((position + 1))
      complete=$((complete + 1))
      continue
    fi
    if [ -e "$folder" ]; then
      echo "$me: run $round of $label has no whole results file; moved aside to $(moveAside "$folder" "$label")" >&2
    fi
    mkdir -p "$folder"
    current=$folder
    currentLabel=$label
    start=$(date +%s.%N)
    status=0
    # In the background, so that a signal reaches this script at once (the launcher, started
    # so, ignores SIGINT; it is ended with SIGTERM).
    # Every file of the MPI library (Open MPI's session folder and shared memory, MPICH's
    # temporary files) goes into the run's own folder, the launcher's and the ranks' alike,
    # never under names others can foresee in /tmp or /dev/shm.
    mapfile -t mpiSettings < <(mpiFolderSettings "$folder")
    settings=(MEMBENCH_PEAK_RSS_DIR="$folder" "${mpiSettings[@]}")
    [ "${#factsSettings[@]}" -eq 0 ] || settings+=(MEMBENCH_FACTS_DIR="$folder" "${factsSettings[@]}")
    (cd "$folder" && exec /usr/bin/env "${mpiSettings[@]}" "${launcherWords[@]}" /usr/bin/env "${settings[@]}" \
        "$wrapper" "$name" "$program" </dev/null >console.txt 2>errors.txt) &
    launcherPid=$!
    wait "$launcherPid" || status=$?
    launcherPid=""
    current=""
    position=$((position + 1))
    seconds=$(echo "$(date +%s.%N) $start" | awk '{ printf "%.1f", $1 - $2 }')
    if [ "$status" -ne 0 ]; then
      echo "run $position of $total: $label failed with status $status after $seconds s; its output is in $folder" >&2
      sed -n '1,5p' "$folder/errors.txt" >&2
      exit "$status"
    fi
    complete=$((complete + 1))
    echo "run $position of $total: $label ... $seconds s" >&2
  done
done
trap - INT TERM

folders=()
for label in "${labels[@]}"; do folders+=("$out/$label"); done
"$reader" summary --chart "$out/summary.svg" "${folders[@]}" >"$out/summary.csv"
cat "$out/summary.csv"
if [ "${#folders[@]}" -gt 1 ]; then
  "$reader" compare --format csv "${folders[@]}" >"$out/compare.csv"
  echo
  "$reader" compare "${folders[@]}"
  echo "summary: $out/summary.csv, chart: $out/summary.svg, comparison: $out/compare.csv" >&2
else
  echo "summary: $out/summary.csv, chart: $out/summary.svg" >&2
fi
