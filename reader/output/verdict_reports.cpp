#include "reader/output/verdict_reports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "reader/input/group_key.h"
#include "reader/input/text_checks.h"
#include "reader/output/formats.h"
#include "report/number_form.h"

namespace {

// Three significant digits, as a table shows a rate.
std::string shortFigure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string fixed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Columns padded to their widest cell (counted in characters), two blanks apart.
void writeAligned(std::ostream& out, const std::vector<std::vector<std::string>>& table) {
    std::vector<std::size_t> widths;
    for (const auto& row : table) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], characterCount(validUtf8(row[column])));
        }
    }
    for (const auto& row : table) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) {
                line += std::string(widths[column] - characterCount(validUtf8(row[column])) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << visibleText(line) << '\n';
    }
}

// "+53.0 %", "~", or "too few runs" with what would be needed.
std::string changeOf(const ComparisonRow& row) {
    switch (row.verdict) {
        case Verdict::NoDifference: return "~";
        case Verdict::TooFewRuns: return "too few runs";
        case Verdict::Noisy: return fixed("%+.1f %%", (row.ratio - 1) * 100) + " noisy";
        default: return fixed("%+.1f %%", (row.ratio - 1) * 100);
    }
}

std::string evidenceOf(const ComparisonRow& row) {
    const std::string counts = "n=" + std::to_string(row.baseRuns) + "+" + std::to_string(row.runs);
    if (row.verdict == Verdict::TooFewRuns) {
        return "(p>=" + fixed("%.3f", row.smallestP) + " at best with " + counts + "; needs " +
               std::to_string(row.runsNeeded) + " runs each)";
    }
    if (row.verdict == Verdict::Noisy) return "(p=" + fixed("%.3f", row.p) + " " + counts + "; " + row.noise + ")";
    return "(p=" + fixed("%.3f", row.p) + " " + counts + ")";
}

}  // namespace

void writeComparisonText(std::ostream& out, const std::vector<ComparisonRow>& rows, const std::string& baseLabel,
                         double alpha) {
    out << "Two-sided Mann-Whitney U test over runs (one figure per run: the median of its workers, or rank 0 "
           "alone), alpha "
        << generalNumber(alpha) << "; \"~\": no significant difference.\n";
    NameOrder order;
    for (const ComparisonRow& row : rows) positionOf(order, row.label);
    const std::vector<std::string>& labels = order.names;
    const bool perHost = std::any_of(rows.begin(), rows.end(), [](const ComparisonRow& row) { return !row.host.empty(); });
    for (const std::string& label : labels) {
        std::vector<std::vector<std::string>> table;
        std::vector<std::string> heading = {"workload", "role"};
        if (perHost) heading.push_back("host");
        for (const std::string& column : {baseLabel + " M/s", label + " M/s", std::string("change"), std::string("")}) {
            heading.push_back(column);
        }
        table.push_back(heading);
        for (const ComparisonRow& row : rows) {
            if (row.label != label) continue;
            std::vector<std::string> cells = {workloadFacts(row.workload).name, roleName(row.role)};
            if (perHost) cells.push_back(row.host.empty() ? "(all)" : row.host);
            for (const std::string& cell : {shortFigure(row.baseMedian), shortFigure(row.median), changeOf(row), evidenceOf(row)}) {
                cells.push_back(cell);
            }
            table.push_back(cells);
        }
        out << '\n' << visibleText(label) << " against " << visibleText(baseLabel) << ":\n";
        writeAligned(out, table);
    }
    if (std::any_of(rows.begin(), rows.end(), [](const ComparisonRow& row) { return row.verdict == Verdict::Noisy; })) {
        out << "\n\"noisy\": the test sees a difference, but the runs of one side scatter more than "
            << generalNumber(kNoisySpread) << " (by a third of the change or more) or were made beside other "
            << "processes taking more than " << generalNumber(kDefaultMostOtherCpus)
            << " CPUs: no evidence of a change. Run both again on idle nodes, with more runs.\n";
    }
}

namespace {

const Column<ComparisonRow> kComparisonColumns[] = {
    {"label", [](const ComparisonRow& r) { return csvField(r.label); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return jsonText(r.label); }},
    {"workload", [](const ComparisonRow& r) { return std::string(workloadFacts(r.workload).name); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return workloadFacts(r.workload).name; }},
    {"role", [](const ComparisonRow& r) { return std::string(roleName(r.role)); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return roleName(r.role); }},
    {"processor", [](const ComparisonRow& r) { return csvField(r.host); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return jsonText(r.host); }},
    {"base_runs", [](const ComparisonRow& r) { return std::to_string(r.baseRuns); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return r.baseRuns; }},
    {"runs", [](const ComparisonRow& r) { return std::to_string(r.runs); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return r.runs; }},
    {"base_median_millions_per_second", [](const ComparisonRow& r) { return generalNumber(r.baseMedian); },
     [](const ComparisonRow& r) { return jsonNumber(r.baseMedian); }},
    {"median_millions_per_second", [](const ComparisonRow& r) { return generalNumber(r.median); },
     [](const ComparisonRow& r) { return jsonNumber(r.median); }},
    {"ratio", [](const ComparisonRow& r) { return generalNumber(r.ratio); },
     [](const ComparisonRow& r) { return jsonNumber(r.ratio); }},
    {"p_value", [](const ComparisonRow& r) { return generalNumber(r.p); },
     [](const ComparisonRow& r) { return jsonNumber(r.p); }},
    {"verdict", [](const ComparisonRow& r) { return std::string(verdictName(r.verdict)); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return verdictName(r.verdict); }},
    {"noise", [](const ComparisonRow& r) { return csvField(r.noise); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return jsonText(r.noise); }},
};

const Column<CheckRow> kCheckColumns[] = {
    {"processor", [](const CheckRow& r) { return csvField(r.host); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return jsonText(r.host); }},
    {"workload", [](const CheckRow& r) { return std::string(workloadFacts(r.workload).name); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return workloadFacts(r.workload).name; }},
    {"role", [](const CheckRow& r) { return std::string(roleName(r.role)); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return roleName(r.role); }},
    {"reference_millions_per_second", [](const CheckRow& r) { return csvNumber(r.reference); },
     [](const CheckRow& r) { return jsonNumber(r.reference); }},
    {"millions_per_second", [](const CheckRow& r) { return csvNumber(r.median); },
     [](const CheckRow& r) { return jsonNumber(r.median); }},
    {"ratio", [](const CheckRow& r) { return csvNumber(r.ratio); },
     [](const CheckRow& r) { return jsonNumber(r.ratio); }},
    {"runs", [](const CheckRow& r) { return std::to_string(r.runs); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return r.runs; }},
    {"verdict", [](const CheckRow& r) { return std::string(checkVerdictName(r.verdict)); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return checkVerdictName(r.verdict); }},
    {"differences", [](const CheckRow& r) { return csvField(r.differences); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return jsonText(r.differences); }},
};

}  // namespace

void writeComparisonCsv(std::ostream& out, const std::vector<ComparisonRow>& rows) {
    writeCsvTable(out, kComparisonColumns, rows);
}

void writeComparisonJson(std::ostream& out, const std::vector<ComparisonRow>& rows) {
    writeJsonTable(out, kComparisonColumns, rows);
}

void writeReferenceJson(std::ostream& out, const Reference& reference) {
    nlohmann::ordered_json labels = nlohmann::ordered_json::array();
    for (const std::string& label : reference.labels) labels.push_back(jsonText(label));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ReferenceRow& row : reference.rows) {
        rows.push_back({
            {"processor", jsonText(row.host)},
            {"workload", workloadFacts(row.workload).name},
            {"role", roleName(row.role)},
            {"median_millions_per_second", row.medianMillionsPerSecond},
            {"runs", row.runs},
            {"spread", jsonNumber(row.spread)},
        });
    }
    nlohmann::ordered_json json{
        {"format", kReferenceFormat},
        {"version", kReferenceVersion},
        {"program_version", reference.programVersion},
        {"made", reference.made},
        {"labels", labels},
        {"rows", rows},
    };
    if (!reference.acceptedNoisy.empty()) {
        nlohmann::ordered_json noisy = nlohmann::ordered_json::array();
        for (const std::string& finding : reference.acceptedNoisy) noisy.push_back(jsonText(finding));
        json["accepted_noisy"] = noisy;
    }
    dumpJson(out, json);
}

namespace {

// A ratio below its floor, with as many decimals (two at least) as it takes for the shown ratio
// to be below the shown floor: 0.8959 against 0.90 is "0.896", never "0.90" below "0.90".
std::string ratioBelow(double ratio, double floor) {
    for (int decimals = 2; decimals < 8; ++decimals) {
        const std::string format = "%." + std::to_string(decimals) + "f";
        const std::string shown = fixed(format.c_str(), ratio);
        if (std::stod(shown) < std::stod(fixed(format.c_str(), floor))) return shown;
    }
    return fixed("%.8f", ratio);
}

}  // namespace

std::string actionLine(const CheckRow& row, double tolerance) {
    const std::string what = row.host + " " + workloadFacts(row.workload).name + " " + roleName(row.role) + ": ";
    if (row.verdict == CheckVerdict::Missing) {
        return "MISSING " + what + "no runs, reference " + shortFigure(*row.reference);
    }
    return std::string(row.verdict == CheckVerdict::Busy ? "BUSY " : "FAIL ") + what + shortFigure(*row.median) +
           " M/s, reference " + shortFigure(*row.reference) + " (" + ratioBelow(*row.ratio, 1 - tolerance) +
           "x, below " + fixed("%.2f", 1 - tolerance) + ")";
}

std::string describeReference(const std::string& file, const Reference& reference) {
    std::set<std::string> hosts;
    for (const ReferenceRow& row : reference.rows) hosts.insert(row.host);
    auto counted = [](std::size_t count, const std::string& thing) {
        return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
    };
    std::string noisy;
    for (const std::string& finding : reference.acceptedNoisy) noisy += (noisy.empty() ? "" : "; ") + finding;
    return visibleText(file + ": a reference of " + counted(reference.rows.size(), "row") + " from " +
                       counted(hosts.size(), "host") + ", made " + reference.made + " by cluster-membench " +
                       reference.programVersion + (noisy.empty() ? "" : ", from runs accepted as noisy (" + noisy + ")"));
}

void writeCheckText(std::ostream& out, const std::vector<CheckRow>& rows, const Reference& reference, double tolerance) {
    std::size_t failing = 0, missing = 0, busy = 0;
    std::set<std::string> explained;  // hosts whose differences are said already
    for (const CheckRow& row : rows) {
        if (!rowFails(row) && row.verdict != CheckVerdict::Busy) continue;
        (row.verdict == CheckVerdict::Fail ? failing : row.verdict == CheckVerdict::Busy ? busy : missing) += 1;
        out << visibleText(actionLine(row, tolerance)) << '\n';
        // After the host's first line: how its recorded facts differ from the other hosts'.
        if (!row.differences.empty() && explained.insert(row.host).second) {
            out << "  " << visibleText(row.host + ": " + row.differences) << '\n';
        }
    }
    out << "Tolerance " << fixed("%.2f", tolerance) << ": a row fails below " << fixed("%.2f", 1 - tolerance)
        << " x its reference median (reference made " << visibleText(reference.made) << "). " << failing
        << " failing, " << missing << " missing, ";
    if (busy != 0) out << busy << " of busy hosts, ";
    out << rows.size() << (rows.size() == 1 ? " row.\n" : " rows.\n");
    std::vector<std::vector<std::string>> table = {
        {"host", "workload", "role", "reference M/s", "runs M/s", "ratio", "runs", "verdict"}};
    for (const CheckRow& row : rows) {
        table.push_back({row.host, workloadFacts(row.workload).name, roleName(row.role),
                         row.reference ? shortFigure(*row.reference) : "-", row.median ? shortFigure(*row.median) : "-",
                         row.ratio ? fixed("%.2f", *row.ratio) : "-", std::to_string(row.runs),
                         checkVerdictName(row.verdict)});
    }
    writeAligned(out, table);
}

void writeNodeOutcomesText(std::ostream& out, const std::vector<NodeOutcome>& outcomes, const DrainPlan& plan) {
    std::map<Outcome, std::size_t> counts;
    for (const NodeOutcome& outcome : outcomes) {
        counts[outcome.outcome] += 1;
        if (outcome.outcome == Outcome::Pass) continue;
        out << outcomeFacts(outcome.outcome).word << ' '
            << visibleText(outcome.node + " (host " + outcome.host + "): " + outcome.reason) << '\n';
    }
    out << "Nodes: " << counts[Outcome::Pass] << " pass, " << counts[Outcome::Fail] << " fail, "
        << counts[Outcome::Broken] << " broken, ";
    // Nodes not measured are counted only where there are some (they are drained never).
    if (counts[Outcome::NotMeasured] != 0) out << counts[Outcome::NotMeasured] << " not measured (not drained), ";
    out << "of " << outcomes.size() << ". ";
    if (plan.decision != DrainDecision::DrainFailing) {
        out << visibleText("Drain none: " + plan.why) << ".\n";
    } else if (plan.drain.empty()) {
        out << "Nothing to drain.\n";
    } else {
        std::string names;
        for (const NodeOutcome& outcome : plan.drain) names += (names.empty() ? "" : ", ") + outcome.node;
        out << visibleText("To drain: " + names) << ".\n";
    }
}

void writeNodeList(std::ostream& out, const std::vector<NodeOutcome>& outcomes) {
    for (const NodeOutcome& outcome : outcomes) {
        out << outcome.node << '\t' << outcomeFacts(outcome.outcome).name << '\t' << outcome.reason << '\n';
    }
}

void writeDrainList(std::ostream& out, const DrainPlan& plan) {
    for (const NodeOutcome& outcome : plan.drain) out << outcome.node << '\t' << outcome.reason << '\n';
}

void writeCheckCsv(std::ostream& out, const std::vector<CheckRow>& rows) { writeCsvTable(out, kCheckColumns, rows); }

void writeCheckJson(std::ostream& out, const std::vector<CheckRow>& rows) { writeJsonTable(out, kCheckColumns, rows); }
