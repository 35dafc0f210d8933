#pragma once

#include <cstddef>
#include <string>

#include "workloads/workload_facts.h"

// The one line (without its line end) written to standard error when a workload cannot obtain
// its memory. Composed in the caller's buffer, since no memory may be left to allocate.
void formatAllocationFailure(char* buffer, std::size_t capacity, WorkloadKind kind, int rank,
                             const char* processorName);

// The one line written to standard error when rank 0 stops waiting for a worker's figures:
// "cluster-membench: no figures from rank 3 (node02) for AllocateAndKeep within 120 s; ending
// the job". The host is the one the worker named in an earlier message, or "host unknown" when
// no message of that worker has arrived yet.
std::string missingFiguresFailure(int rank, const std::string& host, WorkloadKind kind, long waitSeconds);

// The line written to standard error when the results file could not be created, or not every
// line reached it: "cluster-membench: the results file "<path>" could not be written
// completely: <reason>".
std::string resultsFileFailure(const std::string& path, int error);
