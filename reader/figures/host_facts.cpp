#include "reader/figures/host_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "driver/host_facts.h"
#include "reader/figures/statistics.h"

namespace {

// Rank r's host in a run: rank 0's from the file name, a worker's from its lines.
std::map<int, std::string> hostsByRank(const ResultsRun& run) {
    std::map<int, std::string> hosts;
    for (const ResultRow& row : run.rows) hosts.emplace(row.rank, row.processor);
    return hosts;
}

void addRun(HostFactSet& set, const LabelledRun& run, int rank) {
    const auto facts = run.factsByRank.find(rank);
    if (facts == run.factsByRank.end()) return;
    set.recorded = true;
    for (const auto& [key, value] : facts->second) {
        if (value) set.values[key].insert(*value);
    }
}

// The text as a number; false where it is none (a record written by hand, say).
bool numberOf(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

bool isBytes(const std::string& key) {
    return key.size() > 6 && key.compare(key.size() - 6, 6, "_bytes") == 0;
}

}  // namespace

std::string shownValue(const std::string& key, const std::string& value) {
    double bytes = 0;
    if (!isBytes(key) || value.find_first_not_of("0123456789") != std::string::npos || !numberOf(value, bytes)) return value;
    char text[32];
    std::snprintf(text, sizeof text, "%.3g GiB", bytes / 1073741824.0);
    return text;
}

namespace {

const char* labelOfFact(const std::string& key) {
    for (const FactName& name : kFactNames) {
        if (key == name.key) return name.label;
    }
    return nullptr;
}

// Facts that differ from host to host by their nature, or are compared by size below.
bool comparedAsText(const std::string& key) {
    return key != "host" && key != "rank" && key != "memory_available_bytes" && key != "load_average";
}

// The value most of the other hosts share (more than half of those that know the fact), if any.
std::string majorityOf(const std::vector<std::string>& values, std::size_t hosts) {
    std::map<std::string, std::size_t> counts;
    for (const std::string& value : values) ++counts[value];
    for (const auto& [value, count] : counts) {
        if (2 * count > hosts) return value;
    }
    return "";
}

// A difference of size: less than half the memory available, or twice the load (and over 1).
std::string sizeDifference(const std::string& key, double value, const std::vector<double>& others) {
    if (others.empty()) return "";
    const double middle = median(others);
    const bool differs = key == "memory_available_bytes" ? value < 0.5 * middle : value > std::max(1.0, 2 * middle);
    if (!differs) return "";
    char text[128];
    if (isBytes(key)) {
        std::snprintf(text, sizeof text, "%s %.3g GiB (others %.3g GiB)", labelOfFact(key), value / 1073741824.0,
                      middle / 1073741824.0);
    } else {
        std::snprintf(text, sizeof text, "%s %.3g (others %.3g)", labelOfFact(key), value, middle);
    }
    return text;
}

}  // namespace

std::string factValue(const HostFactSet& facts, const std::string& key) {
    const auto found = facts.values.find(key);
    if (found == facts.values.end()) return "";
    std::string joined;
    for (const std::string& value : found->second) joined += (joined.empty() ? "" : " | ") + value;
    return joined;
}

std::vector<HostFactSet> hostFacts(const std::vector<LabelledRun>& runs, bool poolLabels) {
    std::vector<HostFactSet> sets;
    std::unordered_map<std::string, std::size_t> index;  // label + '\0' + host
    for (const LabelledRun& run : runs) {
        const std::string label = poolLabels ? "" : run.label;
        for (const auto& [rank, host] : hostsByRank(run.run)) {
            const auto found = index.emplace(label + '\0' + host, sets.size());
            if (found.second) sets.push_back(HostFactSet{label, host, "", false, {}});
            addRun(sets[found.first->second], run, rank);
        }
    }
    return sets;
}

std::vector<HostFactSet> hostFactsByRun(const std::vector<LabelledRun>& runs) {
    std::vector<HostFactSet> rows;
    for (const HostFactSet& host : hostFacts(runs, false)) {
        // Where every run of the host recorded the same facts, one row; otherwise one per run.
        std::vector<HostFactSet> perRun;
        for (const LabelledRun& run : runs) {
            if (run.label != host.label) continue;
            HostFactSet set{host.label, host.host, run.run.file, false, {}};
            for (const auto& [rank, name] : hostsByRank(run.run)) {
                if (name == host.host) addRun(set, run, rank);
            }
            if (set.recorded) perRun.push_back(set);
        }
        const bool agree = std::all_of(perRun.begin(), perRun.end(), [&](const HostFactSet& set) {
            return set.values == perRun.front().values;
        });
        if (agree || perRun.size() < 2) {
            rows.push_back(host);
        } else {
            rows.insert(rows.end(), perRun.begin(), perRun.end());
        }
    }
    return rows;
}

const HostFactSet* factsOfHost(const std::vector<HostFactSet>& all, const std::string& label, const std::string& host) {
    for (const HostFactSet& set : all) {
        if (set.label == label && set.host == host) return &set;
    }
    return nullptr;
}

std::string factDifferences(const std::vector<HostFactSet>& all, const std::string& label, const std::string& host) {
    const HostFactSet* target = factsOfHost(all, label, host);
    if (target == nullptr || !target->recorded) return "facts unknown";
    std::vector<const HostFactSet*> others;
    for (const HostFactSet& set : all) {
        if (set.label == label && set.host != host && set.recorded) others.push_back(&set);
    }
    if (others.empty()) return "facts of no other host to compare with";
    std::string differences;
    for (const FactName& name : kFactNames) {
        const std::string key = name.key;
        const std::string value = factValue(*target, key);
        if (value.empty()) continue;
        std::string difference;
        if (comparedAsText(key)) {
            std::vector<std::string> values;
            for (const HostFactSet* other : others) {
                const std::string otherValue = factValue(*other, key);
                if (!otherValue.empty()) values.push_back(otherValue);
            }
            const std::string majority = majorityOf(values, values.size());
            if (!majority.empty() && majority != value) {
                difference = std::string(name.label) + " " + shownValue(key, value) + " (others " + shownValue(key, majority) + ")";
            }
        } else if (double size = 0; key != "host" && key != "rank" && numberOf(value, size)) {
            std::vector<double> sizes;
            for (const HostFactSet* other : others) {
                double otherSize = 0;
                if (numberOf(factValue(*other, key), otherSize)) sizes.push_back(otherSize);
            }
            difference = sizeDifference(key, size, sizes);
        }
        if (!difference.empty()) differences += (differences.empty() ? "" : "; ") + difference;
    }
    return differences.empty() ? "no difference in the recorded facts" : differences;
}

std::vector<std::pair<std::string, std::string>> knownFacts(const HostFactSet& facts) {
    std::vector<std::pair<std::string, std::string>> known;
    for (const FactName& name : kFactNames) {
        const std::string value = factValue(facts, name.key);
        if (!value.empty()) known.emplace_back(name.key, value);
    }
    return known;
}

std::string factSummary(const std::vector<std::pair<std::string, std::string>>& facts) {
    std::string text;
    for (const auto& [key, value] : facts) {
        const char* label = labelOfFact(key);
        if (label == nullptr || key == "host") continue;
        text += (text.empty() ? "" : "; ") + std::string(label) + " " + shownValue(key, value);
    }
    return text;
}
