/*
 * Turns a rank's host facts into JSON text and maps a member's key back to its fact. Both
 * directions walk kFactNames, so a fact added to that table is written and recognised without a
 * change here.
 */
#include "records/host_facts_record.h"

#include <cstdio>

#include "records/utf8_text.h"

std::optional<Fact> factOfKey(const std::string& key) {
    for (const FactName& name : kFactNames) {
        if (key == name.key) return name.fact;
    }
    return std::nullopt;
}

std::string hostFactsJson(const HostFacts& facts, int rank) {
    std::string out = "{\n  \"rank\": " + std::to_string(rank);
    for (const FactName& name : kFactNames) {
        out += ",\n  \"";
        out += name.key;
        out += "\": ";
        // Only a fact without a value becomes null; one that was read as empty text stays an empty
        // string.
        if (const std::optional<std::string>& value = facts[name.fact]) {
            appendJsonString(out, *value);
        } else {
            out += "null";
        }
    }
    if (facts.run) {
        // Room enough: %.6g gives at most 13 characters a number, and the fixed text is under 80.
        char run[192];
        std::snprintf(run, sizeof run,
                      ",\n  \"run\": {\"seconds\": %.6g, \"cpu_seconds\": %.6g, \"host_busy_cpu_seconds\": %.6g}",
                      facts.run->seconds, facts.run->cpuSeconds, facts.run->hostBusyCpuSeconds);
        out += run;
    }
    return out + "\n}\n";
}

std::string factsFileName(int rank) { return kFactsFilePrefix + std::to_string(rank) + kFactsFileSuffix; }
