#include "driver/run_driver.h"

#include <mpi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>
#include <optional>
#include <thread>

#include "cluster/exchange.h"
#include "driver/failure_messages.h"
#include "driver/start_directory.h"
#include "driver/wait_limit.h"
#include "records/trusted_path.h"
#include "report/baseline_report.h"
#include "report/cluster_report.h"
#include "report/report_channel.h"
#include "report/report_text.h"
#include "report/results_file.h"
#include "workloads/wall_clock.h"
#include "workloads/workloads.h"

namespace {

// Memory set aside after MPI set-up and given back when a workload runs out, so that MPI has
// room to end the job. Under an address-space limit (ulimit -v) the failed workload's kept
// blocks still fill the process: they are never recorded (recording them would add work to the
// timed loop), so they cannot be released, and MPI_Abort would crash for want of memory inside
// the MPI library. The reserve is never touched: it costs address space, not resident memory.
constexpr std::size_t kAbortReserveBytes = std::size_t{16} << 20;

// Process-wide values, set once at start-up.
struct ProcessContext {
    std::optional<std::string> startDirectory;
    int worldSize = 0;
    int ownRank = 0;
    char processorName[MPI_MAX_PROCESSOR_NAME] = {};
    int processorNameLength = 0;
    void* abortReserve = nullptr;
    std::optional<long> waitSeconds;  // how long rank 0 waits for one worker's figures
    ExchangeKind exchange = ExchangeKind::Tables;
};

std::string ownProcessorName(const ProcessContext& process) {
    return std::string(process.processorName, static_cast<std::size_t>(process.processorNameLength));
}

// Ends the whole job after a line on standard error that says why, with lines already written
// kept. The launcher forwards a rank's standard error as it comes; it is given a moment to pass
// the line on before the abort ends the job (MPICH's launcher could lose it otherwise).
[[noreturn]] void abortJob(const char* line, int status = 1) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    MPI_Abort(MPI_COMM_WORLD, status);
    std::abort();  // not reached: MPI_Abort does not return
}

// A workload that cannot get its memory ends the whole job with a message rather than with an
// uncaught exception on one process. Lines already written are flushed and stay written.
PhaseFigures runWorkloadOrAbort(ProcessContext& process, WorkloadKind kind) {
    try {
        return runWorkload(kind, mpiWallClock);
    } catch (const std::bad_alloc&) {
        std::free(process.abortReserve);
        process.abortReserve = nullptr;
        char message[512];
        formatAllocationFailure(message, sizeof message, kind, process.ownRank, process.processorName);
        abortJob(message);
    }
}

// One workload's cluster section: its opening, each worker's group written as soon as that
// worker's figures have arrived (in rank order), then the totals. A worker whose figures do not
// arrive within the wait limit ends the job; the lines written so far stay in the results file.
void writeClusterSection(const ProcessContext& process, WorkerRows& rows, ReportChannel& channel,
                         ResultsFile& results, WorkloadKind kind, double baselineRate) {
    writeClusterOpening(channel, kind);
    ClusterTotals totals;
    const std::optional<MissingFigures> missing = collectFigures(
        process.exchange, rows, process.worldSize,
        [&](const CollectedFigures& worker) { writeWorkerGroup(channel, kind, totals, worker); },
        process.waitSeconds);
    if (missing) {
        closeResultsFile(results);
        if (missing->unreadable) abortJob(unreadableFiguresFailure(missing->rank, kind).c_str());
        abortJob(missingFiguresFailure(missing->rank, missing->host, kind, *process.waitSeconds).c_str());
    }
    writeClusterTotals(channel, kind, totals, baselineRate, process.worldSize - 1);
}

// Returns the root's exit status: 0, or 1 when the results file could not be created or did not
// receive every line.
int runRoot(ProcessContext& process, ResultsFile& results) {
    // The results file is made before anything is measured, in a folder no other user can steer
    // (as root), under a name no one else has taken: otherwise the job ends here, not after its
    // runs with nowhere to keep them.
    if (process.startDirectory) {
        const std::string refusal = rootPathRefusal(*process.startDirectory);
        if (!refusal.empty()) abortJob(untrustedStartFolderFailure(refusal).c_str(), kRefusedFolderStatus);
    }
    openResultsFile(results, ownProcessorName(process), std::time(nullptr));
    // Where the file stands, when not in the start folder itself: the folder of the run's own
    // made because every name of the coming minute was taken there, said in one line.
    std::optional<std::string> resultsFolder = process.startDirectory;
    if (!results.ownFolder.empty()) {
        if (resultsFolder) resultsFolder = *resultsFolder + "/" + results.ownFolder;
        std::fprintf(stderr, "%s\n", resultsNamesTakenNote(process.startDirectory, results.ownFolder).c_str());
        std::fflush(stderr);
    }
    ReportChannel channel{&std::cout, &results.stream};

    PhaseFigures baseline[kWorkloadCount];
    writeBaselinePreamble(channel, process.worldSize);
    for (WorkloadKind kind : kWorkloadOrder) {
        baseline[workloadIndex(kind)] = runWorkloadOrAbort(process, kind);
        writeBaselineFigures(channel, kind, baseline[workloadIndex(kind)]);
    }

    if (process.worldSize > 1) {
        WorkerRows rows = workerRowsFor(process.worldSize);
        for (WorkloadKind kind : kWorkloadOrder) {
            writeClusterSection(process, rows, channel, results, kind,
                                baseline[workloadIndex(kind)].operationsPerSecond);
        }
    }

    // Closing lines go to the console only; the file is complete and closed before the wait.
    const std::string resultsPath = composeResultsPath(resultsFolder, results.fileName);
    consoleLine(channel);
    consoleLine(channel);
    consoleLine(channel, kResultsPathLabel, resultsPath);
    consoleLine(channel);
    consoleLine(channel, kExitPrompt);
    closeResultsFile(results);
    // A results file that is missing or cut short (a full disk, a quota) is a failure: said on
    // standard error, while the prompt stands, and in the exit status after the wait.
    if (results.error != 0) {
        std::fprintf(stderr, "%s\n", resultsFileFailure(resultsPath, results.error).c_str());
        std::fflush(stderr);
    }
    std::cin.get();  // one character, or end of input
    return results.error != 0 ? 1 : 0;
}

void runWorker(ProcessContext& process) {
    const WorkerIdentity identity{process.worldSize, process.ownRank, process.processorName,
                                  process.processorNameLength};
    for (WorkloadKind kind : kWorkloadOrder) {
        const PhaseFigures figures = runWorkloadOrAbort(process, kind);
        deliverFigures(process.exchange, identity, figures);
    }
}

}  // namespace

int runBenchmark(int argc, char** argv, ExchangeKind exchange) {
    ProcessContext process;
    process.exchange = exchange;
    // Checked before MPI set-up, so that a wrong setting ends every process alike, at once.
    const WaitLimitSetting waitLimit = parseWaitLimit(std::getenv(kWaitLimitVariable));
    if (!waitLimit.error.empty()) {
        std::fprintf(stderr, "%s\n", waitLimit.error.c_str());
        return 2;
    }
    process.waitSeconds = waitLimit.seconds;
    process.startDirectory = currentDirectory();
    ResultsFile results;

    MPI_Init(&argc, &argv);
    MPI_Comm_size(MPI_COMM_WORLD, &process.worldSize);
    MPI_Comm_rank(MPI_COMM_WORLD, &process.ownRank);
    MPI_Get_processor_name(process.processorName, &process.processorNameLength);
    process.abortReserve = std::malloc(kAbortReserveBytes);

    int status = 0;
    if (process.ownRank == 0) {
        status = runRoot(process, results);
    } else {
        runWorker(process);
    }

    std::free(process.abortReserve);
    MPI_Finalize();
    return status;
}
