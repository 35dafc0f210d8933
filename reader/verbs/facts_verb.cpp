// facts: the hosts' recorded facts, grouped where they agree.

#include "reader/verbs/verb_table.h"

#include <filesystem>

#include "reader/figures/host_facts.h"
#include "reader/input/outcomes_file.h"
#include "reader/output/facts_reports.h"

namespace {

// The hosts' facts as the text groups them, and as the rows of CSV and JSON.
struct FactsFigures {
    // Both are filled before the format is looked at. With --outcomes they hold the same sets;
    // with PATH they come from two different groupings of the same runs.
    std::vector<HostFactSet> grouped;
    std::vector<HostFactSet> rows;
};

// The text writer reads the grouped sets, the other two the rows, so a change to one of the lists
// shows in some formats only.
const FormatWriter<FactsFigures> kFormats[] = {
    {"text", [](std::ostream& out, const FactsFigures& facts) { writeFactsText(out, facts.grouped); }},
    {"csv", [](std::ostream& out, const FactsFigures& facts) { writeFactsCsv(out, facts.rows); }},
    {"json", [](std::ostream& out, const FactsFigures& facts) { writeFactsJson(out, facts.rows); }},
};

void addOptions(CLI::App& command, VerbOptions& all) {
    FactsOptions& options = all.facts;
    CLI::Option* paths = command.add_option("PATH", options.paths, "results files and folders of them");
    CLI::Option* outcomes = command.add_option(
        "--outcomes", options.outcomes,
        "a health check's record of its runs (outcomes.tsv), in place of PATH: the facts of every\n"
        "node it checked, from each run's folder whatever its end, one row per node labelled with\n"
        "its outcome (from the check's nodes.tsv beside it), broken and failing nodes first");
    // The parser refuses a line that gives both. A line that gives neither gets past it and is
    // caught by mistake.
    paths->excludes(outcomes);
    addFormatOption(command, options.format, kFormats, "text (default), csv or json");
    addSkipInvalid(command, options.skipInvalid);
}

// An empty string means the line is right. Both being given needs no test here, since excludes has
// already refused it.
std::string mistake(const VerbOptions& all) {
    if (all.facts.paths.empty() && all.facts.outcomes.empty()) return "facts needs PATH or --outcomes (see facts --help)";
    return "";
}

int run(const Console& console, const VerbOptions& all) {
    const FactsOptions& options = all.facts;
    FactsFigures figures;
    if (!options.outcomes.empty()) {
        const std::vector<NodeRun> runs = readOutcomesFile(options.outcomes);
        // The node list is looked for in the folder of the outcomes file: check/outcomes.tsv leads
        // to check/nodes.tsv, and a bare outcomes.tsv, whose parent path is empty, to nodes.tsv in
        // the working directory.
        const std::filesystem::path beside = std::filesystem::path(options.outcomes).parent_path() / "nodes.tsv";
        std::vector<std::string> notes;
        figures.grouped = nodeFactSets(runs, readNodeList(beside.string()), notes);
        // The notes go to standard error so that CSV or JSON on standard output stays readable by
        // a program.
        for (const std::string& note : notes) sayOnStandardError(console, note);
        // Copied rather than moved, because the text writer still needs the grouped sets.
        figures.rows = figures.grouped;
    } else {
        // No visitor is given, so the rows are kept by default and both groupings below can work
        // from the finished list. --skip-invalid's setting is used on this path only.
        const std::vector<LabelledRun> runs = readRunsOf(console, options.paths, options.skipInvalid);
        figures.grouped = hostFacts(runs, false);
        figures.rows = hostFactsByRun(runs);
    }
    writeInFormat(kFormats, options.format, console.out, figures);
    // Asked for only after the writing, since it reports whether standard output took what was
    // written.
    return exitStatusOfOutput(console);
}

}  // namespace

// Only the --outcomes path is named as one that root must be able to trust; plain PATH arguments
// are not. The string is empty when the option was not given.
extern const Verb kFactsVerb = {
    "facts",
    "Shows the facts recorded beside the runs (facts.rank-<r>.json: CPU, memory, huge pages,\n"
    "kernel, C library, allocator, MPI, governor, affinity, memory policy, load): one row per\n"
    "label and host, and per run where its runs differ. The text groups the hosts that agree\n"
    "and lists those that differ under each fact. With --outcomes, the facts of every node a\n"
    "health check checked, the broken and failing ones first.",
    addOptions,
    mistake,
    [](const VerbOptions& all) { return std::vector<std::string>{all.facts.outcomes}; },
    run,
};
