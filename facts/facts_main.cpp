// cluster-membench-facts: records the facts of the host and process it runs in (see
// facts/host_facts.h, and facts/host_facts_windows.h on Windows) as one JSON file.
// scripts/with_allocator.sh runs it on every rank right before the benchmark, in the same
// place, with the same allocator preloaded, affinity and memory policy, so the facts are those
// of the rank that follows.
//
//   cluster-membench-facts [--rank R] [--output FILE]     (standard output without --output)
//   cluster-membench-facts [--rank R] --output FILE -- PROGRAM [ARGS...]
// The second records the facts, then runs PROGRAM and adds to the record what ran beside it.

#ifndef _WIN32
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "facts/host_facts.h"
#include "facts/host_facts_windows.h"
#ifndef _WIN32
#include "facts/measured_run.h"
#include "facts/mpi_library.h"
#endif
#include "membench_version.h"
#include "records/descriptor_output.h"

namespace {

constexpr const char* kUsage =
    "Usage: cluster-membench-facts [--rank R] [--output FILE]\n"
    "       cluster-membench-facts [--rank R] --output FILE -- PROGRAM [ARGS...]\n";

constexpr const char* kHelp =
    "Records the facts of the host and process it runs in as one JSON object: CPU model,\n"
    "sockets, cores, threads and NUMA nodes, memory and swap, transparent huge pages,\n"
    "overcommit, the cgroup's memory limit, kernel, C library, the allocator preloaded\n"
    "(LD_PRELOAD) and its Debian package, the MPI library, CPU frequency governor, the CPUs\n"
    "and memory nodes the process may use, its memory policy and the load. with_allocator.sh runs\n"
    "it on every rank right before the benchmark, in the same place and with the same\n"
    "allocator, affinity and memory policy, so the facts are those of the rank that follows;\n"
    "cluster-membench-results facts reads them.\n"
    "\n"
    "\n"
    "Given a PROGRAM after --, it records the facts first, then runs PROGRAM as its child and\n"
    "adds to the record what ran beside it: the run's wall-clock time, its own CPU time and the\n"
    "CPU time of the whole host meanwhile (from /proc/stat), so that the reader can tell the\n"
    "CPU time other processes took during the run. Signals that end a job are handed on to\n"
    "PROGRAM, and it ends as PROGRAM ended (its status, or the same signal); a record that\n"
    "cannot be written is said on standard error and PROGRAM runs all the same.\n"
    "\n"
    "Options:\n"
    "  --rank R       the MPI rank the facts are for, a whole number from 0 (default 0)\n"
    "  --output FILE  write the record to FILE, named facts.rank-R.json by with_allocator.sh,\n"
    "                 whole or not at all (default: standard output)\n"
    "  --help         show this text and end\n"
    "  --version      show the version and end\n"
    "\n"
    "Exit status: 0; 1 when the record could not be written; 2 for a wrong command line; with\n"
    "a PROGRAM, PROGRAM's own (127 when it cannot be found, 126 when it cannot be run).\n";

#ifndef _WIN32
std::string cLibraryVersion() {
#if defined(_CS_GNU_LIBC_VERSION)
    char text[64] = {};
    if (confstr(_CS_GNU_LIBC_VERSION, text, sizeof text) > 0) return text;
#endif
    return "";
}

std::optional<std::string> memoryPolicy() {
#if defined(SYS_get_mempolicy)
    int mode = 0;
    unsigned long nodeMask = 0;
    if (syscall(SYS_get_mempolicy, &mode, &nodeMask, 8 * sizeof nodeMask, nullptr, 0UL) == 0) {
        return memoryPolicyText(mode, nodeMask);
    }
#endif
    return std::nullopt;
}

// The facts of this host and process, as this system gives them.
HostFacts hostFacts() {
    FactSources sources;
    const char* preloaded = std::getenv("LD_PRELOAD");
    sources.preloaded = preloaded != nullptr ? preloaded : "";
    sources.mpiLibrary = mpiLibraryVersion();
    sources.cLibrary = cLibraryVersion();
    sources.memoryPolicy = memoryPolicy();
    return readHostFacts(sources);
}
#else
HostFacts hostFacts() { return readWindowsHostFacts(); }
#endif

// A rank as the command line gives it: a whole number from 0 written plainly, or none.
std::optional<int> rankOf(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    return std::stoi(text);
}

// One line on standard error for a wrong command line; status 2.
int wrongCommandLine(const std::string& what) {
    std::cerr << "cluster-membench-facts: " << what << " (see --help)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rank = 0;
    std::string output;
    int program = 0;  // where PROGRAM starts in argv, after "--"
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help") {
            std::cout << kUsage << "\n" << kHelp;
            return std::cout ? 0 : 1;
        }
        if (argument == "--version") {
            std::cout << "cluster-membench-facts " << kMembenchVersion << "\n";
            return std::cout ? 0 : 1;
        }
        if (argument == "--rank" && index + 1 < argc) {
            const std::optional<int> given = rankOf(argv[++index]);
            if (!given) return wrongCommandLine(std::string("--rank takes a whole number from 0, not '") + argv[index] + "'");
            rank = *given;
        } else if (argument == "--output" && index + 1 < argc) {
            output = argv[++index];
        } else if (argument == "--") {
            program = index + 1;
            break;
        } else if (argument == "--rank" || argument == "--output") {
            return wrongCommandLine(argument + " needs a value");
        } else {
            return wrongCommandLine("unknown option " + argument);
        }
    }
    if (program != 0 && (program >= argc || output.empty())) {
        return wrongCommandLine(program >= argc ? "-- needs a PROGRAM" : "a PROGRAM needs --output FILE");
    }
    HostFacts facts = hostFacts();
    if (output.empty()) {
        std::cout << hostFactsJson(facts, rank);
        return std::cout ? 0 : 1;
    }
    // Whole or not at all, through a fresh file beside it: a reader never sees half a record,
    // and nothing is written through a link or into a file someone else made.
    std::string problem = writeWholeFile(output, hostFactsJson(facts, rank));
    if (!problem.empty()) std::cerr << "cluster-membench-facts: " << problem << "\n";
    if (program == 0) return problem.empty() ? 0 : 1;
#ifdef _WIN32
    std::cerr << "cluster-membench-facts: running a PROGRAM is not supported on Windows\n";
    return 2;
#else
    const MeasuredRun run = runMeasured(argv + program);
    if (problem.empty() && run.conditions) {
        facts.run = run.conditions;
        problem = writeWholeFile(output, hostFactsJson(facts, rank));
        if (!problem.empty()) std::cerr << "cluster-membench-facts: " << problem << "\n";
    }
    endAs(run.waitStatus);
#endif
}
