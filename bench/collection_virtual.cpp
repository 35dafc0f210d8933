// Rank 0's side of the collection for jobs far larger than this machine can start: the very
// receive-side code of the program (collectFiguresThrough, its landing areas, the row it keeps
// per worker, and the report's lines written to /dev/null) fed by made-up messages in one
// process, with no MPI. A receive is a copy of the message the worker would have sent into the
// buffer rank 0 gives, so the bytes are those that would cross the network and the memory is
// rank 0's own. No network time is in the figures: see membench_collection for a real job.
//
// Usage: membench_collection_virtual [--exchange=tables|compact] [workers...]
//        (both exchanges and 1,000, 10,000 and 100,000 workers when none are given)
// Made-up workers have names of 9 characters, 32 ranks to a host. Peak memory is the process's
// resident high-water mark, reset before each job (Linux's /proc/self/clear_refs).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cluster/collection.h"
#include "report/cluster_report.h"

namespace {

constexpr int kRanksPerHost = 32;
constexpr int kNameCapacity = 256;  // room rank 0 gives a name, as MPI_MAX_PROCESSOR_NAME does

std::string hostNameOf(int rank) {
    char name[16];
    std::snprintf(name, sizeof name, "node%05d", rank / kRanksPerHost);
    return name;
}

// The process's resident memory now and at its highest, in KiB, from /proc/self/status.
struct Resident {
    long now = 0;
    long peak = 0;
};
Resident residentMemory() {
    Resident resident;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) resident.now = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) resident.peak = std::atol(line.c_str() + 6);
    }
    return resident;
}

bool resetPeakMemory() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

// The workers of one job, each sending what deliverFigures sends for one workload. The tables
// exchange's three tables are kept once, all zero, and each worker's own entry is set while its
// message is copied, as a worker builds the table it sends.
struct MadeUpWorkers {
    int worldSize = 0;
    std::vector<double> zeroDoubles;
    std::vector<int> zeroInts;
    int source = 0;        // the worker whose messages are being received
    int nextMessage = 0;   // which of its messages comes next
    std::string name;
    double bytes = 0.0;    // everything received so far

    PhaseFigures figuresOf(int rank) const {
        PhaseFigures figures;
        figures.operationsPerSecond = 1.0e7 + rank;
        figures.spentSeconds = 0.5;
        return figures;
    }

    std::optional<int> receive(int from, ItemKind kind, void* buffer, int capacity) {
        if (from != source) {
            source = from;
            nextMessage = 0;
            name = hostNameOf(from);
        }
        const PhaseFigures figures = figuresOf(from);
        const auto entry = static_cast<std::size_t>(from);
        int count = 0;
        std::size_t itemSize = 1;
        switch (kind) {
            case ItemKind::Double: {  // the rate table, then the spent-seconds table
                zeroDoubles[entry] = nextMessage == 0 ? figures.operationsPerSecond : figures.spentSeconds;
                count = worldSize;
                itemSize = sizeof(double);
                std::memcpy(buffer, zeroDoubles.data(), count * itemSize);
                zeroDoubles[entry] = 0.0;
                break;
            }
            case ItemKind::Int: {
                zeroInts[entry] = from;
                count = worldSize;
                itemSize = sizeof(int);
                std::memcpy(buffer, zeroInts.data(), count * itemSize);
                zeroInts[entry] = 0;
                break;
            }
            case ItemKind::Char:
                count = static_cast<int>(name.size());
                std::memcpy(buffer, name.data(), name.size());
                break;
            case ItemKind::Byte: {
                const std::vector<unsigned char> message =
                    compactMessage(from, figures, name.data(), static_cast<int>(name.size()));
                count = static_cast<int>(message.size());
                std::memcpy(buffer, message.data(), message.size());
                break;
            }
        }
        if (count > capacity) {
            std::fprintf(stderr, "a made-up message of %d items does not fit its buffer of %d\n", count, capacity);
            std::exit(1);
        }
        ++nextMessage;
        bytes += static_cast<double>(count) * static_cast<double>(itemSize);
        return count;
    }
};

// One job of workerCount workers under one exchange: its three cluster sections.
void runJob(ExchangeKind exchange, int workerCount) {
    const int worldSize = workerCount + 1;
    MadeUpWorkers workers;
    workers.worldSize = worldSize;
    if (exchange == ExchangeKind::Tables) {
        workers.zeroDoubles.assign(static_cast<std::size_t>(worldSize), 0.0);
        workers.zeroInts.assign(static_cast<std::size_t>(worldSize), 0);
    }
    std::ofstream console("/dev/null");
    std::ofstream file("/dev/null");
    ReportChannel channel{&console, &file};
    const ReceiveFrom receive = [&workers](int source, ItemKind kind, void* buffer, int capacity,
                                           const ReceiveDeadline&) {
        return workers.receive(source, kind, buffer, capacity);
    };

    const bool peakReset = resetPeakMemory();
    const Resident before = residentMemory();
    const auto start = std::chrono::steady_clock::now();
    WorkerRows rows = workerRowsFor(worldSize);
    int written = 0;
    for (WorkloadKind kind : kWorkloadOrder) {
        ClusterTotals totals;
        writeClusterOpening(channel, kind);
        const std::optional<MissingFigures> missing = collectFiguresThrough(
            receive, exchange, rows, worldSize, kNameCapacity,
            [&](const CollectedFigures& worker) {
                writeWorkerGroup(channel, kind, totals, worker);
                ++written;
            },
            std::nullopt);
        if (missing) {
            std::fprintf(stderr, "worker %d was not collected\n", missing->rank);
            std::exit(1);
        }
        writeClusterTotals(channel, kind, totals, 1.0e7, workerCount);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Resident after = residentMemory();
    if (written != 3 * workerCount) {
        std::fprintf(stderr, "%d worker groups written, not %d\n", written, 3 * workerCount);
        std::exit(1);
    }
    std::printf("%9d  %-8s %16.0f %12.4f %10.1f %14.1f%s\n", workerCount,
                exchange == ExchangeKind::Tables ? "tables" : "compact", workers.bytes / 3.0, seconds / 3.0,
                after.peak / 1024.0, (after.peak - before.now) / 1024.0,
                peakReset ? "" : "  (peak not reset: the process's peak so far)");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<ExchangeKind> exchanges = {ExchangeKind::Tables, ExchangeKind::Compact};
    std::vector<int> workerCounts;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--exchange=tables") {
            exchanges = {ExchangeKind::Tables};
        } else if (argument == "--exchange=compact") {
            exchanges = {ExchangeKind::Compact};
        } else if (argument.find_first_not_of("0123456789") == std::string::npos && !argument.empty() &&
                   argument.size() < 10 && std::atoi(argument.c_str()) > 0) {
            workerCounts.push_back(std::atoi(argument.c_str()));
        } else {
            std::fprintf(stderr, "usage: %s [--exchange=tables|compact] [workers...]\n", argv[0]);
            return 2;
        }
    }
    if (workerCounts.empty()) workerCounts = {1000, 10000, 100000};
    std::printf("Rank 0's receives and bookkeeping of a job's three cluster sections, made-up messages, one process\n");
    std::printf("%9s  %-8s %16s %12s %10s %14s\n", "workers", "exchange", "bytes/workload", "s/workload",
                "peak MiB", "collection MiB");
    for (int workerCount : workerCounts) {
        for (ExchangeKind exchange : exchanges) runJob(exchange, workerCount);
    }
    return 0;
}
