/*
 * Sizes the per-rank tables of both sides of the exchange and gives access to one rank's entry in
 * them. createExchangeTables makes the name buffer and leaves the rest to fitTablesToJob, which
 * can run again for a larger job. enterOwnFigures fills a worker's entry and collectedFiguresOf
 * copies one out on the root's side; both pick the workload through tablesOf and index with at(),
 * so a rank outside the tables throws std::out_of_range.
 */
#include "cluster/rank_tables.h"

#include <algorithm>

// A job of 8 processes still gets 4096 entries; one of 5000 gets 5000.
int tableCapacityFor(int worldSize) { return std::max(kRankCapacity, worldSize); }

namespace {

template <typename Entry>
void growTo(std::vector<Entry>& table, std::size_t entries) {
    // Entries already present keep their values. Growth may move the storage, so pointers into a
    // table taken earlier must be fetched again.
    if (table.size() < entries) table.resize(entries, Entry{});
}

}  // namespace

ExchangeTables createExchangeTables(int worldSize, int nameCapacity) {
    ExchangeTables tables;
    tables.root.receivedName.assign(static_cast<std::size_t>(nameCapacity), '\0');
    fitTablesToJob(tables, worldSize);
    return tables;
}

void fitTablesToJob(ExchangeTables& tables, int worldSize) {
    const auto entries = static_cast<std::size_t>(tableCapacityFor(worldSize));
    for (WorkerWorkloadTables& worker : tables.worker.byWorkload) {
        growTo(worker.spentSecondsByRank, entries);
        growTo(worker.operationsPerSecondByRank, entries);
    }
    growTo(tables.worker.rankNumbers, entries);
    for (RootWorkloadTables& root : tables.root.byWorkload) {
        growTo(root.receivedOperationsPerSecond, entries);
        growTo(root.receivedSpentSeconds, entries);
        growTo(root.workerNames, entries);
    }
    growTo(tables.root.receivedRankNumbers, entries);
}

WorkerWorkloadTables& tablesOf(WorkerTables& tables, WorkloadKind kind) {
    return tables.byWorkload[workloadIndex(kind)];
}

RootWorkloadTables& tablesOf(RootTables& tables, WorkloadKind kind) {
    return tables.byWorkload[workloadIndex(kind)];
}

void enterOwnFigures(WorkerTables& tables, WorkloadKind kind, int ownRank, const PhaseFigures& figures) {
    WorkerWorkloadTables& own = tablesOf(tables, kind);
    const auto entry = static_cast<std::size_t>(ownRank);
    own.spentSecondsByRank.at(entry) = figures.spentSeconds;
    own.operationsPerSecondByRank.at(entry) = figures.operationsPerSecond;
    // One table serves all workloads, so a rank writes the same number again for each of them.
    tables.rankNumbers.at(entry) = ownRank;
}

CollectedFigures collectedFiguresOf(RootTables& tables, WorkloadKind kind, int source) {
    RootWorkloadTables& received = tablesOf(tables, kind);
    const auto entry = static_cast<std::size_t>(source);
    CollectedFigures figures;
    figures.rankNumber = tables.receivedRankNumbers.at(entry);
    figures.processorName = received.workerNames.at(entry);
    figures.spentSeconds = received.receivedSpentSeconds.at(entry);
    figures.operationsPerSecond = received.receivedOperationsPerSecond.at(entry);
    return figures;
}
