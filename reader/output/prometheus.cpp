/*
 * Turns summary rows and check verdicts into families of gauges and prints them as text. Tables of
 * columns say which figures become metrics and which columns become labels, so both reports share
 * columnFamilies and rowLabels. A family gathers its samples in memory, their values already as
 * text, and writeFamily prints it at the end. The check report relies on that delay: it puts
 * samples kept from an earlier file before its own and counts hosts over the result, so filling
 * comes before counting and counting before printing.
 */
#include "reader/output/prometheus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "reader/figures/statistics.h"
#include "reader/output/exports.h"
#include "reader/output/verdict_reports.h"
#include "reader/output/formats.h"
#include "reader/input/text_checks.h"

namespace {

// A sample's value as Go's parser reads it: 15 significant digits (the figures come from six,
// so the scaling to base units leaves no binary noise such as 33295099.999999996), "+Inf",
// "-Inf" or "NaN".
std::string sampleValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[64];
    // %g drops trailing zeros, so 1.0 becomes "1" and 0.0 becomes "0"; writeCheckMetrics compares
    // a pass value with exactly "0" to find failing hosts.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Bytes that are not UTF-8 are replaced first and the format's escapes come second, so the
// backslash of a \xNN is itself doubled. A lone byte 90 (hex) is written as \\x90, and a reader
// that undoes the escapes gets the four characters \x90.
std::string labelValue(const std::string& text) {
    std::string escaped;
    for (char character : escapedUtf8(text)) {
        switch (character) {
            case '\\': escaped += "\\\\"; break;
            case '"': escaped += "\\\""; break;
            case '\n': escaped += "\\n"; break;
            default: escaped += character;
        }
    }
    return escaped;
}

using Labels = std::vector<std::pair<std::string, std::string>>;

// One metric family: its help and type once, then its samples (their values as written).
struct Family {
    const char* name;
    std::string help;
    // Values stay text so that a sample kept from an earlier file goes out again as it was read,
    // without another rounding.
    std::vector<std::pair<Labels, std::string>> samples;

    void add(Labels labels, double value) { samples.emplace_back(std::move(labels), sampleValue(value)); }
};

void writeFamily(std::ostream& out, const Family& family) {
    // A family without samples leaves no trace, not even its help and type, so callers may pass
    // every family they have.
    if (family.samples.empty()) return;
    out << "# HELP " << family.name << ' ' << family.help << '\n' << "# TYPE " << family.name << " gauge\n";
    for (const auto& [labels, value] : family.samples) {
        out << family.name;
        if (!labels.empty()) {
            out << '{';
            for (std::size_t index = 0; index < labels.size(); ++index) {
                out << (index ? "," : "") << labels[index].first << "=\"" << labelValue(labels[index].second) << '"';
            }
            out << '}';
        }
        out << ' ' << value << '\n';
    }
}

// A row's labels: its output's label columns, but those left out.
template <typename Row>
Labels rowLabels(const std::vector<Column<Row>>& columns, const Row& row, const std::vector<std::string>& leftOut = {}) {
    Labels labels;
    for (const Column<Row>& label : columns) {
        if (label.metricLabel == nullptr) continue;
        if (std::find(leftOut.begin(), leftOut.end(), label.metricLabel) != leftOut.end()) continue;
        labels.emplace_back(label.metricLabel, label.text(row));
    }
    return labels;
}

// The families of an output's figure columns (each column with a metric), in the columns'
// order, each sample labelled by the output's label columns.
template <typename Row>
std::vector<Family> columnFamilies(const std::vector<Column<Row>>& columns, const std::vector<Row>& rows) {
    std::vector<Family> families;
    for (const Column<Row>& column : columns) {
        if (column.metric == nullptr) continue;
        const MetricFamily<Row>& metric = *column.metric;
        Family family{metric.name, metric.help, {}};
        for (const Row& row : rows) {
            // Without a sampled function every row counts. A row without a figure gives no sample
            // at all, since a 0 would read as a measurement.
            if (metric.sampled != nullptr && !metric.sampled(row)) continue;
            const std::optional<double> value = column.number(row);
            if (!value) continue;
            // With a factor of 1000000, a figure of 33.2951 becomes 33295100 once sampleValue has
            // cut it to 15 digits.
            family.add(rowLabels(columns, row, metric.labelsLeftOut), *value * metric.toBaseUnit);
        }
        // Kept even when empty: writeCheckMetrics may still put earlier samples into it, and
        // writeFamily skips it otherwise.
        families.push_back(std::move(family));
    }
    return families;
}

}  // namespace

std::optional<double> runStartSeconds(const ResultsRun& run) {
    // Only the lengths are tested. The parts are then cut at fixed places, 2024-03-09 giving year
    // 124, month 2 and day 9 as std::tm counts them, so numbers must stand there: std::stoi throws
    // on a part without one.
    if (run.date.size() != 10 || run.time.size() != 8) return std::nullopt;
    std::tm local{};
    local.tm_year = std::stoi(run.date.substr(0, 4)) - 1900;
    local.tm_mon = std::stoi(run.date.substr(5, 2)) - 1;
    local.tm_mday = std::stoi(run.date.substr(8, 2));
    local.tm_hour = std::stoi(run.time.substr(0, 2));
    local.tm_min = std::stoi(run.time.substr(3, 2));
    local.tm_sec = std::stoi(run.time.substr(6, 2));
    local.tm_isdst = -1;  // as the time zone's rules say for that date
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<double>(seconds);
}

void writeSummaryMetrics(std::ostream& out, const std::vector<SummaryRow>& rows, const std::vector<LabelledRun>& runs) {
    Family newest{"cluster_membench_last_run_timestamp_seconds",
                  "Start of the newest run of the label (its file name's local time, converted with the local time zone).",
                  {}};
    std::map<std::string, double> newestByLabel;
    for (const LabelledRun& run : runs) {
        const std::optional<double> started = runStartSeconds(run.run);
        if (!started) continue;
        // emplace leaves an existing entry alone and returns it, so the first dated run of a label
        // sets the time and later ones can only raise it, whatever the order of the runs.
        auto& newestOfLabel = newestByLabel.emplace(run.label, *started).first->second;
        newestOfLabel = std::max(newestOfLabel, *started);
    }
    for (const std::string& label : labelsOf(runs)) {
        const auto found = newestByLabel.find(label);
        if (found != newestByLabel.end()) newest.add({{"label", label}}, found->second);
    }
    for (const Family& family : columnFamilies(summaryColumns(), rows)) writeFamily(out, family);
    writeFamily(out, newest);
}

namespace {

// Each name serves twice: for the family written and, through kCheckMetricNames, for telling
// whether an existing file is a check's. A name missing from that list would make
// metricNoCheckWrites report a check's own metric.
constexpr const char* kPassName = "cluster_membench_check_pass";
constexpr const char* kNotMeasuredName = "cluster_membench_check_not_measured";
constexpr const char* kToleranceName = "cluster_membench_check_tolerance_ratio";
constexpr const char* kFailingName = "cluster_membench_check_failing_hosts";
constexpr const char* kUnmeasuredName = "cluster_membench_check_unmeasured_hosts";
constexpr const char* kNodePassName = "cluster_membench_check_node_pass";
constexpr const char* kNodeCheckedName = "cluster_membench_check_node_timestamp_seconds";
constexpr const char* kCheckedName = "cluster_membench_check_timestamp_seconds";

// The families a check writes besides those of its rows' figure columns.
constexpr const char* kCheckMetricNames[] = {kPassName,      kNotMeasuredName, kToleranceName,
                                             kFailingName,   kUnmeasuredName,  kNodePassName,
                                             kNodeCheckedName, kCheckedName};

std::optional<std::string> labelIn(const Labels& labels, const std::string& name) {
    for (const auto& [label, value] : labels) {
        if (label == name) return value;
    }
    return std::nullopt;
}

}  // namespace

// The check columns are asked for their metrics too, so a new figure column is known without a
// change here. An empty list of samples returns none.
std::optional<std::string> metricNoCheckWrites(const std::vector<MetricSample>& samples) {
    for (const MetricSample& sample : samples) {
        bool known = false;
        for (const char* name : kCheckMetricNames) known = known || sample.name == name;
        for (const Column<CheckRow>& column : checkColumns()) {
            known = known || (column.metric != nullptr && sample.name == column.metric->name);
        }
        if (!known) return sample.name;
    }
    return std::nullopt;
}

void writeCheckMetrics(std::ostream& out, const std::vector<CheckRow>& rows, double tolerance,
                       const std::vector<NodeOutcome>& nodes, double checkedAtSeconds,
                       const std::vector<MetricSample>* earlier) {
    // The check rows' figure columns (the ratio), then the families of their verdicts.
    std::vector<Family> rowFamilies = columnFamilies(checkColumns(), rows);
    Family pass{kPassName,
                "1 when the row passes the check (or is new), 0 when it fails; a row not measured has none.", {}};
    Family notMeasured{kNotMeasuredName,
                       "1 for a row that was not measured (missing from the runs, or of a busy host), with the cause.",
                       {}};
    Family toleranceFamily{kToleranceName, "Share below the reference that still passes.", {}};
    Family failing{kFailingName, "Hosts with a row that fails, or a node that fails or is broken.", {}};
    Family unmeasured{kUnmeasuredName, "Hosts that do not fail but have a row or node that was not measured.", {}};
    Family nodePass{kNodePassName,
                    "1 when the node passes the health check, 0 when it fails (slow), is broken or was not "
                    "measured; outcome and reason say which.",
                    {}};
    Family nodeChecked{kNodeCheckedName, "When the health check last judged the node.", {}};
    Family checked{kCheckedName, "When the health check ran.", {}};
    // What this check judged: with an earlier file, every other node's and host's series stay.
    std::set<std::string> judgedNodes, judgedHosts;
    // Names are compared in escaped form because an earlier file holds them that way; a raw name
    // with a broken byte would not match its old series, which would then stay beside the new one.
    for (const CheckRow& row : rows) judgedHosts.insert(escapedUtf8(row.host));
    for (const NodeOutcome& node : nodes) {
        judgedNodes.insert(escapedUtf8(node.node));
        judgedHosts.insert(escapedUtf8(node.host));
    }
    if (earlier != nullptr) {
        // These families and the figure families take over earlier samples. The tolerance, the two
        // counts and the time of the check are absent because they are made anew for the whole
        // file. The map points into rowFamilies, so that vector must not grow from here on.
        std::map<std::string, Family*> merged = {{kPassName, &pass},
                                                 {kNotMeasuredName, &notMeasured}, {kNodePassName, &nodePass},
                                                 {kNodeCheckedName, &nodeChecked}};
        for (Family& family : rowFamilies) merged.emplace(family.name, &family);
        // Each family's earlier samples come before this check's.
        std::map<std::string, std::vector<std::pair<Labels, std::string>>> kept;
        for (const MetricSample& sample : *earlier) {
            if (merged.find(sample.name) == merged.end()) continue;  // recomputed below (metricNoCheckWrites refuses others)
            const std::optional<std::string> node = labelOf(sample, "node");
            const std::optional<std::string> host = labelOf(sample, "host");
            // Either label is enough to drop a sample: the node times carry a node but no host, so
            // a test of the host alone would keep their old values.
            if ((node && judgedNodes.count(*node) != 0) || (host && judgedHosts.count(*host) != 0)) continue;
            kept[sample.name].emplace_back(Labels(sample.labels.begin(), sample.labels.end()), sample.value);
        }
        for (auto& [name, samples] : kept) {
            auto& into = merged[name]->samples;
            // At the front, since the figure families already hold this check's samples.
            into.insert(into.begin(), samples.begin(), samples.end());
        }
    }
    for (const CheckRow& row : rows) {
        const Labels labels = rowLabels(checkColumns(), row);
        const CheckVerdictFacts& verdict = checkVerdictFacts(row.verdict);
        if (verdict.outcome == Outcome::NotMeasured) {
            Labels withCause = labels;
            // A verdict of this outcome must have a cause, as it is read here without a test. The
            // row gets no pass sample, so it counts neither as passing nor as failing.
            withCause.emplace_back("cause", causeFacts(*verdict.cause).text);
            notMeasured.add(withCause, 1);
        } else {
            pass.add(labels, verdict.outcome == Outcome::Pass ? 1.0 : 0.0);
        }
    }
    for (const NodeOutcome& node : nodes) {
        // Outcome and reason are labels, so a node that goes from failing to passing starts a new
        // series. Its earlier one has to be gone by now, or both would stand in the file.
        nodePass.add({{"node", node.node},
                      {"host", node.host},
                      {"outcome", outcomeFacts(node.outcome).metricLabel},
                      {"reason", node.reason}},
                     node.outcome == Outcome::Pass ? 1.0 : 0.0);
        nodeChecked.add({{"node", node.node}}, checkedAtSeconds);
    }
    // The hosts that fail and those not measured, over what the file holds now.
    std::set<std::string> failingHosts, unmeasuredHosts;
    // Samples of this check hold raw names and earlier ones escaped names; escaping both makes one
    // host count once.
    const auto hostOf = [](const Labels& labels) { return escapedUtf8(labelIn(labels, "host").value_or("")); };
    for (const auto& [labels, value] : pass.samples) {
        if (value == "0") failingHosts.insert(hostOf(labels));
    }
    for (const auto& [labels, value] : notMeasured.samples) unmeasuredHosts.insert(hostOf(labels));
    for (const auto& [labels, value] : nodePass.samples) {
        const std::string outcome = labelIn(labels, "outcome").value_or("");
        // Only the label text is known for earlier nodes, so outcomes are compared by it. Failing
        // and broken nodes both count as failing; a passing node adds its host to neither set.
        if (outcome == outcomeFacts(Outcome::NotMeasured).metricLabel) {
            unmeasuredHosts.insert(hostOf(labels));
        } else if (outcome != outcomeFacts(Outcome::Pass).metricLabel) {
            failingHosts.insert(hostOf(labels));
        }
    }
    // Failing wins: with host a failing in one row and unmeasured in another, and host b only
    // unmeasured, the counts are 1 and 1.
    for (const std::string& host : failingHosts) unmeasuredHosts.erase(host);
    // A check of rows alone, with no node times taken over either, leaves this family empty and so
    // unwritten.
    if (!nodes.empty() || !nodeChecked.samples.empty()) checked.add({}, checkedAtSeconds);
    toleranceFamily.add({}, tolerance);
    failing.add({}, static_cast<double>(failingHosts.size()));
    unmeasured.add({}, static_cast<double>(unmeasuredHosts.size()));
    for (const Family& family : rowFamilies) writeFamily(out, family);
    for (const Family* family : {&pass, &notMeasured, &toleranceFamily, &failing, &unmeasured, &nodePass, &nodeChecked,
                                 &checked}) {
        writeFamily(out, *family);
    }
}
