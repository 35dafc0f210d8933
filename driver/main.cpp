/*
 * Answers help and version requests, then stops on a wrong command line (status 2) or a missing
 * MPI runtime (status 3), and only after that runs the benchmark, whose status becomes the
 * program's own.
 */
#include <cstdio>

#include "driver/command_line.h"
#include "driver/mpi_runtime.h"
#include "driver/run_driver.h"

int main(int argc, char** argv) {
    const CommandLine line = readCommandLine(argc, argv);
    switch (line.request) {
        case CommandLineRequest::ShowHelp: std::fputs(helpText().c_str(), stdout); return 0;
        case CommandLineRequest::ShowVersion: std::fputs(versionText().c_str(), stdout); return 0;
        case CommandLineRequest::RunBenchmark: break;
    }
    // A line that asks for help never gets here, since readCommandLine returns before it looks for
    // mistakes.
    if (!line.error.empty()) {
        std::fprintf(stderr, "%s\n", line.error.c_str());
        return 2;
    }
    const std::string missingRuntime = missingMpiRuntime();
    if (!missingRuntime.empty()) {
        std::fprintf(stderr, "%s\n", missingRuntime.c_str());
        return kMissingMpiRuntimeStatus;
    }
    return runBenchmark(argc, argv, line.exchange);
}
