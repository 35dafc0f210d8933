/*
 * Builds a results file in memory by driving the benchmark's report writers with chosen times in
 * place of measured ones. The baseline part for rank 0 comes first, then for each workload an
 * opening, one group per worker and the totals. The console stream just gives the writers
 * somewhere to write; the file stream is what is returned.
 */
#include "results_fixture.h"

#include <array>
#include <sstream>

#include "report/cluster_report.h"
#include "report/baseline_report.h"

std::string resultsText(const FixtureProcess& root, const std::vector<FixtureProcess>& workers) {
    std::ostringstream console, file;
    ReportChannel channel{&console, &file};
    const int worldSize = static_cast<int>(workers.size()) + 1;
    // Kept beyond the first loop because the totals of each workload need the baseline rate.
    std::array<PhaseFigures, kWorkloadCount> baseline{};
    writeBaselinePreamble(channel, worldSize);
    for (WorkloadKind kind : kWorkloadOrder) {
        const int index = workloadIndex(kind);
        baseline[index] = figuresFromReadings(0.0, root.spentSeconds[kind]);
        writeBaselineFigures(channel, kind, baseline[index]);
    }
    // A job of one process has no cluster part.
    if (!workers.empty()) {
        for (WorkloadKind kind : kWorkloadOrder) {
            const int index = workloadIndex(kind);
            ClusterTotals totals;
            writeClusterOpening(channel, kind);
            for (std::size_t w = 0; w < workers.size(); ++w) {
                const double spent = workers[w].spentSeconds[kind];
                writeWorkerGroup(channel, kind, totals,
                                 {static_cast<int>(w) + 1, workers[w].name, spent,
                                  figuresFromReadings(0.0, spent).operationsPerSecond});
            }
            writeClusterTotals(channel, kind, totals, baseline[index].operationsPerSecond, worldSize - 1);
        }
    }
    return file.str();
}

std::string resultsFileName(const std::string& root) {
    return "results_memory_windows_clusters @ " + root + " @ local date 2024.03.07 time 09.05.02.txt";
}
