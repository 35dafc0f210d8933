#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "records/failure_lines.h"
#include "workloads/workload_facts.h"

// The program's lines on standard error when it ends itself. The two a health check reads
// back (out of memory, missing figures) live in records/failure_lines.h, beside their reading.

// The line written to standard error when the results file could not be created, or not every
// line reached it: "cluster-membench: the results file "<path>" could not be written
// completely: <reason>".
std::string resultsFileFailure(const std::string& path, int error);

// "cluster-membench: rank 3 sent its AllocateAndFree figures in a form --exchange compact does
// not read (were all processes started with the same --exchange?); ending the job".
std::string unreadableFiguresFailure(int rank, WorkloadKind kind);

// The status a job ends with when root was to write into a folder another user could steer.
constexpr int kRefusedFolderStatus = 2;

// "cluster-membench: the start folder: <refusal>; nothing is measured", the refusal as
// rootPathRefusal words it.
std::string untrustedStartFolderFailure(const std::string& refusal);

// "cluster-membench: the results file names of this second and of the 59 after it are all taken
// in FOLDER: the results go into a folder of this run's own, membench-results.Ab12Cd".
std::string resultsNamesTakenNote(const std::optional<std::string>& folder, const std::string& ownFolder);
