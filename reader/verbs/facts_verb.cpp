// facts: the hosts' recorded facts, grouped where they agree.

#include "reader/verbs/verb_table.h"

#include "reader/figures/host_facts.h"
#include "reader/output/facts_reports.h"

namespace {

const FormatWriter<std::vector<LabelledRun>> kFormats[] = {
    {"text", [](std::ostream& out, const std::vector<LabelledRun>& runs) { writeFactsText(out, hostFacts(runs, false)); }},
    {"csv", [](std::ostream& out, const std::vector<LabelledRun>& runs) { writeFactsCsv(out, hostFactsByRun(runs)); }},
    {"json", [](std::ostream& out, const std::vector<LabelledRun>& runs) { writeFactsJson(out, hostFactsByRun(runs)); }},
};

void addOptions(CLI::App& command, VerbOptions& all) {
    FactsOptions& options = all.facts;
    command.add_option("PATH", options.paths, "results files and folders of them")->required();
    addFormatOption(command, options.format, kFormats, "text (default), csv or json");
    addSkipInvalid(command, options.skipInvalid);
}

int run(const Console& console, const VerbOptions& all) {
    const FactsOptions& options = all.facts;
    writeInFormat(kFormats, options.format, console.out, readRunsOf(console, options.paths, options.skipInvalid));
    return exitStatusOfOutput(console);
}

}  // namespace

extern const Verb kFactsVerb = {
    "facts",
    "Shows the facts recorded beside the runs (facts.rank-<r>.json: CPU, memory, huge pages,\n"
    "kernel, C library, allocator, MPI, governor, affinity, memory policy, load): one row per\n"
    "label and host, and per run where its runs differ. The text groups the hosts that agree\n"
    "and lists those that differ under each fact.",
    addOptions,
    noMistake,
    noPathsRootTrusts,
    run,
};
