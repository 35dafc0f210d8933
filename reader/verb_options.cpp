/*
 * Turns the program's arguments into one VerbOptions and tells the caller whether to go on.
 * Helpers each declare a subcommand whose options CLI11 writes straight into the options struct,
 * while format and role names land in a CommandLineTexts first. parseVerbOptions registers the
 * verbs, parses once, converts those names to enumerators, picks the verb that was parsed and
 * applies the rules that span several options. The library keeps references to the bound
 * variables, so both structs have to outlive the parse.
 */
#include "reader/verb_options.h"

#include <iostream>
#include <stdexcept>

#include "membench_version.h"

namespace {

// The formats by the names the command line gives them.
constexpr struct {
    OutputFormat format;
    const char* name;
} kFormatNames[] = {
    {OutputFormat::Text, "text"},           {OutputFormat::Csv, "csv"},     {OutputFormat::Json, "json"},
    {OutputFormat::Prometheus, "prometheus"}, {OutputFormat::Drain, "drain"},
};

// Compares the text with each table entry in turn, so case matters. The parser admits only listed
// names and the defaults are in the table too; reaching the throw means a verb's list names a
// format the table lacks, so both have to be extended together.
OutputFormat formatNamed(const std::string& name) {
    for (const auto& known : kFormatNames) {
        if (name == known.name) return known.format;
    }
    throw std::logic_error("a format the command line let through: " + name);
}

// The command line's texts before they become the options' enumerators, each with its verb's
// default.
struct CommandLineTexts {
    // A verb gets these when --format is absent: parseVerbOptions converts all five after parsing
    // and overwrites the formats the option structs started with. A default is therefore changed
    // here, and in the help text that quotes it.
    std::string rowsFormat = "csv";
    std::string summaryFormat = "csv";
    std::string compareFormat = "text";
    std::string checkFormat = "text";
    std::string factsFormat = "text";
    std::string checkRole;
};

constexpr const char* kDescription =
    "Reads results files of cluster-membench and prints one row per file, workload and process\n"
    "(rank 0 is the root's single-process baseline) as CSV, or as JSON with --format json.\n"
    "Every file is checked against the layout the benchmark writes; a file that does not\n"
    "follow it is reported with its line, and nothing is printed or written.\n"
    "`summary` pools several runs per label, workload and host; `compare` tells whether labels\n"
    "differ; `reference` and `check` compare hosts with a known-good reference; `facts` shows the\n"
    "hosts' recorded facts (see VERB --help).\n"
    "Exit status: 0; 1 for input that cannot be read; 2 for a wrong command line; 4 when `check`\n"
    "finds a row that fails or is missing.";

// Binds the flag to the caller's own variable, so one wording serves all the verbs that take
// folders while each keeps a separate value.
void addSkipInvalid(CLI::App& verb, bool& skipInvalid) {
    verb.add_flag("--skip-invalid", skipInvalid,
                  "leave out results files that cannot be read or do not follow the layout, naming each\n"
                  "on standard error with its reason (the default stops at the first, status 1)");
}

// Hands back the subcommand, which the app owns, so that the caller can ask after the parse
// whether it was given. The format goes to a text; options.format stays untouched until
// parseVerbOptions converts it.
CLI::App* addSummaryVerb(CLI::App& app, SummaryOptions& options, std::string& format) {
    CLI::App* summary = app.add_subcommand(
        "summary",
        "Pools the figures of several runs: one row per label, workload, role (baseline: rank 0\n"
        "measured alone; worker) and host, with runs, samples, median, min, max, spread (1.4826 x\n"
        "MAD / median), slow (more than 10 % and 3 scaled MADs below the median of the label's\n"
        "hosts, with 3 hosts or more) and the peak resident memory where the runs recorded it.\n"
        "A folder stands for every results file under it and gives them its name as label.");
    summary->add_option("PATH", options.paths, "results files and folders of them")->required();
    summary->add_option("--format", format, "csv (default), json, or prometheus (the text format node_exporter's\n"
                                                    "textfile collector reads)")
        ->check(CLI::IsMember({"csv", "json", "prometheus"}));
    summary->add_option("--chart", options.chart, "also write an SVG chart of the summary to this file");
    summary->add_option("--output", options.output,
                        "write to this file instead of standard output, whole or not at all (renamed into\n"
                        "place when complete; a failed write leaves the file that was there)");
    addSkipInvalid(*summary, options.skipInvalid);
    return summary;
}

CLI::App* addCompareVerb(CLI::App& app, CompareOptions& options, std::string& format) {
    CLI::App* compare = app.add_subcommand(
        "compare",
        "Compares each label with the first (BASE), per workload and role: faster or slower when\n"
        "the two-sided Mann-Whitney U test over the runs gives p below alpha, no difference (~)\n"
        "otherwise, too few runs when even complete separation of these run counts could not.\n"
        "The samples are runs, one figure each: the median rate of its workers, or rank 0's alone.\n"
        "Each argument is a label as in summary: a folder of results files, named by its name.");
    // At least two labels and no upper limit: one alone is refused while parsing, as the base
    // would have nothing to be compared with. The vector keeps the order of the command line.
    compare->add_option("LABELS", options.paths, "BASE OTHER...: folders of results files, the base first")
        ->required()
        ->expected(2, -1);
    compare->add_option("--format", format, "text (default), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    compare->add_option("--alpha", options.alpha, "significance level (default 0.05)")->check(CLI::Range(1e-9, 0.5));
    compare->add_flag("--per-host", options.perHost, "a row per host as well (the host's median in each run)");
    addSkipInvalid(*compare, options.skipInvalid);
    return compare;
}

CLI::App* addReferenceVerb(CLI::App& app, ReferenceOptions& options) {
    CLI::App* reference = app.add_subcommand(
        "reference",
        "Writes a reference (JSON, on standard output) of the runs: per host, workload and role the\n"
        "median of the runs' figures, their number and spread. Make it when the cluster is known\n"
        "to be good, from 5 runs or more, and check later runs against it.");
    // Neither source can be marked required, since either one alone is enough. parseVerbOptions
    // refuses the case where both are empty.
    CLI::Option* paths = reference->add_option("PATH", options.paths, "results files and folders of them");
    CLI::Option* outcomes = reference->add_option(
        "--outcomes", options.outcomes,
        "a health check's record of its runs (outcomes.tsv), in place of PATH: the runs that ended\n"
        "well, with the nodes whose runs did not named on standard error");
    // Bars the two together, so paths and outcomes are never both filled after a successful parse.
    paths->excludes(outcomes);
    addSkipInvalid(*reference, options.skipInvalid);
    return reference;
}

// The role arrives as a text because "not given" has to stay distinct from either role. Options
// that depend on another's presence are tied with excludes and needs here; the link between the
// drain format and --outcomes depends on a value and waits for parseVerbOptions.
CLI::App* addCheckVerb(CLI::App& app, CheckOptions& options, std::string& format, std::string& role) {
    CLI::App* check = app.add_subcommand(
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
        "it), 2 when the outcomes show that the check itself cannot run.");
    check->add_option("--reference", options.reference, "the reference file (from `reference`)")->required();
    CLI::Option* paths = check->add_option(
        "PATH", options.paths,
        "results files and folders of them; with neither PATH nor --outcomes, only the reference is read, and "
        "described in one line (status 0 for a reference, 1 for anything else)");
    CLI::Option* outcomes = check->add_option(
        "--outcomes", options.outcomes,
        "a health check's record of its runs (outcomes.tsv), in place of PATH and --hosts: the\n"
        "runs that ended well are read, and the hosts of its nodes checked");
    paths->excludes(outcomes);
    // The range keeps negatives out, so the initial -1 can only mean that the option was absent
    // and the quarter rule applies: 40 nodes then allow 10, and 3 nodes allow 1. An explicit 0 is
    // valid and differs from leaving it out.
    check->add_option("--drain-max", options.drainMost,
                      "with --outcomes: the most nodes that may be drained; when more fail, none is\n"
                      "(default: a quarter of the nodes, at least 1)")
        ->check(CLI::Range(0, 1000000))
        ->needs(outcomes);
    // The upper bound leaves a positive share to compare with: at 0.99 a host must still reach 1 %
    // of its reference, while at 0.10 a reference of 200 passes down to 180.
    check->add_option("--tolerance", options.tolerance, "the share below the reference that still passes (default 0.10)")
        ->check(CLI::Range(0.0, 0.99));
    check->add_option("--busy-load", options.busyLoad,
                      "a host whose recorded load average was above this many times its CPUs was busy\n"
                      "during its runs (default 1)")
        ->check(CLI::Range(0.0, 1000000.0));
    check->add_option("--format", format,
                      "text (default), csv, json, prometheus, or drain (with --outcomes: a line per node to\n"
                      "drain, its name and reason separated by a tab)")
        ->check(CLI::IsMember({"text", "csv", "json", "prometheus", "drain"}));
    check->add_option("--output", options.output, "write to this file instead of standard output, whole or not at all");
    // The delimiter splits one argument into entries, so node1,node2 becomes two hosts. An empty
    // vector means no restriction.
    check->add_option("--hosts", options.hosts,
                      "check only these hosts (comma-separated): the reference's other hosts are not missing")
        ->delimiter(',');
    check->add_option("--role", role, "check only this role: worker or baseline")
        ->check(CLI::IsMember({"worker", "baseline"}));
    addSkipInvalid(*check, options.skipInvalid);
    return check;
}

CLI::App* addFactsVerb(CLI::App& app, FactsOptions& options, std::string& format) {
    CLI::App* facts = app.add_subcommand(
        "facts",
        "Shows the facts recorded beside the runs (facts.rank-<r>.json: CPU, memory, huge pages,\n"
        "kernel, C library, allocator, MPI, governor, affinity, memory policy, load): one row per\n"
        "label and host, and per run where its runs differ. The text groups the hosts that agree\n"
        "and lists those that differ under each fact.");
    facts->add_option("PATH", options.paths, "results files and folders of them")->required();
    facts->add_option("--format", format, "text (default), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    addSkipInvalid(*facts, options.skipInvalid);
    return facts;
}

}  // namespace

// A mistake in the arguments is caught here and becomes a status, so the caller sees no parse
// exception. When the result is not -1, options may be only partly filled, because the parser
// stores values before a later mistake is found.
int parseVerbOptions(CLI::App& app, int argc, char** argv, VerbOptions& options, std::ostream& out,
                     std::ostream& err) {
    CommandLineTexts texts;
    app.description(kDescription);
    app.name(kProgram);
    app.set_version_flag("--version", std::string(kProgram) + " " + kMembenchVersion);
    // Not marked required, because the app's own options are checked even when a verb is given,
    // and a summary of a folder would then fail for want of a FILE. The empty case is tested at
    // the end instead.
    app.add_option("FILE", options.rows.files, "results files (LF or CR LF line ends)");
    app.add_option("--format", texts.rowsFormat, "csv (default) or json")->check(CLI::IsMember({"csv", "json"}));
    app.add_option("--chart", options.rows.chart, "also write an SVG chart of the run to this file (needs exactly one FILE)");
    const CLI::App* summary = addSummaryVerb(app, options.summary, texts.summaryFormat);
    const CLI::App* compare = addCompareVerb(app, options.compare, texts.compareFormat);
    const CLI::App* reference = addReferenceVerb(app, options.reference);
    const CLI::App* check = addCheckVerb(app, options.check, texts.checkFormat, texts.checkRole);
    const CLI::App* facts = addFactsVerb(app, options.facts, texts.factsFormat);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version are answered as the library words them; every mistake of the
        // command line, whatever the library calls it, ends with one short line and status 2.
        if (error.get_exit_code() == 0) return app.exit(error, out, err);
        err << kProgram << ": " << error.what() << " (see --help)\n";
        return kWrongCommandLineStatus;
    }
    // Each value was checked against its verb's list while parsing.
    options.rows.format = formatNamed(texts.rowsFormat);
    // All five are converted whichever verb was given; for the others the text is still its
    // default, so the lookup succeeds.
    options.summary.format = formatNamed(texts.summaryFormat);
    options.compare.format = formatNamed(texts.compareFormat);
    options.check.format = formatNamed(texts.checkFormat);
    options.facts.format = formatNamed(texts.factsFormat);
    // Parsing let through only the two role names, so whatever is not baseline here is worker.
    // Without --role the optional stays empty and both roles are checked.
    if (!texts.checkRole.empty()) options.check.role = texts.checkRole == roleName(Role::Baseline) ? Role::Baseline : Role::Worker;
    // The first verb in this order that was parsed wins, and with none the verb keeps its initial
    // Rows. The rules inside the branches involve more than one option, so they wait until all
    // values are known.
    if (summary->parsed()) {
        options.verb = VerbKind::Summary;
    } else if (compare->parsed()) {
        options.verb = VerbKind::Compare;
    } else if (reference->parsed()) {
        options.verb = VerbKind::Reference;
        if (options.reference.paths.empty() && options.reference.outcomes.empty()) {
            err << kProgram << ": reference needs PATH or --outcomes (see reference --help)\n";
            return kWrongCommandLineStatus;
        }
    } else if (check->parsed()) {
        options.verb = VerbKind::Check;
        // Only a record of runs gives nodes a verdict, and the drain list is made of nodes, so
        // without one the format has nothing to list.
        if (options.check.format == OutputFormat::Drain && options.check.outcomes.empty()) {
            err << kProgram << ": check --format drain needs --outcomes\n";
            return kWrongCommandLineStatus;
        }
    } else if (facts->parsed()) {
        options.verb = VerbKind::Facts;
    } else if (options.rows.files.empty()) {
        err << kProgram << ": give at least one FILE (see --help)\n";
        return kWrongCommandLineStatus;
    } else if (!options.rows.chart.empty() && options.rows.files.size() != 1) {
        // Reached with two files or more, as none was caught just above. Without --chart the
        // number of files is free.
        err << kProgram << ": --chart draws one run; give exactly one FILE\n";
        return kWrongCommandLineStatus;
    }
    // Distinct from the statuses returned above, so the caller can tell "run the verb" from the 0
    // of --help.
    return -1;
}
