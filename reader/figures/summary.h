#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Rows by label (in the order labels first appear), workload (run order), role (baseline
// first) and host (in the order hosts first appear, which is rank order).
std::vector<SummaryRow> summarise(const std::vector<LabelledRun>& runs);
