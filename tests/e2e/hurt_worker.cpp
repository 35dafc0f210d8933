// Preloaded into a worker of a test job: after the worker's first N sends (MEMBENCH_HURT_AFTER_SENDS,
// default 4: one workload's figures delivered) it raises the signal MEMBENCH_HURT_SIGNAL (a
// number: 11 crashes it, 19 stops it), so that a broken worker is made at a known point of its
// run, with its host already named to rank 0. With MEMBENCH_HURT_DELAY_SECONDS it instead waits
// that long before its first send, so that a worker is late at a known point. Built on the MPI
// profiling interface: every send still goes through PMPI_Send.

#include <mpi.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

extern "C" int MPI_Send(const void* buffer, int count, MPI_Datatype type, int destination, int tag, MPI_Comm comm) {
    static int sends = 0;
    const char* delay = std::getenv("MEMBENCH_HURT_DELAY_SECONDS");
    if (sends == 0 && delay != nullptr) std::this_thread::sleep_for(std::chrono::seconds(std::atoi(delay)));
    const int status = PMPI_Send(buffer, count, type, destination, tag, comm);
    const char* after = std::getenv("MEMBENCH_HURT_AFTER_SENDS");
    const char* signal = std::getenv("MEMBENCH_HURT_SIGNAL");
    if (++sends == (after != nullptr ? std::atoi(after) : 4) && signal != nullptr) std::raise(std::atoi(signal));
    return status;
}
