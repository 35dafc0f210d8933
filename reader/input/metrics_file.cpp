/*
 * Reads a metrics file line by line into samples, with a small hand-written scanner. One position
 * moves left to right through name, labels and value, and nameAt and sampleOf both advance it. A
 * line that breaks the format comes back as a sample with an empty name, which readMetricsFile
 * turns into an InputError with the line's number.
 */
#include "reader/input/metrics_file.h"

#include <filesystem>
#include <sstream>

#include "reader/input/input_error.h"
#include "reader/input/input_file.h"

namespace {

// The metrics of a check of a hundred thousand nodes stay well below this.
constexpr std::uintmax_t kLargestMetricsFile = 256 << 20;

bool nameStart(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') || character == '_' ||
           character == ':';
}

// Digits may follow the first character but not be it.
bool nameCharacter(char character) { return nameStart(character) || (character >= '0' && character <= '9'); }

// A name from `at` on, or empty; `at` is moved past it.
std::string nameAt(const std::string& line, std::size_t& at) {
    // When the first character cannot start a name, the position stays put and the result is
    // empty, which callers take as a format error.
    const std::size_t start = at;
    if (at < line.size() && nameStart(line[at])) {
        while (at < line.size() && nameCharacter(line[at])) ++at;
    }
    return line.substr(start, at - start);
}

// One sample line, or an empty name when it is none.
MetricSample sampleOf(const std::string& line) {
    // For example, up{host="a"} 1 gives the name up, one label host with the value a, and the
    // value "1".
    MetricSample sample;
    std::size_t at = 0;
    sample.name = nameAt(line, at);
    if (sample.name.empty()) return {};
    if (at < line.size() && line[at] == '{') {
        ++at;
        while (at < line.size() && line[at] != '}') {
            const std::string label = nameAt(line, at);
            // The position can be at the line's end here; compare then sees an empty rest and
            // reports a mismatch.
            if (label.empty() || line.compare(at, 2, "=\"") != 0) return {};
            at += 2;
            std::string value;
            bool closed = false;
            while (at < line.size()) {
                const char character = line[at++];
                if (character == '"') {
                    closed = true;
                    break;
                }
                if (character != '\\') {
                    value += character;
                    continue;
                }
                // A backslash as the last character has nothing to escape, and reading on would
                // pass the end of the line.
                if (at == line.size()) return {};
                const char escaped = line[at++];
                if (escaped == 'n') {
                    value += '\n';
                } else if (escaped == '\\' || escaped == '"') {
                    value += escaped;
                } else {
                    return {};
                }
            }
            if (!closed) return {};
            sample.labels.emplace_back(label, value);
            // The comma is consumed after a label, so one just before the closing brace is
            // accepted too.
            if (at < line.size() && line[at] == ',') ++at;
        }
        // The loop ended without meeting the closing brace.
        if (at == line.size()) return {};
        ++at;
    }
    if (at >= line.size() || line[at] != ' ') return {};
    sample.value = line.substr(at + 1);
    // One value, no timestamp after it.
    if (sample.value.empty() || sample.value.find(' ') != std::string::npos) return {};
    return sample;
}

}  // namespace

std::optional<std::vector<MetricSample>> readMetricsFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    // The link itself is looked at, so a dangling link does not count as missing: it goes on to
    // readInputFile, which is told to refuse links.
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    std::istringstream in(readInputFile(path, kLargestMetricsFile, "any metrics of cluster-membench", LinkAtName::Refuse));
    std::vector<MetricSample> samples;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Skipped lines still advance the number, so errors point at the true line.
        if (line.empty() || line[0] == '#') continue;
        MetricSample sample = sampleOf(line);
        if (sample.name.empty()) throw InputError(path, number, "not a sample of Prometheus's text format");
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::optional<std::string> labelOf(const MetricSample& sample, const std::string& label) {
    for (const auto& [name, value] : sample.labels) {
        // Should a label occur twice, the first one is returned.
        if (name == label) return value;
    }
    return std::nullopt;
}
