/*
 * Checks the two forms in which a worker's figures travel to rank 0. In the tables form a message
 * has one entry for each rank of the job and just the sender's is set, so the reader has to pick
 * the entry by source. In the compact form one byte message carries rank, rate, spent time and
 * name, and writer and reader must agree on its layout. The tests call the building and reading
 * functions directly and start no MPI job.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "cluster/exchange_messages.h"

TEST(TablesExchange, ATableMessageIsTheWholeJobWithOnlyTheSendersEntrySet) {
    // A job of two, the last entry of a job of 4096, and jobs beyond 4096: the message is the
    // job's size whatever it is, and nothing is kept once it is sent.
    for (const int worldSize : {2, 4096, 5001, 100000}) {
        // Taking the last rank makes a message that is one entry short fail, and lets the loop
        // below cover every other entry.
        const int ownRank = worldSize - 1;
        const std::vector<double> rates = tableMessage(worldSize, ownRank, 33554432.0);
        const std::vector<int> ranks = rankNumbersMessage(worldSize, ownRank);
        ASSERT_EQ(rates.size(), static_cast<std::size_t>(worldSize));
        ASSERT_EQ(ranks.size(), static_cast<std::size_t>(worldSize));
        EXPECT_EQ(rates[ownRank], 33554432.0);
        EXPECT_EQ(ranks[ownRank], ownRank);
        for (int rank = 0; rank < ownRank; ++rank) {
            // An ASSERT ends the test at the first wrong entry; with EXPECT a bad message for
            // 100000 ranks could report 99999 failures.
            ASSERT_EQ(rates[rank], 0.0) << worldSize;
            ASSERT_EQ(ranks[rank], 0) << worldSize;
        }
    }
}

TEST(TablesExchange, RootReadsOnlyTheEntryOfTheSourceJustReceived) {
    // The same landing serves all three sources and earlier entries stay filled. A read at the
    // wrong index therefore shows: the rates are 2 for source 1, 8190 for 4095 and 8398 for 4199.
    TableLanding landing = tableLandingFor(4200);
    for (const int source : {1, 4095, 4199}) {
        landing.operationsPerSecond[source] = 2.0 * source;
        landing.spentSeconds[source] = 0.5 * source;
        landing.rankNumbers[source] = source;
        const CollectedFigures figures = collectedFiguresOf(landing, source, "node" + std::to_string(source));
        EXPECT_EQ(figures.rankNumber, source);
        EXPECT_EQ(figures.processorName, "node" + std::to_string(source));
        EXPECT_EQ(figures.spentSeconds, 0.5 * source);
        EXPECT_EQ(figures.operationsPerSecond, 2.0 * source);
    }
}

TEST(TablesExchange, ARankOutsideTheJobIsRefusedRatherThanWrittenPastTheMessage) {
    // Valid ranks run from 0 to the job's size less one, so rank 4 of 4 is the first one beyond
    // the end. The negative rank needs its own case, since as an unsigned index it would become a
    // huge number. Reading from a landing keeps the same bounds as building a message.
    EXPECT_THROW(tableMessage(4, 4, 1.0), std::out_of_range);
    EXPECT_THROW(tableMessage(4, -1, 1.0), std::out_of_range);
    EXPECT_THROW(rankNumbersMessage(4096, 4096), std::out_of_range);
    EXPECT_THROW(collectedFiguresOf(tableLandingFor(4096), 4096, "n"), std::out_of_range);
}

TEST(CompactExchange, AMessageHoldsTheSendersOwnFiguresAndNameInAFixedLittleEndianLayout) {
    PhaseFigures figures;
    figures.operationsPerSecond = 1.0;  // 0x3FF0000000000000
    figures.spentSeconds = -2.0;        // 0xC000000000000000
    // Rank 258 is 0x0102, so its two low bytes differ and a swapped byte order would show as 01
    // 02. The name goes in with its length, 2, and no terminator.
    const std::vector<unsigned char> message = compactMessage(258, figures, "n1", 2);
    const std::vector<unsigned char> expected = {0x02, 0x01, 0x00, 0x00,                          // rank 258
                                                 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                    // rate
                                                 0, 0, 0, 0, 0, 0, 0x00, 0xC0,                    // spent seconds
                                                 'n', '1'};                                       // name, no zero
    EXPECT_EQ(message, expected);
    // The header is 4 bytes of rank and twice 8 bytes of double, 20 in all, which makes this
    // message 22 bytes long.
    EXPECT_EQ(message.size(), static_cast<std::size_t>(kCompactHeaderBytes + 2));
}

TEST(CompactExchange, WhatIsSentIsWhatRankZeroReads) {
    const std::string longName(128, 'x');
    const struct {
        int rank;
        double rate;
        double spent;
        std::string name;
    } cases[] = {
        {1, 33554432.0, 0.5, "node01"},
        {4095, 1.0e-300, 123456.789, "a"},
        {99999, std::numeric_limits<double>::infinity(), 0.0, longName},  // a run of no measurable time
        {7, 0.0, 1.0, ""},
    };
    for (const auto& c : cases) {
        // The doubles are compared exactly after the round trip, because their bytes are carried
        // over unchanged; a tiny rate of 1.0e-300 and an infinite one must both survive. The row
        // with the empty name produces a message that is nothing but header.
        PhaseFigures figures;
        figures.operationsPerSecond = c.rate;
        figures.spentSeconds = c.spent;
        const std::vector<unsigned char> message =
            compactMessage(c.rank, figures, c.name.data(), static_cast<int>(c.name.size()));
        const std::optional<CollectedFigures> read =
            readCompactMessage(message.data(), static_cast<int>(message.size()));
        // The result is optional, so it must be known to hold a value before the lines below
        // dereference it.
        ASSERT_TRUE(read) << c.rank;
        EXPECT_EQ(read->rankNumber, c.rank);
        EXPECT_EQ(read->operationsPerSecond, c.rate);
        EXPECT_EQ(read->spentSeconds, c.spent);
        EXPECT_EQ(read->processorName, c.name);
    }
}

TEST(CompactExchange, AMessageShorterThanItsHeaderIsNotTakenForFigures) {
    const std::vector<unsigned char> bytes(kCompactHeaderBytes, 0);
    // The buffer always has the full header length and just the stated count shrinks, so the
    // refusal must come from the count. One byte less than the header is refused; exactly the
    // header is accepted, as a message with an empty name.
    for (const int byteCount : {0, 1, kCompactHeaderBytes - 1}) {
        EXPECT_FALSE(readCompactMessage(bytes.data(), byteCount)) << byteCount;
    }
    EXPECT_TRUE(readCompactMessage(bytes.data(), kCompactHeaderBytes));
}

TEST(ExchangeRows, RankZeroKeepsOneNameAWorkerAndNoTableOfTheLargestJob) {
    EXPECT_EQ(workerRowsFor(3).lastNames.size(), 3u);
    EXPECT_EQ(workerRowsFor(5000).lastNames.size(), 5000u);
}
