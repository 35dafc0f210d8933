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

#include "cluster/exchange.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRoot = 0;
constexpr int kFiguresTag = 0;

using SteadyClock = std::chrono::steady_clock;
using Deadline = std::optional<SteadyClock::time_point>;

// One receive from the source. Without a deadline it blocks as long as it takes; with one, it
// polls the pending receive, pausing a little longer each time (up to 10 ms), and gives up once
// the deadline has passed. Returns whether the message arrived.
bool receive(void* buffer, int count, MPI_Datatype type, int source, MPI_Status* status, const Deadline& deadline) {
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

// The outcome of receiving one worker's figures of one workload.
struct Received {
    std::optional<CollectedFigures> figures;  // none: missing or unreadable
    std::optional<std::string> name;          // the name, when the message carrying it arrived
    bool unreadable = false;
};

// The tables exchange: four receives into the landing area, then entry [source].
Received receiveTables(TableLanding& landing, std::vector<char>& nameLanding, int worldSize, int source,
                       const Deadline& deadline) {
    Received received;
    // The name arrives without a terminating zero; its length is what the status counts, so no
    // character of a longer name received earlier is taken along.
    if (!receive(landing.operationsPerSecond.data(), worldSize, MPI_DOUBLE, source, MPI_STATUS_IGNORE, deadline) ||
        !receive(landing.spentSeconds.data(), worldSize, MPI_DOUBLE, source, MPI_STATUS_IGNORE, deadline)) {
        return received;
    }
    MPI_Status nameStatus;
    if (!receive(nameLanding.data(), static_cast<int>(nameLanding.size()), MPI_CHAR, source, &nameStatus, deadline)) {
        return received;
    }
    int nameLength = 0;
    MPI_Get_count(&nameStatus, MPI_CHAR, &nameLength);
    received.name = std::string(nameLanding.data(), static_cast<std::size_t>(nameLength));
    if (!receive(landing.rankNumbers.data(), worldSize, MPI_INT, source, MPI_STATUS_IGNORE, deadline)) {
        return received;
    }
    received.figures = collectedFiguresOf(landing, source, *received.name);
    return received;
}

// The compact exchange: one receive. A message that is not a compact message of this source
// (a peer started with the other exchange) is unreadable, not taken for figures.
Received receiveCompact(std::vector<unsigned char>& landing, int source, const Deadline& deadline) {
    Received received;
    MPI_Status status;
    if (!receive(landing.data(), static_cast<int>(landing.size()), MPI_BYTE, source, &status, deadline)) {
        return received;
    }
    int byteCount = 0;
    MPI_Get_count(&status, MPI_BYTE, &byteCount);
    std::optional<CollectedFigures> figures = readCompactMessage(landing.data(), byteCount);
    if (!figures || figures->rankNumber != source) {
        received.unreadable = true;
        return received;
    }
    received.name = figures->processorName;
    received.figures = std::move(figures);
    return received;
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
    // Landing areas for this workload only: every processor name MPI can produce fits whole.
    TableLanding tableLanding;
    std::vector<char> nameLanding;
    std::vector<unsigned char> compactLanding;
    if (exchange == ExchangeKind::Tables) {
        tableLanding = tableLandingFor(worldSize);
        nameLanding.assign(MPI_MAX_PROCESSOR_NAME, '\0');
    } else {
        compactLanding.assign(static_cast<std::size_t>(kCompactHeaderBytes + MPI_MAX_PROCESSOR_NAME), 0);
    }
    for (int source = 1; source < worldSize; ++source) {
        Deadline deadline;
        if (waitSeconds) deadline = SteadyClock::now() + std::chrono::seconds(*waitSeconds);
        Received received = exchange == ExchangeKind::Tables
                                ? receiveTables(tableLanding, nameLanding, worldSize, source, deadline)
                                : receiveCompact(compactLanding, source, deadline);
        std::string& lastName = rows.lastNames.at(static_cast<std::size_t>(source));
        if (!received.figures) return MissingFigures{source, received.name.value_or(lastName), received.unreadable};
        lastName = received.figures->processorName;
        step(*received.figures);
    }
    return std::nullopt;
}
