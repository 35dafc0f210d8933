/*
 * Writes a check's node outcomes as a StepResult XML document and as an HTML page. Both take their
 * count line from nodeCountLine, so they agree on it, and pass names, reasons and messages through
 * xmlText.
 */
#include "reader/output/hpc_diagnostics.h"

#include <string>

#include "reader/output/verdict_reports.h"
#include "reader/output/xml_text.h"
#include "records/outcomes.h"

namespace {

// The worst outcome decides: a failed or broken node ends the search at once, while one not
// measured is only remembered, since a later node may still fail. An empty list gives Success.
const char* stepResultOf(const std::vector<NodeOutcome>& nodes) {
    bool notMeasured = false;
    for (const NodeOutcome& node : nodes) {
        if (node.outcome == Outcome::Fail || node.outcome == Outcome::Broken) return "Failure";
        notMeasured = notMeasured || node.outcome == Outcome::NotMeasured;
    }
    return notMeasured ? "Warning" : "Success";
}

}  // namespace

void writeStepResult(std::ostream& out, const std::vector<NodeOutcome>& nodes, const DrainPlan& plan) {
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<StepResult NodeName=\"Summary\">\n"
        << "  <Result>" << stepResultOf(nodes) << "</Result>\n"
        << "  <Message>" << xmlText(nodeCountLine(nodes, plan)) << "</Message>\n"
        << "  <FailedNodes>\n";
    // The test must match the one in stepResultOf, so that Failure comes with at least one node
    // listed and the other results with none.
    for (const NodeOutcome& node : nodes) {
        if (node.outcome == Outcome::Fail || node.outcome == Outcome::Broken) {
            out << "    <Node>" << xmlText(node.node) << "</Node>\n";
        }
    }
    out << "  </FailedNodes>\n</StepResult>\n";
}

void writeCheckHtml(std::ostream& out, const std::vector<NodeOutcome>& nodes, const DrainPlan& plan,
                    const std::string& text) {
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n"
        << "<title>cluster-membench check</title>\n</head>\n<body>\n<h1>cluster-membench check</h1>\n";
    // Without nodes the page holds just the heading and the check's text.
    if (!nodes.empty()) {
        out << "<p>" << xmlText(nodeCountLine(nodes, plan)) << "</p>\n"
            << "<table border=\"1\" cellpadding=\"4\">\n<tr><th>Node</th><th>Host</th><th>Outcome</th><th>Reason</th></tr>\n";
        for (const NodeOutcome& node : nodes) {
            out << "<tr><td>" << xmlText(node.node) << "</td><td>" << xmlText(node.host) << "</td><td>"
                << outcomeFacts(node.outcome).name << "</td><td>" << xmlText(node.reason) << "</td></tr>\n";
        }
        out << "</table>\n";
    }
    out << "<pre>" << xmlText(text) << "</pre>\n</body>\n</html>\n";
}
