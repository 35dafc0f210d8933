/*
 * Turns a reference file's text into a Reference, or throws InputError at the first thing that
 * does not fit. The text passes a size limit and a nesting check before it is parsed, then format
 * and version are settled before the other fields are looked at. Each lookup of a required field
 * goes through one helper that checks presence and kind, and each row is converted on its own, so
 * a caller gets a complete Reference or none.
 */
#include "reader/input/reference_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "reader/input/json_limits.h"
#include "reader/input/results_parser.h"

namespace {

// References are small: a row per host, workload and role.
constexpr std::uintmax_t kLargestReference = std::uintmax_t{64} << 20;

[[noreturn]] void refuse(const std::string& path, const std::string& problem) {
    throw InputError(path, 0, "not a reference of cluster-membench: " + problem);
}

// The result refers into `object`, which must outlive it. `where` is put straight before the
// message, so it has to end with a blank.
const nlohmann::json& field(const std::string& path, const nlohmann::json& object, const char* name,
                            nlohmann::json::value_t kind, const std::string& where) {
    const auto found = object.find(name);
    if (found == object.end()) refuse(path, where + "has no \"" + name + "\"");
    const bool number = kind == nlohmann::json::value_t::number_float;
    // The parser gives 5 an integer type and 5.0 a float type, so number_float here stands for any
    // number; comparing types exactly would refuse "runs": 5.
    if (number ? !found->is_number() : found->type() != kind) {
        refuse(path, where + "\"" + name + "\" is not " + (number ? "a number" : "of the expected kind"));
    }
    return *found;
}

ReferenceRow rowOf(const std::string& path, const nlohmann::json& row, std::size_t index) {
    using Kind = nlohmann::json::value_t;
    // Counted from 1 for the reader: index 0 is reported as "row 1".
    const std::string where = "row " + std::to_string(index + 1) + " ";
    if (!row.is_object()) refuse(path, where + "is not an object");
    ReferenceRow read;
    read.host = field(path, row, "processor", Kind::string, where).get<std::string>();
    const std::string workload = field(path, row, "workload", Kind::string, where).get<std::string>();
    const WorkloadFacts* facts = findWorkload(workload);
    if (facts == nullptr) refuse(path, where + "names no workload of the benchmark (\"" + workload + "\")");
    read.workload = facts->kind;
    const std::string role = field(path, row, "role", Kind::string, where).get<std::string>();
    const std::optional<Role> named = roleNamed(role);
    if (!named) refuse(path, where + "names no role (\"" + role + "\"; baseline or worker)");
    read.role = *named;
    read.medianMillionsPerSecond = field(path, row, "median_millions_per_second", Kind::number_float, where).get<double>();
    if (!std::isfinite(read.medianMillionsPerSecond) || !(read.medianMillionsPerSecond > 0)) {
        refuse(path, where + "has no positive median");
    }
    const double runs = field(path, row, "runs", Kind::number_float, where).get<double>();
    // The range is checked before the cast below, so the value fits an int. 5 and 5.0 pass; 0 and
    // 2.5 are refused.
    if (!(runs >= 1 && runs <= 1e9) || std::floor(runs) != runs) refuse(path, where + "has no whole number of runs");
    read.runs = static_cast<int>(runs);
    read.spread = field(path, row, "spread", Kind::number_float, where).get<double>();
    return read;
}

}  // namespace

Reference readReferenceFile(const std::string& path) {
    using Kind = nlohmann::json::value_t;
    const std::string text = readJsonText(path, kLargestReference, "any reference");
    // Must come before the parse, so that no deeply nested text is built into a tree.
    if (nestsDeeperThan(text, kDeepestJsonNesting)) refuse(path, "it nests deeper than any reference");
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        // Also reached for a number too large for a double, such as 1e999, which the parser
        // rejects with an exception of the same family.
        refuse(path, "it is not JSON");
    }
    if (!json.is_object()) refuse(path, "it is not a JSON object");
    const nlohmann::json& format = field(path, json, "format", Kind::string, "it ");
    if (format != kReferenceFormat) refuse(path, "its format is \"" + format.get<std::string>() + "\"");
    const nlohmann::json& version = field(path, json, "version", Kind::number_float, "it ");
    // Compared by value, so 1.0 passes as 1.
    if (version != kReferenceVersion) {
        refuse(path, "its version is " + version.dump() + "; this program reads version " +
                         std::to_string(kReferenceVersion));
    }
    Reference reference;
    reference.programVersion = field(path, json, "program_version", Kind::string, "it ").get<std::string>();
    reference.made = field(path, json, "made", Kind::string, "it ").get<std::string>();
    for (const auto& label : field(path, json, "labels", Kind::array, "it ")) {
        if (!label.is_string()) refuse(path, "a label is not a string");
        reference.labels.push_back(label.get<std::string>());
    }
    const nlohmann::json& rows = field(path, json, "rows", Kind::array, "it ");
    for (std::size_t index = 0; index < rows.size(); ++index) reference.rows.push_back(rowOf(path, rows[index], index));
    // Optional: when absent the list stays empty, but a null is refused like any other non-array.
    const auto noisy = json.find("accepted_noisy");
    if (noisy != json.end()) {
        if (!noisy->is_array()) refuse(path, "its accepted_noisy is not an array");
        for (const auto& finding : *noisy) {
            if (!finding.is_string()) refuse(path, "a finding of its accepted_noisy is not a string");
            reference.acceptedNoisy.push_back(finding.get<std::string>());
        }
    }
    return reference;
}
