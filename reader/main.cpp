// cluster-membench-results: reads results files written by cluster-membench. Each verb reads
// its input (reader/input), works out its figures (reader/figures) and writes them
// (reader/output), in that order:
//
//   FILE...            one row per file, workload and process, as CSV or JSON; a chart of one run
//   summary PATH...    the runs pooled per label, workload, role and host; a chart of them

#include <CLI/CLI.hpp>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "reader/figures/chart_model.h"
#include "reader/figures/summary.h"
#include "reader/input/results_parser.h"
#include "reader/input/text_checks.h"
#include "reader/input/run_finder.h"
#include "reader/output/exports.h"
#include "reader/output/file_output.h"
#include "reader/output/svg_chart.h"
#include "membench_version.h"

namespace {

constexpr const char* kProgram = "cluster-membench-results";

struct RowsOptions {
    std::vector<std::string> files;
    std::string format = "csv";
    std::string chart;
};

struct SummaryOptions {
    std::vector<std::string> paths;
    std::string format = "csv";
    std::string chart;
    bool skipInvalid = false;
};

// A line on standard error, its bytes from files made visible rather than acted on.
void sayOnStandardError(const std::string& text) {
    std::cerr << kProgram << ": " << visibleText(text) << "\n";
}

// The runs of the paths, read as every verb over several runs reads them; what was skipped or
// left out is said on standard error.
std::vector<LabelledRun> readRunsOf(const std::vector<std::string>& paths, bool skipInvalid) {
    ReadRuns read = readRuns(findRuns(paths), skipInvalid);
    for (const std::string& note : read.notes) sayOnStandardError(note);
    return std::move(read.runs);
}

int exitStatusOfOutput() { return finishStandardOutput(kProgram) ? 0 : 1; }

bool writeChart(const std::string& path, const ChartModel& chart) {
    return writeFileWhole(kProgram, "the chart", path, [&](std::ostream& out) { writeChartSvg(out, chart); });
}

int printRows(const RowsOptions& options) {
    if (!options.chart.empty() && options.files.size() != 1) {
        std::cerr << kProgram << ": --chart draws one run; give exactly one FILE\n";
        return 2;
    }
    std::vector<ResultsRun> runs;
    for (const std::string& file : options.files) runs.push_back(readResultsFile(file));
    if (!options.chart.empty() && !writeChart(options.chart, runChartModel(runs.front()))) return 1;
    if (options.format == "json") {
        writeJson(std::cout, runs);
    } else {
        writeCsv(std::cout, runs);
    }
    return exitStatusOfOutput();
}

// "cluster-membench summary of 3 runs: glibc, jemalloc"
std::string summaryTitle(const std::vector<LabelledRun>& runs) {
    std::string labels;
    for (const std::string& label : labelsOf(runs)) labels += (labels.empty() ? "" : ", ") + label;
    return "cluster-membench summary of " + std::to_string(runs.size()) + " run" + (runs.size() == 1 ? "" : "s") +
           ": " + labels;
}

int printSummary(const SummaryOptions& options) {
    const std::vector<LabelledRun> runs = readRunsOf(options.paths, options.skipInvalid);
    const std::vector<SummaryRow> rows = summarise(runs);
    if (!options.chart.empty() && !writeChart(options.chart, summaryChartModel(rows, summaryTitle(runs)))) return 1;
    if (options.format == "json") {
        writeSummaryJson(std::cout, rows);
    } else {
        writeSummaryCsv(std::cout, rows);
    }
    return exitStatusOfOutput();
}

void addSkipInvalid(CLI::App& verb, bool& skipInvalid) {
    verb.add_flag("--skip-invalid", skipInvalid,
                  "leave out results files that cannot be read or do not follow the layout, naming each\n"
                  "on standard error with its reason (the default stops at the first, status 1)");
}

CLI::App* addSummaryVerb(CLI::App& app, SummaryOptions& options) {
    CLI::App* summary = app.add_subcommand(
        "summary",
        "Pools the figures of several runs: one row per label, workload, role (baseline: rank 0\n"
        "measured alone; worker) and host, with runs, samples, median, min, max, spread (1.4826 x\n"
        "MAD / median), slow (more than 10 % and 3 scaled MADs below the median of the label's\n"
        "hosts, with 3 hosts or more) and the peak resident memory where the runs recorded it.\n"
        "A folder stands for every results file under it and gives them its name as label.");
    summary->add_option("PATH", options.paths, "results files and folders of them")->required();
    summary->add_option("--format", options.format, "csv (default) or json")->check(CLI::IsMember({"csv", "json"}));
    summary->add_option("--chart", options.chart, "also write an SVG chart of the summary to this file");
    addSkipInvalid(*summary, options.skipInvalid);
    return summary;
}

int run(int argc, char** argv) {
    CLI::App app{
        "Reads results files of cluster-membench and prints one row per file, workload and process\n"
        "(rank 0 is the root's single-process baseline) as CSV, or as JSON with --format json.\n"
        "Every file is checked against the layout the benchmark writes; a file that does not\n"
        "follow it is reported with its line, and nothing is printed or written.\n"
        "`summary` pools several runs per label, workload and host (see summary --help).",
        kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " " + kMembenchVersion);
    RowsOptions rows;
    app.add_option("FILE", rows.files, "results files (LF or CR LF line ends)");
    app.add_option("--format", rows.format, "csv (default) or json")->check(CLI::IsMember({"csv", "json"}));
    app.add_option("--chart", rows.chart, "also write an SVG chart of the run to this file (needs exactly one FILE)");
    SummaryOptions summary;
    CLI::App* summaryVerb = addSummaryVerb(app, summary);
    CLI11_PARSE(app, argc, argv);

    if (summaryVerb->parsed()) return printSummary(summary);
    if (rows.files.empty()) {
        std::cerr << kProgram << ": give at least one FILE (see --help)\n";
        return 2;
    }
    return printRows(rows);
}

}  // namespace

// Every failure ends with one message and status 1: a file that is not a results file, one
// that cannot be read, and running out of memory alike; nothing is printed or written then.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const ResultsFormatError& error) {
        sayOnStandardError(error.what());
    } catch (const std::bad_alloc&) {
        std::cerr << kProgram << ": out of memory\n";
    } catch (const std::exception& error) {
        sayOnStandardError(error.what());
    }
    return 1;
}
