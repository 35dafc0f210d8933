#pragma once

#include <string>
#include <vector>

#include "reader/input/group_key.h"
#include "reader/input/results_data.h"
#include "reader/input/labelled_run.h"
#include "workloads/workload_facts.h"

// The samples of the verdicts: one figure per run (results file), never one per rank, since the
// ranks of one run share its moment, its network and often its node, and are not independent.
//
// For the whole run, a worker figure is the median rate of the run's workers and a baseline
// figure rank 0's rate measured alone. Per host, a worker figure is the median rate of the
// run's workers on that host, and the baseline belongs to rank 0's host.

// A set's label (empty when the labels are pooled), workload, role and host (empty for the
// whole run): the reader's one grouping key.
using SampleKey = GroupKey;

struct SampleSet {
    SampleKey key;
    std::vector<double> perRun;  // in million operations per second
};

enum class SampleScope { WholeRun, PerHost };

// The sets as they are gathered, run by run (a run's rows can be let go once it is added), each
// found again by its label, workload, role and host.
struct SampleGathering {
    SampleScope scope = SampleScope::WholeRun;
    bool poolLabels = false;
    NameOrder labels;
    GroupIndex index;  // a set's place in `sets` is its key's place here
    std::vector<SampleSet> sets;
    std::vector<std::size_t> labelOf;  // per set, its label's place in the order of labels
};

void addRunSamples(SampleGathering& gathered, const LabelledRun& run);

// The sets gathered, in the order below (taken out of `gathered`).
std::vector<SampleSet> sampleSets(SampleGathering& gathered);

// The sets in the order of labels (as they first appear), workloads, roles (baseline first) and
// hosts (as they first appear).
std::vector<SampleSet> runSamples(const std::vector<LabelledRun>& runs, SampleScope scope, bool poolLabels);

bool sameRow(const SampleKey& a, const SampleKey& b);  // workload, role and host alike
