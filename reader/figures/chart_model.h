#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reader/figures/run_samples.h"
#include "reader/figures/summary.h"
#include "reader/figures/verdicts.h"
#include "reader/input/results_data.h"
#include "workloads/workload_facts.h"

// What a chart shows, computed from the summary rows and free of any drawing: one panel per
// workload, one place per host (ranks on a host pooled) with, per label, its median, range and
// tooltip; rank 0's baseline first, hosts fastest first so that a slow one stands at the end;
// which marks are ringed as slow and which places are named under the axis. The SVG writer
// (reader/output/svg_chart.h) only turns this into a picture; new marks belong here.

// Round grid steps for an axis from 0 to at least `highest` (a finite figure of any size):
// the top of the axis, the step between grid lines and their number (at most 10), all finite.
struct ChartAxis {
    double top = 1;
    double step = 1;
    int steps = 1;
};
ChartAxis chartAxisFor(double highest);

// What a mark's tooltip tells: whose figures they are ("rank 0 alone on head · glibc") and the
// summary's row they come from, which the SVG writer puts in words with the summary's columns.
struct ChartTooltip {
    std::string subject;
    SummaryRow row;
};

// One label's figures at one place.
struct ChartMark {
    std::size_t label = 0;  // index into ChartModel::labels
    double median = 0;
    double minimum = 0;
    double maximum = 0;
    bool slow = false;      // ringed
    ChartTooltip tooltip;   // everything known of the figures, for the pointer
};

struct ChartPlace {
    std::string host;
    bool baseline = false;  // rank 0 measured alone
    bool slow = false;      // any label's mark is slow
    bool named = false;     // its name stands under the axis
    std::string name;       // the text under the axis ("rank 0: head" for the baseline)
    std::vector<ChartMark> marks;  // in label order, only the labels that have figures here
};

// One label's hosts as a histogram of their medians: how many hosts fall in each of
// kHistogramBands bands of equal height from 0 to the axis's top (the last band takes everything
// above).
struct ChartHistogram {
    std::size_t label = 0;
    std::vector<std::size_t> hostsPerBand;
};

// A slow host named beside a histogram.
struct ChartOutlier {
    std::string host;
    std::size_t label = 0;
    double median = 0;
    ChartTooltip tooltip;
};

struct ChartPanel {
    WorkloadKind workload = WorkloadKind::AllocateAndFree;
    std::string title;
    std::string note;  // "8 hosts, fastest first. Medians: jemalloc 166 (fastest) · glibc ..."
    ChartAxis axis;
    // The baseline first (if any), then hosts fastest first; with histograms, the baseline alone.
    std::vector<ChartPlace> places;
    // More hosts than can each be drawn and named: each label's hosts as a histogram, the slow
    // ones named apart (slowest first, at most kMostNamedSlowHosts of slowHosts).
    bool histograms = false;
    std::vector<ChartHistogram> histogramByLabel;  // in label order, the labels that have hosts
    std::size_t mostHostsInABand = 0;
    std::vector<ChartOutlier> outliers;
    std::size_t slowHosts = 0;
};

// The legend's entries, by what they stand for; the writer gives each its colour and shape.
enum class LegendKind { Label, Hosts, HostBands, Baseline, SlowHost };
struct LegendEntry {
    LegendKind kind = LegendKind::Label;
    std::size_t label = 0;  // for LegendKind::Label
    std::string text;
};

struct ChartModel {
    std::string title;
    std::vector<std::string> labels;  // at least one (empty for a single run)
    std::vector<LegendEntry> legend;
    std::vector<ChartPanel> panels;   // one per workload, in run order
};

// Hosts a panel draws and names each under its axis (one place per host, marks per label);
// beyond them it draws each label's hosts as a histogram of kHistogramBands bands and names only
// the first kMostNamedSlowHosts slow hosts, so that its size does not grow with the hosts.
constexpr std::size_t kMostPlacesNamedEach = 82;
constexpr std::size_t kMostNamedSlowHosts = 40;
constexpr std::size_t kHistogramBands = 40;

// The chart of a summary of these runs, titled with their number and labels. With several
// labels each panel says how their medians compare with the highest, and whether the runs show
// the difference (the U test over runs, alpha 0.05): "jemalloc 166 (fastest) · glibc 83.1
// (0.50x, p=0.008)", "glibc 163 (0.98x ~)"; a label is called fastest only when it is
// significantly faster than every other.
ChartModel summaryChartModel(const std::vector<SummaryRow>& rows, const std::vector<LabelledRun>& runs);
// The same, of runs whose rows were let go once their figures per run were gathered (by label,
// whole runs: SampleScope::WholeRun).
ChartModel summaryChartModel(const std::vector<SummaryRow>& rows, const std::vector<LabelledRun>& runs,
                             const std::vector<SampleSet>& wholeRunSamples);

// "cluster-membench summary of 3 runs: glibc, jemalloc"
std::string summaryTitle(const std::vector<LabelledRun>& runs);

// The chart of one run: the summary of that run alone, titled with its date, time, rank 0's
// host and the number of processes.
ChartModel runChartModel(const ResultsRun& run);
