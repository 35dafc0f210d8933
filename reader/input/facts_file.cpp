/*
 * Turns one rank's JSON record of host facts into a RankFacts. The text must pass a size limit and
 * a nesting check before the parser sees it, and a failure there, in the parse or at a top level
 * that is no object raises an InputError naming the file. Inside the object the reading is
 * lenient: a member of an unfitting type leaves its fact unset.
 */
#include "reader/input/facts_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <optional>
#include <fstream>

#include "reader/input/json_limits.h"
#include "reader/input/results_parser.h"

namespace {

// A record is a few hundred bytes.
constexpr std::uintmax_t kLargestFactsFile = 1 << 20;

}  // namespace

RankFacts readFactsFile(const std::string& path) {
    const std::string text = readJsonText(path, kLargestFactsFile, "any record of host facts", LinkAtName::Refuse);
    if (nestsDeeperThan(text, kDeepestJsonNesting)) {
        throw InputError(path, 0, "nested deeper than any record of host facts: the facts of this rank are unknown");
    }
    nlohmann::json json;
    try {
        // The library's own exceptions are turned into InputError, the one type that
        // factsInRunFolder catches to go on with the other ranks.
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        throw InputError(path, 0, "not valid JSON: the facts of this rank are unknown");
    }
    if (!json.is_object()) throw InputError(path, 0, "not a JSON object: the facts of this rank are unknown");
    RankFacts facts;
    // What ran beside the run, when recorded: three numbers of seconds, or nothing.
    const auto run = json.find("run");
    if (run != json.end() && run->is_object()) {
        const auto seconds = [&](const char* key) -> std::optional<double> {
            const auto found = run->find(key);
            if (found == run->end() || !found->is_number()) return std::nullopt;
            const double value = found->get<double>();
            if (!std::isfinite(value) || value < 0) return std::nullopt;
            return value;
        };
        const auto wall = seconds("seconds"), own = seconds("cpu_seconds"), host = seconds("host_busy_cpu_seconds");
        // All three or none: if one is missing, negative or not a number, facts.run is not
        // assigned.
        if (wall && own && host) facts.run = RunConditions{*wall, *own, *host};
    }
    for (const auto& [key, value] : json.items()) {
        const std::optional<Fact> fact = factOfKey(key);
        if (!fact) continue;
        if (value.is_string()) {
            facts[*fact] = value.get<std::string>();
        } else if (value.is_number()) {
            // Numbers are kept as their JSON text, so 64 becomes "64"; null, booleans, arrays and
            // objects match neither branch.
            facts[*fact] = value.dump();
        }
    }
    return facts;
}
