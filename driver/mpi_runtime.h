#pragma once

#include <string>

// On Windows the program imports Microsoft MPI's msmpi.dll lazily (at its first MPI call), so that
// it starts on a node without MS-MPI. Before that first call it asks whether the DLL can be
// loaded at all: if not, the run ends with one line and this status instead of a loader error.
constexpr int kMissingMpiRuntimeStatus = 3;

// The line to say when the MPI runtime cannot be loaded; empty when it can, and always on
// systems where the program links its MPI library at start-up (the loader has found it then).
std::string missingMpiRuntime();
