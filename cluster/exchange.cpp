// The only file of the program that sends or receives.
//
// What is exchanged, and why it stays as it is: after each workload every worker sends rank 0
// four messages, tag 0 on MPI_COMM_WORLD, in this order: its rate table, its spent-seconds
// table, its processor name and its rank-number table. Each table message is the whole table up
// to the job's size (worldSize entries, only the sender's own entry non-zero), so each message
// grows with the job and rank 0 receives (worldSize - 1) x 20 x worldSize bytes per workload.
// Rank 0 takes the workers strictly in rank order, each receive naming its source. Peers built
// from other versions of this program, and the stored layout of what they send, rely on exactly
// these messages: do not pack them, reorder them or send only the own entry.

#include "cluster/exchange.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr int kRoot = 0;
constexpr int kFiguresTag = 0;

using SteadyClock = std::chrono::steady_clock;

// One receive from the source. Without a deadline it blocks as long as it takes; with one, it
// polls the pending receive, pausing a little longer each time (up to 10 ms), and gives up once
// the deadline has passed. Returns whether the message arrived.
bool receive(void* buffer, int count, MPI_Datatype type, int source, MPI_Status* status,
             const std::optional<SteadyClock::time_point>& deadline) {
    if (!deadline) {
        MPI_Recv(buffer, count, type, source, kFiguresTag, MPI_COMM_WORLD, status);
        return true;
    }
    MPI_Request request;
    MPI_Irecv(buffer, count, type, source, kFiguresTag, MPI_COMM_WORLD, &request);
    std::chrono::microseconds pause(20);
    for (;;) {
        int arrived = 0;
        MPI_Test(&request, &arrived, status);
        if (arrived) return true;
        // The job ends right after a missed deadline, so the pending receive is left as it is.
        if (SteadyClock::now() >= *deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

// The name a worker sent with an earlier workload's figures, if any arrived.
std::string earlierName(RootTables& tables, WorkloadKind kind, int source) {
    std::string name;
    for (WorkloadKind earlier : kWorkloadOrder) {
        if (earlier == kind) break;
        const std::string& sent = tablesOf(tables, earlier).workerNames[static_cast<std::size_t>(source)];
        if (!sent.empty()) name = sent;
    }
    return name;
}

}  // namespace

void deliverFigures(WorkerTables& tables, const WorkerIdentity& worker, WorkloadKind kind,
                    const PhaseFigures& figures) {
    enterOwnFigures(tables, kind, worker.ownRank, figures);
    WorkerWorkloadTables& own = tablesOf(tables, kind);
    MPI_Send(own.operationsPerSecondByRank.data(), worker.worldSize, MPI_DOUBLE, kRoot, kFiguresTag,
             MPI_COMM_WORLD);
    MPI_Send(own.spentSecondsByRank.data(), worker.worldSize, MPI_DOUBLE, kRoot, kFiguresTag,
             MPI_COMM_WORLD);
    MPI_Send(worker.processorName, worker.processorNameLength, MPI_CHAR, kRoot, kFiguresTag,
             MPI_COMM_WORLD);
    MPI_Send(tables.rankNumbers.data(), worker.worldSize, MPI_INT, kRoot, kFiguresTag, MPI_COMM_WORLD);
}

std::optional<MissingFigures> collectFigures(RootTables& tables, int worldSize, WorkloadKind kind,
                                             const WorkerStep& step, std::optional<long> waitSeconds) {
    RootWorkloadTables& landing = tablesOf(tables, kind);
    const int nameCapacity = static_cast<int>(tables.receivedName.size());
    for (int source = 1; source < worldSize; ++source) {
        std::optional<SteadyClock::time_point> deadline;
        if (waitSeconds) deadline = SteadyClock::now() + std::chrono::seconds(*waitSeconds);
        // The name arrives without a terminating zero; its length is what the status counts,
        // so no character of a longer name received earlier is taken along.
        MPI_Status nameStatus;
        int nameLength = 0;
        bool nameArrived = false;
        bool arrived =
            receive(landing.receivedOperationsPerSecond.data(), worldSize, MPI_DOUBLE, source, MPI_STATUS_IGNORE,
                    deadline) &&
            receive(landing.receivedSpentSeconds.data(), worldSize, MPI_DOUBLE, source, MPI_STATUS_IGNORE, deadline);
        if (arrived) {
            nameArrived = receive(tables.receivedName.data(), nameCapacity, MPI_CHAR, source, &nameStatus, deadline);
            if (nameArrived) MPI_Get_count(&nameStatus, MPI_CHAR, &nameLength);
            arrived = nameArrived && receive(tables.receivedRankNumbers.data(), worldSize, MPI_INT, source,
                                             MPI_STATUS_IGNORE, deadline);
        }
        const std::string name(tables.receivedName.data(), static_cast<std::size_t>(nameLength));
        if (!arrived) return MissingFigures{source, nameArrived ? name : earlierName(tables, kind, source)};
        landing.workerNames[static_cast<std::size_t>(source)] = name;
        step(collectedFiguresOf(tables, kind, source));
    }
    return std::nullopt;
}
