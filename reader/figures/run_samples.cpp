/*
 * Reduces each run to one figure per label, workload, role and, if asked, host, and collects those
 * figures into samples across runs. addRunSamples sorts a run's rows into RunFigures, takes
 * medians and hands each to add, which finds or opens the matching set in the SampleGathering.
 * sampleSets then puts the sets in reading order and moves them out, so it comes last, after every
 * run has been added. runSamples does the whole sequence for runs held in memory.
 */
#include "reader/figures/run_samples.h"

#include <algorithm>
#include <tuple>
#include <cstdint>

#include "reader/figures/statistics.h"

namespace {

void add(SampleGathering& gathered, std::size_t label, const SampleKey& key, double figure) {
    bool added = false;
    const std::size_t place = positionOf(gathered.index, key, &added);
    // A new key's place equals the old size of `sets`, so `sets` and `labelOf` must grow together
    // with the index, exactly once per new key.
    if (added) {
        gathered.sets.push_back(SampleSet{key, {}});
        gathered.labelOf.push_back(label);
    }
    gathered.sets[place].perRun.push_back(figure);
}

// One run's figures of one workload: rank 0's, and the workers' by host (the run's index of
// names) in the order first seen.
struct RunFigures {
    double baseline = 0;
    std::vector<double> workers;
    std::vector<std::uint32_t> hosts;
    std::vector<std::vector<double>> byHost;  // by the run's host index
};

}  // namespace

void addRunSamples(SampleGathering& gathered, const LabelledRun& labelled) {
    // Pooling gives every run the same empty label, so runs of different labels land in the same
    // sets.
    const std::string labelName = gathered.poolLabels ? "" : labelled.label;
    const std::size_t label = positionOf(gathered.labels, labelName);
    const ResultsRun& run = labelled.run;
    RunFigures figures[kWorkloadCount];
    for (const ResultRow& row : run.rows) {
        RunFigures& of = figures[workloadIndex(row.workload)];
        if (row.role == Role::Baseline) {
            of.baseline = row.millionsPerSecond;
            continue;
        }
        of.workers.push_back(row.millionsPerSecond);
        // Sized for all the run's hosts at once, on the first worker row of a workload; row.host
        // must be an index into run.hosts.
        if (of.byHost.size() <= row.host) of.byHost.resize(run.hosts.size());
        std::vector<double>& host = of.byHost[row.host];
        // Must be tested before the figure is pushed: an empty list marks the host's first row,
        // which keeps each host in `hosts` once.
        if (host.empty()) of.hosts.push_back(row.host);
        host.push_back(row.millionsPerSecond);
    }
    const bool perHost = gathered.scope == SampleScope::PerHost;
    for (WorkloadKind kind : kWorkloadOrder) {
        RunFigures& of = figures[workloadIndex(kind)];
        add(gathered, label, {labelName, kind, Role::Baseline, perHost ? run.host : ""}, of.baseline);
        // A workload without worker rows adds no worker figure, rather than the 0 that median
        // gives for no values.
        if (of.workers.empty()) continue;
        if (!perHost) {
            add(gathered, label, {labelName, kind, Role::Worker, ""}, median(of.workers));
            continue;
        }
        for (std::uint32_t host : of.hosts) {
            add(gathered, label, {labelName, kind, Role::Worker, run.hosts[host]}, median(of.byHost[host]));
        }
    }
}

std::vector<SampleSet> sampleSets(SampleGathering& gathered) {
    std::vector<std::size_t> order(gathered.sets.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    // Hosts are not compared: the stable sort leaves sets of equal label, workload and role in the
    // order they were first added.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const SampleKey& x = gathered.sets[a].key;
        const SampleKey& y = gathered.sets[b].key;
        return std::make_tuple(gathered.labelOf[a], workloadIndex(x.workload), static_cast<int>(x.role)) <
               std::make_tuple(gathered.labelOf[b], workloadIndex(y.workload), static_cast<int>(y.role));
    });
    std::vector<SampleSet> sets;
    sets.reserve(order.size());
    // Moving empties the sets but leaves the index pointing at them, so `gathered` should not be
    // added to or read again.
    for (std::size_t index : order) sets.push_back(std::move(gathered.sets[index]));
    return sets;
}

std::vector<SampleSet> runSamples(const std::vector<LabelledRun>& runs, SampleScope scope, bool poolLabels) {
    SampleGathering gathered;
    gathered.scope = scope;
    gathered.poolLabels = poolLabels;
    for (const LabelledRun& run : runs) addRunSamples(gathered, run);
    return sampleSets(gathered);
}

bool sameRow(const SampleKey& a, const SampleKey& b) {
    return a.workload == b.workload && a.role == b.role && a.host == b.host;
}
