// Preloaded into every process of a test job: MPI_Wtime from here advances by a fixed step per
// reading, (rank + 1) quarters of a second, so each run of rank r takes (r + 1) / 4 s and every
// figure of a job's report is known in advance and differs from rank to rank. Two jobs can then
// be compared line by line.
#include <mpi.h>

extern "C" double MPI_Wtime() {
    static double now = 0.0;
    int rank = 0;
    PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
    now += 0.25 * (rank + 1);
    return now;
}
