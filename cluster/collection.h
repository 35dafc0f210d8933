#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cluster/exchange_messages.h"

// Rank 0's side of the collection without the receives themselves: which messages it takes from
// each worker, where they land, what it keeps of each worker and what it hands to the report.
// exchange.cpp gives it MPI's receives; the virtual collection benchmark and the unit tests give
// it made-up messages, so that both run the very bookkeeping of the program.

// What a message is made of, for the receive to name its type.
enum class ItemKind { Double, Char, Int, Byte };

// When rank 0 stops waiting for the worker it is receiving from; none: it waits as long as it takes.
using ReceiveDeadline = std::optional<std::chrono::steady_clock::time_point>;

// One receive: the next message of the source, tag 0, into buffer, which has room for capacity
// items of the kind. Returns how many items arrived, or nothing when the message did not arrive
// before the deadline.
using ReceiveFrom =
    std::function<std::optional<int>(int source, ItemKind kind, void* buffer, int capacity, const ReceiveDeadline&)>;

// A worker whose figures did not arrive within the wait limit, or (compact exchange) arrived in a
// form this program does not read, and the host it named in a message that did arrive (empty
// when none has).
struct MissingFigures {
    int rank = 0;
    std::string host;
    bool unreadable = false;
};

using WorkerStep = std::function<void(const CollectedFigures&)>;

// Receives the figures of workers 1, 2, ... worldSize-1 in rank order through receive, each
// receive naming its source, and hands each worker's figures to the step before it receives from
// the next worker; each worker's name is kept in its row. A name may be up to nameCapacity
// characters. With a wait limit, a worker's messages must all arrive within that many seconds of
// rank 0 starting to wait for them; the first worker that misses it ends the collection and is
// returned.
std::optional<MissingFigures> collectFiguresThrough(const ReceiveFrom& receive, ExchangeKind exchange,
                                                    WorkerRows& rows, int worldSize, int nameCapacity,
                                                    const WorkerStep& step, std::optional<long> waitSeconds);
