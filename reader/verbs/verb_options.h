#pragma once

#include <string>
#include <vector>

#include "reader/figures/health_check.h"

// The options of every verb of cluster-membench-results, as the command line gives them; each
// verb's file adds its own (reader/verbs/*_verb.cpp). A --format holds the name of one of the
// verb's formats, checked against its list while parsing.

constexpr const char* kProgram = "cluster-membench-results";

// The status of every wrong command line, of every verb, whatever the mistake, is
// kWrongCommandLineStatus (records/outcomes.h, with the statuses of a check).
// The status when a path the verb writes or reads with authority is one another user could steer
// (as root; records/trusted_path.h).
constexpr int kRefusedPathStatus = 2;

struct RowsOptions {
    std::vector<std::string> files;
    std::string format;
    std::string chart;
};

struct SummaryOptions {
    std::vector<std::string> paths;
    std::string format;
    std::string chart;
    std::string output;  // a file written whole, in place of standard output
    bool skipInvalid = false;
};

struct CompareOptions {
    std::vector<std::string> paths;  // the base label first
    std::string format;
    double alpha = 0.05;
    bool perHost = false;
    bool skipInvalid = false;
};

struct ReferenceOptions {
    std::vector<std::string> paths;
    std::string outcomes;  // a health check's record of its runs: the runs that ended well
    ReferenceLimits limits;  // runs noisier than these make no reference...
    bool acceptNoisy = false;  // ...unless asked, and then it records why they were noisy
    bool skipInvalid = false;
};

struct CheckOptions {
    std::string reference;
    std::vector<std::string> paths;
    std::string format;
    std::string output;
    // A health check's record of its runs (reader/input/outcomes_file.h) in place of PATH: its
    // nodes' hosts are checked, each node gets a verdict, and --format drain lists the nodes to
    // drain, at most drainMax of them (a quarter of the nodes, at least 1, when negative).
    std::string outcomes;
    int drainMax = -1;
    // With --format prometheus and --output: the file's series of every node and host this check
    // does not judge stay (a re-check of a few nodes updates the metrics of all).
    bool update = false;
    std::string role;  // "worker" or "baseline": only that role's rows, when given
    CheckSettings settings;  // the tolerance, the hosts and the busy load as given
    bool skipInvalid = false;
};

struct FactsOptions {
    std::vector<std::string> paths;
    std::string outcomes;  // a health check's record of its runs: the facts of each node
    std::string format;
    bool skipInvalid = false;
};

struct VerbOptions {
    RowsOptions rows;
    SummaryOptions summary;
    CompareOptions compare;
    ReferenceOptions reference;
    CheckOptions check;
    FactsOptions facts;
};
