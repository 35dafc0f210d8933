/*
 * Carries what the verbs share between the command line and their results: reading runs, sending
 * text to standard output or a file, and the status that follows. Messages go to the console's
 * error stream under the program's name, so the output holds results alone. A failed write,
 * whether to standard output or to a named file, comes back as status 1.
 */
#include "reader/verbs/verb.h"

#include <utility>

#include "reader/input/text_checks.h"
#include "reader/output/file_output.h"
#include "reader/output/svg_chart.h"

void sayOnStandardError(const Console& console, const std::string& text) {
    console.err << kProgram << ": " << visibleText(text) << "\n";
}

std::vector<LabelledRun> readRunsOf(const Console& console, const std::vector<std::string>& paths, bool skipInvalid,
                                   const RunVisitor& visit, RunRows keep) {
    ReadRuns read = readRuns(findRuns(paths), skipInvalid, visit, keep);
    // The notes are said before the runs are handed back, so they stand ahead of whatever the
    // caller prints about them.
    for (const std::string& note : read.notes) sayOnStandardError(console, note);
    // The runs are a member of a local, which a plain return would copy; the move spares that.
    return std::move(read.runs);
}

int exitStatusOfOutput(const Console& console) { return finishOutput(kProgram, console.out, console.err) ? 0 : 1; }

int emit(const Console& console, const std::string& output, const std::function<void(std::ostream&)>& write) {
    if (output.empty()) {
        write(console.out);
        // Asked only after the writing, since the status tells how that writing went.
        return exitStatusOfOutput(console);
    }
    return writeFileWhole(kProgram, "the output", output, write, console.err) ? 0 : 1;
}

bool writeChart(const Console& console, const std::string& path, const ChartModel& chart) {
    return writeFileWhole(kProgram, "the chart", path, [&](std::ostream& out) { writeChartSvg(out, chart); },
                          console.err);
}

void addSkipInvalid(CLI::App& command, bool& skipInvalid) {
    command.add_flag("--skip-invalid", skipInvalid,
                     "leave out results files that cannot be read or do not follow the layout, naming each\n"
                     "on standard error with its reason (the default stops at the first, status 1)");
}

std::string noMistake(const VerbOptions&) { return std::string(); }

std::vector<std::string> noPathsRootTrusts(const VerbOptions&) { return std::vector<std::string>(); }
