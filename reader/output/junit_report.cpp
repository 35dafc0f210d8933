/*
 * Writes a check's result as a JUnit XML report. The cases are built first, from the nodes when
 * there are some and otherwise from the rows, because the counts stand in the opening tags ahead
 * of the cases. Both ways end in the same TestCase list, which is then counted and written in
 * order.
 */
#include "reader/output/junit_report.h"

#include <string>

#include "reader/output/verdict_reports.h"
#include "reader/output/xml_text.h"
#include "report/local_time.h"

namespace {

enum class CaseEnd { Pass, Failure, Error, Skipped };

struct TestCase {
    std::string className;
    std::string name;
    CaseEnd end = CaseEnd::Pass;
    std::string message;
};

CaseEnd caseEndOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Pass: return CaseEnd::Pass;
        case Outcome::Fail: return CaseEnd::Failure;
        case Outcome::Broken: return CaseEnd::Error;
        case Outcome::NotMeasured: return CaseEnd::Skipped;
    }
    // Reached only by a value outside the enumerators; it counts as an error, so it cannot look
    // like a pass.
    return CaseEnd::Error;
}

// The cases of rows: a row not measured is skipped with its cause.
std::vector<TestCase> rowCases(const std::vector<CheckRow>& rows, double tolerance) {
    std::vector<TestCase> cases;
    for (const CheckRow& row : rows) {
        const CheckVerdictFacts& verdict = checkVerdictFacts(row.verdict);
        TestCase testCase{row.host, std::string(workloadFacts(row.workload).name) + " " + roleName(row.role),
                          caseEndOf(verdict.outcome), ""};
        // A passing case keeps an empty message, as its element has no place for one.
        if (testCase.end != CaseEnd::Pass) testCase.message = actionLine(row, tolerance);
        cases.push_back(std::move(testCase));
    }
    return cases;
}

// The cases of nodes, a case per node and workload.
std::vector<TestCase> nodeCases(const std::vector<CheckRow>& rows, const std::vector<NodeOutcome>& nodes,
                                double tolerance) {
    std::vector<TestCase> cases;
    for (const NodeOutcome& node : nodes) {
        for (WorkloadKind workload : kWorkloadOrder) {
            TestCase testCase{node.node, workloadFacts(workload).name, CaseEnd::Pass, ""};
            // The outcome belongs to the whole node, so each of its workloads gets the same end
            // and reason.
            if (node.outcome == Outcome::Broken || node.outcome == Outcome::NotMeasured) {
                testCase.end = caseEndOf(node.outcome);
                testCase.message = node.reason;
            } else if (node.outcome == Outcome::Fail) {
                for (const CheckRow& row : rows) {
                    // Rows are matched by host, while the case is named after the node. A workload
                    // without a failing row stays a pass even when the node fails through another
                    // one.
                    if (row.host != node.host || row.workload != workload || !rowFails(row)) continue;
                    testCase.end = CaseEnd::Failure;
                    // Several failing rows, such as those of two roles, share one case, their
                    // lines joined by "; ".
                    testCase.message += (testCase.message.empty() ? "" : "; ") + actionLine(row, tolerance);
                }
            }
            cases.push_back(std::move(testCase));
        }
    }
    return cases;
}

}  // namespace

void writeCheckJunit(std::ostream& out, const std::vector<CheckRow>& rows, const std::vector<NodeOutcome>& nodes,
                     double tolerance, std::time_t now) {
    const std::vector<TestCase> cases = nodes.empty() ? rowCases(rows, tolerance) : nodeCases(rows, nodes, tolerance);
    std::size_t failures = 0, errors = 0, skipped = 0;
    for (const TestCase& testCase : cases) {
        // A comparison adds 1 or 0. Passes have no count of their own: they are what remains of
        // tests after the other three.
        failures += testCase.end == CaseEnd::Failure;
        errors += testCase.end == CaseEnd::Error;
        skipped += testCase.end == CaseEnd::Skipped;
    }
    const std::tm utc = toUtcTime(now);
    // The format gives 19 characters for a four-digit year, plus the closing null, so 32 is
    // enough.
    char timestamp[32];
    std::strftime(timestamp, sizeof timestamp, "%Y-%m-%dT%H:%M:%S", &utc);
    // Used in both opening tags, since the one suite holds all the cases.
    const std::string counts = "tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                               "\" skipped=\"" + std::to_string(skipped) + "\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"cluster-membench check\" " << counts << ">\n"
        << "  <testsuite name=\"cluster-membench check\" " << counts << " timestamp=\"" << timestamp << "\">\n";
    for (const TestCase& testCase : cases) {
        out << "    <testcase classname=\"" << xmlText(testCase.className) << "\" name=\"" << xmlText(testCase.name)
            << "\"";
        switch (testCase.end) {
            // Here continue goes on to the next case of the loop, as the element is already
            // closed; the other ends break out of the switch to have their message and closing tag
            // written below.
            case CaseEnd::Pass: out << "/>\n"; continue;
            case CaseEnd::Failure: out << ">\n      <failure type=\"fail\" message=\""; break;
            case CaseEnd::Error: out << ">\n      <error type=\"broken\" message=\""; break;
            case CaseEnd::Skipped: out << ">\n      <skipped message=\""; break;
        }
        out << xmlText(testCase.message) << "\"/>\n    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}
