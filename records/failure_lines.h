#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "workloads/workload_facts.h"

// The lines the program writes on standard error when it ends a job itself, and their reading
// back from a run's record by the reader of a health check: one owner for both sides, so that
// a change to a line cannot leave its reader behind (a round-trip test holds them together).

// "cluster-membench: out of memory in workload AllocateAndKeep on rank 3 (node02); ending the
// job", composed in the caller's buffer, since no memory may be left to allocate.
void formatAllocationFailure(char* buffer, std::size_t capacity, WorkloadKind kind, int rank,
                             const char* processorName);

// "cluster-membench: no figures from rank 3 (node02) for AllocateAndKeep within 120 s; ending
// the job". The host is the one the worker named in an earlier message, or "host unknown" when
// no message of that worker has arrived yet.
std::string missingFiguresFailure(int rank, const std::string& host, WorkloadKind kind, long waitSeconds);

// The workload of the first out-of-memory line in a run's record, if any.
std::optional<WorkloadKind> allocationFailureIn(const std::string& record);

// The seconds of the first missing-figures line in a run's record, if any.
std::optional<long> missingFiguresWaitIn(const std::string& record);
