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

#include <string>

namespace {

constexpr int kRoot = 0;
constexpr int kFiguresTag = 0;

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

void collectFigures(RootTables& tables, int worldSize, WorkloadKind kind, const WorkerStep& step) {
    RootWorkloadTables& landing = tablesOf(tables, kind);
    const int nameCapacity = static_cast<int>(tables.receivedName.size());
    for (int source = 1; source < worldSize; ++source) {
        MPI_Recv(landing.receivedOperationsPerSecond.data(), worldSize, MPI_DOUBLE, source,
                 kFiguresTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        MPI_Recv(landing.receivedSpentSeconds.data(), worldSize, MPI_DOUBLE, source, kFiguresTag,
                 MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        // The name arrives without a terminating zero; its length is what the status counts,
        // so no character of a longer name received earlier is taken along.
        MPI_Status nameStatus;
        MPI_Recv(tables.receivedName.data(), nameCapacity, MPI_CHAR, source, kFiguresTag,
                 MPI_COMM_WORLD, &nameStatus);
        int nameLength = 0;
        MPI_Get_count(&nameStatus, MPI_CHAR, &nameLength);
        MPI_Recv(tables.receivedRankNumbers.data(), worldSize, MPI_INT, source, kFiguresTag,
                 MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        landing.workerNames[static_cast<std::size_t>(source)] =
            std::string(tables.receivedName.data(), static_cast<std::size_t>(nameLength));
        step(collectedFiguresOf(tables, kind, source));
    }
}
