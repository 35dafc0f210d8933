#include "cluster/collection.h"

#include <string>
#include <vector>

namespace {

// The outcome of receiving one worker's figures of one workload.
struct Received {
    std::optional<CollectedFigures> figures;  // none: missing or unreadable
    std::optional<std::string> name;          // the name, when the message carrying it arrived
    bool unreadable = false;
};

// The tables exchange: four receives into the landing area, then entry [source].
Received receiveTables(const ReceiveFrom& receive, TableLanding& landing, std::vector<char>& nameLanding,
                       int worldSize, int source, const ReceiveDeadline& deadline) {
    Received received;
    if (!receive(source, ItemKind::Double, landing.operationsPerSecond.data(), worldSize, deadline) ||
        !receive(source, ItemKind::Double, landing.spentSeconds.data(), worldSize, deadline)) {
        return received;
    }
    // The name arrives without a terminating zero; its length is what the receive counted, so no
    // character of a longer name received earlier is taken along.
    const std::optional<int> nameLength =
        receive(source, ItemKind::Char, nameLanding.data(), static_cast<int>(nameLanding.size()), deadline);
    if (!nameLength) return received;
    received.name = std::string(nameLanding.data(), static_cast<std::size_t>(*nameLength));
    if (!receive(source, ItemKind::Int, landing.rankNumbers.data(), worldSize, deadline)) return received;
    received.figures = collectedFiguresOf(landing, source, *received.name);
    return received;
}

// The compact exchange: one receive. A message that is not a compact message of this source
// (a peer started with the other exchange) is unreadable, not taken for figures.
Received receiveCompact(const ReceiveFrom& receive, std::vector<unsigned char>& landing, int source,
                        const ReceiveDeadline& deadline) {
    Received received;
    const std::optional<int> byteCount =
        receive(source, ItemKind::Byte, landing.data(), static_cast<int>(landing.size()), deadline);
    if (!byteCount) return received;
    std::optional<CollectedFigures> figures = readCompactMessage(landing.data(), *byteCount);
    if (!figures || figures->rankNumber != source) {
        received.unreadable = true;
        return received;
    }
    received.name = figures->processorName;
    received.figures = std::move(figures);
    return received;
}

}  // namespace

std::optional<MissingFigures> collectFiguresThrough(const ReceiveFrom& receive, ExchangeKind exchange,
                                                    WorkerRows& rows, int worldSize, int nameCapacity,
                                                    const WorkerStep& step, std::optional<long> waitSeconds) {
    // Landing areas for this workload only: every name up to nameCapacity fits whole.
    TableLanding tableLanding;
    std::vector<char> nameLanding;
    std::vector<unsigned char> compactLanding;
    if (exchange == ExchangeKind::Tables) {
        tableLanding = tableLandingFor(worldSize);
        nameLanding.assign(static_cast<std::size_t>(nameCapacity), '\0');
    } else {
        compactLanding.assign(static_cast<std::size_t>(kCompactHeaderBytes + nameCapacity), 0);
    }
    for (int source = 1; source < worldSize; ++source) {
        ReceiveDeadline deadline;
        if (waitSeconds) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*waitSeconds);
        Received received = exchange == ExchangeKind::Tables
                                ? receiveTables(receive, tableLanding, nameLanding, worldSize, source, deadline)
                                : receiveCompact(receive, compactLanding, source, deadline);
        std::string& lastName = rows.lastNames.at(static_cast<std::size_t>(source));
        if (!received.figures) return MissingFigures{source, received.name.value_or(lastName), received.unreadable};
        lastName = received.figures->processorName;
        step(*received.figures);
    }
    return std::nullopt;
}
