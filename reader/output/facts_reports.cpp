#include "reader/output/facts_reports.h"

#include <array>
#include <map>
#include <string>
#include <utility>

#include "reader/input/text_checks.h"
#include "reader/output/formats.h"
#include "records/host_facts_record.h"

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

namespace {

// A fact's CSV cell, one function per fact (a column's cell takes only its row).
template <std::size_t index>
std::string factCell(const HostFactSet& row) {
    return csvField(factValue(row, static_cast<Fact>(index)));
}

// The facts verb's "facts": every fact, null where unknown.
nlohmann::ordered_json everyFactJson(const HostFactSet& row) {
    return factsObject(row.recorded, knownFacts(row), UnknownFacts::Null);
}

// label, host, run; then in CSV a column per fact but the host (already there), in JSON the
// facts as one object.
template <std::size_t... index>
std::vector<Column<HostFactSet>> factColumns(std::index_sequence<index...>) {
    std::vector<Column<HostFactSet>> columns = {
        {"label", [](const HostFactSet& r) { return csvField(r.label); },
         [](const HostFactSet& r) -> nlohmann::ordered_json { return jsonText(r.label); }},
        {"host", [](const HostFactSet& r) { return csvField(r.host); },
         [](const HostFactSet& r) -> nlohmann::ordered_json { return jsonText(r.host); }},
        {"run", [](const HostFactSet& r) { return csvField(r.file); },
         [](const HostFactSet& r) -> nlohmann::ordered_json { return jsonText(r.file); }},
    };
    for (const Column<HostFactSet>& fact : {Column<HostFactSet>{kFactNames[index].key, factCell<index>, nullptr}...}) {
        if (std::string(fact.name) != factName(Fact::Host).key) columns.push_back(fact);
    }
    columns.push_back({"facts", nullptr, everyFactJson});
    return columns;
}

const std::vector<Column<HostFactSet>> kFactColumns = factColumns(std::make_index_sequence<kFactCount>());

}  // namespace

void writeFactsCsv(std::ostream& out, const std::vector<HostFactSet>& rows) { writeCsvTable(out, kFactColumns, rows); }

void writeFactsJson(std::ostream& out, const std::vector<HostFactSet>& rows) { writeJsonTable(out, kFactColumns, rows); }

nlohmann::ordered_json factsObject(bool recorded, const std::vector<std::pair<Fact, std::string>>& known,
                                   UnknownFacts unknown) {
    if (!recorded) return nullptr;
    nlohmann::ordered_json facts = nlohmann::ordered_json::object();
    // The known values by their fact (a fact's place in the record is its number), so that the
    // object keeps the record's order whatever order `known` has.
    std::array<const std::string*, kFactCount> values{};
    for (const auto& [fact, value] : known) {
        if (!value.empty()) values[static_cast<std::size_t>(fact)] = &value;
    }
    for (const FactName& name : kFactNames) {
        if (const std::string* value = values[static_cast<std::size_t>(name.fact)]) {
            facts[name.key] = jsonText(*value);
        } else if (unknown == UnknownFacts::Null) {
            facts[name.key] = nullptr;
        }
    }
    return facts;
}
