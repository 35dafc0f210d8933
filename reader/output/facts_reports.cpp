#include "reader/output/facts_reports.h"

#include <algorithm>
#include <map>
#include <string>

#include "reader/input/text_checks.h"
#include "reader/output/formats.h"
#include "report/host_facts_record.h"

namespace {

std::vector<std::string> labelsOf(const std::vector<HostFactSet>& hosts) {
    NameOrder labels;
    for (const HostFactSet& host : hosts) positionOf(labels, host.label);
    return labels.names;
}

// "madvise (all 3 hosts)" or "madvise (a, c); never (b); unknown (d)": the hosts by value, the
// largest group first.
std::string groupedValues(const std::vector<const HostFactSet*>& hosts, Fact fact) {
    std::map<std::string, std::vector<std::string>> byValue;
    for (const HostFactSet* host : hosts) {
        const std::string value = factValue(*host, fact);
        byValue[value.empty() ? "unknown" : shownValue(fact, value)].push_back(host->host);
    }
    if (byValue.size() == 1) {
        return byValue.begin()->first + (hosts.size() == 1 ? " (1 host)" : " (all " + std::to_string(hosts.size()) + " hosts)");
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> groups(byValue.begin(), byValue.end());
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    std::string text;
    for (const auto& [value, names] : groups) {
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        text += (text.empty() ? "" : "; ") + value + " (" + list + ")";
    }
    return text;
}

}  // namespace

void writeFactsText(std::ostream& out, const std::vector<HostFactSet>& hosts) {
    for (const std::string& label : labelsOf(hosts)) {
        std::vector<const HostFactSet*> ofLabel;
        std::size_t recorded = 0;
        for (const HostFactSet& host : hosts) {
            if (host.label != label) continue;
            ofLabel.push_back(&host);
            recorded += host.recorded ? 1 : 0;
        }
        out << visibleText(label.empty() ? "(no label)" : label) << ": " << ofLabel.size() << " host"
            << (ofLabel.size() == 1 ? "" : "s") << ", " << recorded << " with recorded facts\n";
        if (recorded == 0) continue;
        for (const FactName& name : kFactNames) {
            if (name.fact == Fact::Host) continue;
            out << "  " << name.label << ": " << visibleText(groupedValues(ofLabel, name.fact)) << '\n';
        }
    }
}

void writeFactsCsv(std::ostream& out, const std::vector<HostFactSet>& rows) {
    out << "label,host,run";
    for (const FactName& name : kFactNames) {
        if (name.fact != Fact::Host) out << ',' << name.key;
    }
    out << '\n';
    for (const HostFactSet& row : rows) {
        out << csvField(row.label) << ',' << csvField(row.host) << ',' << csvField(row.file);
        for (const FactName& name : kFactNames) {
            if (name.fact != Fact::Host) out << ',' << csvField(factValue(row, name.fact));
        }
        out << '\n';
    }
}

void writeFactsJson(std::ostream& out, const std::vector<HostFactSet>& rows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const HostFactSet& row : rows) {
        nlohmann::ordered_json facts = nullptr;
        if (row.recorded) {
            facts = nlohmann::ordered_json::object();
            for (const FactName& name : kFactNames) {
                const std::string value = factValue(row, name.fact);
                facts[name.key] = value.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(jsonText(value));
            }
        }
        array.push_back({{"label", jsonText(row.label)}, {"host", jsonText(row.host)}, {"run", jsonText(row.file)},
                         {"facts", facts}});
    }
    dumpJson(out, array);
}
