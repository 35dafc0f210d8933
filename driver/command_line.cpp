/*
 * Turns the arguments into a CommandLine and supplies the texts for help and version.
 * readCommandLine goes over the words twice: the first pass looks for a request to show help or
 * the version and returns at once on finding one, the second looks for the exchange option and
 * hands its value to chooseExchange. A mistake is stored as text in error rather than printed, so
 * the caller decides what to do with it.
 */
#include "driver/command_line.h"

#include <string>
#include <vector>

#include "membench_version.h"
#include "records/nearest_word.h"

namespace {

constexpr const char* kProgram = "cluster-membench: ";
constexpr const char* kExchangeOption = "--exchange";

// The exchanges by the names the command line gives them.
const struct {
    // A name added here is matched and suggested at once, but the error lines and helpText spell
    // out the two names by hand and need the same change.
    const char* name;
    ExchangeKind kind;
} kExchangeNames[] = {{"tables", ExchangeKind::Tables}, {"compact", ExchangeKind::Compact}};

// Chooses the exchange named by value, or says why it cannot.
void chooseExchange(CommandLine& line, const std::string& value) {
    std::vector<std::string> names;
    for (const auto& exchange : kExchangeNames) {
        if (value == exchange.name) {
            line.exchange = exchange.kind;
            return;
        }
        names.emplace_back(exchange.name);
    }
    const std::string nearest = nearestWord(value, names);
    // With a near name found the line ends in "(did you mean compact?; see --help)", without one
    // in "(see --help)".
    line.error = std::string(kProgram) + kExchangeOption + " takes tables or compact, not '" + value + "' (" +
                 (nearest.empty() ? "" : "did you mean " + nearest + "?; ") + "see --help)";
}

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    // --help and --version are answered whatever else the line holds, the first of them first.
    for (int index = 1; index < argc; ++index) {
        const std::string word = argv[index];
        if (word == "--help" || word == "-h") line.request = CommandLineRequest::ShowHelp;
        if (word == "--version") line.request = CommandLineRequest::ShowVersion;
        // Tested after each word, so "--help --version" shows the help and "--version --help" the
        // version.
        if (line.request != CommandLineRequest::RunBenchmark) return line;
    }
    const std::string withValue = std::string(kExchangeOption) + "=";
    // Stops at the first mistake, so a later one cannot replace its message; of several valid
    // choices the last one holds.
    for (int index = 1; index < argc && line.error.empty(); ++index) {
        const std::string word = argv[index];
        // Cut at "=" so that a value does not count in the comparison below: "--exchang=compact"
        // gives "--exchang". Without "=" find returns npos and the whole word is kept.
        const std::string name = word.substr(0, word.find('='));
        if (word.rfind(withValue, 0) == 0) {
            // "--exchange=" alone passes an empty value, which matches no name and so becomes an
            // error.
            chooseExchange(line, word.substr(withValue.size()));
        } else if (word == kExchangeOption && index + 1 < argc) {
            // The increment consumes the value, so the loop does not read it again as an option.
            chooseExchange(line, argv[++index]);
        } else if (word == kExchangeOption) {
            line.error = std::string(kProgram) + kExchangeOption + " needs a value, tables or compact (see --help)";
        } else if (name.rfind("--", 0) == 0 && !nearestWord(name, {kExchangeOption}).empty()) {
            // An exact --exchange cannot get here, as the branches above take it with and without
            // a value.
            line.error = std::string(kProgram) + "unknown option " + name + " (did you mean " + kExchangeOption +
                         "?; see --help)";
        }
    }
    return line;
}

std::string versionText() { return std::string("cluster-membench ") + kMembenchVersion + "\n"; }

// The numbers in this text are typed in and must follow the code: 2678400 is
// kLongestWaitLimitSeconds (31 x 24 x 3600), and 20 bytes are the two doubles and one int of a
// rank's entry. At N = 4096 that makes 20 x 4096 x 4095 = 335462400 bytes, the 335 MB named below.
std::string helpText() {
    return "Usage: LAUNCHER [LAUNCHER OPTIONS] cluster-membench [--exchange tables|compact] < /dev/null\n"
           "       cluster-membench --help | --version\n"
           "\n"
           "A benchmark of memory allocation for clusters, started as one MPI job. Every process\n"
           "times three fixed workloads of 2^24 operations (allocate and free an 8-byte block,\n"
           "allocate and keep one, fill a 128 MiB array); rank 0 runs them alone first as a\n"
           "baseline, then reports every other rank's figures, their sum, the sum over the\n"
           "baseline and the average per rank. Each process needs about 650 MiB.\n"
           "\n"
           "Start it under an MPI launcher, for example:\n"
           "  mpirun -np 8 cluster-membench < /dev/null\n"
           "  mpirun --hostfile hosts -np 64 cluster-membench < /dev/null\n"
           "  srun --mpi=pmix --input=0 cluster-membench < /dev/null\n"
           "  mpiexec -n 4 cluster-membench.exe < NUL                (Windows, Microsoft MPI)\n"
           "\n"
           "The report goes to rank 0's standard output and to a results file in the folder\n"
           "rank 0 starts in, named\n"
           "  results_memory_windows_clusters @ <host> @ local date YYYY.MM.DD time HH.MM.SS.txt\n"
           "At the end rank 0 shows the file's path and waits for Enter; in scripts give the\n"
           "launcher standard input from /dev/null (NUL on Windows), and the run ends at once.\n"
           "\n"
           "Options:\n"
           "  --exchange tables|compact  how the workers' figures reach rank 0; the report is the same.\n"
           "                             tables (the default): four messages per worker and workload,\n"
           "                             three as long as the job, so rank 0 receives 20 x N x (N - 1)\n"
           "                             bytes per workload (N processes): 335 MB at 4096. compact: one\n"
           "                             message of 20 bytes and the host name per worker and workload.\n"
           "                             Take compact past 500 processes (docs/running-on-a-cluster.md).\n"
           "\n"
           "Environment:\n"
           "  MEMBENCH_WAIT_LIMIT=SECONDS  rank 0 waits at most this long for a worker's figures,\n"
           "                               then names the worker and ends the job (1 to 2678400;\n"
           "                               unset: no limit)\n"
           "\n"
           "Exit status: 0; 2 for a wrong --exchange, a wait limit that is not a number of seconds,\n"
           "or, run as root, a start folder another user could steer (nothing is measured then); 3\n"
           "on Windows when Microsoft MPI's runtime (msmpi.dll) is not installed; not 0 when the\n"
           "results file could not be made (before anything is measured) or written whole, a\n"
           "process ran out of memory, a worker's figures did not come within the wait limit, or\n"
           "the launcher ended the job.\n"
           "cluster-membench-results reads results files into CSV, JSON and charts.\n";
}
