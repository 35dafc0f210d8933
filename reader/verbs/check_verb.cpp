// check: runs against a reference; with a health check's record, a verdict per node and the
// nodes to drain. The check itself is reader/figures/health_check.h; this is its command line.

#include "reader/verbs/verb_table.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <utility>

#include "reader/figures/health_check.h"
#include "reader/input/outcomes_file.h"
#include "reader/input/reference_file.h"
#include "reader/input/text_checks.h"
#include "reader/input/input_error.h"
#include "reader/input/metrics_file.h"
#include "reader/input/run_finder.h"
#include "reader/output/hpc_diagnostics.h"
#include "reader/output/junit_report.h"
#include "reader/output/prometheus.h"
#include "reader/output/verdict_reports.h"
#include "report/number_form.h"

namespace {

// What a writer needs to print one check, bundled so that all formats share one signature. Apart
// from the tolerance and the time, the members refer to locals of run, so a writer must not keep
// them beyond its call.
struct CheckFigures {
    const HealthCheck& check;
    const Reference& reference;
    double tolerance;
    std::time_t now;  // for the metrics' and the JUnit report's time
    // The folders given that hold no runs; when nothing else was read, the text is one line.
    const std::vector<std::string>& foldersWithoutRuns;
    // With --update: the samples of the metrics file this check updates.
    const std::optional<std::vector<MetricSample>>& earlierMetrics;
};

// "not measured: no runs in DIR (the reference's 384 rows were not checked)".
std::string noRunsLine(const std::vector<std::string>& folders, std::size_t rows) {
    std::string names;
    for (const std::string& folder : folders) names += (names.empty() ? "" : ", ") + folder;
    return notMeasuredText(NotMeasuredCause::NoRuns) + " in " + names + " (the reference's " + std::to_string(rows) +
           (rows == 1 ? " row was" : " rows were") + " not checked)";
}

// The check as text: the nodes' outcomes (with a record of runs), then the rows; or the one line
// of folders that held no runs.
void writeText(std::ostream& out, const CheckFigures& figures) {
    // The single line replaces the report only when no run was read and no node was judged. With a
    // folder of runs beside an empty one the rows are printed as usual, and run names the empty
    // folder on standard error.
    if (figures.check.runs.empty() && figures.check.nodes.empty() && !figures.foldersWithoutRuns.empty()) {
        out << visibleText(noRunsLine(figures.foldersWithoutRuns, figures.check.rows.size())) << "\n";
        return;
    }
    if (!figures.check.nodes.empty()) writeNodeOutcomesText(out, figures.check.nodes, figures.check.plan);
    writeCheckText(out, figures.check.rows, figures.reference, figures.tolerance);
}

// One table serves both ends: addOptions hands it to the --format option, and run passes it to
// writeInFormat to pick the writer. The lambdas adapt writers with different arguments, so a new
// format is a new entry, plus a rule in mistake if it depends on other options.
const FormatWriter<CheckFigures> kFormats[] = {
    {"text", writeText},
    {"csv", [](std::ostream& out, const CheckFigures& figures) { writeCheckCsv(out, figures.check.rows); }},
    {"json", [](std::ostream& out, const CheckFigures& figures) { writeCheckJson(out, figures.check.rows); }},
    {"prometheus",
     [](std::ostream& out, const CheckFigures& figures) {
         // The pointer is null both without --update and when the old file yielded no samples, so
         // the writer has a single case for nothing to keep.
         writeCheckMetrics(out, figures.check.rows, figures.tolerance, figures.check.nodes,
                           static_cast<double>(figures.now),
                           figures.earlierMetrics ? &*figures.earlierMetrics : nullptr);
     }},
    {"junit",
     [](std::ostream& out, const CheckFigures& figures) {
         writeCheckJunit(out, figures.check.rows, figures.check.nodes, figures.tolerance, figures.now);
     }},
    {"drain", [](std::ostream& out, const CheckFigures& figures) { writeDrainList(out, figures.check.plan); }},
    {"nodes", [](std::ostream& out, const CheckFigures& figures) { writeNodeList(out, figures.check.nodes); }},
    {"stepresult",
     [](std::ostream& out, const CheckFigures& figures) { writeStepResult(out, figures.check.nodes, figures.check.plan); }},
    {"html",
     [](std::ostream& out, const CheckFigures& figures) {
         // The page embeds the same text as the text format, so that is first rendered into a
         // string.
         std::ostringstream text;
         writeText(text, figures);
         writeCheckHtml(out, figures.check.nodes, figures.check.plan, text.str());
     }},
};

// These repeat names of the table above because mistake compares against them; renaming an entry
// in one place only would detach the rule from its format.
constexpr const char* kDrainFormat = "drain";
constexpr const char* kNodesFormat = "nodes";
constexpr const char* kStepResultFormat = "stepresult";
constexpr const char* kPrometheusFormat = "prometheus";

void addOptions(CLI::App& command, VerbOptions& all) {
    CheckOptions& options = all.check;
    command.add_option("--reference", options.reference, "the reference file (from `reference`)")->required();
    CLI::Option* paths = command.add_option(
        "PATH", options.paths,
        "results files and folders of them; with neither PATH nor --outcomes, only the reference is read, and "
        "described in one line (status 0 for a reference, 1 for anything else)");
    CLI::Option* outcomes = command.add_option(
        "--outcomes", options.outcomes,
        "a health check's record of its runs (outcomes.tsv), in place of PATH and --hosts: the\n"
        "runs that ended well are read, and the hosts of its nodes checked");
    paths->excludes(outcomes);
    // Negative values are refused here, and run copies only zero or more into the settings, so a
    // negative field stands for an option not given. An explicit 0 is passed on.
    command.add_option("--drain-max", options.drainMax,
                       "with --outcomes: the most nodes that may be drained; when more fail, none is\n"
                       "(default: a quarter of the nodes, at least 1)")
        ->check(CLI::Range(0, 1000000))
        ->needs(outcomes);
    command.add_option("--tolerance", options.settings.tolerance,
                       "the share below the reference that still passes (default 0.10)")
        ->check(CLI::Range(0.0, 0.99));
    // One factor scales both tests: at 2 a host counts as busy with a load above twice its CPUs or
    // a CPU steal above 20 %.
    command.add_option("--busy-load", options.settings.busyLoad,
                       "a host whose recorded load average was above this many times its CPUs, or its CPU\n"
                       "steal above this many times 10 %, was busy during its runs (default 1)")
        ->check(CLI::Range(0.0, 1000000.0));
    addFormatOption(command, options.format, kFormats,
                    "text (default), csv, json, prometheus, junit (JUnit XML for CI servers: a test case\n"
                    "per host or node and workload), html (a page: the nodes' outcomes and the text), or\n"
                    "with --outcomes drain (a line per node to drain: its name and reason) or nodes (a\n"
                    "line per node: its name, outcome and reason), separated by tabs, or stepresult\n"
                    "(HPC Pack's StepResult XML of a diagnostic test's PostStep)");
    CLI::Option* output =
        command.add_option("--output", options.output, "write to this file instead of standard output, whole or not at all");
    // Updating reads the old file back from the --output path, so that path becomes mandatory. The
    // format half of the condition is a value and is tested in mistake.
    command.add_flag("--update", options.update,
                     "with --format prometheus and --output: keep the file's series of every node and host\n"
                     "this check does not judge (a re-check of a few nodes updates the metrics of all)")
        ->needs(output);
    command.add_option("--hosts", options.settings.hosts,
                       "check only these hosts (comma-separated): the reference's other hosts are not missing")
        ->delimiter(',');
    command.add_option("--role", options.role, "check only this role: worker or baseline")
        ->check(CLI::IsMember({roleName(Role::Worker), roleName(Role::Baseline)}));
    addSkipInvalid(command, options.skipInvalid);
}

// Returns the first broken rule as a message, or an empty text when the options fit together. The
// three formats tested first are about nodes, which come from the record of runs.
std::string mistake(const VerbOptions& all) {
    if (all.check.format == kDrainFormat && all.check.outcomes.empty()) return "check --format drain needs --outcomes";
    if (all.check.format == kNodesFormat && all.check.outcomes.empty()) return "check --format nodes needs --outcomes";
    if (all.check.format == kStepResultFormat && all.check.outcomes.empty()) {
        return "check --format stepresult needs --outcomes";
    }
    // Only the metrics writer receives the earlier samples; another format would replace the old
    // file and keep nothing of it.
    if (all.check.update && all.check.format != kPrometheusFormat) return "check --update needs --format prometheus";
    return "";
}

std::vector<std::string> pathsRootTrusts(const VerbOptions& all) {
    return {all.check.reference, all.check.outcomes, all.check.output};
}

// One line when the tolerance is tighter than the reference's own scatter supports: rows may
// fail on noise alone. It names the rows that scatter most and the tolerance that would do.
void warnOfNoisyReference(const Console& console, const Reference& reference, double tolerance) {
    const std::vector<ReferenceRow> noisy = noisyRows(reference, tolerance);
    if (noisy.empty()) return;
    std::string rows;
    // Names at most three rows to keep the message short: with five noisy rows the first three are
    // followed by ", ...", with exactly three they are not.
    for (std::size_t index = 0; index < noisy.size() && index < 3; ++index) {
        rows += (rows.empty() ? "" : ", ") + noisy[index].host + " " + workloadFacts(noisy[index].workload).name + " " +
                roleName(noisy[index].role) + " " + generalNumber(noisy[index].spread);
    }
    char supported[32];
    std::snprintf(supported, sizeof supported, "%.2f", supportedTolerance(reference));
    sayOnStandardError(console, "warning: the tolerance " + generalNumber(tolerance) +
                       " is tighter than the reference's own scatter supports (" + rows +
                       (noisy.size() > 3 ? ", ..." : "") + "): healthy rows may fail on noise alone; use --tolerance " +
                       supported + " or more (twice the largest scatter), or make the reference from more runs");
}

// Reads the reference and the runs, judges them, says the warnings on standard error, writes the
// report, and only then turns the verdict into an exit status. The inputs are all read before
// emit, so one that is refused leaves the --output file as it was.
int run(const Console& console, const VerbOptions& all) {
    const CheckOptions& options = all.check;
    const Reference reference = readReferenceFile(options.reference);
    // Nothing to check but the reference itself: it is one, and says what it holds.
    if (options.paths.empty() && options.outcomes.empty()) {
        console.out << describeReference(options.reference, reference) << "\n";
        return exitStatusOfOutput(console);
    }
    // A health check's record: only the runs that ended well are read.
    std::vector<NodeRun> nodeRuns;
    std::vector<std::string> paths = options.paths;
    if (!options.outcomes.empty()) {
        // The paths are narrowed to runs that ended well, while nodeRuns keeps the others too, so
        // that a node whose run crashed can still be judged.
        nodeRuns = readOutcomesFile(options.outcomes);
        paths = completedFolders(nodeRuns);
    }
    // A folder that holds no runs is a check that measured nothing, not input that cannot be read.
    std::vector<LabelledRun> runs;
    std::vector<std::string> foldersWithoutRuns;
    // A record may hold no run that ended well; the paths are then empty and the check goes on
    // with the record alone.
    if (!paths.empty()) {
        // Folders the user named may hold no runs and are collected for the report. Folders from a
        // record are said to hold a finished run, so an empty one contradicts the record and is
        // not tolerated.
        const FoundRuns found = findRuns(paths, options.outcomes.empty() ? EmptyFolders::Keep : EmptyFolders::Refuse);
        foldersWithoutRuns = found.foldersWithoutRuns;
        ReadRuns read = readRuns(found, options.skipInvalid);
        for (const std::string& note : read.notes) sayOnStandardError(console, note);
        runs = std::move(read.runs);
    }
    CheckSettings settings = options.settings;
    if (!options.role.empty()) settings.role = roleNamed(options.role);
    if (options.drainMax >= 0) settings.drainMax = options.drainMax;
    // Has to be taken before the next statement, which moves runs away and leaves its contents
    // unspecified.
    const bool anyRuns = !runs.empty();
    const HealthCheck check = checkAgainstReference(reference, std::move(runs), nodeRuns, settings);
    warnOfNoisyReference(console, reference, settings.tolerance);
    // With a record, any decision other than draining the failing nodes has its reason said, on
    // standard error so that it is seen whatever the format.
    if (!nodeRuns.empty() && check.plan.decision != DrainDecision::DrainFailing) {
        sayOnStandardError(console, check.plan.why);
    }
    // When nothing at all was measured, the text format says so in its one line; here the empty
    // folders are named beside results from elsewhere.
    if (anyRuns || !check.nodes.empty()) {
        for (const std::string& folder : foldersWithoutRuns) {
            sayOnStandardError(console, notMeasuredText(NotMeasuredCause::NoRuns) + " in " + folder);
        }
    }
    std::optional<std::vector<MetricSample>> earlierMetrics;
    if (options.update) {
        // The old samples are taken into memory before emit replaces the file. Without any, the
        // metrics are written as they would be without --update.
        earlierMetrics = readMetricsFile(options.output);
        if (earlierMetrics) {
            // A metric that no check writes is a sign that the file is not a check's own, so it is
            // refused rather than overwritten.
            if (const std::optional<std::string> foreign = metricNoCheckWrites(*earlierMetrics)) {
                throw InputError(options.output, 0, "holds " + *foreign + ", which no check writes: not updated");
            }
        }
    }
    const CheckFigures figures{check, reference, settings.tolerance, console.now(nullptr), foldersWithoutRuns,
                               earlierMetrics};
    const int status =
        emit(console, options.output, [&](std::ostream& out) { writeInFormat(kFormats, options.format, out, figures); });
    // A report that could not be written outranks the verdict, so the caller does not take a pass
    // from a check whose output is missing.
    if (status != 0) return status;
    // A folder given that holds no runs was not measured, whatever the others hold.
    if (!foldersWithoutRuns.empty() && check.plan.decision != DrainDecision::CheckCannotRun) {
        // One folder of passing runs beside an empty one must not end with 0: the worse of pass
        // and NotMeasured gives 5 by the verb's help, while a failure keeps its 4. A check that
        // cannot run skips this branch, so that checkStatus decides its status.
        return outcomeFacts(worseOutcome(healthCheckOutcome(check), Outcome::NotMeasured)).exitStatus;
    }
    return checkStatus(check);
}

}  // namespace

// The extern gives the object external linkage, which a const at namespace scope lacks by default.
// The four functions fill fields of Verb by position, so their order must follow its declaration.
extern const Verb kCheckVerb = {
    "check",
    "Checks runs against a reference, per host, workload and role: pass; fail when the runs'\n"
    "median is below (1 - tolerance) x the reference's; missing when the reference has a row\n"
    "the runs have not (a node that did not take part was not measured, and has not passed);\n"
    "new for the reverse. A row that would fail, of a host whose recorded facts show it was\n"
    "busy during its runs (load above --busy-load x its CPUs), is busy rather than slow:\n"
    "named, never drained. A folder that holds no runs is \"not measured: no runs\".\n"
    "With --outcomes (a health check's record of its runs) every node also gets one outcome:\n"
    "pass, fail (below its reference), broken (a run crashed, stopped answering, ran out of\n"
    "memory or could not start) or not measured (busy, or its runs cut short: time limit,\n"
    "cancelled), with the reason the health check drains it with.\n"
    "Exit status 0 when every row passes (new rows allowed), 4 when any fails or a node fails\n"
    "or is broken, 5 when nothing fails but a row or node was not measured (missing, busy,\n"
    "cut short), 1 for input that cannot be read (a junk reference among it), 2 when the\n"
    "outcomes show that the check itself cannot run.",
    addOptions,
    mistake,
    pathsRootTrusts,
    run,
};
