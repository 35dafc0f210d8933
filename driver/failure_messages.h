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
