// compare: each label against the first, per workload and role.

#include "reader/verbs/verb_table.h"

#include "reader/figures/run_samples.h"
#include "reader/figures/verdicts.h"
#include "reader/output/verdict_reports.h"

namespace {

// Compares labelled sets of runs and writes the result as text, CSV or JSON. The parser fills the
// compare part of VerbOptions through addOptions; run then reads the runs, gathering their samples
// on the way, has compareLabels turn these into rows, and passes them to the writer named by
// --format. This struct bundles what the writers need for a single write. It holds references, so
// it must not outlive the rows and the base label it was built from.
struct Comparison {
    const std::vector<ComparisonRow>& rows;
    const std::string& base;
    double alpha;
};

// Text comes first because addFormatOption makes the first entry the default: a new format put
// before it would change what a plain call prints. Only the text writer is given the base and
// alpha.
const FormatWriter<Comparison> kFormats[] = {
    {"text",
     [](std::ostream& out, const Comparison& comparison) {
         writeComparisonText(out, comparison.rows, comparison.base, comparison.alpha);
     }},
    {"csv", [](std::ostream& out, const Comparison& comparison) { writeComparisonCsv(out, comparison.rows); }},
    {"json", [](std::ostream& out, const Comparison& comparison) { writeComparisonJson(out, comparison.rows); }},
};

void addOptions(CLI::App& command, VerbOptions& all) {
    CompareOptions& options = all.compare;
    // At least two labels are needed, a base and one to set against it; -1 leaves the upper number
    // open.
    command.add_option("LABELS", options.paths, "BASE OTHER...: folders of results files, the base first")
        ->required()
        ->expected(2, -1);
    addFormatOption(command, options.format, kFormats, "text (default), csv or json");
    command.add_option("--alpha", options.alpha, "significance level (default 0.05)")->check(CLI::Range(1e-9, 0.5));
    command.add_flag("--per-host", options.perHost, "a row per host as well (the host's median in each run)");
    addSkipInvalid(command, options.skipInvalid);
}

int run(const Console& console, const VerbOptions& all) {
    const CompareOptions& options = all.compare;
    // The samples of each run are gathered as it is read, and its rows let go.
    SampleGathering whole;
    // Filled only with --per-host. Without it the gathering stays empty, and compareLabels is
    // still given its sets.
    SampleGathering hosts;
    hosts.scope = SampleScope::PerHost;
    // The visitor fills both gatherings by reference during this call, so they are complete only
    // once it returns; sampleSets must come after it.
    const std::vector<LabelledRun> runs = readRunsOf(
        console, options.paths, options.skipInvalid,
        [&](const LabelledRun& run) {
            addRunSamples(whole, run);
            if (options.perHost) addRunSamples(hosts, run);
        },
        RunRows::LetGo);
    const std::vector<ComparisonRow> rows = compareLabels(runs, sampleSets(whole), sampleSets(hosts), options.alpha);
    // The Comparison is a temporary used up within this statement, so its reference to the first
    // label holds even if labelsOf returns a temporary list.
    writeInFormat(kFormats, options.format, console.out, Comparison{rows, labelsOf(runs).front(), options.alpha});
    return exitStatusOfOutput(console);
}

}  // namespace

// A const at namespace scope is private to its file by default; extern lets the table of verbs
// refer to it. The entries are matched to the fields of Verb by position.
extern const Verb kCompareVerb = {
    "compare",
    "Compares each label with the first (BASE), per workload and role: faster or slower when\n"
    "the two-sided Mann-Whitney U test over the runs gives p below alpha, no difference (~)\n"
    "otherwise, too few runs when even complete separation of these run counts could not;\n"
    "noisy, with why, where the test would call it faster or slower but the runs of one side\n"
    "scatter more than 0.1 (by a third of the change or more), or were made beside other\n"
    "processes taking more than 0.5 CPUs.\n"
    "The samples are runs, one figure each: the median rate of its workers, or rank 0's alone.\n"
    "Each argument is a label as in summary: a folder of results files, named by its name.",
    addOptions,
    noMistake,
    noPathsRootTrusts,
    run,
};
