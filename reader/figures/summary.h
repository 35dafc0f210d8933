#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reader/input/group_key.h"
#include "reader/input/labelled_run.h"
#include "reader/input/results_data.h"
#include "records/host_facts_record.h"
#include "workloads/workload_facts.h"

// Figures of several runs pooled per label, workload and host: what a user decides on. Ranks
// that share a host pool into that host's row; rank 0's baseline (measured alone) stays apart.

struct SummaryRow {
    std::string label;
    WorkloadKind workload = WorkloadKind::AllocateAndFree;
    std::string host;
    Role role = Role::Worker;
    int runs = 0;      // files that gave figures to this row
    int samples = 0;   // figures pooled: ranks on the host times runs
    double medianMillionsPerSecond = 0;
    double minMillionsPerSecond = 0;
    double maxMillionsPerSecond = 0;
    double spread = 0;  // robust relative spread: 1.4826 x MAD / median
    bool slow = false;  // see slowHosts (reader/figures/statistics.h); never for the baseline
    std::optional<double> peakResidentMib;  // median over the row's processes, where recorded
    // The host's recorded facts (fact, value) and, for a slow host, how they differ from most
    // hosts of its label (reader/figures/host_facts.h).
    bool factsRecorded = false;
    std::vector<std::pair<Fact, std::string>> facts;
    std::string differences;
};

// The figures of a summary as they are gathered, run by run, so that a run's rows can be let go
// once they are added: per label, workload, role and host, the rates pooled over the runs.
struct SummaryPool {
    GroupKey key;
    std::size_t label = 0;      // the label's place in the order of labels
    std::size_t firstSeen = 0;  // the pool's place in the order of pools
    std::vector<double> figures;
    int runs = 0;
    std::size_t lastRun = static_cast<std::size_t>(-1);
};

struct SummaryPools {
    NameOrder labels;
    GroupIndex index;  // a pool's place in `pools` is its key's place here
    std::vector<SummaryPool> pools;
    // Memory is the same for every workload of a process: kept under the first workload's key.
    GroupIndex memoryIndex;
    std::vector<std::vector<double>> memoryKib;
    std::size_t runsAdded = 0;
};

void addToSummary(SummaryPools& pools, const LabelledRun& run);

// The rows of what was added; `runs` (the same runs, their rows kept or not) give the hosts'
// facts.
std::vector<SummaryRow> summaryRows(const SummaryPools& pools, const std::vector<LabelledRun>& runs);

// Rows by label (in the order labels first appear), workload (run order), role (baseline
// first) and host (in the order hosts first appear, which is rank order).
std::vector<SummaryRow> summarise(const std::vector<LabelledRun>& runs);
