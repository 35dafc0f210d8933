#include "reader/figures/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "reader/figures/host_facts.h"
#include "reader/figures/statistics.h"

namespace {

// The figures of one label, workload, role and host, as they are gathered.
struct Pool {
    std::size_t label = 0;
    WorkloadKind workload = WorkloadKind::AllocateAndFree;
    Role role = Role::Worker;
    std::string host;
    std::size_t firstSeen = 0;
    std::vector<double> figures;
    std::vector<double> memoryKib;  // per process, taken once (with its first workload)
    int runs = 0;
    std::size_t lastRun = static_cast<std::size_t>(-1);
};

// Pools by label, workload, role and host, in the order they are first seen.
struct Pools {
    std::vector<std::string> labels;
    std::vector<Pool> pools;
    // Per label, workload and role: the pool of each host.
    std::map<std::tuple<std::size_t, int, int>, std::unordered_map<std::string, std::size_t>> index;
    // Memory is the same for every workload of a process, so it is recorded per host and role.
    std::map<std::tuple<std::size_t, int>, std::unordered_map<std::string, std::vector<double>>> memory;
};

std::size_t labelIndex(Pools& pools, const std::string& label) {
    const auto found = std::find(pools.labels.begin(), pools.labels.end(), label);
    if (found != pools.labels.end()) return static_cast<std::size_t>(found - pools.labels.begin());
    pools.labels.push_back(label);
    return pools.labels.size() - 1;
}

void gatherRun(Pools& pools, const LabelledRun& labelled, std::size_t runIndex) {
    const std::size_t label = labelIndex(pools, labelled.label);
    for (const ResultRow& row : labelled.run.rows) {
        auto& hosts = pools.index[{label, workloadIndex(row.workload), static_cast<int>(row.role)}];
        const auto found = hosts.emplace(row.host, pools.pools.size());
        if (found.second) {
            Pool pool;
            pool.label = label;
            pool.workload = row.workload;
            pool.role = row.role;
            pool.host = row.host;
            pool.firstSeen = pools.pools.size();
            pools.pools.push_back(std::move(pool));
        }
        Pool& pool = pools.pools[found.first->second];
        pool.figures.push_back(row.millionsPerSecond);
        if (pool.lastRun != runIndex) {
            pool.lastRun = runIndex;
            ++pool.runs;
        }
        // A process's memory is the same for every workload: taken once, with the first.
        const auto kib = labelled.peakResidentKib.find(row.rank);
        if (row.workload == kWorkloadOrder[0] && kib != labelled.peakResidentKib.end()) {
            pools.memory[{label, static_cast<int>(row.role)}][row.host].push_back(kib->second);
        }
    }
}

SummaryRow rowOf(const Pools& pools, const Pool& pool) {
    SummaryRow row;
    row.label = pools.labels[pool.label];
    row.workload = pool.workload;
    row.host = pool.host;
    row.role = pool.role;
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
    const auto byHost = pools.memory.find({pool.label, static_cast<int>(pool.role)});
    if (byHost != pools.memory.end()) {
        const auto kib = byHost->second.find(pool.host);
        if (kib != byHost->second.end()) row.peakResidentMib = median(kib->second) / 1024.0;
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
    std::map<std::pair<std::string, std::string>, std::string> differences;
    for (SummaryRow& row : rows) {
        if (const HostFactSet* host = factsOfHost(facts, row.label, row.host)) {
            row.factsRecorded = host->recorded;
            row.facts = knownFacts(*host);
        }
        if (!row.slow) continue;
        const auto key = std::make_pair(row.label, row.host);
        auto found = differences.find(key);
        if (found == differences.end()) found = differences.emplace(key, factDifferences(facts, row.label, row.host)).first;
        row.differences = found->second;
    }
}

}  // namespace

std::vector<SummaryRow> summarise(const std::vector<LabelledRun>& runs) {
    Pools pools;
    for (std::size_t runIndex = 0; runIndex < runs.size(); ++runIndex) gatherRun(pools, runs[runIndex], runIndex);

    std::vector<const Pool*> ordered;
    for (const Pool& pool : pools.pools) ordered.push_back(&pool);
    std::sort(ordered.begin(), ordered.end(), [](const Pool* a, const Pool* b) {
        return std::make_tuple(a->label, workloadIndex(a->workload), static_cast<int>(a->role), a->firstSeen) <
               std::make_tuple(b->label, workloadIndex(b->workload), static_cast<int>(b->role), b->firstSeen);
    });

    std::vector<SummaryRow> rows;
    rows.reserve(ordered.size());
    for (const Pool* pool : ordered) rows.push_back(rowOf(pools, *pool));
    markSlowHosts(rows);
    addHostFacts(rows, runs);
    return rows;
}
