// The only file of the program that sends or receives.
//
// The tables exchange, and why it stays as it is: after each workload every worker sends rank 0
// four messages, tag 0 on MPI_COMM_WORLD, in this order: its rate table, its spent-seconds
// table, its processor name and its rank-number table. Each table message is the whole table up
// to the job's size (worldSize entries, only the sender's own entry non-zero), so each message
// grows with the job and rank 0 receives (worldSize - 1) x 20 x worldSize bytes per workload.
// Rank 0 takes the workers strictly in rank order, each receive naming its source. Peers built
// from other versions of this program, and the stored layout of what they send, rely on exactly
// these messages: do not pack them, reorder them or send only the own entry.
//
// The compact exchange, chosen on the command line, sends one message per worker and workload
// with the worker's own figures and name only; rank 0 takes them in the same order, one receive
// naming its source for each.
//
// What rank 0 does with what it receives is in collection.cpp, which calls no MPI: here are only
// the receives it is given.

#include "cluster/exchange.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kRoot = 0;
constexpr int kFiguresTag = 0;

using SteadyClock = std::chrono::steady_clock;

// One receive from the source. Without a deadline it blocks as long as it takes; with one, it
// polls the pending receive, pausing a little longer each time (up to 10 ms), and gives up once
// the deadline has passed. Returns whether the message arrived.
bool receive(void* buffer, int count, MPI_Datatype type, int source, MPI_Status* status, const ReceiveDeadline& deadline) {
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

MPI_Datatype datatypeOf(ItemKind kind) {
    switch (kind) {
        case ItemKind::Double: return MPI_DOUBLE;
        case ItemKind::Char: return MPI_CHAR;
        case ItemKind::Int: return MPI_INT;
        case ItemKind::Byte: return MPI_BYTE;
    }
    return MPI_BYTE;
}

// One receive of the collection, with the count of what arrived.
std::optional<int> receiveWithMpi(int source, ItemKind kind, void* buffer, int capacity, const ReceiveDeadline& deadline) {
    const MPI_Datatype type = datatypeOf(kind);
    MPI_Status status;
    if (!receive(buffer, capacity, type, source, &status, deadline)) return std::nullopt;
    int count = 0;
    MPI_Get_count(&status, type, &count);
    return count;
}

}  // namespace

void deliverFigures(ExchangeKind exchange, const WorkerIdentity& worker, const PhaseFigures& figures) {
    if (exchange == ExchangeKind::Compact) {
        std::vector<unsigned char> message =
            compactMessage(worker.ownRank, figures, worker.processorName, worker.processorNameLength);
        MPI_Send(message.data(), static_cast<int>(message.size()), MPI_BYTE, kRoot, kFiguresTag, MPI_COMM_WORLD);
        return;
    }
    std::vector<double> rates = tableMessage(worker.worldSize, worker.ownRank, figures.operationsPerSecond);
    MPI_Send(rates.data(), worker.worldSize, MPI_DOUBLE, kRoot, kFiguresTag, MPI_COMM_WORLD);
    std::vector<double> spent = tableMessage(worker.worldSize, worker.ownRank, figures.spentSeconds);
    MPI_Send(spent.data(), worker.worldSize, MPI_DOUBLE, kRoot, kFiguresTag, MPI_COMM_WORLD);
    MPI_Send(worker.processorName, worker.processorNameLength, MPI_CHAR, kRoot, kFiguresTag, MPI_COMM_WORLD);
    std::vector<int> ranks = rankNumbersMessage(worker.worldSize, worker.ownRank);
    MPI_Send(ranks.data(), worker.worldSize, MPI_INT, kRoot, kFiguresTag, MPI_COMM_WORLD);
}

std::optional<MissingFigures> collectFigures(ExchangeKind exchange, WorkerRows& rows, int worldSize,
                                             const WorkerStep& step, std::optional<long> waitSeconds) {
    return collectFiguresThrough(receiveWithMpi, exchange, rows, worldSize, MPI_MAX_PROCESSOR_NAME, step, waitSeconds);
}
