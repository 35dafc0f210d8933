#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# cluster-membench as a Slurm batch job, started by Open MPI's mpirun inside the allocation
# (mpirun learns the nodes and the number of processes from Slurm).
#   sbatch membench-mpirun.sbatch      (from the folder the results file goes to)
#   membench-mpirun.sbatch --help | --version
# Each process holds about 650 MiB once its workloads have run.
#SBATCH --job-name=membench
#SBATCH --nodes=2
#SBATCH --ntasks-per-node=2
#SBATCH --mem-per-cpu=1G
#SBATCH --time=00:10:00
#SBATCH --output=/dev/null
#SBATCH --open-mode=append
set -euo pipefail
me=membench
refuse() {
  echo "$me: $*" >&2
  exit 2
}

# The scripts' library, beside the script that was submitted: Slurm runs a copy of it from its
# spool folder and names the file it was given (Command=); run by hand, it is where it is.
scriptFolder() {
  local command=""
  if [ -n "${SLURM_JOB_ID:-}" ]; then
    command=$(scontrol show job "$SLURM_JOB_ID" 2>/dev/null | sed -n 's/^ *Command=//p' | head -n 1)
  fi
  [ -f "$command" ] || command=$0
  dirname -- "$command"
}
library=""
for candidate in "$(scriptFolder)/lib" "$(scriptFolder)/../lib" "$(scriptFolder)/../share/cluster-membench/lib"; do
  [ -f "$candidate/trusted_path.sh" ] && { library=$candidate; break; }
done
[ -n "$library" ] || refuse "its library (lib/trusted_path.sh) is not beside the script submitted; submit the installed file by its path"
# shellcheck source=../lib/trusted_path.sh
source "$library/trusted_path.sh"
# shellcheck source=../lib/launch.sh
source "$library/launch.sh"
# shellcheck source=../lib/version.sh
source "$library/version.sh"
# Asked what it is, it says so and runs nothing.
case "${1:-}" in
  -h | --help) scriptHelp "$0" '^#SBATCH'; exit 0 ;;
  --version) echo "$(basename "$0") $(membenchVersion "$library")"; exit 0 ;;
  "") ;;
  *) echo "$me: it takes no arguments but --help and --version (its settings are in the environment; see --help)" >&2; exit 2 ;;
esac
takeJobOutput membench
# The job's output file and the results file go into the folder it was submitted from: that
# folder must be one no other user controls (submit from a folder of your own).
refusal=$(pathRefusal "${SLURM_SUBMIT_DIR:-$PWD}") || refuse "the submission folder $refusal"

# The program: MEMBENCH_PROGRAM (say, a build tree's: MEMBENCH_PROGRAM=$PWD/build/cluster-membench),
# else the installed one on PATH. Never one found in the folder the job was submitted from, which
# others may be able to write.
program=${MEMBENCH_PROGRAM:-$(command -v cluster-membench || true)}
if [ -z "$program" ] || [ ! -f "$program" ] || [ ! -x "$program" ]; then
  refuse "${program:-cluster-membench} is not a program: install cluster-membench, or set MEMBENCH_PROGRAM to one"
fi
refusal=$(pathRefusal "$program") || refuse "MEMBENCH_PROGRAM: $refusal"

# Open MPI's shared-memory files go into a folder of this job's own, never under names others
# can foresee in /dev/shm; it is removed when the job ends.
shared=$(mktemp -d "$PWD/.membench-$SLURM_JOB_ID.XXXXXX") || refuse "no folder of the job's own could be made in $PWD"
trap 'rm -rf -- "$shared"' EXIT
refusal=$(ownFolderReason "$shared") || refuse "the job's folder: $refusal"
# Every file of the MPI library (Open MPI's session folder and shared memory, MPICH's temporary
# files) goes into that folder, never under the names another user can foresee.
mapfile -t settings < <(mpiFolderSettings "$shared")
export "${settings[@]}"

# Standard input from /dev/null, so the final wait for Enter ends at once.
mpirun "$program" </dev/null
