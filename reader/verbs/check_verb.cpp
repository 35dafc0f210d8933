// check: runs against a reference; with a health check's record, a verdict per node and the
// nodes to drain. The check itself is reader/figures/health_check.h; this is its command line.

#include "reader/verbs/verb_table.h"

#include <cstdio>
#include <utility>

#include "reader/figures/health_check.h"
#include "reader/input/outcomes_file.h"
#include "reader/input/reference_file.h"
#include "reader/input/text_checks.h"
#include "reader/output/prometheus.h"
#include "reader/output/verdict_reports.h"
#include "report/number_form.h"

namespace {

struct CheckFigures {
    const HealthCheck& check;
    const Reference& reference;
    double tolerance;
    double now;  // seconds since the epoch, for the metrics' timestamp
};

const FormatWriter<CheckFigures> kFormats[] = {
    {"text",
     [](std::ostream& out, const CheckFigures& figures) {
         if (!figures.check.nodes.empty()) writeNodeOutcomesText(out, figures.check.nodes, figures.check.plan);
         writeCheckText(out, figures.check.rows, figures.reference, figures.tolerance);
     }},
    {"csv", [](std::ostream& out, const CheckFigures& figures) { writeCheckCsv(out, figures.check.rows); }},
    {"json", [](std::ostream& out, const CheckFigures& figures) { writeCheckJson(out, figures.check.rows); }},
    {"prometheus",
     [](std::ostream& out, const CheckFigures& figures) {
         writeCheckMetrics(out, figures.check.rows, figures.tolerance, figures.check.nodes, figures.now);
     }},
    {"drain", [](std::ostream& out, const CheckFigures& figures) { writeDrainList(out, figures.check.plan); }},
};

constexpr const char* kDrainFormat = "drain";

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
    command.add_option("--drain-max", options.drainMax,
                       "with --outcomes: the most nodes that may be drained; when more fail, none is\n"
                       "(default: a quarter of the nodes, at least 1)")
        ->check(CLI::Range(0, 1000000))
        ->needs(outcomes);
    command.add_option("--tolerance", options.settings.tolerance,
                       "the share below the reference that still passes (default 0.10)")
        ->check(CLI::Range(0.0, 0.99));
    command.add_option("--busy-load", options.settings.busyLoad,
                       "a host whose recorded load average was above this many times its CPUs was busy\n"
                       "during its runs (default 1)")
        ->check(CLI::Range(0.0, 1000000.0));
    addFormatOption(command, options.format, kFormats,
                    "text (default), csv, json, prometheus, or drain (with --outcomes: a line per node to\n"
                    "drain, its name and reason separated by a tab)");
    command.add_option("--output", options.output, "write to this file instead of standard output, whole or not at all");
    command.add_option("--hosts", options.settings.hosts,
                       "check only these hosts (comma-separated): the reference's other hosts are not missing")
        ->delimiter(',');
    command.add_option("--role", options.role, "check only this role: worker or baseline")
        ->check(CLI::IsMember({roleName(Role::Worker), roleName(Role::Baseline)}));
    addSkipInvalid(command, options.skipInvalid);
}

std::string mistake(const VerbOptions& all) {
    if (all.check.format == kDrainFormat && all.check.outcomes.empty()) return "check --format drain needs --outcomes";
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
        nodeRuns = readOutcomesFile(options.outcomes);
        paths = completedFolders(nodeRuns);
    }
    std::vector<LabelledRun> runs =
        paths.empty() ? std::vector<LabelledRun>{} : readRunsOf(console, paths, options.skipInvalid);
    CheckSettings settings = options.settings;
    if (!options.role.empty()) settings.role = roleNamed(options.role);
    if (options.drainMax >= 0) settings.drainMax = options.drainMax;
    const HealthCheck check = checkAgainstReference(reference, std::move(runs), nodeRuns, settings);
    warnOfNoisyReference(console, reference, settings.tolerance);
    if (!nodeRuns.empty() && check.plan.decision != DrainDecision::DrainFailing) {
        sayOnStandardError(console, check.plan.why);
    }
    const CheckFigures figures{check, reference, settings.tolerance, static_cast<double>(console.now(nullptr))};
    const int status =
        emit(console, options.output, [&](std::ostream& out) { writeInFormat(kFormats, options.format, out, figures); });
    return status != 0 ? status : checkStatus(check);
}

}  // namespace

extern const Verb kCheckVerb = {
    "check",
    "Checks runs against a reference, per host, workload and role: pass; fail when the runs'\n"
    "median is below (1 - tolerance) x the reference's; missing when the reference has a row\n"
    "the runs have not (a node that did not take part has not passed); new for the reverse.\n"
    "A row that would fail, of a host whose recorded facts show it was busy during its runs\n"
    "(load above --busy-load x its CPUs), is busy rather than slow: named, never drained.\n"
    "With --outcomes (a health check's record of its runs) every node also gets a verdict:\n"
    "pass, fail (below its reference), broken (a run crashed, stopped answering, ran out of\n"
    "memory or could not start) or busy, with the reason the health check drains it with.\n"
    "Exit status 0 when every row passes (new rows allowed), 4 when any fails, is missing or\n"
    "is busy, or a node is broken, 1 for input that cannot be read (a junk reference among\n"
    "it), 2 when the outcomes show that the check itself cannot run.",
    addOptions,
    mistake,
    pathsRootTrusts,
    run,
};
