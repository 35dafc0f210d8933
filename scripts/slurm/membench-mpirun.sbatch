#!/bin/bash
# cluster-membench as a Slurm batch job, started by Open MPI's mpirun inside the allocation
# (mpirun learns the nodes and the number of processes from Slurm).
#   sbatch scripts/slurm/membench-mpirun.sbatch      (from the folder the results file goes to)
# Each process holds about 650 MiB once its workloads have run.
#SBATCH --job-name=membench
#SBATCH --nodes=2
#SBATCH --ntasks-per-node=2
#SBATCH --mem-per-cpu=1G
#SBATCH --time=00:10:00
#SBATCH --output=membench-%j.out
set -euo pipefail

# The program: MEMBENCH_PROGRAM (say, a build tree's: MEMBENCH_PROGRAM=$PWD/build/cluster-membench),
# else the installed one on PATH. Never one found in the folder the job was submitted from, which
# others may be able to write.
program=${MEMBENCH_PROGRAM:-$(command -v cluster-membench || true)}
if [ -z "$program" ] || [ ! -f "$program" ] || [ ! -x "$program" ]; then
  echo "membench: ${program:-cluster-membench} is not a program: install cluster-membench, or set MEMBENCH_PROGRAM to one" >&2
  exit 2
fi

# Standard input from /dev/null, so the final wait for Enter ends at once.
mpirun "$program" </dev/null
