#pragma once

#include <optional>

#include "records/host_facts_record.h"

// Runs a program as this process's child and takes what ran beside it: the host's CPU time
// before and after (/proc/stat), the child's own (its resource usage), the wall-clock time.
// Signals that end a job (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2) are handed on to
// the child, and the child is killed if this process dies first, so that a launcher that ends
// the recorder ends the program too. POSIX only.

struct MeasuredRun {
    int waitStatus = 0;                       // as waitpid gives it
    std::optional<RunConditions> conditions;  // none when the host's CPU time could not be read
};

// Runs argv (a program found on PATH, and its arguments). A program that cannot be run ends
// the child with status 127 (not found) or 126, after one line on standard error.
MeasuredRun runMeasured(char* const* argv);

// Ends this process as the run ended: with its exit status, or killed by the same signal.
[[noreturn]] void endAs(int waitStatus);
