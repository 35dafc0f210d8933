// The MPI calls of cluster-membench for a job of one process, with nothing to send or receive:
// enough to run the program under Wine, where Microsoft MPI is not available.

#include <mpi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Answers MPI calls in one of two ways. Start-up, size, rank, name, clock and version are served
// from constants and the Windows API, so the program sees itself as rank 0 of 1. Calls that
// concern a message end the process here with status 70, after naming the call on standard error.
// No state is kept between calls.
[[noreturn]] void unsupported(const char* call) {
    std::fprintf(stderr, "MPI test double: %s needs a second process, and this double has one\n", call);
    std::fflush(stderr);
    std::exit(70);
}

}  // namespace

extern "C" {

int MPI_Init(int*, char***) { return MPI_SUCCESS; }

int MPI_Finalize(void) { return MPI_SUCCESS; }

int MPI_Comm_size(MPI_Comm, int* size) {
    *size = 1;
    return MPI_SUCCESS;
}

int MPI_Comm_rank(MPI_Comm, int* rank) {
    *rank = 0;
    return MPI_SUCCESS;
}

int MPI_Get_processor_name(char* name, int* length) {
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // GetComputerNameA reads the buffer's capacity from size, so it must be set before the call.
    DWORD size = sizeof computer;
    if (!GetComputerNameA(computer, &size)) std::strcpy(computer, "localhost");
    std::snprintf(name, MPI_MAX_PROCESSOR_NAME, "%s", computer);
    *length = static_cast<int>(std::strlen(name));
    return MPI_SUCCESS;
}

double MPI_Wtime(void) {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    // Ticks over ticks per second: 25,000,000 at a frequency of 10,000,000 gives 2.5 seconds.
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int MPI_Abort(MPI_Comm, int code) {
    // ExitProcess does not go through the C library's exit, so buffered output is written out
    // first.
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(code));
}

int MPI_Send(const void*, int, MPI_Datatype, int, int, MPI_Comm) { unsupported("MPI_Send"); }

int MPI_Recv(void*, int, MPI_Datatype, int, int, MPI_Comm, MPI_Status*) { unsupported("MPI_Recv"); }

int MPI_Irecv(void*, int, MPI_Datatype, int, int, MPI_Comm, MPI_Request*) { unsupported("MPI_Irecv"); }

int MPI_Test(MPI_Request*, int*, MPI_Status*) { unsupported("MPI_Test"); }

int MPI_Get_count(const MPI_Status*, MPI_Datatype, int*) { unsupported("MPI_Get_count"); }

int MPI_Get_library_version(char* version, int* length) {
    std::snprintf(version, MPI_MAX_LIBRARY_VERSION_STRING, "%s", "cluster-membench single-process MPI test double");
    *length = static_cast<int>(std::strlen(version));
    return MPI_SUCCESS;
}

}  // extern "C"
