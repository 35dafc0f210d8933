/*
 * Pools the rates of several runs by label, workload, role and host, and turns each pool into one
 * summary row. addToSummary is called once per run and appends to the pools; summaryRows then
 * orders them, computes each row's statistics, marks the slow hosts and attaches the recorded host
 * facts. The pools and the two indexes refer to each other by position, so entries are only ever
 * appended. Memory is kept apart from the rates, under its own index, and joined again when a row
 * is made.
 */
#include "reader/figures/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "reader/input/group_key.h"
#include "reader/figures/host_facts.h"
#include "reader/figures/statistics.h"

namespace {

constexpr std::size_t kNoPool = static_cast<std::size_t>(-1);

}  // namespace

void addToSummary(SummaryPools& pools, const LabelledRun& labelled) {
    // The run's own number, compared with a pool's lastRun below. A new pool starts at kNoPool,
    // which no run number reaches, so its first run is counted too.
    const std::size_t runIndex = pools.runsAdded++;
    const ResultsRun& run = labelled.run;
    const std::size_t label = positionOf(pools.labels, labelled.label);
    // Each host's pool of each workload and role is looked up once per run, not once per row.
    std::vector<std::size_t> poolOfHost[kWorkloadCount][2];
    for (auto& ofWorkload : poolOfHost) {
        for (auto& ofRole : ofWorkload) ofRole.assign(run.hosts.size(), kNoPool);
    }
    for (const ResultRow& row : run.rows) {
        // A reference into the table, so the place found below is remembered for the run's later
        // rows of the same workload, role and host.
        std::size_t& place = poolOfHost[workloadIndex(row.workload)][static_cast<int>(row.role)][row.host];
        if (place == kNoPool) {
            bool added = false;
            place = positionOf(pools.index, GroupKey{labelled.label, row.workload, row.role, run.hostOf(row)}, &added);
            // The new key's place is the current size of `pools`, so the push must happen at once
            // to keep index and vector in step.
            if (added) pools.pools.push_back(SummaryPool{pools.index.keys[place], label, place, {}, 0, kNoPool});
        }
        // Taken only after the push above, which may move the vector's elements.
        SummaryPool& pool = pools.pools[place];
        pool.figures.push_back(row.millionsPerSecond);
        // Several ranks on a host give several figures but one run: 4 worker ranks in each of 2
        // runs make 8 samples and 2 runs.
        if (pool.lastRun != runIndex) {
            pool.lastRun = runIndex;
            ++pool.runs;
        }
        // A process's memory is the same for every workload: taken once, with the first.
        if (labelled.peakResidentKib.empty() || row.workload != kWorkloadOrder[0]) continue;
        const auto kib = labelled.peakResidentKib.find(row.rank);
        if (kib == labelled.peakResidentKib.end()) continue;
        bool added = false;
        // Memory places are numbered separately from pool places, since only pools of the first
        // workload with recorded memory get one.
        const std::size_t at = positionOf(pools.memoryIndex, pool.key, &added);
        if (added) pools.memoryKib.emplace_back();
        pools.memoryKib[at].push_back(kib->second);
    }
}

namespace {

SummaryRow rowOf(const SummaryPools& pools, const SummaryPool& pool) {
    SummaryRow row;
    row.label = pool.key.label;
    row.workload = pool.key.workload;
    row.host = pool.key.host;
    row.role = pool.key.role;
    row.runs = pool.runs;
    row.samples = static_cast<int>(pool.figures.size());
    row.medianMillionsPerSecond = median(pool.figures);
    // Starting from NaN rather than 0 or infinity lets the first real figure replace it, and
    // leaves NaN when no figure is a number.
    row.minMillionsPerSecond = std::numeric_limits<double>::quiet_NaN();
    row.maxMillionsPerSecond = row.minMillionsPerSecond;
    for (double figure : pool.figures) {
        // fmin and fmax pass over a NaN, so a NaN stays only when there is nothing else.
        row.minMillionsPerSecond = std::fmin(row.minMillionsPerSecond, figure);
        row.maxMillionsPerSecond = std::fmax(row.maxMillionsPerSecond, figure);
    }
    row.spread = relativeSpread(pool.figures);
    // The row of any workload looks under the first workload's key, where addToSummary stored the
    // memory. Label, host and role stay, so a baseline row does not take the workers' memory. If
    // nothing was recorded, the field stays empty.
    GroupKey memoryKey = pool.key;
    memoryKey.workload = kWorkloadOrder[0];
    if (const std::optional<std::size_t> at = findPosition(pools.memoryIndex, memoryKey)) {
        row.peakResidentMib = median(pools.memoryKib[*at]) / 1024.0;
    }
    return row;
}

// The slow-host rule, per label and workload, over the worker hosts.
void markSlowHosts(std::vector<SummaryRow>& rows) {
    // Walks runs of adjacent rows with equal label and workload, so the rows must already be
    // sorted by these; otherwise one group would be judged in pieces, against the wrong median.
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
        // `workers` maps each position in `medians` back to its row; baseline rows are in neither
        // and keep slow false.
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
        // Relies on markSlowHosts having run: only rows already marked slow get a text of
        // differences.
        if (!row.slow) continue;
        bool added = false;
        // The text depends on label and host, not on workload, so a host slow in several workloads
        // has it worked out once.
        const std::size_t at = positionOf(differencesIndex, hostKey(row.label, row.host), &added);
        if (added) differences.push_back(factDifferences(facts, row.label, row.host));
        row.differences = differences[at];
    }
}

}  // namespace

std::vector<SummaryRow> summaryRows(const SummaryPools& pools, const std::vector<LabelledRun>& runs) {
    std::vector<const SummaryPool*> ordered;
    for (const SummaryPool& pool : pools.pools) ordered.push_back(&pool);
    // firstSeen differs for every pool, so no two compare equal and the order is fully determined
    // without a stable sort. It also puts hosts in the order their pools were opened.
    std::sort(ordered.begin(), ordered.end(), [](const SummaryPool* a, const SummaryPool* b) {
        return std::make_tuple(a->label, workloadIndex(a->key.workload), static_cast<int>(a->key.role), a->firstSeen) <
               std::make_tuple(b->label, workloadIndex(b->key.workload), static_cast<int>(b->key.role), b->firstSeen);
    });

    std::vector<SummaryRow> rows;
    rows.reserve(ordered.size());
    for (const SummaryPool* pool : ordered) rows.push_back(rowOf(pools, *pool));
    markSlowHosts(rows);
    addHostFacts(rows, runs);
    return rows;
}

std::vector<SummaryRow> summarise(const std::vector<LabelledRun>& runs) {
    SummaryPools pools;
    for (const LabelledRun& run : runs) addToSummary(pools, run);
    return summaryRows(pools, runs);
}
