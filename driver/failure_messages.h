#pragma once

#include <cstddef>
#include <optional>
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

// The status a job ends with when root was to write into a folder another user could steer.
constexpr int kRefusedFolderStatus = 2;

// "cluster-membench: the start folder: <refusal>; nothing is measured", the refusal as
// rootPathRefusal words it.
std::string untrustedStartFolderFailure(const std::string& refusal);

// The line when every name the results file may take is taken (by files others made, say),
// said before anything is measured: "cluster-membench: no results file can be made in
// <folder>: the names of this second and of the 59 after it are all taken (the first is
// "<name>"); nothing is measured".
std::string resultsNamesTakenFailure(const std::optional<std::string>& folder, const std::string& firstName);
