/*
 * Gathers the facts that ranks recorded into one set per host, node or run, and tells from them
 * how a host differs from the others and whether it was busy. Sets come from a list of runs or
 * from a record's folders; hostFactTable then counts the texts and sorts the sizes per label, and
 * factDifferences compares one host with those totals. A set is compared through its joined text,
 * so sets must be filled before the table is built. Busy hosts are found straight from the runs,
 * without a table.
 */
#include "reader/figures/host_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "reader/figures/statistics.h"
#include "records/host_facts_record.h"

namespace {

// Rank r's host in a run: rank 0's from the file name, a worker's from its lines.
std::vector<std::pair<int, const std::string*>> hostsByRank(const ResultsRun& run) {
    std::vector<std::pair<int, const std::string*>> hosts;
    hosts.reserve(run.hostOfRank.size());
    for (std::size_t rank = 0; rank < run.hostOfRank.size(); ++rank) {
        // Points into the run's own host names, so the result may be used only while the run lives
        // and its hosts stay unchanged.
        hosts.emplace_back(static_cast<int>(rank), &run.hosts[run.hostOfRank[rank]]);
    }
    return hosts;
}

void addRun(HostFactSet& set, const LabelledRun& run, int rank) {
    const auto facts = run.factsByRank.find(rank);
    // A rank without facts leaves the set untouched: `recorded` stays false unless some rank has
    // an entry, even one whose facts are all unknown.
    if (facts == run.factsByRank.end()) return;
    set.recorded = true;
    for (const FactName& name : kFactNames) {
        // The values are a set, so ranks that agree add one value between them and only differing
        // ranks leave several.
        if (const std::optional<std::string>& value = facts->second[name.fact]) set.values[static_cast<std::size_t>(name.fact)].insert(*value);
    }
}

// The text as a number; false where it is none (a record written by hand, say).
bool numberOf(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end must be the text's end: "12
    // kB" is refused, as are "inf" and "nan". Empty text needs its own test, since there the end
    // matches at once. `value` is overwritten even when the result is false, so callers must test
    // the result first.
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

}  // namespace

std::string shownValue(Fact fact, const std::string& value) {
    double bytes = 0;
    // Only plain digits are converted: strtod alone would also take "-1" or "1e9". Joined values
    // such as "1 | 2" hold other characters and come back unchanged. 25232932864 bytes become
    // "23.5 GiB".
    if (factName(fact).kind != FactKind::Bytes || value.find_first_not_of("0123456789") != std::string::npos ||
        !numberOf(value, bytes)) {
        return value;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g GiB", bytes / 1073741824.0);
    return text;
}

namespace {

// A difference of size: less than half the memory available, or twice the load (and over 1),
// of the others' middle value.
std::string sizeDifference(Fact fact, double value, double middle) {
    const FactName& name = factName(fact);
    const bool bytes = name.kind == FactKind::Bytes;
    // One-sided on purpose of the comparison: more memory or less load than the others is no
    // difference. The floor of 1 keeps idle hosts quiet: load 0.9 against a middle of 0.1 is not
    // reported, while 5 against 2 is, being over 4.
    const bool differs = bytes ? value < 0.5 * middle : value > std::max(1.0, 2 * middle);
    if (!differs) return "";
    char text[128];
    if (bytes) {
        std::snprintf(text, sizeof text, "%s %.3g GiB (others %.3g GiB)", name.label, value / 1073741824.0,
                      middle / 1073741824.0);
    } else {
        std::snprintf(text, sizeof text, "%s %.3g (others %.3g)", name.label, value, middle);
    }
    return text;
}

}  // namespace

std::string factValue(const HostFactSet& facts, Fact fact) {
    std::string joined;
    for (const std::string& value : facts.values[static_cast<std::size_t>(fact)]) {
        // The set yields its values sorted, so two hosts with the same values give the same text
        // whatever order their ranks came in; the majority count relies on this.
        joined += (joined.empty() ? "" : " | ") + value;
    }
    return joined;
}

std::vector<HostFactSet> hostFacts(const std::vector<LabelledRun>& runs, bool poolLabels) {
    std::vector<HostFactSet> sets;
    GroupIndex index;  // by label and host
    for (const LabelledRun& run : runs) {
        // Pooling gives every run the same empty label, so a host seen under two labels falls into
        // one set.
        const std::string label = poolLabels ? "" : run.label;
        for (const auto& [rank, host] : hostsByRank(run.run)) {
            bool added = false;
            const std::size_t place = positionOf(index, hostKey(label, *host), &added);
            // Appended as soon as the index takes a new key, which keeps the key's place equal to
            // the set's position in `sets`.
            if (added) sets.push_back(HostFactSet{label, *host, "", false, {}});
            addRun(sets[place], run, rank);
        }
    }
    return sets;
}

std::vector<HostFactSet> nodeFactSets(const std::vector<NodeRun>& runs,
                                      const std::optional<std::map<std::string, Outcome>>& outcomes,
                                      std::vector<std::string>& notes) {
    std::vector<HostFactSet> sets;
    std::map<std::string, std::size_t> setOfNode;
    std::map<std::string, bool> broken;
    for (const NodeRun& run : runs) {
        const auto found = setOfNode.emplace(run.node, sets.size());
        // Done before the reference below is taken, because growing the vector would invalidate
        // it.
        if (found.second) sets.push_back(HostFactSet{"", run.host, "", false, {}});
        HostFactSet& set = sets[found.first->second];
        if (run.end == StepEnd::ExitStatus || run.end == StepEnd::TimedOut) broken[run.node] = true;
        // Skipped only after the set exists, so a node without any measured run still gets a row,
        // with nothing recorded.
        if (run.end == StepEnd::NotMeasured) continue;  // no run was made there
        for (const auto& [rank, facts] : factsInRunFolder(run.folder, notes)) {
            set.recorded = true;
            for (const FactName& name : kFactNames) {
                if (const std::optional<std::string>& value = facts[name.fact]) {
                    set.values[static_cast<std::size_t>(name.fact)].insert(*value);
                }
            }
        }
    }
    // Each node's outcome, and its place in the order of what to look at first.
    const auto place = [](Outcome outcome) {
        switch (outcome) {
            case Outcome::Broken: return 0;
            case Outcome::Fail: return 1;
            case Outcome::NotMeasured: return 2;
            case Outcome::Pass: return 3;
        }
        return 3;
    };
    std::vector<std::pair<int, HostFactSet>> ordered;
    for (const auto& [node, index] : setOfNode) {
        HostFactSet set = sets[index];
        int order = 3;
        if (outcomes) {
            const auto outcome = outcomes->find(node);
            // A node missing from the given outcomes is still shown, sorted among those not
            // measured.
            set.label = outcome == outcomes->end() ? "not judged" : outcomeFacts(outcome->second).name;
            order = outcome == outcomes->end() ? 2 : place(outcome->second);
        } else {
            set.label = broken.count(node) ? outcomeFacts(Outcome::Broken).name : "checked";
            order = broken.count(node) ? 0 : 3;
        }
        set.file = node;  // the node, where a run's file would stand
        // One number sorts by outcome first and by the record's order second: the sixth node
        // (index 5), if failing, gets 1000005. The map runs by node name, so the index is what
        // brings back the record's order. Indexes must stay below 1000000 or the groups would mix.
        ordered.emplace_back(order * 1000000 + static_cast<int>(index), std::move(set));
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HostFactSet> result;
    for (auto& [order, set] : ordered) result.push_back(std::move(set));
    return result;
}

std::vector<HostFactSet> hostFactsByRun(const std::vector<LabelledRun>& runs) {
    // Each run's ranks by host, and each label's runs, found once: linear in runs and hosts.
    std::vector<std::unordered_map<std::string, std::vector<int>>> ranksOfHost(runs.size());
    std::unordered_map<std::string, std::vector<std::size_t>> runsOfLabel;
    for (std::size_t index = 0; index < runs.size(); ++index) {
        for (const auto& [rank, name] : hostsByRank(runs[index].run)) ranksOfHost[index][*name].push_back(rank);
        runsOfLabel[runs[index].label].push_back(index);
    }
    std::vector<HostFactSet> rows;
    // The pooled row of each label and host sets the order of the result; its own runs are then
    // gathered again one by one to see whether they agree.
    for (const HostFactSet& host : hostFacts(runs, false)) {
        // Where every run of the host recorded the same facts, one row; otherwise one per run.
        std::vector<HostFactSet> perRun;
        for (const std::size_t index : runsOfLabel[host.label]) {
            const auto ranks = ranksOfHost[index].find(host.host);
            if (ranks == ranksOfHost[index].end()) continue;
            HostFactSet set{host.label, host.host, runs[index].run.file, false, {}};
            for (const int rank : ranks->second) addRun(set, runs[index], rank);
            // A run in which the host recorded nothing is left out, so it neither counts as a
            // disagreement nor gets a row.
            if (set.recorded) perRun.push_back(set);
        }
        const bool agree = std::all_of(perRun.begin(), perRun.end(), [&](const HostFactSet& set) {
            return set.values == perRun.front().values;
        });
        // With one differing run among three, all three get a row, each naming its file; the
        // single row for agreeing runs has no file. A host without facts also lands here and keeps
        // its unrecorded row.
        if (agree || perRun.size() < 2) {
            rows.push_back(host);
        } else {
            rows.insert(rows.end(), perRun.begin(), perRun.end());
        }
    }
    return rows;
}

namespace {

// The middle of the sorted values with one occurrence of `left` taken out (as median() would
// give it for the rest).
double medianWithout(const std::vector<double>& sorted, double left) {
    // `left` must be one of the values and another must remain. For {1, 2, 4, 8} without 2, `out`
    // is 1, the rest reads as 1, 4, 8 and the middle is 4; nothing is copied, so only the search
    // grows with the number of hosts.
    const std::size_t out = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), left) - sorted.begin());
    const auto at = [&](std::size_t index) { return sorted[index < out ? index : index + 1]; };
    const std::size_t count = sorted.size() - 1;
    const std::size_t middle = count / 2;
    // Each half is divided before adding, so two very large values cannot overflow.
    return count % 2 ? at(middle) : at(middle - 1) / 2 + at(middle) / 2;
}

}  // namespace

HostFactTable hostFactTable(std::vector<HostFactSet> sets) {
    HostFactTable table;
    table.sets = std::move(sets);
    for (std::size_t index = 0; index < table.sets.size(); ++index) {
        const HostFactSet& set = table.sets[index];
        // Entered before unrecorded sets are skipped, so that each key's place is its set's index.
        // This needs every pair of label and host to occur once in `sets`.
        positionOf(table.byLabelAndHost, hostKey(set.label, set.host));
        if (!set.recorded) continue;
        LabelFacts& label = table.byLabel[set.label];
        ++label.recorded;
        for (const FactName& name : kFactNames) {
            const std::size_t at = static_cast<std::size_t>(name.fact);
            // A host whose ranks differ counts once, under its joined text. Such a text is no
            // number, so for a fact compared by size the host is left out.
            const std::string value = factValue(set, name.fact);
            if (value.empty()) continue;
            double size = 0;
            if (name.comparison == FactComparison::ByMajority) {
                LabelFacts::TextFact& fact = label.texts[at];
                ++fact.known;
                ++fact.counts[value];
            } else if (name.comparison == FactComparison::BySize && numberOf(value, size)) {
                label.sizes[at].push_back(size);
            }
        }
    }
    for (auto& [labelName, label] : table.byLabel) {
        for (LabelFacts::TextFact& fact : label.texts) {
            for (const auto& [value, count] : fact.counts) {
                // Keeps the two highest counts in one pass. Ties go to the smaller text, so the
                // unordered map's order cannot change the result: "madvise" and "always" with 3
                // hosts each give "always" first and "madvise" second.
                if (count > fact.first.second || (count == fact.first.second && value < fact.first.first)) {
                    fact.second = fact.first;
                    fact.first = {value, count};
                } else if (count > fact.second.second || (count == fact.second.second && value < fact.second.first)) {
                    fact.second = {value, count};
                }
            }
        }
        // medianWithout finds a value by binary search and reads the middle by index, so it needs
        // sorted sizes.
        for (std::vector<double>& sizes : label.sizes) std::sort(sizes.begin(), sizes.end());
    }
    return table;
}

const HostFactSet* factsOfHost(const HostFactTable& all, const std::string& label, const std::string& host) {
    const std::optional<std::size_t> place = findPosition(all.byLabelAndHost, hostKey(label, host));
    return place ? &all.sets[*place] : nullptr;
}

std::string factDifferences(const HostFactTable& all, const std::string& label, const std::string& host) {
    const HostFactSet* target = factsOfHost(all, label, host);
    if (target == nullptr || !target->recorded) return "facts unknown";
    // The label is present, since a recorded set entered it when the table was built.
    const LabelFacts& facts = all.byLabel.at(label);
    if (facts.recorded < 2) return "facts of no other host to compare with";
    std::string differences;
    for (const FactName& name : kFactNames) {
        const std::size_t at = static_cast<std::size_t>(name.fact);
        const std::string value = factValue(*target, name.fact);
        if (value.empty()) continue;
        std::string difference;
        if (name.comparison == FactComparison::ByMajority) {
            // The value more than half of the other hosts that know the fact share, if any: one
            // of the two most shared, and not the host's own (its own agrees).
            const LabelFacts::TextFact& fact = facts.texts[at];
            // Cannot wrap below zero: this host knows the fact, so it is among those counted.
            const std::size_t others = fact.known - 1;
            const auto& candidate = fact.first.first != value ? fact.first : fact.second;
            // Say 3 hosts have "madvise" and 2 "never". For a "never" host the others are 4 and 2
            // * 3 > 4, so it differs; for a "madvise" host 2 * 2 > 4 is false, so it does not. A
            // zero count means that no second value exists.
            if (candidate.second > 0 && candidate.first != value && 2 * candidate.second > others) {
                difference = std::string(name.label) + " " + shownValue(name.fact, value) + " (others " +
                             shownValue(name.fact, candidate.first) + ")";
            }
        } else if (double size = 0; name.comparison == FactComparison::BySize && numberOf(value, size)) {
            const std::vector<double>& sizes = facts.sizes[at];
            // The host's own size is in the list, parsed from the same text, as medianWithout
            // requires; with a single size nothing would be left to compare.
            if (sizes.size() > 1) difference = sizeDifference(name.fact, size, medianWithout(sizes, size));
        }
        if (!difference.empty()) differences += (differences.empty() ? "" : "; ") + difference;
    }
    return differences.empty() ? "no difference in the recorded facts" : differences;
}

std::vector<std::pair<Fact, std::string>> knownFacts(const HostFactSet& facts) {
    std::vector<std::pair<Fact, std::string>> known;
    for (const FactName& name : kFactNames) {
        const std::string value = factValue(facts, name.fact);
        // Unknown facts are dropped here, so factSummary never shows a label without a value.
        if (!value.empty()) known.emplace_back(name.fact, value);
    }
    return known;
}

std::string factSummary(const std::vector<std::pair<Fact, std::string>>& facts) {
    std::string text;
    for (const auto& [fact, value] : facts) {
        if (fact == Fact::Host) continue;
        text += (text.empty() ? "" : "; ") + std::string(factName(fact).label) + " " + shownValue(fact, value);
    }
    return text;
}

std::map<std::string, std::string> busyHosts(const std::vector<LabelledRun>& runs, double busyLoad) {
    std::map<std::string, std::string> busy;
    for (const HostFactSet& host : hostFacts(runs, true)) {
        double cpus = 0, load = 0, value = 0;
        for (const std::string& text : host.values[static_cast<std::size_t>(Fact::Threads)]) {
            // The smallest count of at least 1 is kept and set against the highest load below, so
            // ranks that disagree lean towards busy. Zero stands for no usable count.
            if (numberOf(text, value) && value >= 1 && (cpus == 0 || value < cpus)) cpus = value;
        }
        for (const std::string& text : host.values[static_cast<std::size_t>(Fact::LoadAverage)]) {
            if (numberOf(text, value)) load = std::max(load, value);
        }
        double steal = 0;
        for (const std::string& text : host.values[static_cast<std::size_t>(Fact::CpuSteal)]) {
            if (numberOf(text, value)) steal = std::max(steal, value);
        }
        char how[96];
        // Without a CPU count the load cannot be judged, but steal still can. Load 6.2 on 2 CPUs
        // exceeds 1.0 * 2 and is busy; a load of exactly 2 is not. Where both tests hold, the load
        // is the reason given.
        if (cpus >= 1 && load > busyLoad * cpus) {
            std::snprintf(how, sizeof how, "load %.3g on %.0f CPU%s", load, cpus, cpus == 1 ? "" : "s");
        } else if (steal > kBusySteal * busyLoad) {
            std::snprintf(how, sizeof how, "CPU steal %.0f %%", steal * 100);
        } else {
            // No entry is made for a host within the limits, so being in the map is what marks a
            // host as busy.
            continue;
        }
        busy[host.host] = how;
    }
    return busy;
}
