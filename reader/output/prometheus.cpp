#include "reader/output/prometheus.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "reader/figures/statistics.h"
#include "reader/input/text_checks.h"

namespace {

// A sample's value as Go's parser reads it: 15 significant digits (the figures come from six,
// so the scaling to base units leaves no binary noise such as 33295099.999999996), "+Inf",
// "-Inf" or "NaN".
std::string sampleValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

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
    std::vector<std::pair<Labels, std::string>> samples;

    void add(Labels labels, double value) { samples.emplace_back(std::move(labels), sampleValue(value)); }
};

void writeFamily(std::ostream& out, const Family& family) {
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

Labels rowLabels(const SummaryRow& row) {
    return {{"label", row.label}, {"workload", workloadFacts(row.workload).name}, {"role", roleName(row.role)},
            {"host", row.host}};
}

constexpr double kMillion = 1e6;
constexpr double kMebibyte = 1048576.0;

}  // namespace

std::optional<double> runStartSeconds(const ResultsRun& run) {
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
    Family median{"cluster_membench_rate_median_operations_per_second",
                  "Median rate of the host's processes over the runs (rank 0 alone for role baseline).", {}};
    Family minimum{"cluster_membench_rate_min_operations_per_second", "Lowest rate of the host's processes.", {}};
    Family maximum{"cluster_membench_rate_max_operations_per_second", "Highest rate of the host's processes.", {}};
    Family spread{"cluster_membench_rate_spread_ratio",
                  "Robust relative spread of the rates: 1.4826 x median absolute deviation / median.", {}};
    Family runCount{"cluster_membench_runs", "Results files that gave figures to the row.", {}};
    Family slow{"cluster_membench_host_slow",
                "1 when the host is more than " + slowMargins() + " below the median of its label's hosts.", {}};
    Family memory{"cluster_membench_peak_resident_memory_bytes",
                  "Median peak resident memory of the host's processes, where the runs recorded it.", {}};
    Family newest{"cluster_membench_last_run_timestamp_seconds",
                  "Start of the newest run of the label (its file name's local time, converted with the local time zone).",
                  {}};
    for (const SummaryRow& row : rows) {
        const Labels labels = rowLabels(row);
        median.add(labels, row.medianMillionsPerSecond * kMillion);
        minimum.add(labels, row.minMillionsPerSecond * kMillion);
        maximum.add(labels, row.maxMillionsPerSecond * kMillion);
        spread.add(labels, row.spread);
        runCount.add(labels, static_cast<double>(row.runs));
        if (row.role == Role::Worker) slow.add(labels, row.slow ? 1.0 : 0.0);
        // A process's memory is the same for every workload: once, with the first.
        if (row.peakResidentMib && row.workload == kWorkloadOrder[0]) {
            memory.add({{"label", row.label}, {"role", roleName(row.role)}, {"host", row.host}},
                       *row.peakResidentMib * kMebibyte);
        }
    }
    std::map<std::string, double> newestByLabel;
    for (const LabelledRun& run : runs) {
        const std::optional<double> started = runStartSeconds(run.run);
        if (!started) continue;
        auto& newestOfLabel = newestByLabel.emplace(run.label, *started).first->second;
        newestOfLabel = std::max(newestOfLabel, *started);
    }
    for (const std::string& label : labelsOf(runs)) {
        const auto found = newestByLabel.find(label);
        if (found != newestByLabel.end()) newest.add({{"label", label}}, found->second);
    }
    for (const Family* family : {&median, &minimum, &maximum, &spread, &runCount, &slow, &memory, &newest}) {
        writeFamily(out, *family);
    }
}

namespace {

constexpr const char* kRatioName = "cluster_membench_check_ratio";
constexpr const char* kPassName = "cluster_membench_check_pass";
constexpr const char* kNotMeasuredName = "cluster_membench_check_not_measured";
constexpr const char* kToleranceName = "cluster_membench_check_tolerance_ratio";
constexpr const char* kFailingName = "cluster_membench_check_failing_hosts";
constexpr const char* kUnmeasuredName = "cluster_membench_check_unmeasured_hosts";
constexpr const char* kNodePassName = "cluster_membench_check_node_pass";
constexpr const char* kNodeCheckedName = "cluster_membench_check_node_timestamp_seconds";
constexpr const char* kCheckedName = "cluster_membench_check_timestamp_seconds";

constexpr const char* kCheckMetricNames[] = {kRatioName,      kPassName,      kNotMeasuredName,
                                             kToleranceName,  kFailingName,   kUnmeasuredName,
                                             kNodePassName,   kNodeCheckedName, kCheckedName};

std::optional<std::string> labelIn(const Labels& labels, const std::string& name) {
    for (const auto& [label, value] : labels) {
        if (label == name) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> metricNoCheckWrites(const std::vector<MetricSample>& samples) {
    for (const MetricSample& sample : samples) {
        bool known = false;
        for (const char* name : kCheckMetricNames) known = known || sample.name == name;
        if (!known) return sample.name;
    }
    return std::nullopt;
}

void writeCheckMetrics(std::ostream& out, const std::vector<CheckRow>& rows, double tolerance,
                       const std::vector<NodeOutcome>& nodes, double checkedAtSeconds,
                       const std::vector<MetricSample>* earlier) {
    Family ratio{kRatioName, "Median rate of the runs over the reference's, per host, workload and role.", {}};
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
    for (const CheckRow& row : rows) judgedHosts.insert(escapedUtf8(row.host));
    for (const NodeOutcome& node : nodes) {
        judgedNodes.insert(escapedUtf8(node.node));
        judgedHosts.insert(escapedUtf8(node.host));
    }
    if (earlier != nullptr) {
        std::map<std::string, Family*> merged = {{kRatioName, &ratio},       {kPassName, &pass},
                                                 {kNotMeasuredName, &notMeasured}, {kNodePassName, &nodePass},
                                                 {kNodeCheckedName, &nodeChecked}};
        for (const MetricSample& sample : *earlier) {
            const auto family = merged.find(sample.name);
            if (family == merged.end()) continue;  // recomputed below (metricNoCheckWrites refuses others)
            const std::optional<std::string> node = labelOf(sample, "node");
            const std::optional<std::string> host = labelOf(sample, "host");
            if ((node && judgedNodes.count(*node) != 0) || (host && judgedHosts.count(*host) != 0)) continue;
            family->second->samples.emplace_back(Labels(sample.labels.begin(), sample.labels.end()), sample.value);
        }
    }
    for (const CheckRow& row : rows) {
        const Labels labels = {{"host", row.host}, {"workload", workloadFacts(row.workload).name},
                               {"role", roleName(row.role)}};
        if (row.ratio) ratio.add(labels, *row.ratio);
        const CheckVerdictFacts& verdict = checkVerdictFacts(row.verdict);
        if (verdict.outcome == Outcome::NotMeasured) {
            Labels withCause = labels;
            withCause.emplace_back("cause", causeFacts(*verdict.cause).text);
            notMeasured.add(withCause, 1);
        } else {
            pass.add(labels, verdict.outcome == Outcome::Pass ? 1.0 : 0.0);
        }
    }
    for (const NodeOutcome& node : nodes) {
        nodePass.add({{"node", node.node},
                      {"host", node.host},
                      {"outcome", outcomeFacts(node.outcome).metricLabel},
                      {"reason", node.reason}},
                     node.outcome == Outcome::Pass ? 1.0 : 0.0);
        nodeChecked.add({{"node", node.node}}, checkedAtSeconds);
    }
    // The hosts that fail and those not measured, over what the file holds now.
    std::set<std::string> failingHosts, unmeasuredHosts;
    const auto hostOf = [](const Labels& labels) { return escapedUtf8(labelIn(labels, "host").value_or("")); };
    for (const auto& [labels, value] : pass.samples) {
        if (value == "0") failingHosts.insert(hostOf(labels));
    }
    for (const auto& [labels, value] : notMeasured.samples) unmeasuredHosts.insert(hostOf(labels));
    for (const auto& [labels, value] : nodePass.samples) {
        const std::string outcome = labelIn(labels, "outcome").value_or("");
        if (outcome == outcomeFacts(Outcome::NotMeasured).metricLabel) {
            unmeasuredHosts.insert(hostOf(labels));
        } else if (outcome != outcomeFacts(Outcome::Pass).metricLabel) {
            failingHosts.insert(hostOf(labels));
        }
    }
    for (const std::string& host : failingHosts) unmeasuredHosts.erase(host);
    if (!nodes.empty() || !nodeChecked.samples.empty()) checked.add({}, checkedAtSeconds);
    toleranceFamily.add({}, tolerance);
    failing.add({}, static_cast<double>(failingHosts.size()));
    unmeasured.add({}, static_cast<double>(unmeasuredHosts.size()));
    for (const Family* family : {&ratio, &pass, &notMeasured, &toleranceFamily, &failing, &unmeasured, &nodePass,
                                 &nodeChecked, &checked}) {
        writeFamily(out, *family);
    }
}
