#include "facts/mpi_library.h"

#include <mpi.h>

std::string mpiLibraryVersion() {
    char version[MPI_MAX_LIBRARY_VERSION_STRING] = {};
    int length = 0;
    MPI_Get_library_version(version, &length);
    (void)length;  // some libraries count the terminating zero, some do not
    return std::string(version);
}
