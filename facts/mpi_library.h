#pragma once

#include <string>

// The MPI library's own description of itself (MPI_Get_library_version), which the MPI standard
// lets a process ask before MPI set-up: for the record of a host's facts.
std::string mpiLibraryVersion();
