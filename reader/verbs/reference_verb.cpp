// reference: the per-host figures of runs of a cluster known to be good, to check later runs by.

#include "reader/verbs/verb_table.h"

#include <ctime>
#include <utility>

#include "membench_version.h"
#include "reader/figures/node_outcomes.h"
#include "reader/figures/reference_check.h"
#include "reader/input/input_error.h"
#include "reader/input/outcomes_file.h"
#include "reader/output/verdict_reports.h"
#include "report/local_time.h"

namespace {

// Builds a reference from runs and writes it as JSON on standard output. The runs come either from
// the paths given or from a health check's record, of which only the completed runs and the nodes'
// own figures are kept. run then makes the reference, tests it against the two noise limits, and
// either refuses it or records the findings in it before writing. Everything said about left-out
// runs, noise or refusal goes to standard error, so standard output carries the reference or
// nothing.
void addOptions(CLI::App& command, VerbOptions& all) {
    ReferenceOptions& options = all.reference;
    CLI::Option* paths = command.add_option("PATH", options.paths, "results files and folders of them");
    CLI::Option* outcomes = command.add_option(
        "--outcomes", options.outcomes,
        "a health check's record of its runs (outcomes.tsv), in place of PATH: the runs that ended\n"
        "well, with the nodes whose runs did not named on standard error");
    paths->excludes(outcomes);
    command.add_option("--max-spread", options.limits.mostSpread,
                       "the most a row's figures may scatter over the runs (robust relative spread,\n"
                       "default 0.1, the default tolerance of check: above it, healthy nodes fail on noise)")
        ->check(CLI::Range(0.0, 100.0));
    command.add_option("--max-other-cpus", options.limits.mostOtherCpus,
                       "the most CPUs other processes may take on a host beside a run, on average over\n"
                       "it, where the run recorded it (default 0.5)")
        ->check(CLI::Range(0.0, 1000000.0));
    // The flag does not turn the noise test off: the findings are still worked out, said and
    // stored.
    command.add_flag("--accept-noisy", options.acceptNoisy,
                     "make the reference of runs above those limits all the same; it records why they\n"
                     "were noisy (accepted_noisy), and check says so");
    addSkipInvalid(command, options.skipInvalid);
}

// Catches the line with neither source; the parser has already refused one with both.
std::string mistake(const VerbOptions& all) {
    if (all.reference.paths.empty() && all.reference.outcomes.empty()) {
        return "reference needs PATH or --outcomes (see reference --help)";
    }
    return "";
}

// Now, as ISO 8601 in UTC: when the reference was made.
std::string utcNow(const Console& console) {
    // The clock comes from the console, so a test can fix the time. The null argument means the
    // time is wanted only as the return value.
    const std::tm utc = toUtcTime(console.now(nullptr));
    // With a four-digit year the text takes 20 characters and its closing null, so 32 leaves room.
    // That matters because strftime leaves the buffer's contents unspecified when the text does
    // not fit.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A health check's runs that did not end well, one line each on standard error.
void sayBrokenRuns(const Console& console, const std::vector<NodeRun>& runs) {
    for (const NodeRun& run : runs) {
        // Every end other than Completed is named, so a new kind of end is reported here without a
        // change.
        if (run.end != StepEnd::Completed) {
            sayOnStandardError(console, "left out: " + run.node + " " + run.folder + ": " + brokenRunReason(run));
        }
    }
}

int run(const Console& console, const VerbOptions& all) {
    const ReferenceOptions& options = all.reference;
    // A copy, because with --outcomes the list is replaced by the folders of the completed runs.
    std::vector<std::string> paths = options.paths;
    std::vector<NodeRun> nodeRuns;
    if (!options.outcomes.empty()) {
        nodeRuns = readOutcomesFile(options.outcomes);
        sayBrokenRuns(console, nodeRuns);
        paths = completedFolders(nodeRuns);
        // Stops before any results are read when no run completed, so the error names the outcomes
        // file rather than an empty list of paths.
        if (paths.empty()) throw InputError(options.outcomes, 0, "no run of any node ended well");
    }
    std::vector<LabelledRun> runs = readRunsOf(console, paths, options.skipInvalid);
    if (!options.outcomes.empty()) {
        // The runs are moved in and the ones to keep come back in figures.own. Between here and
        // the assignment below, runs must not be read.
        NodeFigures figures = nodeFigures(nodeRuns, std::move(runs));
        for (const std::string& node : figures.foreignNodes) {
            sayOnStandardError(console, "left out: " + node + ": " + kForeignFiguresReason);
        }
        runs = std::move(figures.own);
        // Tested again because the first test saw only folders: a record may have completed runs
        // and still lose all of their figures in nodeFigures.
        if (runs.empty()) throw InputError(options.outcomes, 0, "no run of any node ended well");
    }
    // The reference is not const because the accepted findings may be added to it further down.
    Reference reference = makeReference(runs, kMembenchVersion, utcNow(console));
    // A reference of runs made beside a load, or scattering widely, would hold later runs to
    // figures that say too little: it is refused, or made only when asked, saying why.
    const std::vector<std::string> noisy = noisyReferenceFindings(reference, runs, options.limits);
    if (!noisy.empty()) {
        std::string findings;
        // At most three findings are spelled out, to keep the message to one line. With five, the
        // line holds the first three joined by "; " and ends in "; and 2 more"; with exactly three
        // there is no such ending.
        for (std::size_t index = 0; index < noisy.size() && index < 3; ++index) {
            findings += (index ? "; " : "") + noisy[index];
        }
        if (noisy.size() > 3) findings += "; and " + std::to_string(noisy.size() - 3) + " more";
        // The refusal returns before anything is written, so a redirected standard output stays
        // empty instead of holding a reference that was turned down.
        if (!options.acceptNoisy) {
            sayOnStandardError(console, "no reference of runs too noisy for one: " + findings +
                                            " (--max-spread, --max-other-cpus). Make the runs again on idle nodes, "
                                            "or give --accept-noisy to make it all the same (it records why)");
            return kUnreadableInputStatus;
        }
        sayOnStandardError(console, "warning: a reference of runs too noisy for one, as --accept-noisy asks: " + findings);
        // All the findings are stored, not just the three named in the message. This has to happen
        // before the JSON is written, or the reference would not show that it was accepted despite
        // noise.
        reference.acceptedNoisy = noisy;
    }
    writeReferenceJson(console.out, reference);
    return exitStatusOfOutput(console);
}

}  // namespace

// Only the --outcomes path is handed over for root's check of paths; the reference itself goes to
// standard output and has no path of its own.
extern const Verb kReferenceVerb = {
    "reference",
    "Writes a reference (JSON, on standard output) of the runs: per host, workload and role the\n"
    "median of the runs' figures, their number and spread. Make it when the cluster is known\n"
    "to be good and idle, from 5 runs or more, and check later runs against it. Runs too noisy\n"
    "for a reference are refused with one line naming each figure above its limit (status 1):\n"
    "a row whose figures scatter more than --max-spread, or a host where other processes took\n"
    "more than --max-other-cpus CPUs beside a run (recorded where the run's facts recorder ran\n"
    "it: cluster-membench-facts -- PROGRAM).",
    addOptions,
    mistake,
    [](const VerbOptions& all) { return std::vector<std::string>{all.reference.outcomes}; },
    run,
};
