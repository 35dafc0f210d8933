#include "reader/figures/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "reader/input/group_key.h"
#include "reader/figures/host_facts.h"
#include "reader/figures/statistics.h"

namespace {

// The figures of one label, workload, role and host, as they are gathered.
struct Pool {
    GroupKey key;
    std::size_t label = 0;      // the label's place in the order of labels
    std::size_t firstSeen = 0;  // the pool's place in the order of pools
    std::vector<double> figures;
    int runs = 0;
    std::size_t lastRun = static_cast<std::size_t>(-1);
};

// Pools by label, workload, role and host, in the order they are first seen.
struct Pools {
    NameOrder labels;
    GroupIndex index;  // a pool's place in `pools` is its key's place here
    std::vector<Pool> pools;
    // Memory is the same for every workload of a process: kept under the first workload's key.
    GroupIndex memoryIndex;
    std::vector<std::vector<double>> memoryKib;
};

void gatherRun(Pools& pools, const LabelledRun& labelled, std::size_t runIndex) {
    const std::size_t label = positionOf(pools.labels, labelled.label);
    for (const ResultRow& row : labelled.run.rows) {
        const GroupKey key{labelled.label, row.workload, row.role, row.host};
        bool added = false;
        const std::size_t place = positionOf(pools.index, key, &added);
        if (added) pools.pools.push_back(Pool{key, label, place, {}, 0, static_cast<std::size_t>(-1)});
        Pool& pool = pools.pools[place];
        pool.figures.push_back(row.millionsPerSecond);
        if (pool.lastRun != runIndex) {
            pool.lastRun = runIndex;
            ++pool.runs;
        }
        // A process's memory is the same for every workload: taken once, with the first.
        const auto kib = labelled.peakResidentKib.find(row.rank);
        if (row.workload == kWorkloadOrder[0] && kib != labelled.peakResidentKib.end()) {
            const std::size_t at = positionOf(pools.memoryIndex, key, &added);
            if (added) pools.memoryKib.emplace_back();
            pools.memoryKib[at].push_back(kib->second);
        }
    }
}

SummaryRow rowOf(const Pools& pools, const Pool& pool) {
    SummaryRow row;
    row.label = pool.key.label;
    row.workload = pool.key.workload;
    row.host = pool.key.host;
    row.role = pool.key.role;
    row.runs = pool.runs;
    row.samples = static_cast<int>(pool.figures.size());
    row.medianMillionsPerSecond = median(pool.figures);
    row.minMillionsPerSecond = std::numeric_limits<double>::quiet_NaN();
    row.maxMillionsPerSecond = row.minMillionsPerSecond;
    for (double figure : pool.figures) {
        // fmin and fmax pass over a NaN, so a NaN stays only when there is nothing else.
        row.minMillionsPerSecond = std::fmin(row.minMillionsPerSecond, figure);
        row.maxMillionsPerSecond = std::fmax(row.maxMillionsPerSecond, figure);
    }
    row.spread = relativeSpread(pool.figures);
    GroupKey memoryKey = pool.key;
    memoryKey.workload = kWorkloadOrder[0];
    if (const std::optional<std::size_t> at = findPosition(pools.memoryIndex, memoryKey)) {
        row.peakResidentMib = median(pools.memoryKib[*at]) / 1024.0;
    }
    return row;
}

// The slow-host rule, per label and workload, over the worker hosts.
void markSlowHosts(std::vector<SummaryRow>& rows) {
    for (std::size_t first = 0; first < rows.size();) {
        std::size_t last = first;
        while (last < rows.size() && rows[last].label == rows[first].label &&
               rows[last].workload == rows[first].workload) {
            ++last;
        }
        std::vector<std::size_t> workers;
        std::vector<double> medians;
        for (std::size_t index = first; index < last; ++index) {
            if (rows[index].role == Role::Worker) {
                workers.push_back(index);
                medians.push_back(rows[index].medianMillionsPerSecond);
            }
        }
        const std::vector<bool> slow = slowHosts(medians);
        for (std::size_t index = 0; index < workers.size(); ++index) rows[workers[index]].slow = slow[index];
        first = last;
    }
}

// Each row's host facts, and for each slow host how it differs from the others of its label.
void addHostFacts(std::vector<SummaryRow>& rows, const std::vector<LabelledRun>& runs) {
    const HostFactTable facts = hostFactTable(hostFacts(runs, false));
    GroupIndex differencesIndex;  // by label and host
    std::vector<std::string> differences;
    for (SummaryRow& row : rows) {
        if (const HostFactSet* host = factsOfHost(facts, row.label, row.host)) {
            row.factsRecorded = host->recorded;
            row.facts = knownFacts(*host);
        }
        if (!row.slow) continue;
        bool added = false;
        const std::size_t at = positionOf(differencesIndex, hostKey(row.label, row.host), &added);
        if (added) differences.push_back(factDifferences(facts, row.label, row.host));
        row.differences = differences[at];
    }
}

}  // namespace

std::vector<SummaryRow> summarise(const std::vector<LabelledRun>& runs) {
    Pools pools;
    for (std::size_t runIndex = 0; runIndex < runs.size(); ++runIndex) gatherRun(pools, runs[runIndex], runIndex);

    std::vector<const Pool*> ordered;
    for (const Pool& pool : pools.pools) ordered.push_back(&pool);
    std::sort(ordered.begin(), ordered.end(), [](const Pool* a, const Pool* b) {
        return std::make_tuple(a->label, workloadIndex(a->key.workload), static_cast<int>(a->key.role), a->firstSeen) <
               std::make_tuple(b->label, workloadIndex(b->key.workload), static_cast<int>(b->key.role), b->firstSeen);
    });

    std::vector<SummaryRow> rows;
    rows.reserve(ordered.size());
    for (const Pool* pool : ordered) rows.push_back(rowOf(pools, *pool));
    markSlowHosts(rows);
    addHostFacts(rows, runs);
    return rows;
}
