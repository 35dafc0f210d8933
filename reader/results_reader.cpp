// cluster-membench-results as a function of its arguments and two streams: reads results files
// written by cluster-membench. Each verb reads
// its input (reader/input), works out its figures (reader/figures) and writes them
// (reader/output), in that order; its options are in reader/verb_options.h.
//
//   FILE...                  one row per file, workload and process; a chart of one run
//   summary PATH...          the runs pooled per label, workload, role and host; a chart of them
//   compare BASE OTHER...    each label against the first: faster, slower, no difference, too few runs
//   reference PATH...        a reference of per-host figures, to check against later
//   check --reference REF PATH...   the runs against a reference; exit status 4 when a row fails
//   facts PATH...            the hosts' recorded facts, grouped where they agree

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "reader/results_reader.h"

#include "membench_version.h"
#include "reader/figures/chart_model.h"
#include "reader/figures/host_facts.h"
#include "reader/figures/node_outcomes.h"
#include "reader/figures/reference_check.h"
#include "reader/figures/summary.h"
#include "reader/figures/verdicts.h"
#include "reader/input/outcomes_file.h"
#include "reader/input/reference_file.h"
#include "reader/input/results_parser.h"
#include "reader/input/run_finder.h"
#include "reader/input/text_checks.h"
#include "reader/output/exports.h"
#include "reader/output/facts_reports.h"
#include "reader/output/file_output.h"
#include "reader/output/prometheus.h"
#include "reader/output/svg_chart.h"
#include "reader/output/verdict_reports.h"
#include "report/local_time.h"
#include "report/number_form.h"
#include "report/trusted_path.h"
#include "reader/verb_options.h"

namespace {

// Where a verb writes (standard output and error, or a test's streams) and what time it is.
struct Console {
    std::ostream& out;
    std::ostream& err;
    std::time_t (*now)(std::time_t*);
};

// A line on standard error, its bytes from files made visible rather than acted on.
void sayOnStandardError(const Console& console, const std::string& text) {
    console.err << kProgram << ": " << visibleText(text) << "\n";
}

// The runs of the paths, read as every verb over several runs reads them; what was skipped or
// left out is said on standard error.
std::vector<LabelledRun> readRunsOf(const Console& console, const std::vector<std::string>& paths, bool skipInvalid) {
    ReadRuns read = readRuns(findRuns(paths), skipInvalid);
    for (const std::string& note : read.notes) sayOnStandardError(console, note);
    return std::move(read.runs);
}

int exitStatusOfOutput(const Console& console) { return finishOutput(kProgram, console.out, console.err) ? 0 : 1; }

// A format the command line does not let a verb take (its --format lists what it takes).
[[noreturn]] void formatNotTaken(const char* verb) {
    throw std::logic_error(std::string("a format that ") + verb + " does not write reached it");
}

bool writeChart(const Console& console, const std::string& path, const ChartModel& chart) {
    return writeFileWhole(kProgram, "the chart", path, [&](std::ostream& out) { writeChartSvg(out, chart); },
                          console.err);
}

int printRows(const Console& console, const RowsOptions& options) {
    std::vector<ResultsRun> runs;
    for (const std::string& file : options.files) runs.push_back(readResultsFile(file));
    if (!options.chart.empty() && !writeChart(console, options.chart, runChartModel(runs.front()))) return 1;
    switch (options.format) {
        case OutputFormat::Csv: writeCsv(console.out, runs); break;
        case OutputFormat::Json: writeJson(console.out, runs); break;
        case OutputFormat::Text: case OutputFormat::Prometheus: case OutputFormat::Drain: formatNotTaken("rows");
    }
    return exitStatusOfOutput(console);
}

// Writes to standard output, or to the file of --output whole or not at all: 0, or 1 after one
// line that says what failed.
int emit(const Console& console, const std::string& output, const std::function<void(std::ostream&)>& write) {
    if (output.empty()) {
        write(console.out);
        return exitStatusOfOutput(console);
    }
    return writeFileWhole(kProgram, "the output", output, write, console.err) ? 0 : 1;
}

int printSummary(const Console& console, const SummaryOptions& options) {
    const std::vector<LabelledRun> runs = readRunsOf(console, options.paths, options.skipInvalid);
    const std::vector<SummaryRow> rows = summarise(runs);
    if (!options.chart.empty() && !writeChart(console, options.chart, summaryChartModel(rows, runs))) return 1;
    return emit(console, options.output, [&](std::ostream& out) {
        switch (options.format) {
            case OutputFormat::Prometheus: writeSummaryMetrics(out, rows, runs); break;
            case OutputFormat::Json: writeSummaryJson(out, rows); break;
            case OutputFormat::Csv: writeSummaryCsv(out, rows); break;
            case OutputFormat::Text: case OutputFormat::Drain: formatNotTaken("summary");
        }
    });
}

int printComparison(const Console& console, const CompareOptions& options) {
    const std::vector<LabelledRun> runs = readRunsOf(console, options.paths, options.skipInvalid);
    const std::vector<ComparisonRow> rows = compareLabels(runs, options.alpha, options.perHost);
    switch (options.format) {
        case OutputFormat::Csv: writeComparisonCsv(console.out, rows); break;
        case OutputFormat::Json: writeComparisonJson(console.out, rows); break;
        case OutputFormat::Text: writeComparisonText(console.out, rows, labelsOf(runs).front(), options.alpha); break;
        case OutputFormat::Prometheus: case OutputFormat::Drain: formatNotTaken("compare");
    }
    return exitStatusOfOutput(console);
}

// Now, as ISO 8601 in UTC: when a reference was made.
std::string utcNow(const Console& console) {
    const std::tm utc = toUtcTime(console.now(nullptr));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A health check's runs that did not end well, one line each on standard error.
void sayBrokenRuns(const Console& console, const std::vector<NodeRun>& runs) {
    for (const NodeRun& run : runs) {
        if (run.end != StepEnd::Completed) sayOnStandardError(console, "left out: " + run.node + " " + run.folder + ": " + brokenRunReason(run));
    }
}

int printReference(const Console& console, const ReferenceOptions& options) {
    std::vector<std::string> paths = options.paths;
    std::vector<NodeRun> nodeRuns;
    if (!options.outcomes.empty()) {
        nodeRuns = readOutcomesFile(options.outcomes);
        sayBrokenRuns(console, nodeRuns);
        paths = completedFolders(nodeRuns);
        if (paths.empty()) throw InputError(options.outcomes, 0, "no run of any node ended well");
    }
    std::vector<LabelledRun> runs = readRunsOf(console, paths, options.skipInvalid);
    if (!options.outcomes.empty()) {
        NodeFigures figures = nodeFigures(nodeRuns, std::move(runs));
        for (const std::string& node : figures.foreignNodes) {
            sayOnStandardError(console, "left out: " + node + ": " + kForeignFiguresReason);
        }
        runs = std::move(figures.own);
        if (runs.empty()) throw InputError(options.outcomes, 0, "no run of any node ended well");
    }
    writeReferenceJson(console.out, makeReference(runs, kMembenchVersion, utcNow(console)));
    return exitStatusOfOutput(console);
}

// One line when the tolerance is tighter than the reference's own scatter supports: rows may
// fail on noise alone. It names the rows that scatter most and the tolerance that would do.
void warnOfNoisyReference(const Console& console, const Reference& reference, double tolerance) {
    const std::vector<ReferenceRow> noisy = noisyRows(reference, tolerance);
    if (noisy.empty()) return;
    std::string rows;
    for (std::size_t index = 0; index < noisy.size() && index < 3; ++index) {
        rows += (rows.empty() ? "" : ", ") + noisy[index].host + " " + factsOf(noisy[index].workload).name + " " +
                roleName(noisy[index].role) + " " + generalNumber(noisy[index].spread);
    }
    char supported[32];
    std::snprintf(supported, sizeof supported, "%.2f", supportedTolerance(reference));
    sayOnStandardError(console, "warning: the tolerance " + generalNumber(tolerance) +
                       " is tighter than the reference's own scatter supports (" + rows +
                       (noisy.size() > 3 ? ", ..." : "") + "): healthy rows may fail on noise alone; use --tolerance " +
                       supported + " or more (twice the largest scatter), or make the reference from more runs");
}

int printCheck(const Console& console, const CheckOptions& options) {
    const Reference reference = readReferenceFile(options.reference);
    // Nothing to check but the reference itself: it is one, and says what it holds.
    if (options.paths.empty() && options.outcomes.empty()) {
        console.out << describeReference(options.reference, reference) << "\n";
        return exitStatusOfOutput(console);
    }
    // A health check's record: only the runs that ended well are read, and the hosts are its
    // nodes'.
    std::vector<NodeRun> nodeRuns;
    std::vector<std::string> paths = options.paths, hosts = options.hosts;
    if (!options.outcomes.empty()) {
        nodeRuns = readOutcomesFile(options.outcomes);
        paths = completedFolders(nodeRuns);
    }
    std::vector<LabelledRun> runs = paths.empty() ? std::vector<LabelledRun>{} : readRunsOf(console, paths, options.skipInvalid);
    // Figures that name another host than their node's are no node's: never counted for the host
    // they name.
    std::set<std::string> foreignNodes;
    if (!nodeRuns.empty()) {
        NodeFigures figures = nodeFigures(nodeRuns, std::move(runs));
        runs = std::move(figures.own);
        foreignNodes = std::move(figures.foreignNodes);
        hosts = nodeHosts(nodeRuns, runs);
    }
    std::vector<CheckRow> rows = onlyRows(checkRuns(reference, runs, options.tolerance), hosts, options.role);
    addDifferences(rows, runs);
    const std::map<std::string, std::string> busy = busyHosts(runs, options.busyLoad);
    markBusyRows(rows, busy);
    warnOfNoisyReference(console, reference, options.tolerance);
    std::vector<NodeOutcome> nodes;
    DrainPlan plan;
    if (!nodeRuns.empty()) {
        nodes = nodeOutcomes(nodeRuns, runs, rows, foreignNodes, busy);
        plan = planDrain(nodeRuns, nodes, options.drainMost >= 0 ? options.drainMost : defaultDrainLimit(nodes.size()));
        if (plan.decision != DrainDecision::DrainFailing) sayOnStandardError(console, plan.why);
    }
    const int status = emit(console, options.output, [&](std::ostream& out) {
        switch (options.format) {
            case OutputFormat::Csv: writeCheckCsv(out, rows); break;
            case OutputFormat::Json: writeCheckJson(out, rows); break;
            case OutputFormat::Prometheus:
                writeCheckMetrics(out, rows, options.tolerance, nodes, static_cast<double>(console.now(nullptr)));
                break;
            case OutputFormat::Drain: writeDrainList(out, plan); break;
            case OutputFormat::Text:
                if (!nodes.empty()) writeNodeOutcomesText(out, nodes, plan);
                writeCheckText(out, rows, reference, options.tolerance);
                break;
        }
    });
    if (status != 0) return status;
    if (plan.decision == DrainDecision::CheckCannotRun) return kCheckCannotRunStatus;
    const bool nodeFails = std::any_of(nodes.begin(), nodes.end(),
                                       [](const NodeOutcome& node) { return node.verdict != NodeVerdict::Pass; });
    return checkFails(rows) || nodeFails ? kCheckFailedStatus : 0;
}

int printFacts(const Console& console, const FactsOptions& options) {
    const std::vector<LabelledRun> runs = readRunsOf(console, options.paths, options.skipInvalid);
    switch (options.format) {
        case OutputFormat::Csv: writeFactsCsv(console.out, hostFactsByRun(runs)); break;
        case OutputFormat::Json: writeFactsJson(console.out, hostFactsByRun(runs)); break;
        case OutputFormat::Text: writeFactsText(console.out, hostFacts(runs, false)); break;
        case OutputFormat::Prometheus: case OutputFormat::Drain: formatNotTaken("facts");
    }
    return exitStatusOfOutput(console);
}

// The paths a verb writes (its output and chart) or reads with authority (a reference, a health
// check's record, which decide what is drained): as root, none may be one another user could
// steer.
std::vector<std::string> pathsRootTrusts(const VerbOptions& options) {
    switch (options.verb) {
        case VerbKind::Rows: return {options.rows.chart};
        case VerbKind::Summary: return {options.summary.chart, options.summary.output};
        case VerbKind::Compare: return {};
        case VerbKind::Reference: return {options.reference.outcomes};
        case VerbKind::Check: return {options.check.reference, options.check.outcomes, options.check.output};
        case VerbKind::Facts: return {};
    }
    return {};
}

int run(const Console& console, int argc, char** argv) {
    VerbOptions options;
    CLI::App app;
    const int parsed = parseVerbOptions(app, argc, argv, options, console.out, console.err);
    if (parsed >= 0) return parsed;
    for (const std::string& path : pathsRootTrusts(options)) {
        const std::string refusal = path.empty() ? "" : rootPathRefusal(path);
        if (!refusal.empty()) {
            sayOnStandardError(console, refusal + "; nothing is read or written");
            return kRefusedPathStatus;
        }
    }
    switch (options.verb) {
        case VerbKind::Rows: return printRows(console, options.rows);
        case VerbKind::Summary: return printSummary(console, options.summary);
        case VerbKind::Compare: return printComparison(console, options.compare);
        case VerbKind::Reference: return printReference(console, options.reference);
        case VerbKind::Check: return printCheck(console, options.check);
        case VerbKind::Facts: return printFacts(console, options.facts);
    }
    return kWrongCommandLineStatus;
}

}  // namespace

// Every failure ends with one message and status 1: a file that is not a results file, one
// that cannot be read, and running out of memory alike; nothing is printed or written then.
int runResultsReader(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                     std::time_t (*now)(std::time_t*)) {
    const Console console{out, err, now};
    std::vector<std::string> words = {kProgram};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    try {
        return run(console, static_cast<int>(words.size()), argv.data());
    } catch (const InputError& error) {
        sayOnStandardError(console, error.what());
    } catch (const std::bad_alloc&) {
        err << kProgram << ": out of memory\n";
    } catch (const std::exception& error) {
        sayOnStandardError(console, error.what());
    }
    return 1;
}
