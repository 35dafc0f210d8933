/*
 * Words the lines the program prints when a run fails or its results go elsewhere. The functions
 * only build a string, without a line end; printing it and ending the job are left to the caller.
 */
#include "driver/failure_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report/results_file.h"

std::string resultsFileFailure(const std::string& path, int error) {
    // The error number comes in as an argument because later library calls may have changed errno
    // itself.
    return "cluster-membench: the results file \"" + path + "\" could not be written completely: " +
           std::strerror(error);
}

std::string untrustedStartFolderFailure(const std::string& refusal) {
    return "cluster-membench: the start folder " + refusal + "; nothing is measured";
}

std::string resultsNamesTakenNote(const std::optional<std::string>& folder, const std::string& ownFolder) {
    // The current second is one of those tried, hence the minus one.
    return "cluster-membench: the results file names of this second and of the " +
           std::to_string(kResultsFileSecondsTried - 1) + " after it are all taken in " +
           (folder ? *folder : std::string("the start folder")) + ": the results go into a folder of this run's own, " +
           ownFolder;
}

std::string unreadableFiguresFailure(int rank, WorkloadKind kind) {
    return "cluster-membench: rank " + std::to_string(rank) + " sent its " + workloadFacts(kind).name +
           " figures in a form --exchange compact does not read (were all processes started with the same "
           "--exchange?); ending the job";
}
