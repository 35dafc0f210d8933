#include "driver/mpi_runtime.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::string missingMpiRuntime() {
#ifdef _WIN32
    // Loaded once here and kept: the first MPI call then finds it already in the process.
    if (LoadLibraryW(L"msmpi.dll") == nullptr) {
        return "cluster-membench: Microsoft MPI's runtime (msmpi.dll) is not installed on this node: install "
               "Microsoft MPI (msmpisetup.exe from Microsoft's MS-MPI download) on every node, then run again";
    }
#endif
    return "";
}
