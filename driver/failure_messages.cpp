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
    std::string message = "cluster-membench: the results file \"" + path +
                          "\" could not be written completely: " + std::strerror(error);
    if (error == EEXIST) {
        message += " (this name and the names of the " + std::to_string(kResultsFileSecondsTried - 1) +
                   " seconds after it are all taken)";
    }
    return message;
}

std::string missingFiguresFailure(int rank, const std::string& host, WorkloadKind kind, long waitSeconds) {
    return "cluster-membench: no figures from rank " + std::to_string(rank) + " (" +
           (host.empty() ? std::string("host unknown") : host) + ") for " + factsOf(kind).name + " within " +
           std::to_string(waitSeconds) + " s; ending the job";
}
