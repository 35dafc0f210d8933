#include "driver/failure_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report/results_file.h"

std::string resultsFileFailure(const std::string& path, int error) {
    return "cluster-membench: the results file \"" + path + "\" could not be written completely: " +
           std::strerror(error);
}

std::string untrustedStartFolderFailure(const std::string& refusal) {
    return "cluster-membench: the start folder " + refusal + "; nothing is measured";
}

std::string resultsNamesTakenFailure(const std::optional<std::string>& folder, const std::string& firstName) {
    return "cluster-membench: no results file can be made in " + (folder ? *folder : std::string("the start folder")) +
           ": the names of this second and of the " + std::to_string(kResultsFileSecondsTried - 1) +
           " after it are all taken (the first is \"" + firstName + "\"); nothing is measured";
}
