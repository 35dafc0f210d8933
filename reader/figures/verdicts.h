#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reader/input/results_data.h"
#include "reader/input/labelled_run.h"
#include "workloads/workload_facts.h"
#include "reader/figures/run_conditions.h"
#include "reader/figures/run_samples.h"

// Whether a label (an allocator, a software stack) is really faster or slower than a base label,
// or whether the runs cannot tell: the two-sided Mann-Whitney U test over the runs' figures
// (reader/figures/run_samples.h), one verdict per other label, workload, role and (per host)
// host.

constexpr double kDefaultAlpha = 0.05;

// Noisy: the test would call it faster or slower, but the runs of one side scatter more than
// kNoisySpread, by a third of the change or more, or were made beside a load (other processes
// took more than kDefaultMostOtherCpus CPUs on a host): no evidence of a change of that size.
enum class Verdict { Faster, Slower, NoDifference, TooFewRuns, Noisy };

const char* verdictName(Verdict verdict);  // "faster", "slower", "no difference", "too few runs", "noisy"

// The robust relative spread of a side's per-run figures above which its runs are noisy, where
// the change is less than kNoisyChange times that spread.
constexpr double kNoisySpread = 0.10;
constexpr double kNoisyChange = 3.0;

struct ComparisonRow {
    std::string label;
    WorkloadKind workload = WorkloadKind::AllocateAndFree;
    Role role = Role::Worker;
    std::string host;  // empty for the whole run
    std::size_t baseRuns = 0;
    std::size_t runs = 0;
    double baseMedian = 0;  // million operations per second, median of the runs' figures
    double median = 0;
    double ratio = 0;       // median / baseMedian
    double p = 1;
    bool exact = true;      // exact distribution or normal approximation
    Verdict verdict = Verdict::NoDifference;
    // When the verdict is TooFewRuns: the smallest p these run counts can reach, and the runs
    // each label needs at least.
    double smallestP = 0;
    std::size_t runsNeeded = 0;
    // When the verdict is Noisy: why ("runs of loaded spread 0.65", "other processes took 1.9
    // CPUs on node03 beside its run of loaded"); empty otherwise.
    std::string noise = "";
};

// The verdict on two groups of per-run figures: faster or slower (p below alpha, by the direction
// of the medians), no difference, or too few runs (even complete separation of these counts
// could not reach alpha).
ComparisonRow compareSamples(const std::vector<double>& base, const std::vector<double>& other, double alpha);

// Every label after the first against the first, per workload and role, and with perHost per
// host as well (the rows of hosts that both labels have). A difference of noisy runs is Noisy.
std::vector<ComparisonRow> compareLabels(const std::vector<LabelledRun>& runs, double alpha, bool perHost);
// The same, of runs whose rows were let go once their samples were gathered: by label, whole
// runs and (for --per-host, otherwise none) per host.
std::vector<ComparisonRow> compareLabels(const std::vector<LabelledRun>& runs, const std::vector<SampleSet>& whole,
                                         const std::vector<SampleSet>& hosts, double alpha);
