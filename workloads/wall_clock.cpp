/*
 * Wraps MPI's timer in a plain function that matches the WallClock pointer type.
 */
#include <mpi.h>

#include "workloads/wall_clock.h"

double mpiWallClock() { return MPI_Wtime(); }
