#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reader/figures/host_facts.h"
#include "reader/figures/node_outcomes.h"
#include "reader/figures/reference_check.h"

// A check of runs against a reference, start to end: the rows of the hosts asked for, their
// differences of recorded facts, the busy hosts, and with a health check's record each node's
// verdict and the nodes to drain; then the exit status all of it comes to.

// The exit status of a check when a row or node fails or is broken (records/outcomes.h): not 0
// (every row passes), not 1 (bad input, as everywhere) and not 2 (a wrong command line).
constexpr int kCheckFailedStatus = outcomeFacts(Outcome::Fail).exitStatus;
// The exit status when nothing fails but a row or node was not measured.
constexpr int kCheckNotMeasuredStatus = outcomeFacts(Outcome::NotMeasured).exitStatus;
// The exit status when a health check's runs show that the check itself cannot run (every node
// failed the same way before its first figure): as for a wrong command line.
constexpr int kCheckCannotRunStatus = kWrongCommandLineStatus;

struct CheckSettings {
    double tolerance = kDefaultTolerance;
    std::vector<std::string> hosts;  // only these hosts' rows, when given
    std::optional<Role> role;        // only this role's rows, when given
    // The most nodes that may be drained; a quarter of the nodes, at least 1, when not given.
    std::optional<int> drainMax;
    double busyLoad = kDefaultBusyLoad;
};

struct HealthCheck {
    std::vector<CheckRow> rows;
    std::vector<LabelledRun> runs;    // the figures checked (with a record: its nodes' own)
    std::vector<NodeOutcome> nodes;   // with a record: one per node
    DrainPlan plan;
};

// Checks the runs; `nodeRuns` is a health check's record of them, or empty. With a record, the
// runs are those of its completed steps (completedFolders), figures naming another host than
// their node's are no node's, and the hosts checked are the nodes'.
HealthCheck checkAgainstReference(const Reference& reference, std::vector<LabelledRun> runs,
                                  const std::vector<NodeRun>& nodeRuns, const CheckSettings& settings);

// The worst outcome of the rows and the nodes.
Outcome healthCheckOutcome(const HealthCheck& check);

// kCheckCannotRunStatus when the record shows the check cannot run; otherwise the exit status of
// the worst outcome (0 pass, 4 fail or broken, 5 not measured).
int checkStatus(const HealthCheck& check);
