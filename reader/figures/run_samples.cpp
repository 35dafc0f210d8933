#include "reader/figures/run_samples.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "reader/figures/statistics.h"

namespace {

// The sets as they are gathered, each found again by its label, workload, role and host.
struct Gathered {
    NameOrder labels;
    GroupIndex index;  // a set's place in `sets` is its key's place here
    std::vector<SampleSet> sets;
    std::vector<std::size_t> labelOf;  // per set, its label's place in the order of labels
};

void add(Gathered& gathered, std::size_t label, const SampleKey& key, double figure) {
    bool added = false;
    const std::size_t place = positionOf(gathered.index, key, &added);
    if (added) {
        gathered.sets.push_back(SampleSet{key, {}});
        gathered.labelOf.push_back(label);
    }
    gathered.sets[place].perRun.push_back(figure);
}

// One run's figures of one workload: rank 0's, and the workers' by host in the order first seen.
struct RunFigures {
    double baseline = 0;
    std::string baselineHost;
    std::vector<double> workers;
    std::vector<std::string> hosts;
    std::unordered_map<std::string, std::vector<double>> byHost;
};

void gatherRun(Gathered& gathered, std::size_t label, const std::string& labelName, const ResultsRun& run,
               SampleScope scope) {
    RunFigures figures[kWorkloadCount];
    for (const ResultRow& row : run.rows) {
        RunFigures& of = figures[workloadIndex(row.workload)];
        if (row.role == Role::Baseline) {
            of.baseline = row.millionsPerSecond;
            of.baselineHost = row.host;
            continue;
        }
        of.workers.push_back(row.millionsPerSecond);
        auto& host = of.byHost[row.host];
        if (host.empty()) of.hosts.push_back(row.host);
        host.push_back(row.millionsPerSecond);
    }
    for (WorkloadKind kind : kWorkloadOrder) {
        const RunFigures& of = figures[workloadIndex(kind)];
        const bool perHost = scope == SampleScope::PerHost;
        add(gathered, label, {labelName, kind, Role::Baseline, perHost ? of.baselineHost : ""}, of.baseline);
        if (of.workers.empty()) continue;
        if (!perHost) {
            add(gathered, label, {labelName, kind, Role::Worker, ""}, median(of.workers));
            continue;
        }
        for (const std::string& host : of.hosts) {
            add(gathered, label, {labelName, kind, Role::Worker, host}, median(of.byHost.at(host)));
        }
    }
}

}  // namespace

std::vector<SampleSet> runSamples(const std::vector<LabelledRun>& runs, SampleScope scope, bool poolLabels) {
    Gathered gathered;
    for (const LabelledRun& run : runs) {
        const std::string labelName = poolLabels ? "" : run.label;
        gatherRun(gathered, positionOf(gathered.labels, labelName), labelName, run.run, scope);
    }
    std::vector<std::size_t> order(gathered.sets.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const SampleKey& x = gathered.sets[a].key;
        const SampleKey& y = gathered.sets[b].key;
        return std::make_tuple(gathered.labelOf[a], workloadIndex(x.workload), static_cast<int>(x.role)) <
               std::make_tuple(gathered.labelOf[b], workloadIndex(y.workload), static_cast<int>(y.role));
    });
    std::vector<SampleSet> sets;
    sets.reserve(order.size());
    for (std::size_t index : order) sets.push_back(std::move(gathered.sets[index]));
    return sets;
}

bool sameRow(const SampleKey& a, const SampleKey& b) {
    return a.workload == b.workload && a.role == b.role && a.host == b.host;
}
