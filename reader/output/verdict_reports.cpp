/*
 * Turns comparison rows, check rows, a reference and node outcomes into text, CSV and JSON. Two
 * constant column tables, kComparisonColumns and kCheckColumns, say how a row becomes a cell in
 * each format: the CSV and JSON writers hand their table on whole, while the text writers have
 * textTable make the cells and writeAligned pad and print them. Sentences for people are built as
 * strings first (actionLine, describeReference, nodeCountLine), and the first and last of these
 * are printed by the text writers here. Nothing is kept between calls, so the writers may be
 * called in any order.
 */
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
    // "%.3g" switches to an exponent once the rounded value needs more than three digits before
    // the point: 36.94 gives "36.9", 244.3 gives "244", 1234 gives "1.23e+03". The longest result
    // is far shorter than the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// The format must hold exactly one conversion, and that for a double; a literal percent sign is
// written "%%". A result longer than 63 characters would be cut off by snprintf, not overflow.
std::string fixed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Columns padded to their widest cell (counted in characters), two blanks apart.
void writeAligned(std::ostream& out, const std::vector<std::vector<std::string>>& table) {
    // Two passes: the widths have to be known for the whole table before the first line can be
    // padded. Rows may differ in length; the resize takes the larger of the two sizes, so a short
    // row never drops a width found earlier.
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
                // The width is the largest of these same counts, so the unsigned subtraction
                // cannot wrap; count both places the same way if either changes. With a widest
                // cell of 9 characters, a cell of 4 is followed by 9 - 4 + 2 = 7 blanks. A row's
                // last cell gets no padding.
                line += std::string(widths[column] - characterCount(validUtf8(row[column])) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << visibleText(line) << '\n';
    }
}

// "+53.0 %", "~", or "too few runs" with what would be needed.
std::string changeOf(const ComparisonRow& row) {
    // The plus flag forces a sign, so a ratio of 0.5 reads "-50.0 %" and 1.25 reads "+25.0 %".
    // Verdicts not named here fall to the default and show the plain percentage. For too few runs,
    // the number needed stands in the next column, from evidenceOf.
    switch (row.verdict) {
        case Verdict::NoDifference: return "~";
        case Verdict::TooFewRuns: return "too few runs";
        case Verdict::Noisy: return fixed("%+.1f %%", (row.ratio - 1) * 100) + " noisy";
        default: return fixed("%+.1f %%", (row.ratio - 1) * 100);
    }
}

// The counterpart of changeOf, with the baseline's runs first in the counts. Three runs a side, a
// smallest p of 0.1 and four runs needed give "(p>=0.100 at best with n=3+3; needs 4 runs each)":
// no p of its own is shown there, but the lowest that so few runs could reach.
std::string evidenceOf(const ComparisonRow& row) {
    const std::string counts = "n=" + std::to_string(row.baseRuns) + "+" + std::to_string(row.runs);
    if (row.verdict == Verdict::TooFewRuns) {
        return "(p>=" + fixed("%.3f", row.smallestP) + " at best with " + counts + "; needs " +
               std::to_string(row.runsNeeded) + " runs each)";
    }
    // A noisy row has a p value like a decided one, so the reason for doubting it is added from
    // row.noise.
    if (row.verdict == Verdict::Noisy) return "(p=" + fixed("%.3f", row.p) + " " + counts + "; " + row.noise + ")";
    return "(p=" + fixed("%.3f", row.p) + " " + counts + ")";
}

}  // namespace

namespace {

// The ratio as Prometheus's family of check rows.
const MetricFamily<CheckRow> kRatioMetric{"cluster_membench_check_ratio",
                                          "Median rate of the runs over the reference's, per host, workload and role."};

// An empty value becomes "-" without calling shown. The parameter is a plain function pointer, so
// a lambda passed here must not capture anything.
std::string dashOr(const std::optional<double>& value, std::string (*shown)(double)) {
    return value ? shown(*value) : "-";
}

// The order of entries is the order of the columns. After the name come the CSV cell, the JSON
// value, a number that may be absent, the text cell and the text heading; nullptr marks a form the
// column does not give. The marks {base} and {label} in headings are filled in by
// writeComparisonText, which also finds the "processor" column by its name, so a rename must be
// made there too. The label has no text cell because it stands in the line above its table.
const std::vector<Column<ComparisonRow>> kComparisonColumns = {
    {"label", [](const ComparisonRow& r) { return csvField(r.label); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return jsonText(r.label); }},
    {"workload", [](const ComparisonRow& r) { return std::string(workloadFacts(r.workload).name); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return workloadFacts(r.workload).name; }, nullptr,
     [](const ComparisonRow& r) { return std::string(workloadFacts(r.workload).name); }, "workload"},
    {"role", [](const ComparisonRow& r) { return std::string(roleName(r.role)); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return roleName(r.role); }, nullptr,
     [](const ComparisonRow& r) { return std::string(roleName(r.role)); }, "role"},
    // In text only with --per-host: the row of the whole run is "(all)".
    {"processor", [](const ComparisonRow& r) { return csvField(r.host); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return jsonText(r.host); }, nullptr,
     [](const ComparisonRow& r) { return r.host.empty() ? std::string("(all)") : r.host; }, "host"},
    {"base_runs", [](const ComparisonRow& r) { return std::to_string(r.baseRuns); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return r.baseRuns; }},
    {"runs", [](const ComparisonRow& r) { return std::to_string(r.runs); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return r.runs; }},
    {"base_median_millions_per_second", nullptr, nullptr,
     [](const ComparisonRow& r) -> std::optional<double> { return r.baseMedian; },
     [](const ComparisonRow& r) { return shortFigure(r.baseMedian); }, "{base} M/s"},
    {"median_millions_per_second", nullptr, nullptr,
     [](const ComparisonRow& r) -> std::optional<double> { return r.median; },
     [](const ComparisonRow& r) { return shortFigure(r.median); }, "{label} M/s"},
    {"ratio", nullptr, nullptr, [](const ComparisonRow& r) -> std::optional<double> { return r.ratio; }},
    {"p_value", nullptr, nullptr, [](const ComparisonRow& r) -> std::optional<double> { return r.p; }},
    {"verdict", [](const ComparisonRow& r) { return std::string(verdictName(r.verdict)); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return verdictName(r.verdict); }},
    {"noise", [](const ComparisonRow& r) { return csvField(r.noise); },
     [](const ComparisonRow& r) -> nlohmann::ordered_json { return jsonText(r.noise); }},
    // The text's own: the change with its verdict, and the evidence for it.
    {"change", nullptr, nullptr, nullptr, changeOf, "change"},
    {"evidence", nullptr, nullptr, nullptr, evidenceOf, ""},
};

// Laid out like the comparison's table, with two further members used by some columns: a label
// name for host, workload and role, and the metric on the ratio. Reference, median and ratio may
// be absent, which the text shows as "-". The differences have no text cell, since writeCheckText
// prints them once per host under its first listed row.
const std::vector<Column<CheckRow>> kCheckColumns = {
    {"processor", [](const CheckRow& r) { return csvField(r.host); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return jsonText(r.host); }, nullptr,
     [](const CheckRow& r) { return r.host; }, "host", "host"},
    {"workload", [](const CheckRow& r) { return std::string(workloadFacts(r.workload).name); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return workloadFacts(r.workload).name; }, nullptr,
     [](const CheckRow& r) { return std::string(workloadFacts(r.workload).name); }, "workload", "workload"},
    {"role", [](const CheckRow& r) { return std::string(roleName(r.role)); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return roleName(r.role); }, nullptr,
     [](const CheckRow& r) { return std::string(roleName(r.role)); }, "role", "role"},
    {"reference_millions_per_second", nullptr, nullptr, [](const CheckRow& r) { return r.reference; },
     [](const CheckRow& r) { return dashOr(r.reference, shortFigure); }, "reference M/s"},
    {"millions_per_second", nullptr, nullptr, [](const CheckRow& r) { return r.median; },
     [](const CheckRow& r) { return dashOr(r.median, shortFigure); }, "runs M/s"},
    {"ratio", nullptr, nullptr, [](const CheckRow& r) { return r.ratio; },
     [](const CheckRow& r) { return dashOr(r.ratio, [](double ratio) { return fixed("%.2f", ratio); }); }, "ratio",
     nullptr, &kRatioMetric},
    {"runs", [](const CheckRow& r) { return std::to_string(r.runs); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return r.runs; }, nullptr,
     [](const CheckRow& r) { return std::to_string(r.runs); }, "runs"},
    {"verdict", [](const CheckRow& r) { return std::string(checkVerdictName(r.verdict)); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return checkVerdictName(r.verdict); }, nullptr,
     [](const CheckRow& r) { return std::string(checkVerdictName(r.verdict)); }, "verdict"},
    {"differences", [](const CheckRow& r) { return csvField(r.differences); },
     [](const CheckRow& r) -> nlohmann::ordered_json { return jsonText(r.differences); }},
};

}  // namespace

// Hands out the table itself, which lives until the program ends. It is built during start-up, so
// the initialiser of a global in another source file must not call this: the table might not be
// filled yet.
const std::vector<Column<CheckRow>>& checkColumns() { return kCheckColumns; }

void writeComparisonText(std::ostream& out, const std::vector<ComparisonRow>& rows, const std::string& baseLabel,
                         double alpha) {
    // Printed even when there are no rows, so the reader learns the test and its alpha in every
    // case.
    out << "Two-sided Mann-Whitney U test over runs (one figure per run: the median of its workers, or rank 0 "
           "alone), alpha "
        << generalNumber(alpha) << "; \"~\": no significant difference.\n";
    // positionOf is called for its effect on order, whose names then give one table per label; the
    // position it returns is not needed.
    NameOrder order;
    for (const ComparisonRow& row : rows) positionOf(order, row.label);
    // Decided over all rows, not per label, so that the tables of one report share the same
    // columns. A single row with a host brings the column in everywhere, and rows without one then
    // read "(all)".
    const bool perHost = std::any_of(rows.begin(), rows.end(), [](const ComparisonRow& row) { return !row.host.empty(); });
    for (const std::string& label : order.names) {
        // Pointers into the caller's rows, so nothing is copied; they are used up before this pass
        // of the loop ends.
        std::vector<const ComparisonRow*> ofLabel;
        for (const ComparisonRow& row : rows) {
            if (row.label == label) ofLabel.push_back(&row);
        }
        const auto shown = [&](const Column<ComparisonRow>& column) {
            return perHost || std::string(column.name) != "processor";
        };
        // Fills a heading's marks: with a baseline called "old", "{base} M/s" becomes "old M/s".
        // The first occurrence of each mark is replaced, and a heading without marks comes back
        // unchanged.
        const auto heading = [&](const char* text) {
            std::string filled = text;
            for (const auto& [mark, name] : {std::pair<std::string, std::string>{"{base}", baseLabel}, {"{label}", label}}) {
                const std::size_t at = filled.find(mark);
                if (at != std::string::npos) filled.replace(at, mark.size(), name);
            }
            return filled;
        };
        out << '\n' << visibleText(label) << " against " << visibleText(baseLabel) << ":\n";
        writeAligned(out, textTable(kComparisonColumns, ofLabel, shown, heading));
    }
    // The explanation follows the tables once, and is left out when no row is noisy. Its limits
    // are printed from the constants, so the wording follows when they change.
    if (std::any_of(rows.begin(), rows.end(), [](const ComparisonRow& row) { return row.verdict == Verdict::Noisy; })) {
        out << "\n\"noisy\": the test sees a difference, but the runs of one side scatter more than "
            << generalNumber(kNoisySpread) << " (by a third of the change or more) or were made beside other "
            << "processes taking more than " << generalNumber(kDefaultMostOtherCpus)
            << " CPUs: no evidence of a change. Run both again on idle nodes, with more runs.\n";
    }
}

void writeComparisonCsv(std::ostream& out, const std::vector<ComparisonRow>& rows) {
    writeCsvTable(out, kComparisonColumns, rows);
}

void writeComparisonJson(std::ostream& out, const std::vector<ComparisonRow>& rows) {
    writeJsonTable(out, kComparisonColumns, rows);
}

void writeReferenceJson(std::ostream& out, const Reference& reference) {
    // An ordered_json keeps its keys in the order they are added, so the members come out as
    // listed here. The default json type would sort them by name.
    nlohmann::ordered_json labels = nlohmann::ordered_json::array();
    for (const std::string& label : reference.labels) labels.push_back(jsonText(label));
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ReferenceRow& row : reference.rows) {
        // Each inner pair starts with a string, which makes the JSON library read the whole list
        // as an object. An entry that is not such a pair would turn the row into an array.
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
    // The key is written just when there are findings, so its absence means that none were
    // accepted.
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
    // Both numbers are rounded to the same decimals and compared as the reader will see them. For
    // 0.8996 against 0.90, two decimals give 0.90 and three give 0.900, neither below the floor;
    // four give 0.8996 against 0.9000, and that is returned.
    for (int decimals = 2; decimals < 8; ++decimals) {
        const std::string format = "%." + std::to_string(decimals) + "f";
        const std::string shown = fixed(format.c_str(), ratio);
        if (std::stod(shown) < std::stod(fixed(format.c_str(), floor))) return shown;
    }
    // Reached when two to seven decimals do not separate the two numbers, or when the ratio is not
    // below the floor at all; the result is then not compared again.
    return fixed("%.8f", ratio);
}

}  // namespace

// The optional figures are read without a test, so the row must have them: the reference for a
// missing row; the median, the reference and the ratio for the others. Names go in as they are,
// and writeCheckText passes the finished line through visibleText.
std::string actionLine(const CheckRow& row, double tolerance) {
    const std::string what = row.host + " " + workloadFacts(row.workload).name + " " + roleName(row.role) + ": ";
    if (row.verdict == CheckVerdict::Missing) {
        return "MISSING " + what + "no runs, reference " + shortFigure(*row.reference);
    }
    // Whatever is neither missing nor busy reads "FAIL", so rows that pass must be filtered out by
    // the caller. With a tolerance of 0.1, a median of 30 against 40 ends in "30 M/s, reference 40
    // (0.75x, below 0.90)".
    return std::string(row.verdict == CheckVerdict::Busy ? "BUSY " : "FAIL ") + what + shortFigure(*row.median) +
           " M/s, reference " + shortFigure(*row.reference) + " (" + ratioBelow(*row.ratio, 1 - tolerance) +
           "x, below " + fixed("%.2f", 1 - tolerance) + ")";
}

std::string describeReference(const std::string& file, const Reference& reference) {
    // A host has a row per workload and role, so the set is what makes the count one of distinct
    // hosts.
    std::set<std::string> hosts;
    for (const ReferenceRow& row : reference.rows) hosts.insert(row.host);
    // Adds an "s" unless the count is one: "1 row", "0 rows". It suits just those nouns that form
    // their plural that way.
    auto counted = [](std::size_t count, const std::string& thing) {
        return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
    };
    std::string noisy;
    for (const std::string& finding : reference.acceptedNoisy) noisy += (noisy.empty() ? "" : "; ") + finding;
    // visibleText takes the finished sentence, because the file name, the date, the version and
    // the findings are all text from outside this function.
    return visibleText(file + ": a reference of " + counted(reference.rows.size(), "row") + " from " +
                       counted(hosts.size(), "host") + ", made " + reference.made + " by cluster-membench " +
                       reference.programVersion + (noisy.empty() ? "" : ", from runs accepted as noisy (" + noisy + ")"));
}

void writeCheckText(std::ostream& out, const std::vector<CheckRow>& rows, const Reference& reference, double tolerance) {
    std::size_t failing = 0, missing = 0, busy = 0;
    // A host enters the set when its differences are printed. An empty text ends the test before
    // the insert, so a later row of that host that does have differences still gets its line.
    std::set<std::string> explained;  // hosts whose differences are said already
    for (const CheckRow& row : rows) {
        // Busy rows are listed although they have a count of their own. Of the rows kept, those
        // neither Fail nor Busy are counted as missing, so a further failing verdict would need
        // its own counter.
        if (!rowFails(row) && row.verdict != CheckVerdict::Busy) continue;
        (row.verdict == CheckVerdict::Fail ? failing : row.verdict == CheckVerdict::Busy ? busy : missing) += 1;
        out << visibleText(actionLine(row, tolerance)) << '\n';
        // After the host's first line: how its recorded facts differ from the other hosts'.
        if (!row.differences.empty() && explained.insert(row.host).second) {
            out << "  " << visibleText(row.host + ": " + row.differences) << '\n';
        }
    }
    // The floor is one minus the tolerance, the same value actionLine prints: a tolerance of 0.1
    // reads "0.10" and "0.90".
    out << "Tolerance " << fixed("%.2f", tolerance) << ": a row fails below " << fixed("%.2f", 1 - tolerance)
        << " x its reference median (reference made " << visibleText(reference.made) << "). " << failing
        << " failing, " << missing << " missing, ";
    if (busy != 0) out << busy << " of busy hosts, ";
    out << rows.size() << (rows.size() == 1 ? " row.\n" : " rows.\n");
    // textTable takes pointers to rows, as for the subsets of a comparison. Here it gets every
    // row, passing ones included, with every column let through and the headings unchanged.
    std::vector<const CheckRow*> all;
    for (const CheckRow& row : rows) all.push_back(&row);
    writeAligned(out, textTable(kCheckColumns, all, [](const Column<CheckRow>&) { return true; },
                                [](const char* heading) { return std::string(heading); }));
}

std::string nodeCountLine(const std::vector<NodeOutcome>& outcomes, const DrainPlan& plan) {
    // Indexing a map adds a zero for an outcome that did not occur, so the lines below can print
    // "0 broken" without a lookup first. That is also why the map is not const.
    std::map<Outcome, std::size_t> counts;
    for (const NodeOutcome& outcome : outcomes) counts[outcome.outcome] += 1;
    std::string line = "Nodes: " + std::to_string(counts[Outcome::Pass]) + " pass, " +
                       std::to_string(counts[Outcome::Fail]) + " fail, " + std::to_string(counts[Outcome::Broken]) +
                       " broken, ";
    // Nodes not measured are counted only where there are some (they are drained never).
    if (counts[Outcome::NotMeasured] != 0) {
        line += std::to_string(counts[Outcome::NotMeasured]) + " not measured (not drained), ";
    }
    line += "of " + std::to_string(outcomes.size()) + ". ";
    // The decision comes before the list: unless it is DrainFailing, the reason is given and no
    // node is named, whatever plan.drain holds. An empty list under DrainFailing means that there
    // was nothing to drain.
    if (plan.decision != DrainDecision::DrainFailing) {
        line += "Drain none: " + plan.why + ".";
    } else if (plan.drain.empty()) {
        line += "Nothing to drain.";
    } else {
        std::string names;
        for (const NodeOutcome& outcome : plan.drain) names += (names.empty() ? "" : ", ") + outcome.node;
        line += "To drain: " + names + ".";
    }
    return line;
}

void writeNodeOutcomesText(std::ostream& out, const std::vector<NodeOutcome>& outcomes, const DrainPlan& plan) {
    for (const NodeOutcome& outcome : outcomes) {
        // Nodes that pass appear just in the count at the end, which keeps the lines to act on
        // together.
        if (outcome.outcome == Outcome::Pass) continue;
        out << outcomeFacts(outcome.outcome).word << ' '
            << visibleText(outcome.node + " (host " + outcome.host + "): " + outcome.reason) << '\n';
    }
    out << visibleText(nodeCountLine(outcomes, plan)) << '\n';
}

void writeNodeList(std::ostream& out, const std::vector<NodeOutcome>& outcomes) {
    // Unlike the text above, this includes the nodes that pass and writes the outcome's name, not
    // its word. The order of the three fields and the tabs between them are what a reader of the
    // list depends on.
    for (const NodeOutcome& outcome : outcomes) {
        out << outcome.node << '\t' << outcomeFacts(outcome.outcome).name << '\t' << outcome.reason << '\n';
    }
}

void writeDrainList(std::ostream& out, const DrainPlan& plan) {
    // Goes by plan.drain alone and does not look at the decision, so a plan that drains nothing
    // must come with an empty list. Without entries the output is empty.
    for (const NodeOutcome& outcome : plan.drain) out << outcome.node << '\t' << outcome.reason << '\n';
}

// Text, CSV and JSON share kCheckColumns, as do the users of checkColumns, so a column renamed or
// moved there changes for all of them.
void writeCheckCsv(std::ostream& out, const std::vector<CheckRow>& rows) { writeCsvTable(out, kCheckColumns, rows); }

void writeCheckJson(std::ostream& out, const std::vector<CheckRow>& rows) { writeJsonTable(out, kCheckColumns, rows); }
