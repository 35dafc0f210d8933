#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <ctime>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "reader/figures/chart_model.h"
#include "reader/input/run_finder.h"
#include "reader/verbs/verb_options.h"

// What a verb of cluster-membench-results is: one entry of the table in verb_table.cpp, each
// defined in a file of its own (rows_verb.cpp, summary_verb.cpp, ...). The table drives the
// command line, and through it --help, the manual page and the bash completion (both made from
// --help at build time), and the dispatch.

// Where a verb writes (standard output and error, or a test's streams) and what time it is.
struct Console {
    std::ostream& out;
    std::ostream& err;
    std::time_t (*now)(std::time_t*);
};

struct Verb {
    // Its word on the command line; empty for the program's own verb (one row per file), whose
    // options are the program's.
    const char* name;
    // Its paragraph at the top of its --help.
    const char* description;
    // Adds its options to its command (its subcommand, or the program for its own verb).
    void (*addOptions)(CLI::App& command, VerbOptions& options);
    // What the parser of the command line cannot tell: "" when the line is right, else the one
    // line that says what is wrong (the program ends with kWrongCommandLineStatus).
    std::string (*mistake)(const VerbOptions& options);
    // The paths it writes or reads with authority (its output and chart, a reference, a health
    // check's record, which decide what is drained): as root, none may be one another user
    // could steer. Empty ones are not given.
    std::vector<std::string> (*pathsRootTrusts)(const VerbOptions& options);
    // Reads, works out and writes; its exit status.
    int (*run)(const Console& console, const VerbOptions& options);
};

// A format a verb writes: its name after --format and its writer of the verb's figures. The
// first of a verb's formats is its default.
template <typename Figures>
struct FormatWriter {
    const char* name;
    void (*write)(std::ostream& out, const Figures& figures);
};

template <typename Figures, std::size_t count>
std::vector<std::string> formatNames(const FormatWriter<Figures> (&formats)[count]) {
    std::vector<std::string> names;
    for (const FormatWriter<Figures>& format : formats) names.push_back(format.name);
    return names;
}

// Adds --format with the formats' names as its only values, the first as the default.
template <typename Figures, std::size_t count>
void addFormatOption(CLI::App& command, std::string& format, const FormatWriter<Figures> (&formats)[count],
                     const char* help) {
    format = formats[0].name;
    command.add_option("--format", format, help)->check(CLI::IsMember(formatNames(formats)));
}

// Writes the figures in the named format (one the command line let through).
template <typename Figures, std::size_t count>
void writeInFormat(const FormatWriter<Figures> (&formats)[count], const std::string& name, std::ostream& out,
                   const Figures& figures) {
    for (const FormatWriter<Figures>& format : formats) {
        if (name == format.name) return format.write(out, figures);
    }
    throw std::logic_error("a format the command line let through: " + name);
}

// For a verb whose options the parser checks whole (no mistake of its own to name), and one that
// reads no path with authority.
std::string noMistake(const VerbOptions& options);
std::vector<std::string> noPathsRootTrusts(const VerbOptions& options);

// What the verbs share: a line on standard error (bytes from files made visible rather than
// acted on); the runs of paths as every verb over several runs reads them (what was skipped
// said on standard error); the status of standard output once written (0, or 1 after a line
// saying it could not be written); writing to standard output or to the file of --output whole
// or not at all; a chart written whole.
void sayOnStandardError(const Console& console, const std::string& text);
std::vector<LabelledRun> readRunsOf(const Console& console, const std::vector<std::string>& paths, bool skipInvalid,
                                   const RunVisitor& visit = {}, RunRows keep = RunRows::Keep);
int exitStatusOfOutput(const Console& console);
int emit(const Console& console, const std::string& output, const std::function<void(std::ostream&)>& write);
bool writeChart(const Console& console, const std::string& path, const ChartModel& chart);
void addSkipInvalid(CLI::App& command, bool& skipInvalid);
