// cluster-membench-facts: records the facts of the host and process it runs in (see
// facts/host_facts.h, and facts/host_facts_windows.h on Windows) as one JSON file.
// scripts/with_allocator.sh runs it on every rank right before the benchmark, in the same
// place, with the same allocator preloaded, affinity and memory policy, so the facts are those
// of the rank that follows.
//
//   cluster-membench-facts [--rank R] [--output FILE]     (standard output without --output)

#ifndef _WIN32
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "facts/host_facts.h"
#include "facts/host_facts_windows.h"
#ifndef _WIN32
#include "facts/mpi_library.h"
#endif
#include "membench_version.h"
#include "records/descriptor_output.h"

namespace {

constexpr const char* kUsage = "Usage: cluster-membench-facts [--rank R] [--output FILE]\n";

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
    "Options:\n"
    "  --rank R       the MPI rank the facts are for (default 0)\n"
    "  --output FILE  write the record to FILE, named facts.rank-R.json by with_allocator.sh,\n"
    "                 whole or not at all (default: standard output)\n"
    "  --help         show this text and end\n"
    "  --version      show the version and end\n"
    "\n"
    "Exit status: 0; 1 when the record could not be written; 2 for a wrong command line.\n";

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

}  // namespace

int main(int argc, char** argv) {
    int rank = 0;
    std::string output;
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
            rank = std::atoi(argv[++index]);
        } else if (argument == "--output" && index + 1 < argc) {
            output = argv[++index];
        } else {
            std::cerr << kUsage << "(cluster-membench-facts --help says more)\n";
            return 2;
        }
    }
    const std::string json = hostFactsJson(hostFacts(), rank);
    if (output.empty()) {
        std::cout << json;
        return std::cout ? 0 : 1;
    }
    // Whole or not at all, through a fresh file beside it: a reader never sees half a record,
    // and nothing is written through a link or into a file someone else made.
    const std::string problem = writeWholeFile(output, json);
    if (!problem.empty()) {
        std::cerr << "cluster-membench-facts: " << problem << "\n";
        return 1;
    }
    return 0;
}
