/*
 * Estimates how many CPUs other processes kept busy on each host of a run, then picks the heaviest
 * such load over several runs and words it. otherCpusByHost folds the ranks into one total per
 * host, heaviestLoadBeside compares the results run by run, and loadBesideText formats the winner.
 */
#include "reader/figures/run_conditions.h"

#include <algorithm>
#include <cstdio>

std::map<std::string, double> otherCpusByHost(const LabelledRun& run) {
    struct HostRun {
        double busy = 0, own = 0, seconds = 0;
        bool whole = true;  // every rank of the host recorded the run's conditions
    };
    std::map<std::string, HostRun> hosts;
    for (std::size_t rank = 0; rank < run.run.hostOfRank.size(); ++rank) {
        HostRun& host = hosts[run.run.hosts[run.run.hostOfRank[rank]]];
        const auto facts = run.factsByRank.find(static_cast<int>(rank));
        if (facts == run.factsByRank.end() || !facts->second.run) {
            host.whole = false;
            continue;
        }
        // Each rank's busy time covers the whole host, so the largest is kept, while the ranks'
        // own CPU times add up. Busy 30 and 32, own 10 and 12, seconds 9 and 10 give (32 - 22) /
        // 10 = 1 CPU.
        const RunConditions& conditions = *facts->second.run;
        host.busy = std::max(host.busy, conditions.hostBusyCpuSeconds);
        host.own += conditions.cpuSeconds;
        host.seconds = std::max(host.seconds, conditions.seconds);
    }
    std::map<std::string, double> others;
    for (const auto& [name, host] : hosts) {
        if (!host.whole || host.seconds <= 0) continue;
        others[name] = std::max(0.0, host.busy - host.own) / host.seconds;
    }
    return others;
}

std::optional<LoadBeside> heaviestLoadBeside(const std::vector<const LabelledRun*>& runs) {
    std::optional<LoadBeside> heaviest;
    for (const LabelledRun* run : runs) {
        for (const auto& [host, cpus] : otherCpusByHost(*run)) {
            // A tie keeps the load found first.
            if (!heaviest || cpus > heaviest->otherCpus) heaviest = LoadBeside{cpus, host, run->run.file};
        }
    }
    return heaviest;
}

std::string loadBesideText(const LoadBeside& load) {
    char cpus[32];
    std::snprintf(cpus, sizeof cpus, "%.2g", load.otherCpus);
    return std::string("other processes took ") + cpus + " CPUs on " + load.host + " beside its run";
}
