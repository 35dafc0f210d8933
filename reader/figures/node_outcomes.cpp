#include "reader/figures/node_outcomes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "reader/figures/end_reports.h"
#include "records/failure_lines.h"

namespace fs = std::filesystem;

namespace {

std::string exitReason(int status) {
    if (status == 126 || status == 127) return reasonText(Reason::CouldNotStart, {std::to_string(status)});
    return reasonText(Reason::ExitedWithStatus, {std::to_string(status)});
}

std::string crashReason(int signal) { return reasonText(Reason::Crashed, {std::to_string(signal)}); }

std::string noAnswerReason(long seconds) { return reasonText(Reason::NoAnswer, {std::to_string(seconds)}); }

// A run's folder as the record gives it (resolved already) and as its results file's path
// names it (under that folder), written alike without asking the file system again.
std::string folderKey(const fs::path& folder) { return folder.lexically_normal().string(); }

std::string twoDecimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The reason of a node that fails its reference: its lowest ratio, or the first row with no
// figures.
std::string failingRowsReason(const std::vector<const CheckRow*>& failing) {
    const CheckRow* worst = nullptr;
    for (const CheckRow* row : failing) {
        if (!row->ratio) return reasonText(Reason::WorkloadWithoutFigures, {workloadFacts(row->workload).name});
        if (worst == nullptr || *row->ratio < *worst->ratio) worst = row;
    }
    return reasonText(Reason::BelowReference, {workloadFacts(worst->workload).name, twoDecimals(*worst->ratio)});
}

}  // namespace

std::string brokenRunReason(const NodeRun& run) {
    switch (run.end) {
        case StepEnd::Completed: return "";
        case StepEnd::TimedOut: return noAnswerReason(run.stepLimitSeconds);
        case StepEnd::NotMeasured: return notMeasuredText(run.cause);
        case StepEnd::ExitStatus: break;
    }
    // In order of what tells most: the program's own out-of-memory line; then a process killed
    // by a signal, reported anywhere (the wait for its figures, and the launcher ending the
    // others, follow from it); then the program's wait limit; then how srun says the first task
    // ended; last the launcher's own status.
    if (const auto workload = allocationFailureIn(run.errors)) {
        return reasonText(Reason::OutOfMemory, {workloadFacts(*workload).name});
    }
    if (const std::optional<int> signal = crashSignal(run.errors)) return crashReason(*signal);
    if (const auto seconds = missingFiguresWaitIn(run.errors)) return noAnswerReason(*seconds);
    if (const std::optional<int> status = taskExitStatus(run.errors)) return exitReason(*status);
    if (const std::optional<int> signal = signalOfStatus(run.exitStatus)) return crashReason(*signal);
    return exitReason(run.exitStatus);
}

std::vector<std::string> completedFolders(const std::vector<NodeRun>& runs) {
    std::vector<std::string> folders;
    for (const NodeRun& run : runs) {
        if (run.end == StepEnd::Completed) folders.push_back(run.folder);
    }
    return folders;
}

namespace {

// Whether the host a run's figures name is its node's: the same name, or the same name up to the
// first dot (a batch system may know a node by its short name and the node call itself by its
// full one, or the other way round), in any case: host names are, and Windows gives a node's name
// in capitals where its scheduler may not.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool sameHost(const std::string& named, const std::string& expected) {
    if (sameName(named, expected)) return true;
    const std::string shortNamed = named.substr(0, named.find('.'));
    const std::string shortExpected = expected.substr(0, expected.find('.'));
    return !shortNamed.empty() && sameName(shortNamed, shortExpected);
}

// The host each completed run's figures name (rank 0's, which runs on the run's node), by folder.
std::unordered_map<std::string, std::string> hostsOfFolders(const std::vector<LabelledRun>& figures) {
    std::unordered_map<std::string, std::string> hostOfFolder;
    for (const LabelledRun& figure : figures) {
        if (figure.run.rows.empty()) continue;
        hostOfFolder.emplace(folderKey(fs::path(figure.run.file).parent_path()), figure.run.hostOf(figure.run.rows.front()));
    }
    return hostOfFolder;
}

}  // namespace

NodeFigures nodeFigures(const std::vector<NodeRun>& runs, std::vector<LabelledRun> figures) {
    // The node each completed run's folder belongs to, and the host it should name.
    std::unordered_map<std::string, const NodeRun*> runOfFolder;
    for (const NodeRun& run : runs) {
        if (run.end == StepEnd::Completed) runOfFolder.emplace(folderKey(run.folder), &run);
    }
    NodeFigures result;
    for (LabelledRun& figure : figures) {
        const auto run = runOfFolder.find(folderKey(fs::path(figure.run.file).parent_path()));
        const bool foreign = run != runOfFolder.end() && !figure.run.rows.empty() &&
                             !sameHost(figure.run.hostOf(figure.run.rows.front()), run->second->host);
        if (foreign) {
            result.foreignNodes.insert(run->second->node);
        } else {
            result.own.push_back(std::move(figure));
        }
    }
    return result;
}

std::vector<std::string> nodeHosts(const std::vector<NodeRun>& runs, const std::vector<LabelledRun>& figures) {
    // Each node's runs put rank 0 and all its workers on that node: rank 0's host is the node's.
    const std::unordered_map<std::string, std::string> hostOfFolder = hostsOfFolders(figures);
    std::vector<std::string> nodes;
    std::unordered_map<std::string, std::string> hostOfNode;
    for (const NodeRun& run : runs) {
        if (hostOfNode.find(run.node) == hostOfNode.end()) nodes.push_back(run.node);
        const auto found = hostOfFolder.find(folderKey(run.folder));
        if (found != hostOfFolder.end() && sameHost(found->second, run.host)) {
            hostOfNode[run.node] = found->second;
        } else {
            hostOfNode.emplace(run.node, run.host);
        }
    }
    std::vector<std::string> hosts;
    hosts.reserve(nodes.size());
    for (const std::string& node : nodes) hosts.push_back(hostOfNode[node]);
    return hosts;
}

std::vector<NodeOutcome> nodeOutcomes(const std::vector<NodeRun>& runs, const std::vector<LabelledRun>& figures,
                                      const std::vector<CheckRow>& rows, const std::set<std::string>& foreignNodes,
                                      const std::map<std::string, std::string>& busyHosts) {
    const std::vector<std::string> hosts = nodeHosts(runs, figures);
    std::vector<NodeOutcome> outcomes;
    std::unordered_map<std::string, std::size_t> outcomeOfNode;
    std::set<std::string> nodesWithFigures;  // a run of the node ended well
    for (const NodeRun& run : runs) {
        auto found = outcomeOfNode.find(run.node);
        if (found == outcomeOfNode.end()) {
            found = outcomeOfNode.emplace(run.node, outcomes.size()).first;
            outcomes.push_back(NodeOutcome{run.node, hosts[outcomes.size()], Outcome::Pass, std::nullopt, ""});
        }
        NodeOutcome& outcome = outcomes[found->second];
        if (run.end == StepEnd::Completed) {
            nodesWithFigures.insert(run.node);
        } else if (run.end == StepEnd::NotMeasured) {
            if (outcome.outcome == Outcome::Pass) {
                outcome.outcome = Outcome::NotMeasured;
                outcome.cause = run.cause;
                outcome.reason = kReasonPrefix + notMeasuredText(run.cause);
            }
        } else if (outcome.outcome != Outcome::Broken) {
            outcome.outcome = Outcome::Broken;
            outcome.cause.reset();
            outcome.reason = kReasonPrefix + brokenRunReason(run);
        }
    }
    // A node whose figures name another host gave no figures of its own.
    for (NodeOutcome& outcome : outcomes) {
        if (outcome.outcome != Outcome::Broken && foreignNodes.count(outcome.node) != 0) {
            outcome.outcome = Outcome::Broken;
            outcome.cause.reset();
            outcome.reason = std::string(kReasonPrefix) + kForeignFiguresReason;
        }
    }
    std::unordered_map<std::string, std::vector<const CheckRow*>> failingOfHost;
    std::set<std::string> hostsWithBusyRows;
    for (const CheckRow& row : rows) {
        if (row.verdict == CheckVerdict::Fail || row.verdict == CheckVerdict::Missing) {
            failingOfHost[row.host].push_back(&row);
        }
        if (row.verdict == CheckVerdict::Busy) hostsWithBusyRows.insert(row.host);
    }
    for (NodeOutcome& outcome : outcomes) {
        if (outcome.outcome == Outcome::Broken) continue;
        // A row missing from a node none of whose runs ended well was not measured, not failed.
        const bool measured = nodesWithFigures.count(outcome.node) != 0;
        const auto failing = failingOfHost.find(outcome.host);
        if (measured && failing != failingOfHost.end()) {
            outcome.outcome = Outcome::Fail;
            outcome.cause.reset();
            outcome.reason = kReasonPrefix + failingRowsReason(failing->second);
        } else if (outcome.outcome == Outcome::NotMeasured) {
            continue;
        } else if (measured && hostsWithBusyRows.count(outcome.host) != 0) {
            const auto busy = busyHosts.find(outcome.host);
            outcome.outcome = Outcome::NotMeasured;
            outcome.cause = NotMeasuredCause::Busy;
            outcome.reason = kReasonPrefix + notMeasuredText(NotMeasuredCause::Busy) +
                             (busy != busyHosts.end() ? " (" + busy->second + ")" : std::string());
        } else if (!measured) {
            outcome.outcome = Outcome::NotMeasured;
            outcome.cause = NotMeasuredCause::NoFigures;
            outcome.reason = kReasonPrefix + notMeasuredText(NotMeasuredCause::NoFigures);
        }
    }
    return outcomes;
}

int defaultDrainMax(std::size_t nodes) { return std::max(1, static_cast<int>(nodes / 4)); }

DrainPlan planDrain(const std::vector<NodeRun>& runs, const std::vector<NodeOutcome>& outcomes, int drainMax) {
    DrainPlan plan;
    // Each node's first run, and whether it failed before writing any figure.
    std::map<std::string, const NodeRun*> firstRun;
    for (const NodeRun& run : runs) firstRun.emplace(run.node, &run);
    std::set<std::string> firstReasons;
    bool allFailedAtOnce = outcomes.size() >= 2;
    for (const auto& [node, run] : firstRun) {
        // A run cut before it ended says nothing of the check: only runs that ended badly count.
        if (run->end == StepEnd::Completed || run->end == StepEnd::NotMeasured || run->wroteResults) {
            allFailedAtOnce = false;
        }
        firstReasons.insert(brokenRunReason(*run));
    }
    if (allFailedAtOnce && firstReasons.size() == 1) {
        plan.decision = DrainDecision::CheckCannotRun;
        plan.why = "every node failed its first run the same way before writing any figure (" + *firstReasons.begin() +
                   "): the check itself cannot run here, so no node is drained";
        return plan;
    }
    std::vector<NodeOutcome> failing;
    for (const NodeOutcome& outcome : outcomes) {
        if (outcome.outcome == Outcome::Fail || outcome.outcome == Outcome::Broken) failing.push_back(outcome);
    }
    if (static_cast<int>(failing.size()) > drainMax) {
        std::string names;
        for (const NodeOutcome& outcome : failing) names += (names.empty() ? "" : ", ") + outcome.node;
        plan.decision = DrainDecision::TooManyFailing;
        const std::string fail =
            std::to_string(failing.size()) + " of " + std::to_string(outcomes.size()) + " nodes fail (" + names + ")";
        // A limit of 0 is an administrator's own: no node may be drained, whatever the check finds.
        plan.why = drainMax == 0 ? fail + ", and none may be drained (a limit of 0), so no node is drained"
                                 : fail + ", more than the " + std::to_string(drainMax) +
                                       " that may be drained: a fault of the check or of the whole cluster is "
                                       "likelier, so no node is drained";
        return plan;
    }
    plan.drain = failing;
    return plan;
}
