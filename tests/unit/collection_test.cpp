// Rank 0's collection run on made-up messages: the receives it makes, in which order, and what it
// hands to the report or names when a worker's figures do not come.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cluster/collection.h"

namespace {

std::size_t itemBytes(ItemKind kind) {
    switch (kind) {
        case ItemKind::Double: return sizeof(double);
        case ItemKind::Int: return sizeof(int);
        case ItemKind::Char:
        case ItemKind::Byte: return 1;
    }
    return 1;
}

// The messages each worker has sent, taken in the order they were sent, and every receive
// rank 0 made (its source, its kind and whether it came with a deadline).
struct SentMessages {
    struct Message {
        ItemKind kind;
        std::vector<unsigned char> bytes;
    };
    std::map<int, std::deque<Message>> bySource;
    std::vector<std::pair<int, ItemKind>> receives;
    std::vector<ReceiveDeadline> deadlines;

    template <typename Item>
    void send(int source, ItemKind kind, const std::vector<Item>& items) {
        std::vector<unsigned char> bytes(items.size() * sizeof(Item));
        if (!bytes.empty()) std::memcpy(bytes.data(), items.data(), bytes.size());
        bySource[source].push_back(Message{kind, std::move(bytes)});
    }

    // As MPI receives: a message of another type, or longer than the buffer, is the caller's fault.
    ReceiveFrom receiver() {
        return [this](int source, ItemKind kind, void* buffer, int capacity, const ReceiveDeadline& deadline) -> std::optional<int> {
            receives.emplace_back(source, kind);
            deadlines.push_back(deadline);
            std::deque<Message>& queue = bySource[source];
            if (queue.empty()) return std::nullopt;  // never sent: the wait runs out
            Message message = std::move(queue.front());
            queue.pop_front();
            EXPECT_EQ(message.kind, kind) << "source " << source;
            EXPECT_LE(message.bytes.size(), static_cast<std::size_t>(capacity) * itemBytes(kind)) << "source " << source;
            const std::size_t copied = std::min(message.bytes.size(), static_cast<std::size_t>(capacity) * itemBytes(kind));
            if (copied > 0) std::memcpy(buffer, message.bytes.data(), copied);
            return static_cast<int>(message.bytes.size() / itemBytes(kind));
        };
    }
};

PhaseFigures figuresOf(double rate, double spent) {
    PhaseFigures figures;
    figures.operationsPerSecond = rate;
    figures.spentSeconds = spent;
    return figures;
}

// What worker `rank` sends under each exchange, cut after `messageCount` messages of the tables.
void sendTables(SentMessages& sent, int worldSize, int rank, const PhaseFigures& figures, const std::string& name,
                int messageCount = 4) {
    if (messageCount > 0) sent.send(rank, ItemKind::Double, tableMessage(worldSize, rank, figures.operationsPerSecond));
    if (messageCount > 1) sent.send(rank, ItemKind::Double, tableMessage(worldSize, rank, figures.spentSeconds));
    if (messageCount > 2) sent.send(rank, ItemKind::Char, std::vector<char>(name.begin(), name.end()));
    if (messageCount > 3) sent.send(rank, ItemKind::Int, rankNumbersMessage(worldSize, rank));
}

void sendCompact(SentMessages& sent, int rank, const PhaseFigures& figures, const std::string& name) {
    sent.send(rank, ItemKind::Byte, compactMessage(rank, figures, name.data(), static_cast<int>(name.size())));
}

constexpr int kNameCapacity = 256;

struct Collected {
    std::optional<MissingFigures> missing;
    std::vector<CollectedFigures> handed;
};

Collected collect(SentMessages& sent, ExchangeKind exchange, WorkerRows& rows, int worldSize,
                  std::optional<long> waitSeconds = std::nullopt) {
    Collected collected;
    collected.missing = collectFiguresThrough(
        sent.receiver(), exchange, rows, worldSize, kNameCapacity,
        [&](const CollectedFigures& worker) { collected.handed.push_back(worker); }, waitSeconds);
    return collected;
}

const std::vector<std::string> kNames = {"", "a-much-longer-host-name-01", "n2", "", "node-04"};

}  // namespace

TEST(Collection, BothExchangesHandTheReportTheSameFiguresInRankOrderAndKeepEachName) {
    const int worldSize = static_cast<int>(kNames.size());
    std::map<ExchangeKind, Collected> byExchange;
    for (const ExchangeKind exchange : {ExchangeKind::Tables, ExchangeKind::Compact}) {
        SentMessages sent;
        for (int rank = 1; rank < worldSize; ++rank) {
            const PhaseFigures figures = figuresOf(1.0e6 * rank, 0.25 * rank);
            if (exchange == ExchangeKind::Tables) sendTables(sent, worldSize, rank, figures, kNames[rank]);
            else sendCompact(sent, rank, figures, kNames[rank]);
        }
        WorkerRows rows = workerRowsFor(worldSize);
        Collected collected = collect(sent, exchange, rows, worldSize);
        EXPECT_FALSE(collected.missing);
        EXPECT_EQ(rows.lastNames, kNames);

        // Each receive names its source, in rank order, and takes the messages in the order the
        // workers send them.
        std::vector<std::pair<int, ItemKind>> expectedReceives;
        for (int rank = 1; rank < worldSize; ++rank) {
            if (exchange == ExchangeKind::Tables) {
                for (ItemKind kind : {ItemKind::Double, ItemKind::Double, ItemKind::Char, ItemKind::Int}) {
                    expectedReceives.emplace_back(rank, kind);
                }
            } else {
                expectedReceives.emplace_back(rank, ItemKind::Byte);
            }
        }
        EXPECT_EQ(sent.receives, expectedReceives);
        byExchange[exchange] = std::move(collected);
    }

    const std::vector<CollectedFigures>& tables = byExchange[ExchangeKind::Tables].handed;
    const std::vector<CollectedFigures>& compact = byExchange[ExchangeKind::Compact].handed;
    ASSERT_EQ(tables.size(), kNames.size() - 1);
    ASSERT_EQ(compact.size(), tables.size());
    for (std::size_t index = 0; index < tables.size(); ++index) {
        const int rank = static_cast<int>(index) + 1;
        // The short name after a long one carries nothing of the long one.
        EXPECT_EQ(tables[index].processorName, kNames[rank]);
        EXPECT_EQ(tables[index].rankNumber, rank);
        EXPECT_EQ(tables[index].operationsPerSecond, 1.0e6 * rank);
        EXPECT_EQ(tables[index].spentSeconds, 0.25 * rank);
        EXPECT_EQ(compact[index].processorName, tables[index].processorName);
        EXPECT_EQ(compact[index].rankNumber, tables[index].rankNumber);
        EXPECT_EQ(compact[index].operationsPerSecond, tables[index].operationsPerSecond);
        EXPECT_EQ(compact[index].spentSeconds, tables[index].spentSeconds);
    }
}

TEST(Collection, AWorkerWhoseMessagesStopIsNamedByTheLatestNameItSentAndNothingAfterItIsTaken) {
    // Worker 3 of 5 sends only some of its four table messages (or no compact message) in the
    // second workload; in the first it was "old-3". The name it sent this time counts once its
    // name message has arrived.
    const struct {
        ExchangeKind exchange;
        int messagesSent;
        const char* namedHost;
    } cases[] = {
        {ExchangeKind::Tables, 0, "old-3"}, {ExchangeKind::Tables, 1, "old-3"},   {ExchangeKind::Tables, 2, "old-3"},
        {ExchangeKind::Tables, 3, "new-3"}, {ExchangeKind::Compact, 0, "old-3"},
    };
    const int worldSize = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.messagesSent) + " messages sent");
        WorkerRows rows = workerRowsFor(worldSize);
        SentMessages first;
        for (int rank = 1; rank < worldSize; ++rank) {
            const std::string name = rank == 3 ? "old-3" : "node-" + std::to_string(rank);
            if (c.exchange == ExchangeKind::Tables) sendTables(first, worldSize, rank, figuresOf(1.0, 1.0), name);
            else sendCompact(first, rank, figuresOf(1.0, 1.0), name);
        }
        ASSERT_FALSE(collect(first, c.exchange, rows, worldSize).missing);

        SentMessages second;
        for (int rank = 1; rank < worldSize; ++rank) {
            const std::string name = rank == 3 ? "new-3" : "node-" + std::to_string(rank);
            if (c.exchange == ExchangeKind::Tables) {
                sendTables(second, worldSize, rank, figuresOf(2.0, 1.0), name, rank == 3 ? c.messagesSent : 4);
            } else if (rank != 3) {
                sendCompact(second, rank, figuresOf(2.0, 1.0), name);
            }
        }
        const Collected collected = collect(second, c.exchange, rows, worldSize, 30);
        ASSERT_TRUE(collected.missing);
        EXPECT_EQ(collected.missing->rank, 3);
        EXPECT_EQ(collected.missing->host, c.namedHost);
        EXPECT_FALSE(collected.missing->unreadable);
        ASSERT_EQ(collected.handed.size(), 2u);  // workers 1 and 2 were written; 4 was never received from
        EXPECT_EQ(collected.handed.back().rankNumber, 2);
        EXPECT_EQ(second.receives.back().first, 3);
        // With a wait limit every receive has a deadline no further than the limit.
        for (const ReceiveDeadline& deadline : second.deadlines) {
            ASSERT_TRUE(deadline);
            EXPECT_LE(*deadline, std::chrono::steady_clock::now() + std::chrono::seconds(30));
        }
    }
}

TEST(Collection, FiguresInAnotherFormThanTheCompactMessageOfTheSourceAreUnreadable) {
    // Worker 2 of 3 was started with the tables exchange (its first table arrives: 24 bytes of
    // zeros, which read as rank 0), or sends what another rank would, or less than a header.
    const int worldSize = 3;
    std::vector<std::vector<unsigned char>> wrongMessages;
    {
        std::vector<double> table = tableMessage(worldSize, 2, 0.0);
        std::vector<unsigned char> bytes(table.size() * sizeof(double));
        std::memcpy(bytes.data(), table.data(), bytes.size());
        wrongMessages.push_back(bytes);
    }
    wrongMessages.push_back(compactMessage(1, figuresOf(1.0, 1.0), "n", 1));
    wrongMessages.push_back(std::vector<unsigned char>(kCompactHeaderBytes - 1, 2));
    for (const std::vector<unsigned char>& wrong : wrongMessages) {
        SentMessages sent;
        sendCompact(sent, 1, figuresOf(1.0, 1.0), "n1");
        sent.send(2, ItemKind::Byte, wrong);
        WorkerRows rows = workerRowsFor(worldSize);
        const Collected collected = collect(sent, ExchangeKind::Compact, rows, worldSize);
        ASSERT_TRUE(collected.missing);
        EXPECT_EQ(collected.missing->rank, 2);
        EXPECT_TRUE(collected.missing->unreadable);
        EXPECT_EQ(collected.missing->host, "");
        EXPECT_EQ(collected.handed.size(), 1u);
    }
}
