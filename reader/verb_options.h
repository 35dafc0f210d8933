#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "reader/figures/host_facts.h"

#include "reader/input/results_data.h"

// The verbs of cluster-membench-results and their options, as the command line gives them.

constexpr const char* kProgram = "cluster-membench-results";

// The exit status of `check` when a row fails or is missing: not 0 (every row passes), not 1
// (bad input, as everywhere) and not 2 (a wrong command line).
constexpr int kCheckFailedStatus = 4;
// The status of every wrong command line, of every verb, whatever the mistake.
constexpr int kWrongCommandLineStatus = 2;
// The status when a path the verb writes or reads with authority is one another user could steer
// (as root; report/trusted_path.h).
constexpr int kRefusedPathStatus = 2;
// The exit status of `check` when a health check's runs show that the check itself cannot run
// (every node failed the same way before its first figure): as for a wrong command line.
constexpr int kCheckCannotRunStatus = 2;

enum class VerbKind { Rows, Summary, Compare, Reference, Check, Facts };

// What a verb writes. Each verb takes some of these (its --format lists them); the command line
// is read into the enumerator, so a format a verb does not take never reaches it.
enum class OutputFormat { Text, Csv, Json, Prometheus, Drain };

struct RowsOptions {
    std::vector<std::string> files;
    OutputFormat format = OutputFormat::Csv;
    std::string chart;
};

struct SummaryOptions {
    std::vector<std::string> paths;
    OutputFormat format = OutputFormat::Csv;
    std::string chart;
    std::string output;  // a file written whole, in place of standard output
    bool skipInvalid = false;
};

struct CompareOptions {
    std::vector<std::string> paths;  // the base label first
    OutputFormat format = OutputFormat::Text;
    double alpha = 0.05;
    bool perHost = false;
    bool skipInvalid = false;
};

struct ReferenceOptions {
    std::vector<std::string> paths;
    std::string outcomes;  // a health check's record of its runs: the runs that ended well
    bool skipInvalid = false;
};

struct CheckOptions {
    std::string reference;
    std::vector<std::string> paths;
    double tolerance = 0.10;
    OutputFormat format = OutputFormat::Text;
    std::string output;
    std::vector<std::string> hosts;  // only these hosts' rows, when given
    std::optional<Role> role;        // only this role's rows, when given
    // A health check's record of its runs (reader/input/outcomes_file.h) in place of PATH: its
    // nodes' hosts are checked, each node gets a verdict, and --format drain lists the nodes to
    // drain, at most drainMost of them (a quarter of the nodes, at least 1, when negative).
    std::string outcomes;
    int drainMost = -1;
    double busyLoad = kDefaultBusyLoad;  // reader/figures/host_facts.h
    bool skipInvalid = false;
};

struct FactsOptions {
    std::vector<std::string> paths;
    OutputFormat format = OutputFormat::Text;
    bool skipInvalid = false;
};

struct VerbOptions {
    VerbKind verb = VerbKind::Rows;
    RowsOptions rows;
    SummaryOptions summary;
    CompareOptions compare;
    ReferenceOptions reference;
    CheckOptions check;
    FactsOptions facts;
};

// Parses the command line into the options of its verb: -1 when the verb is to run, otherwise
// the status to end with (0 after --help or --version, 2 for a wrong command line, with its
// message written).
int parseVerbOptions(CLI::App& app, int argc, char** argv, VerbOptions& options, std::ostream& out,
                     std::ostream& err);
