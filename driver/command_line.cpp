#include "driver/command_line.h"

#include <cstring>

#include "membench_version.h"

CommandLineRequest commandLineRequest(int argc, const char* const* argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--help") == 0 || std::strcmp(argv[index], "-h") == 0) {
            return CommandLineRequest::ShowHelp;
        }
        if (std::strcmp(argv[index], "--version") == 0) return CommandLineRequest::ShowVersion;
    }
    return CommandLineRequest::RunBenchmark;
}

std::string versionText() { return std::string("cluster-membench ") + kMembenchVersion + "\n"; }

std::string helpText() {
    return "Usage: LAUNCHER [LAUNCHER OPTIONS] cluster-membench < /dev/null\n"
           "       cluster-membench --help | --version\n"
           "\n"
           "A benchmark of memory allocation for clusters, started as one MPI job. Every process\n"
           "times three fixed workloads of 2^24 operations (allocate and free an 8-byte block,\n"
           "allocate and keep one, fill a 128 MiB array); rank 0 runs them alone first as a\n"
           "baseline, then reports every other rank's figures, their sum, the sum over the\n"
           "baseline and the average per rank. Each process needs about 650 MiB.\n"
           "\n"
           "Start it under an MPI launcher, for example:\n"
           "  mpirun -np 8 cluster-membench < /dev/null\n"
           "  mpirun --hostfile hosts -np 64 cluster-membench < /dev/null\n"
           "  srun --mpi=pmix --input=0 cluster-membench < /dev/null\n"
           "  mpiexec -n 4 cluster-membench.exe < NUL                (Windows, Microsoft MPI)\n"
           "\n"
           "The report goes to rank 0's standard output and to a results file in the folder\n"
           "rank 0 starts in, named\n"
           "  results_memory_windows_clusters @ <host> @ local date YYYY.MM.DD time HH.MM.SS.txt\n"
           "At the end rank 0 shows the file's path and waits for Enter; in scripts give the\n"
           "launcher standard input from /dev/null (NUL on Windows), and the run ends at once.\n"
           "\n"
           "Environment:\n"
           "  MEMBENCH_WAIT_LIMIT=SECONDS  rank 0 waits at most this long for a worker's figures,\n"
           "                               then names the worker and ends the job (1 to 2678400;\n"
           "                               unset: no limit)\n"
           "\n"
           "Exit status: 0; 2 for a wait limit that is not a number of seconds, or, run as root,\n"
           "a start folder another user could steer (nothing is measured then); not 0 when the\n"
           "results file could not be made (before anything is measured) or written whole, a\n"
           "process ran out of memory, a worker's figures did not come within the wait limit, or\n"
           "the launcher ended the job.\n"
           "cluster-membench-results reads results files into CSV, JSON and charts.\n";
}
