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

using Labels = std::vector<std::pair<const char*, std::string>>;

// One metric family: its help and type once, then its samples.
struct Family {
    const char* name;
    std::string help;
    std::vector<std::pair<Labels, double>> samples;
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
        out << ' ' << sampleValue(value) << '\n';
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
        median.samples.push_back({labels, row.medianMillionsPerSecond * kMillion});
        minimum.samples.push_back({labels, row.minMillionsPerSecond * kMillion});
        maximum.samples.push_back({labels, row.maxMillionsPerSecond * kMillion});
        spread.samples.push_back({labels, row.spread});
        runCount.samples.push_back({labels, static_cast<double>(row.runs)});
        if (row.role == Role::Worker) slow.samples.push_back({labels, row.slow ? 1.0 : 0.0});
        // A process's memory is the same for every workload: once, with the first.
        if (row.peakResidentMib && row.workload == kWorkloadOrder[0]) {
            memory.samples.push_back({{{"label", row.label}, {"role", roleName(row.role)}, {"host", row.host}},
                                      *row.peakResidentMib * kMebibyte});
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
        if (found != newestByLabel.end()) newest.samples.push_back({{{"label", label}}, found->second});
    }
    for (const Family* family : {&median, &minimum, &maximum, &spread, &runCount, &slow, &memory, &newest}) {
        writeFamily(out, *family);
    }
}

void writeCheckMetrics(std::ostream& out, const std::vector<CheckRow>& rows, double tolerance,
                       const std::vector<NodeOutcome>& nodes, double checkedAtSeconds) {
    Family ratio{"cluster_membench_check_ratio",
                 "Median rate of the runs over the reference's, per host, workload and role.", {}};
    Family pass{"cluster_membench_check_pass",
                "1 when the row passes the check (or is new), 0 when it fails or is missing from the runs.", {}};
    Family toleranceFamily{"cluster_membench_check_tolerance_ratio",
                           "Share below the reference that still passes.", {}};
    Family failing{"cluster_membench_check_failing_hosts", "Hosts with a row that fails or is missing.", {}};
    Family nodePass{"cluster_membench_check_node_pass",
                    "1 when the node passes the health check, 0 when it fails (slow) or is broken; outcome and "
                    "reason say which.",
                    {}};
    Family checked{"cluster_membench_check_timestamp_seconds", "When the health check ran.", {}};
    std::set<std::string> failingHosts;
    for (const CheckRow& row : rows) {
        const Labels labels = {{"host", row.host}, {"workload", workloadFacts(row.workload).name},
                               {"role", roleName(row.role)}};
        if (row.ratio) ratio.samples.push_back({labels, *row.ratio});
        const bool fails = rowFails(row);
        pass.samples.push_back({labels, fails ? 0.0 : 1.0});
        if (fails) failingHosts.insert(row.host);
    }
    for (const NodeOutcome& node : nodes) {
        const bool passes = node.verdict == NodeVerdict::Pass;
        nodePass.samples.push_back({{{"node", node.node},
                                     {"host", node.host},
                                     {"outcome", nodeVerdictName(node.verdict)},
                                     {"reason", node.reason}},
                                    passes ? 1.0 : 0.0});
        if (!passes) failingHosts.insert(node.host);
    }
    if (!nodes.empty()) checked.samples.push_back({{}, checkedAtSeconds});
    toleranceFamily.samples.push_back({{}, tolerance});
    failing.samples.push_back({{}, static_cast<double>(failingHosts.size())});
    for (const Family* family : {&ratio, &pass, &toleranceFamily, &failing, &nodePass, &checked}) {
        writeFamily(out, *family);
    }
}
