/*
 * Checks the tables, indexed by rank, in which a worker enters its figures and from which the root
 * reads those it received. createExchangeTables sizes them for a job, fitTablesToJob enlarges them
 * when the job proves larger, and the rank must then lie within them for enterOwnFigures and
 * collectedFiguresOf. No messages are sent here: the root's test writes the received values into
 * the tables itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "cluster/rank_tables.h"

namespace {

// Takes the minimum over the worker's and the root's tables, because a single short one is enough
// to put a rank out of bounds. receivedName is left out, as its size is a name length and not a
// number of ranks.
std::size_t smallestTable(const ExchangeTables& tables) {
    std::size_t smallest = tables.worker.rankNumbers.size();
    smallest = std::min(smallest, tables.root.receivedRankNumbers.size());
    for (const WorkerWorkloadTables& t : tables.worker.byWorkload) {
        smallest = std::min({smallest, t.spentSecondsByRank.size(), t.operationsPerSecondByRank.size()});
    }
    for (const RootWorkloadTables& t : tables.root.byWorkload) {
        smallest = std::min({smallest, t.receivedOperationsPerSecond.size(), t.receivedSpentSeconds.size(),
                             t.workerNames.size()});
    }
    return smallest;
}

}  // namespace

TEST(RankTables, HoldTheFixedCapacityOrTheWholeJobWhenItIsLarger) {
    const struct {
        int worldSize;
        // 4096 and 4097 are the two sides of the boundary: up to 4096 the capacity is fixed,
        // beyond it the world size decides.
        int entries;
    } cases[] = {{1, 4096}, {2, 4096}, {4095, 4096}, {4096, 4096}, {4097, 4097}, {10000, 10000}};
    for (const auto& c : cases) {
        EXPECT_EQ(tableCapacityFor(c.worldSize), c.entries) << c.worldSize;
        const ExchangeTables tables = createExchangeTables(c.worldSize, 256);
        EXPECT_EQ(smallestTable(tables), static_cast<std::size_t>(c.entries)) << c.worldSize;
        EXPECT_EQ(tables.root.receivedName.size(), 256u);
    }
}

TEST(RankTables, GrowToAJobFoundLargerAfterStartUpAndNeverShrink) {
    ExchangeTables tables = createExchangeTables(kRankCapacity, 128);
    fitTablesToJob(tables, 6000);
    EXPECT_EQ(smallestTable(tables), 6000u);
    // A smaller job must leave the 6000 entries as they are.
    fitTablesToJob(tables, 3);
    EXPECT_EQ(smallestTable(tables), 6000u);
}

TEST(RankTables, WorkerEntersItsFiguresAtItsOwnRankOnly) {
    for (const int worldSize : {2, 4096, 5001}) {
        const int ownRank = worldSize - 1;  // 1, the last entry 4095, and one beyond 4096
        ExchangeTables tables = createExchangeTables(kRankCapacity, 128);
        // For 5001 processes the tables must grow here first, or entering figures at rank 5000
        // would be refused.
        fitTablesToJob(tables, worldSize);
        enterOwnFigures(tables.worker, WorkloadKind::AllocateAndKeep, ownRank, figuresFromReadings(1.0, 1.5));

        const WorkerWorkloadTables& own = tablesOf(tables.worker, WorkloadKind::AllocateAndKeep);
        EXPECT_EQ(own.spentSecondsByRank[ownRank], 0.5);
        // Readings 1.0 and 1.5 give 0.5 s, so this rate corresponds to 16777216 operations.
        EXPECT_EQ(own.operationsPerSecondByRank[ownRank], 33554432.0);
        EXPECT_EQ(tables.worker.rankNumbers[ownRank], ownRank);
        // Everything else that a message carries stays zero.
        for (int rank = 0; rank < worldSize - 1; ++rank) {
            // ASSERT ends the test at the first wrong entry instead of reporting thousands of
            // them.
            ASSERT_EQ(own.operationsPerSecondByRank[rank], 0.0);
            ASSERT_EQ(own.spentSecondsByRank[rank], 0.0);
            ASSERT_EQ(tables.worker.rankNumbers[rank], 0);
        }
        EXPECT_EQ(tablesOf(tables.worker, WorkloadKind::FillArray).operationsPerSecondByRank[ownRank], 0.0);
    }
}

TEST(RankTables, RootReadsTheEntryOfTheSourceJustReceived) {
    ExchangeTables tables = createExchangeTables(4200, 128);
    RootWorkloadTables& landing = tablesOf(tables.root, WorkloadKind::FillArray);
    for (const int source : {1, 4095, 4199}) {
        // The factors 2.0 and 0.5 keep rate and time apart: source 4095 gives 8190 and 2047.5, so
        // a swapped field or a neighbour's entry shows.
        landing.receivedOperationsPerSecond[source] = 2.0 * source;
        landing.receivedSpentSeconds[source] = 0.5 * source;
        landing.workerNames[source] = "node" + std::to_string(source);
        tables.root.receivedRankNumbers[source] = source;
        const CollectedFigures figures = collectedFiguresOf(tables.root, WorkloadKind::FillArray, source);
        EXPECT_EQ(figures.rankNumber, source);
        EXPECT_EQ(figures.processorName, "node" + std::to_string(source));
        EXPECT_EQ(figures.spentSeconds, 0.5 * source);
        EXPECT_EQ(figures.operationsPerSecond, 2.0 * source);
    }
}

TEST(RankTables, ARankBeyondTheTablesIsRefusedRatherThanWrittenPastTheirEnd) {
    ExchangeTables tables = createExchangeTables(kRankCapacity, 128);
    // With 4096 entries the last valid rank is 4095, so 4096 is the first to be refused, for the
    // worker's write and the root's read alike.
    EXPECT_THROW(enterOwnFigures(tables.worker, WorkloadKind::AllocateAndFree, 4096, PhaseFigures{}),
                 std::out_of_range);
    EXPECT_THROW(collectedFiguresOf(tables.root, WorkloadKind::AllocateAndFree, 4096), std::out_of_range);
}
