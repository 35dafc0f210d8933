#pragma once

#include <optional>

#include "cluster/collection.h"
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

// Root side: collectFiguresThrough (collection.h) with MPI's receives: the figures of workers
// 1, 2, ... worldSize-1 in rank order, each receive naming its source, each worker's figures
// handed to the step (which writes that worker's lines) before rank 0 receives from the next
// worker. The messages are the same with or without a wait limit: only how long rank 0 waits
// differs.
std::optional<MissingFigures> collectFigures(ExchangeKind exchange, WorkerRows& rows, int worldSize,
                                             const WorkerStep& step, std::optional<long> waitSeconds);
