#pragma once

#include <string>
#include <vector>

#include "reader/input/results_data.h"
#include "workloads/workload_facts.h"

// A reference: what each host, workload and role achieved when the cluster was known to be good
// (after a maintenance window, say), made by `cluster-membench-results reference` and read back
// by `check`. A JSON file:
//   {"format": "cluster-membench-reference", "version": 1, "program_version": "1.1",
//    "made": "2026-12-12T09:30:00Z", "labels": ["after-maintenance"],
//    "rows": [{"processor": "node07", "workload": "AllocateAndKeep", "role": "worker",
//              "median_millions_per_second": 36.9, "runs": 5, "spread": 0.03}, ...]}
// and, for a reference made from runs too noisy for one because it was asked to be,
//    "accepted_noisy": ["spread 0.12 of node07 FillArray worker, above 0.1", ...]

constexpr const char* kReferenceFormat = "cluster-membench-reference";
constexpr int kReferenceVersion = 1;

struct ReferenceRow {
    std::string host;
    WorkloadKind workload = WorkloadKind::AllocateAndFree;
    Role role = Role::Worker;
    double medianMillionsPerSecond = 0;  // the median of the host's per-run figures
    int runs = 0;
    double spread = 0;  // robust relative spread of those figures
};

struct Reference {
    std::string programVersion;
    std::string made;  // ISO 8601, UTC
    std::vector<std::string> labels;
    std::vector<ReferenceRow> rows;
    // Why its runs were too noisy for a reference, where it was made all the same
    // (--accept-noisy): "accepted_noisy" in the file, only where there is any.
    std::vector<std::string> acceptedNoisy = {};
};

// Reads a reference file. Anything that is not such a file (not JSON, another format or
// version, a field missing or of the wrong kind) throws InputError naming the file and
// what is wrong.
Reference readReferenceFile(const std::string& path);
