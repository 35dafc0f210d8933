#pragma once

// The clock of every timed run: MPI's wall-clock timer, MPI_Wtime, in seconds.
double mpiWallClock();
