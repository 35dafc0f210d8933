#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cluster/exchange_messages.h"
#include "workloads/phase_figures.h"

// Every send and every receive of the program is in exchange.cpp: the messages that carry the
// workers' figures to rank 0, of the exchange the job was started with (exchange_messages.h).

// Who is sending: the worker's rank in a job of worldSize processes, and its processor name.
struct WorkerIdentity {
    int worldSize = 0;
    int ownRank = 0;
    const char* processorName = nullptr;
    int processorNameLength = 0;
};

// Worker side: sends the figures of the workload just run to rank 0 (tag 0): the four messages
// of the tables exchange or the one of the compact exchange, and returns when the last send has.
void deliverFigures(ExchangeKind exchange, const WorkerIdentity& worker, const PhaseFigures& figures);

// A worker whose figures did not arrive within the wait limit, or (compact exchange) arrived in a
// form this program does not read, and the host it named in a message that did arrive (empty
// when none has).
struct MissingFigures {
    int rank = 0;
    std::string host;
    bool unreadable = false;
};

// Root side: receives the figures of workers 1, 2, ... worldSize-1 in rank order, each receive
// naming its source, and hands each worker's figures to the step (which writes that worker's
// lines) before it receives from the next worker; each worker's name is kept in its row. With a
// wait limit, a worker's messages must all arrive within that many seconds of rank 0 starting to
// wait for them; the first worker that misses it ends the collection and is returned. The
// messages are the same with or without a limit: only how long rank 0 waits differs.
using WorkerStep = std::function<void(const CollectedFigures&)>;
std::optional<MissingFigures> collectFigures(ExchangeKind exchange, WorkerRows& rows, int worldSize,
                                             const WorkerStep& step, std::optional<long> waitSeconds);
