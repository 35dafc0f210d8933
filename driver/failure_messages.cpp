#include "driver/failure_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report/results_file.h"

void formatAllocationFailure(char* buffer, std::size_t capacity, WorkloadKind kind, int rank,
                             const char* processorName) {
    std::snprintf(buffer, capacity,
                  "cluster-membench: out of memory in workload %s on rank %d (%s); ending the job",
                  factsOf(kind).name, rank, processorName);
}

std::string resultsFileFailure(const std::string& path, int error) {
    return "cluster-membench: the results file \"" + path + "\" could not be written completely: " +
           std::strerror(error);
}

std::string missingFiguresFailure(int rank, const std::string& host, WorkloadKind kind, long waitSeconds) {
    return "cluster-membench: no figures from rank " + std::to_string(rank) + " (" +
           (host.empty() ? std::string("host unknown") : host) + ") for " + factsOf(kind).name + " within " +
           std::to_string(waitSeconds) + " s; ending the job";
}

std::string untrustedStartFolderFailure(const std::string& refusal) {
    return "cluster-membench: the start folder " + refusal + "; nothing is measured";
}

std::string resultsNamesTakenFailure(const std::optional<std::string>& folder, const std::string& firstName) {
    return "cluster-membench: no results file can be made in " + (folder ? *folder : std::string("the start folder")) +
           ": the names of this second and of the " + std::to_string(kResultsFileSecondsTried - 1) +
           " after it are all taken (the first is \"" + firstName + "\"); nothing is measured";
}
