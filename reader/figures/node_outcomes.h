#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reader/figures/reference_check.h"
#include "records/outcomes.h"
#include "reader/input/outcomes_file.h"
#include "reader/input/labelled_run.h"

// A health check's verdict on each node of its allocation, from how the node's runs ended and
// how the figures of the runs that ended well compare with the reference; and which nodes to
// drain, decided here so that the job script only hands the names to the batch system.

// One outcome per node (records/outcomes.h): pass, fail, broken, or not measured with its cause
// (busy: its runs would fail, but its recorded facts show it was busy during them, so its figures
// measure its other work; or the runs were cut: time limit, cancelled). A node not measured is
// never drained for it, and never passes.
struct NodeOutcome {
    std::string node;
    std::string host;  // the host its figures name, else the one the batch system knows it by
    Outcome outcome = Outcome::Pass;
    std::optional<NotMeasuredCause> cause;  // for a node not measured
    // Short enough for the batch system's reason field: "cluster-membench: crashed (signal
    // 11)", "cluster-membench: AllocateAndKeep 0.49x reference", "cluster-membench: not
    // measured: time limit"; empty for a node that passes.
    std::string reason;
};

// The words every reason starts with, so that a reason the check gave is known from one an
// administrator gave.
constexpr const char* kReasonPrefix = "cluster-membench: ";

// Why a run of a node did not end well, as the reason's words after "cluster-membench: ":
// "no answer within 120 s", "out of memory in AllocateAndKeep", "crashed (signal 11)", "could
// not start (status 127)", "exited with status 1", or for a run cut before it ended "not
// measured: time limit"; empty for a run that ended well.
std::string brokenRunReason(const NodeRun& run);

// The folders of the runs that ended well: the only ones whose figures are read.
std::vector<std::string> completedFolders(const std::vector<NodeRun>& runs);

// The reason of a node whose completed run's figures name a host that is not the node's: they
// are not its figures, and they are never counted for the host they name.
constexpr const char* kForeignFiguresReason = reasonFacts(Reason::ForeignFigures).form;

// The figures of the completed runs split by whether they name their own node's host (as the
// batch system knows it, or the same name up to its first dot): `own` are the only figures to
// check; `foreignNodes` are the nodes with a run that named another host.
struct NodeFigures {
    std::vector<LabelledRun> own;
    std::set<std::string> foreignNodes;
};
NodeFigures nodeFigures(const std::vector<NodeRun>& runs, std::vector<LabelledRun> figures);

// The hosts of the nodes: those the figures of each node's completed runs name (when they name
// the node's host), else the batch system's. In the order of the nodes.
std::vector<std::string> nodeHosts(const std::vector<NodeRun>& runs, const std::vector<LabelledRun>& figures);

// One outcome per node, in the order the nodes first appear: broken when any of its runs did not
// end well (the first such run's reason) or named another host; fail when a check row of its
// host fails, or is missing although a run of it ended well (the lowest ratio's workload, or the
// first missing one); not measured when a run was cut ("not measured: time limit") or its rows
// would fail but its host was busy (`busyHosts`, reader/figures/host_facts.h: "not measured:
// busy (load 6.2 on 2 CPUs)"), or no run of it ended well; else pass. Linear in runs and rows.
std::vector<NodeOutcome> nodeOutcomes(const std::vector<NodeRun>& runs, const std::vector<LabelledRun>& figures,
                                      const std::vector<CheckRow>& rows, const std::set<std::string>& foreignNodes = {},
                                      const std::map<std::string, std::string>& busyHosts = {});

enum class DrainDecision {
    DrainFailing,   // drain every node that fails or is broken (none when all pass; never one not measured)
    TooManyFailing, // more than the most that may be drained: drain none
    CheckCannotRun  // every node failed the same way before its first figure: drain none
};

struct DrainPlan {
    DrainDecision decision = DrainDecision::DrainFailing;
    std::vector<NodeOutcome> drain;  // the nodes to drain, with their reasons
    std::string why;                 // for the decisions that drain none: one line saying why
};

// The most nodes a check may drain (--drain-max, MEMBENCH_DRAIN_MAX) when none is given: a quarter of the nodes, at least one.
int defaultDrainMax(std::size_t nodes);

// Decides which nodes to drain. When every node of two or more failed its first run the same way
// before writing any figure, the fault is taken to be the check's own (a program missing
// everywhere, a wrong setting) and nothing is drained. When more nodes fail than drainMax, a
// fault of the check or of the whole cluster is likelier than of so many nodes: nothing is
// drained either, and every failing node is named.
DrainPlan planDrain(const std::vector<NodeRun>& runs, const std::vector<NodeOutcome>& outcomes, int drainMax);
