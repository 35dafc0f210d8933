// Collection at scale: the root's time to collect and write each cluster section when every
// worker's figures are ready, and the bytes it receives per workload. Workers deliver made-up
// figures at once (no workloads run); a barrier lines everybody up before the timing, so the
// figure is the exchange and the writing alone.
//
// Usage: mpirun -np N membench_collection [--exchange=tables|compact] [results file for the file
//        stream [wait limit, s]]
// The exchange is cluster-membench's --exchange (tables by default). With a wait limit rank 0
// polls its receives (as cluster-membench does when MEMBENCH_WAIT_LIMIT is set) instead of
// blocking in them.

#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "cluster/exchange.h"
#include "report/cluster_report.h"

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int worldSize = 0, ownRank = 0, nameLength = 0;
    char name[MPI_MAX_PROCESSOR_NAME] = {};
    MPI_Comm_size(MPI_COMM_WORLD, &worldSize);
    MPI_Comm_rank(MPI_COMM_WORLD, &ownRank);
    MPI_Get_processor_name(name, &nameLength);
    ExchangeKind exchange = ExchangeKind::Tables;
    if (argc > 1 && std::string(argv[1]).rfind("--exchange=", 0) == 0) {
        if (std::string(argv[1]) == "--exchange=compact") exchange = ExchangeKind::Compact;
        --argc;
        ++argv;
    }
    MPI_Barrier(MPI_COMM_WORLD);

    if (ownRank == 0) {
        std::ofstream console("/dev/null");
        std::ofstream file(argc > 1 ? argv[1] : "/dev/null");
        std::optional<long> waitSeconds;
        if (argc > 2) waitSeconds = std::atol(argv[2]);
        ReportChannel channel{&console, &file};
        // What arrives besides the names: the three tables of each worker, or its compact header.
        const double fixedBytes = static_cast<double>(worldSize - 1) *
                                  (exchange == ExchangeKind::Tables ? 20.0 * worldSize : kCompactHeaderBytes);
        std::printf("processes %d, %s exchange\n", worldSize, exchange == ExchangeKind::Tables ? "tables" : "compact");
        WorkerRows rows = workerRowsFor(worldSize);
        for (WorkloadKind kind : kWorkloadOrder) {
            ClusterTotals totals;
            double nameBytes = 0;
            const double start = MPI_Wtime();
            writeClusterOpening(channel, kind);
            collectFigures(exchange, rows, worldSize, [&](const CollectedFigures& worker) {
                nameBytes += static_cast<double>(worker.processorName.size());
                writeWorkerGroup(channel, kind, totals, worker);
            }, waitSeconds);
            writeClusterTotals(channel, kind, totals, 1.0e7, worldSize - 1);
            const double seconds = MPI_Wtime() - start;
            std::printf("%-16s %10.6f s %14.0f bytes received\n", workloadFacts(kind).name, seconds,
                        fixedBytes + nameBytes);
        }
    } else {
        for (int workload = 0; workload < kWorkloadCount; ++workload) {
            deliverFigures(exchange, WorkerIdentity{worldSize, ownRank, name, nameLength}, figuresFromReadings(0.0, 0.5));
        }
    }
    MPI_Finalize();
    return 0;
}
