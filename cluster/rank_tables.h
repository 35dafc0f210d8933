#pragma once

#include <string>
#include <vector>

#include "workloads/phase_figures.h"
#include "workloads/workload_facts.h"

// Tables indexed by rank number, from which workers send their figures and into which the root
// process receives them. They hold kRankCapacity entries, or the whole job when it is larger,
// so no entry is ever written, sent or received beyond a table. Every process holds both sides
// from start-up to exit; a worker writes only its side, the root only its own.
constexpr int kRankCapacity = 4096;

// Entries a table needs for a job of worldSize processes.
int tableCapacityFor(int worldSize);

// A worker's side: only entry [own rank] is ever written; the others stay 0 and travel as 0.
struct WorkerWorkloadTables {
    std::vector<double> spentSecondsByRank;
    std::vector<double> operationsPerSecondByRank;
};
struct WorkerTables {
    WorkerWorkloadTables byWorkload[kWorkloadCount];
    std::vector<int> rankNumbers;  // entry [own rank] = own rank
};

// The root's side: landing areas, overwritten by every worker's messages in turn, and the
// workers' names as they arrive.
struct RootWorkloadTables {
    std::vector<double> receivedOperationsPerSecond;
    std::vector<double> receivedSpentSeconds;
    std::vector<std::string> workerNames;
};
struct RootTables {
    RootWorkloadTables byWorkload[kWorkloadCount];
    std::vector<int> receivedRankNumbers;
    std::vector<char> receivedName;  // landing area of a processor name, nameCapacity characters
};

struct ExchangeTables {
    WorkerTables worker;
    RootTables root;
};

// Zero-filled tables of tableCapacityFor(worldSize) entries, with a name buffer of
// nameCapacity characters.
ExchangeTables createExchangeTables(int worldSize, int nameCapacity);

// Grows the tables (never shrinks them) to hold a job of worldSize processes.
void fitTablesToJob(ExchangeTables& tables, int worldSize);

WorkerWorkloadTables& tablesOf(WorkerTables& tables, WorkloadKind kind);
RootWorkloadTables& tablesOf(RootTables& tables, WorkloadKind kind);

// Enters a worker's figures of one run that travel (spent seconds and rate), and its rank, at
// entry [ownRank].
void enterOwnFigures(WorkerTables& tables, WorkloadKind kind, int ownRank, const PhaseFigures& figures);

// One worker's figures of one workload as the root process hands them to the report.
struct CollectedFigures {
    int rankNumber = 0;
    std::string processorName;
    double spentSeconds = 0.0;
    double operationsPerSecond = 0.0;
};

// Reads entry [source] of what arrived from that worker.
CollectedFigures collectedFiguresOf(RootTables& tables, WorkloadKind kind, int source);
