// summary: the runs of several labels pooled per label, workload, role and host; a chart of them.

#include "reader/verbs/verb_table.h"

#include "reader/figures/run_samples.h"
#include "reader/figures/statistics.h"
#include "reader/figures/summary.h"
#include "reader/output/exports.h"
#include "reader/output/prometheus.h"

namespace {

// Pools the runs of several labels into summary rows, and writes them as CSV, JSON or Prometheus
// metrics to standard output or a file, with a chart if asked. run collects figures while the runs
// are being read, since their rows are let go straight after; the summary rows and the chart are
// then made from what was collected. This struct carries references to the rows and runs into the
// chosen writer and must not outlive them.
struct SummaryFigures {
    const std::vector<SummaryRow>& rows;
    const std::vector<LabelledRun>& runs;
};

// CSV stands first and so is the default. Only the Prometheus writer also takes the runs.
const FormatWriter<SummaryFigures> kFormats[] = {
    {"csv", [](std::ostream& out, const SummaryFigures& figures) { writeSummaryCsv(out, figures.rows); }},
    {"json", [](std::ostream& out, const SummaryFigures& figures) { writeSummaryJson(out, figures.rows); }},
    {"prometheus",
     [](std::ostream& out, const SummaryFigures& figures) { writeSummaryMetrics(out, figures.rows, figures.runs); }},
};

void addOptions(CLI::App& command, VerbOptions& all) {
    SummaryOptions& options = all.summary;
    // Being required, an empty list is refused by the parser, which is why this verb can use
    // noMistake.
    command.add_option("PATH", options.paths, "results files and folders of them")->required();
    addFormatOption(command, options.format, kFormats,
                    "csv (default), json, or prometheus (the text format node_exporter's\n"
                    "textfile collector reads)");
    command.add_option("--chart", options.chart, "also write an SVG chart of the summary to this file");
    command.add_option("--output", options.output,
                       "write to this file instead of standard output, whole or not at all (renamed into\n"
                       "place when complete; a failed write leaves the file that was there)");
    addSkipInvalid(command, options.skipInvalid);
}

// Both are files the verb writes; either string is empty when its option was not given.
std::vector<std::string> pathsRootTrusts(const VerbOptions& all) { return {all.summary.chart, all.summary.output}; }

int run(const Console& console, const VerbOptions& all) {
    const SummaryOptions& options = all.summary;
    // Each run's rows are pooled as it is read and then let go: what is kept is the figures.
    SummaryPools pools;
    // Filled only when a chart is asked for, so a plain summary does not hold these samples in
    // memory.
    SampleGathering chartSamples;
    const bool chart = !options.chart.empty();
    const std::vector<LabelledRun> runs = readRunsOf(
        console, options.paths, options.skipInvalid,
        [&](const LabelledRun& run) {
            // This is the one chance to take a run's figures: with LetGo its rows are gone from
            // the list that readRunsOf returns.
            addToSummary(pools, run);
            if (chart) addRunSamples(chartSamples, run);
        },
        RunRows::LetGo);
    // Must follow readRunsOf, which fills the pools through the visitor.
    const std::vector<SummaryRow> rows = summaryRows(pools, runs);
    // The chart comes before the summary: if it cannot be written, the verb ends with 1 and the
    // --output file is not touched.
    if (chart && !writeChart(console, options.chart, summaryChartModel(rows, runs, sampleSets(chartSamples)))) {
        return 1;
    }
    // The writing is passed as a function so that emit can choose the stream, standard output or
    // the file, and the same writers serve both.
    return emit(console, options.output,
                [&](std::ostream& out) { writeInFormat(kFormats, options.format, out, SummaryFigures{rows, runs}); });
}

// The slow rule's words come from its constants (reader/figures/statistics.h).
const std::string kDescription =
    "Pools the figures of several runs: one row per label, workload, role (baseline: rank 0\n"
    "measured alone; worker) and host, with runs, samples, median, min, max, spread (1.4826 x\n"
    "MAD / median), slow (more than " + slowMargins() + " below the median of the label's\n"
    "hosts, with " + std::to_string(kFewestHostsToJudge) +
    " hosts or more) and the peak resident memory where the runs recorded it.\n"
    "A folder stands for every results file under it and gives them its name as label.";

}  // namespace

// The pointer from c_str stays valid because kDescription is const and lives as long as the
// program. The string must stay defined above this entry, as objects within a file are initialised
// in order. Both are set at start-up, so another file's static initialiser must not read this
// entry.
extern const Verb kSummaryVerb = {
    "summary",
    kDescription.c_str(),
    addOptions,
    noMistake,
    pathsRootTrusts,
    run,
};
