#pragma once

#include <optional>
#include <string>
#include <vector>

#include "workloads/phase_figures.h"

// The messages that carry a worker's figures of one workload to rank 0, built and read here
// without MPI; exchange.cpp only sends and receives them.
//
// Two exchanges, chosen on the command line and the same on every process of a job:
//
// - Tables (the default): four messages per worker and workload, tag 0: the rate table, the
//   spent-seconds table (MPI_DOUBLE), the processor name (MPI_CHAR, without a terminating zero)
//   and the rank-number table (MPI_INT). Each table message is worldSize entries long, every
//   entry 0 but the sender's own, so rank 0 receives (worldSize - 1) x 20 x worldSize bytes per
//   workload. Peers of other versions and their stored layouts rely on exactly these messages.
// - Compact: one message per worker and workload (MPI_BYTE, tag 0) holding only the sender's
//   own figures and name, kCompactHeaderBytes + name length bytes, so what rank 0 receives
//   grows linearly with the job.
//
// Neither role keeps a table sized by the job between workloads: a worker builds its messages
// when it sends them, and rank 0 receives into a landing area made for one workload's
// collection, keeping one row per worker (its name).
enum class ExchangeKind { Tables, Compact };

// A worker's table message of the tables exchange: worldSize entries, all 0 but entry
// [ownRank], which holds value. A rank outside the job is refused (std::out_of_range).
std::vector<double> tableMessage(int worldSize, int ownRank, double value);
std::vector<int> rankNumbersMessage(int worldSize, int ownRank);

// One worker's figures of one workload as rank 0 hands them to the report.
struct CollectedFigures {
    int rankNumber = 0;
    std::string processorName;
    double spentSeconds = 0.0;
    double operationsPerSecond = 0.0;
};

// Rank 0's landing area for one workload of the tables exchange: each worker's table messages
// replace it in turn, and only entry [source] belongs to the worker just received.
struct TableLanding {
    std::vector<double> operationsPerSecond;
    std::vector<double> spentSeconds;
    std::vector<int> rankNumbers;
};
TableLanding tableLandingFor(int worldSize);

// Reads entry [source] of what arrived from that worker, with the name its message carried.
CollectedFigures collectedFiguresOf(const TableLanding& landing, int source, std::string processorName);

// The compact message: the sender's rank (32-bit), its rate and its spent seconds (IEEE 754
// doubles, as their 64-bit patterns), all little-endian whatever the host, then the processor
// name's characters without a terminating zero.
constexpr int kCompactHeaderBytes = 20;
std::vector<unsigned char> compactMessage(int ownRank, const PhaseFigures& figures, const char* processorName,
                                          int processorNameLength);

// Reads a compact message of byteCount bytes; nothing when it is shorter than its header.
std::optional<CollectedFigures> readCompactMessage(const unsigned char* bytes, int byteCount);

// What rank 0 keeps of the workers from one workload to the next: the name each sent last, so
// that a worker whose later figures do not come can be named. Entry [0] stays empty.
struct WorkerRows {
    std::vector<std::string> lastNames;
};
WorkerRows workerRowsFor(int worldSize);
