#pragma once

#include <string>

#include "cluster/exchange_messages.h"

// The benchmark's arguments go to MPI_Init; it reads one option of its own. --help (-h) and
// --version are answered at once and before any MPI set-up, so that they work without a
// launcher, start no workload and write no file. --exchange tables|compact (or
// --exchange=...) chooses how the workers' figures travel to rank 0; every process reads the
// same command line, so all agree. Any other argument is passed over as always, but for a word
// that is near --exchange without being it, which is taken for a mistyped option.
enum class CommandLineRequest { RunBenchmark, ShowHelp, ShowVersion };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::RunBenchmark;
    ExchangeKind exchange = ExchangeKind::Tables;
    std::string error;  // a wrong command line, said in one line (status 2, nothing measured)
};

CommandLine readCommandLine(int argc, const char* const* argv);

// The texts printed for --help and --version, each ending with a line end.
std::string helpText();
std::string versionText();
