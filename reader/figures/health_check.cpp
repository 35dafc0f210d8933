/*
 * Runs a whole check in one pass: rows first, then the differences and busy marks written into
 * them, then the verdict of each node and the drain plan, which read the finished rows. With a
 * health check's record the runs and hosts are first narrowed to the nodes' own, so settings.hosts
 * is not used. The two functions below boil the result down to an exit status.
 */
#include "reader/figures/health_check.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

HealthCheck checkAgainstReference(const Reference& reference, std::vector<LabelledRun> runs,
                                  const std::vector<NodeRun>& nodeRuns, const CheckSettings& settings) {
    HealthCheck check;
    std::vector<std::string> hosts = settings.hosts;
    // Figures that name another host than their node's are no node's: never counted for the
    // host they name.
    std::set<std::string> foreignNodes;
    if (!nodeRuns.empty()) {
        NodeFigures figures = nodeFigures(nodeRuns, std::move(runs));
        runs = std::move(figures.own);
        foreignNodes = std::move(figures.foreignNodes);
        hosts = nodeHosts(nodeRuns, runs);
    }
    check.rows = onlyRows(checkRuns(reference, runs, settings.tolerance), hosts, settings.role);
    addDifferences(check.rows, runs);
    const std::map<std::string, std::string> busy = busyHosts(runs, settings.busyLoad);
    markBusyRows(check.rows, busy);
    if (!nodeRuns.empty()) {
        check.nodes = nodeOutcomes(nodeRuns, runs, check.rows, foreignNodes, busy);
        check.plan = planDrain(nodeRuns, check.nodes,
                               settings.drainMax ? *settings.drainMax : defaultDrainMax(check.nodes.size()));
    }
    check.runs = std::move(runs);
    return check;
}

Outcome healthCheckOutcome(const HealthCheck& check) {
    Outcome worst = checkOutcome(check.rows);
    for (const NodeOutcome& node : check.nodes) worst = worseOutcome(worst, node.outcome);
    return worst;
}

int checkStatus(const HealthCheck& check) {
    // Tested before the outcomes, so a check that cannot run keeps its own status however its
    // nodes were judged.
    if (check.plan.decision == DrainDecision::CheckCannotRun) return kCheckCannotRunStatus;
    return outcomeFacts(healthCheckOutcome(check)).exitStatus;
}
