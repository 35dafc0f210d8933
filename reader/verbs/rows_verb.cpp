// The program's own verb: one row per results file, workload and process, and a chart of one run.

#include "reader/verbs/verb_table.h"

#include "reader/input/results_parser.h"
#include "reader/output/exports.h"

namespace {

// Reads results files one by one and prints their rows as CSV or JSON, with an SVG chart as well
// when a single file is given. mistake settles how many files are allowed before run relies on it.
// run then works in a fixed order: read every file, write the chart, print the rows. The CSV
// writer stands first in this table and is therefore the default.
const FormatWriter<std::vector<ResultsRun>> kFormats[] = {
    {"csv", [](std::ostream& out, const std::vector<ResultsRun>& runs) { writeCsv(out, runs); }},
    {"json", [](std::ostream& out, const std::vector<ResultsRun>& runs) { writeJson(out, runs); }},
};

void addOptions(CLI::App& command, VerbOptions& options) {
    // Not marked as required, so an empty list gets past the parser and is refused by mistake
    // instead.
    command.add_option("FILE", options.rows.files, "results files (LF or CR LF line ends)");
    addFormatOption(command, options.rows.format, kFormats, "csv (default) or json");
    command.add_option("--chart", options.rows.chart,
                       "also write an SVG chart of the run to this file (needs exactly one FILE)");
}

std::string mistake(const VerbOptions& options) {
    if (options.rows.files.empty()) return "give at least one FILE (see --help)";
    // The empty list was answered above, so this catches two files or more given with --chart.
    if (!options.rows.chart.empty() && options.rows.files.size() != 1) {
        return "--chart draws one run; give exactly one FILE";
    }
    return "";
}

// The chart is the one path this verb writes to. The string is empty without --chart.
std::vector<std::string> pathsRootTrusts(const VerbOptions& options) { return {options.rows.chart}; }

int run(const Console& console, const VerbOptions& options) {
    std::vector<ResultsRun> runs;
    // All files are read before anything is written, so an error thrown at the third of four files
    // leaves neither a chart nor half the rows behind.
    for (const std::string& file : options.rows.files) runs.push_back(readResultsFile(file, Figures::AsWritten));
    // front() relies on mistake having refused --chart with any number of files but one. A chart
    // that cannot be written ends the verb with 1 before any row is printed.
    if (!options.rows.chart.empty() && !writeChart(console, options.rows.chart, runChartModel(runs.front()))) return 1;
    writeInFormat(kFormats, options.rows.format, console.out, runs);
    return exitStatusOfOutput(console);
}

}  // namespace

extern const Verb kRowsVerb = {
    "",
    "Reads results files of cluster-membench and prints one row per file, workload and process\n"
    "(rank 0 is the root's single-process baseline) as CSV, or as JSON with --format json.\n"
    "Every file is checked against the layout the benchmark writes; a file that does not\n"
    "follow it is reported with its line, and nothing is printed or written.\n"
    "`summary` pools several runs per label, workload and host; `compare` tells whether labels\n"
    "differ; `reference` and `check` compare hosts with a known-good reference; `facts` shows the\n"
    "hosts' recorded facts (see VERB --help).\n"
    "Exit status: 0; 1 for input that cannot be read; 2 for a wrong command line; 4 when `check`\n"
    "finds a row that fails or is missing.",
    addOptions,
    mistake,
    pathsRootTrusts,
    run,
};
