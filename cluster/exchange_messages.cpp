/*
 * Turns one worker's figures into the messages of either exchange and back, working on memory
 * alone. In the tables form the sender fills a single entry of each table and the reader picks
 * that same entry from the landing area; in the compact form both sides use the same fixed
 * offsets. No state is kept here between calls: landing areas and rows belong to the caller. A
 * change to a layout has to be made in its writer and its reader together.
 */
#include "cluster/exchange_messages.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Table builders call this before they allocate, so a worldSize of zero or below throws here
// instead of becoming a huge vector size. With worldSize 4, ranks 0 to 3 pass.
std::size_t entryOf(int worldSize, int rank) {
    if (rank < 0 || rank >= worldSize) {
        throw std::out_of_range("rank " + std::to_string(rank) + " is outside a job of " +
                                std::to_string(worldSize) + " processes");
    }
    return static_cast<std::size_t>(rank);
}

// Shifts the value instead of copying its memory, so the host's byte order has no effect: 258 in 4
// bytes is appended as 2, 1, 0, 0.
void putLittleEndian(std::vector<unsigned char>& bytes, std::uint64_t value, int byteCount) {
    for (int index = 0; index < byteCount; ++index) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * index)));
    }
}

std::uint64_t takeLittleEndian(const unsigned char* bytes, int byteCount) {
    std::uint64_t value = 0;
    // The byte is widened to 64 bits first, since shifting a promoted int by 32 or more would be
    // undefined.
    for (int index = 0; index < byteCount; ++index) value |= std::uint64_t{bytes[index]} << (8 * index);
    return value;
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    // Copies the bit pattern unchanged, where a cast would convert the number and lose its
    // fraction.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::vector<double> tableMessage(int worldSize, int ownRank, double value) {
    const std::size_t entry = entryOf(worldSize, ownRank);
    std::vector<double> message(static_cast<std::size_t>(worldSize), 0.0);
    message[entry] = value;
    return message;
}

std::vector<int> rankNumbersMessage(int worldSize, int ownRank) {
    const std::size_t entry = entryOf(worldSize, ownRank);
    std::vector<int> message(static_cast<std::size_t>(worldSize), 0);
    message[entry] = ownRank;
    return message;
}

TableLanding tableLandingFor(int worldSize) {
    const auto entries = static_cast<std::size_t>(worldSize);
    return TableLanding{std::vector<double>(entries, 0.0), std::vector<double>(entries, 0.0),
                        std::vector<int>(entries, 0)};
}

CollectedFigures collectedFiguresOf(const TableLanding& landing, int source, std::string processorName) {
    const std::size_t entry = entryOf(static_cast<int>(landing.rankNumbers.size()), source);
    CollectedFigures figures;
    // This is the rank the message carried, not source itself.
    figures.rankNumber = landing.rankNumbers.at(entry);
    figures.processorName = std::move(processorName);
    figures.spentSeconds = landing.spentSeconds.at(entry);
    figures.operationsPerSecond = landing.operationsPerSecond.at(entry);
    return figures;
}

std::vector<unsigned char> compactMessage(int ownRank, const PhaseFigures& figures, const char* processorName,
                                          int processorNameLength) {
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(kCompactHeaderBytes + processorNameLength));
    // Going through 32 unsigned bits fixes the field at 4 bytes; the reader reverses the same
    // casts.
    putLittleEndian(bytes, static_cast<std::uint32_t>(ownRank), 4);
    putLittleEndian(bytes, bitsOf(figures.operationsPerSecond), 8);
    putLittleEndian(bytes, bitsOf(figures.spentSeconds), 8);
    bytes.insert(bytes.end(), processorName, processorName + processorNameLength);
    return bytes;
}

std::optional<CollectedFigures> readCompactMessage(const unsigned char* bytes, int byteCount) {
    // Checked before any byte is read: the fields start at 0, 4 and 12 and end at 20. A message of
    // exactly 20 bytes is accepted and gives an empty name, one of 25 a name of 5 characters.
    if (byteCount < kCompactHeaderBytes) return std::nullopt;
    CollectedFigures figures;
    // The rank is not checked here; receiveCompact compares it with the source it received from.
    figures.rankNumber = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(takeLittleEndian(bytes, 4))));
    figures.operationsPerSecond = doubleOf(takeLittleEndian(bytes + 4, 8));
    figures.spentSeconds = doubleOf(takeLittleEndian(bytes + 12, 8));
    figures.processorName.assign(reinterpret_cast<const char*>(bytes + kCompactHeaderBytes),
                                 static_cast<std::size_t>(byteCount - kCompactHeaderBytes));
    return figures;
}

// Rank 0 gets a row as well, so that a worker's rank is its index without an offset.
WorkerRows workerRowsFor(int worldSize) {
    return WorkerRows{std::vector<std::string>(static_cast<std::size_t>(worldSize))};
}
