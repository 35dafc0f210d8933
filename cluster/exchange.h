#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cluster/rank_tables.h"
#include "workloads/phase_figures.h"
#include "workloads/workload_facts.h"

// Every send and every receive of the program is in exchange.cpp: the four messages per worker
// and workload that carry the workers' figures to rank 0.

// Who is sending: the worker's rank in a job of worldSize processes, and its processor name.
struct WorkerIdentity {
    int worldSize = 0;
    int ownRank = 0;
    const char* processorName = nullptr;
    int processorNameLength = 0;
};

// Worker side: enters the run's figures at the worker's own rank and sends four messages to
// rank 0 (tag 0): the rate table, the spent-seconds table, the processor name and the
// rank-number table, each table message worldSize entries long.
void deliverFigures(WorkerTables& tables, const WorkerIdentity& worker, WorkloadKind kind,
                    const PhaseFigures& figures);

// A worker whose figures did not arrive within the wait limit, and the host it named in a message
// that did arrive (empty when none has).
struct MissingFigures {
    int rank = 0;
    std::string host;
};

// Root side: receives the four messages of workers 1, 2, ... worldSize-1 in rank order, each
// receive naming its source, and hands each worker's figures to the step (which writes that
// worker's lines) before it receives from the next worker. With a wait limit, a worker's four
// messages must all arrive within that many seconds of rank 0 starting to wait for them; the
// first worker that misses it ends the collection and is returned. The messages are the same
// with or without a limit: only how long rank 0 waits differs.
using WorkerStep = std::function<void(const CollectedFigures&)>;
std::optional<MissingFigures> collectFigures(RootTables& tables, int worldSize, WorkloadKind kind,
                                             const WorkerStep& step, std::optional<long> waitSeconds);
