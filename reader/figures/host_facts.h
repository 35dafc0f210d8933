#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/input/group_key.h"
#include "reader/input/labelled_run.h"
#include "reader/input/outcomes_file.h"
#include "records/host_facts_record.h"

// The recorded facts of each host (records/host_facts_record.h says which), gathered over its ranks
// and runs, and the facts in which one host differs from most hosts of its label: what explains
// a slow host or a failed check.

struct HostFactSet {
    std::string label;  // empty when the labels are pooled
    std::string host;
    std::string file;   // the run, where the facts are told per run; empty otherwise
    bool recorded = false;  // any rank of the host recorded facts
    // Per fact (indexed by Fact) the known values its ranks recorded (several where they differ);
    // empty for a fact no rank knew.
    std::array<std::set<std::string>, kFactCount> values;
};

// The facts per label and host, in the order labels and hosts first appear (rank order). With
// poolLabels every label's runs count as one.
std::vector<HostFactSet> hostFacts(const std::vector<LabelledRun>& runs, bool poolLabels);

// Per label and host, and per run where its runs recorded different facts: the rows of `facts`.
std::vector<HostFactSet> hostFactsByRun(const std::vector<LabelledRun>& runs);

// The facts of every node of a health check's record, read from each run's folder whatever its
// end, one set per node, labelled with the node's outcome: the check's where its node list is
// given (check --format nodes), else "broken" for a node with a run that did not end well and
// "checked" for the others. Broken nodes first, then failing, not measured and passing ones,
// each in the record's order: what a repair needs first comes first.
std::vector<HostFactSet> nodeFactSets(const std::vector<NodeRun>& runs,
                                      const std::optional<std::map<std::string, Outcome>>& outcomes,
                                      std::vector<std::string>& notes);

// The load per logical CPU above which a host counts as busy during its runs: its recorded load
// average (taken as each rank started) above this many times its CPUs.
constexpr double kDefaultBusyLoad = 1.0;
// The share of CPU time stolen (by the hypervisor, for other guests) above which a host counts as
// busy, whatever its load, at the default busy load (it scales with the busy load given).
constexpr double kBusySteal = 0.10;

// The hosts whose recorded facts show they were busy during their runs, each with how: "load 6.2
// on 2 CPUs" (the highest load any of its ranks recorded, above busyLoad x its CPUs) or "CPU
// steal 25 %" (above busyLoad x kBusySteal).
// Their figures measure their other work as much as their memory.
std::map<std::string, std::string> busyHosts(const std::vector<LabelledRun>& runs, double busyLoad);

// A fact's value as one text: "madvise", "0-1 | 2-3" where the ranks differ, "" when unknown.
std::string factValue(const HostFactSet& facts, Fact fact);

// What the hosts of one label that recorded facts hold, per fact, gathered once so that how one
// host differs from the others takes the same time whatever the number of hosts.
struct LabelFacts {
    std::size_t recorded = 0;  // hosts that recorded any fact
    struct TextFact {
        std::size_t known = 0;  // hosts that know it
        std::unordered_map<std::string, std::size_t> counts;
        // The two values most hosts share, with their counts: the only ones that can be held by
        // most of the hosts other than any one.
        std::pair<std::string, std::size_t> first, second;
    };
    std::array<TextFact, kFactCount> texts;             // facts compared by majority
    std::array<std::vector<double>, kFactCount> sizes;  // facts compared by size, sorted
};

// The sets of every host, found by label and host, and each label's facts gathered.
struct HostFactTable {
    std::vector<HostFactSet> sets;
    GroupIndex byLabelAndHost;  // a set's place in `sets` is its label and host's place here
    std::map<std::string, LabelFacts> byLabel;
};

HostFactTable hostFactTable(std::vector<HostFactSet> sets);

// How the host differs from most other hosts of its label in `all`:
// "transparent huge pages never (others madvise); governor powersave (others performance)";
// "facts unknown" when the host recorded none; "no difference in the recorded facts" when it
// agrees with the others wherever most of them agree.
std::string factDifferences(const HostFactTable& all, const std::string& label, const std::string& host);

// A fact's value as a person reads it: "23.5 GiB" for a count of bytes, the text otherwise.
std::string shownValue(Fact fact, const std::string& value);

// The facts the host's ranks knew, as (fact, value) in the order of the record.
std::vector<std::pair<Fact, std::string>> knownFacts(const HostFactSet& facts);

// "CPU Intel Xeon; memory 23.5 GiB; transparent huge pages madvise; ...": the facts as a person
// reads them, for a chart's tooltip.
std::string factSummary(const std::vector<std::pair<Fact, std::string>>& facts);

// The set of a label's host, or nullptr.
const HostFactSet* factsOfHost(const HostFactTable& all, const std::string& label, const std::string& host);
