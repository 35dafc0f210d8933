/*
 * Reads the tab-separated records of a health check: readOutcomesFile gives one NodeRun per line,
 * and readNodeList gives the outcome per node. Each run names a folder, which folderInside must
 * accept before anything in it is looked at; for runs that failed or timed out, the folder is then
 * searched for a results file and the tail of the errors. A malformed line stops either reader
 * with an InputError. factsInRunFolder is gentler: a bad facts file costs only that rank's facts
 * and leaves a note.
 */
#include "reader/input/outcomes_file.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "reader/input/facts_file.h"
#include "reader/input/input_error.h"
#include "reader/input/input_file.h"
#include "reader/input/results_parser.h"
#include "report/report_text.h"

namespace fs = std::filesystem;

namespace {

// A node list of thousands of nodes times a few runs is well below a megabyte.
constexpr std::uintmax_t kLargestOutcomesFile = 16 << 20;
constexpr int kLargestExitStatus = 255;
constexpr int kLongestStepSeconds = 86400;

// Empty fields are kept, so three tabs always give four fields. Even an empty line gives one empty
// field, which is why callers may read the first without checking the count.
std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// "status 139" or "timeout 120": the number after the word, from 0 to `largest`.
bool numberAfter(const std::string& text, const std::string& word, int largest, int& value) {
    // At least one and at most six characters may follow the word, so the number stays below a
    // million and cannot overflow an int.
    if (text.compare(0, word.size(), word) != 0 || text.size() == word.size() || text.size() > word.size() + 6) {
        return false;
    }
    value = 0;
    for (std::size_t index = word.size(); index < text.size(); ++index) {
        if (text[index] < '0' || text[index] > '9') return false;
        value = value * 10 + (text[index] - '0');
    }
    // The value is meaningful only when the result is true: "status 300" has been stored by now,
    // but is refused against 255.
    return value <= largest;
}

// The run's folder, held inside the outcomes file's own (`base`, resolved): its name may not
// lead out of it, and no step of it may be a link (a link could lead anywhere). Its path, or none.
std::optional<fs::path> folderInside(const fs::path& base, const std::string& name) {
    // Normalising first moves any step that climbs out to the front: "a/../b" becomes "b", while
    // "a/../../x" becomes "../x" and is refused below.
    const fs::path folder = fs::path(name).lexically_normal();
    if (folder.has_root_path() || folder.empty() || folder.string().rfind("..", 0) == 0) return std::nullopt;
    fs::path step = base;
    for (const fs::path& part : folder) {
        // A trailing slash yields an empty last part, and the folder itself yields "."; neither is
        // a step down.
        if (part.empty() || part == ".") continue;
        step /= part;
        std::error_code error;
        // Asks about the entry itself, not what it points to; a status that follows links would
        // never report one.
        const fs::file_status status = fs::symlink_status(step, error);
        if (fs::is_symlink(status)) return std::nullopt;
        if (error || !fs::exists(status)) break;  // nothing further to lead elsewhere
    }
    return base / folder;
}

// The cause of "not measured: time limit", or none for any other text.
std::optional<NotMeasuredCause> notMeasuredIn(const std::string& end) {
    const std::string prefix = kNotMeasuredPrefix;
    if (end.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return notMeasuredCauseOf(end.substr(prefix.size()));
}

bool holdsResultsFile(const fs::path& folder) {
    std::error_code error;
    // A folder that is missing or cannot be listed sets the error, so the loop does not run and
    // the answer is no.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().rfind(kResultsFilePrefix, 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::vector<NodeRun> readOutcomesFile(const std::string& path) {
    std::istringstream in(readInputFile(path, kLargestOutcomesFile, "any record of a health check's runs"));
    std::error_code error;
    // A bare file name has no parent path, so the current folder stands in. Resolving it here
    // settles links above the runs' folders, leaving folderInside to check only the steps below.
    const fs::path given = fs::path(path).parent_path();
    const fs::path base = fs::weakly_canonical(given.empty() ? fs::path(".") : given, error);
    if (error) throw InputError(path, 0, "its folder cannot be resolved: " + error.message());
    std::vector<NodeRun> runs;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A record written on Windows (the node check in HPC Pack's diagnostics) ends its lines
        // with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> fields = tabFields(line);
        // Only the node and the folder must be filled; the host may be empty, and the node's name
        // then serves for it.
        if (fields.size() != 4 || fields[0].empty() || fields[2].empty()) {
            throw InputError(path, number, "not NODE, HOST, FOLDER and END separated by tabs");
        }
        const std::optional<fs::path> folder = folderInside(base, fields[2]);
        if (!folder) throw InputError(path, number, "a run's folder lies outside the file's folder");
        NodeRun run;
        run.node = fields[0];
        run.host = fields[1].empty() ? fields[0] : fields[1];
        run.folder = folder->string();
        if (fields[3] == "ok") {
            run.end = StepEnd::Completed;
        } else if (numberAfter(fields[3], "status ", kLargestExitStatus, run.exitStatus)) {
            run.end = StepEnd::ExitStatus;
        } else if (numberAfter(fields[3], "timeout ", kLongestStepSeconds, run.stepLimitSeconds)) {
            run.end = StepEnd::TimedOut;
        } else if (const std::optional<NotMeasuredCause> cause = notMeasuredIn(fields[3])) {
            run.end = StepEnd::NotMeasured;
            run.cause = *cause;
        } else {
            throw InputError(path, number,
                             "the end of a run is \"ok\", \"status N\" (N up to 255), \"timeout N\" (N seconds up "
                             "to a day) or \"not measured: CAUSE\"");
        }
        // What a run that did not end well left: whether it began its results file, and the end
        // of its standard error.
        if (run.end == StepEnd::ExitStatus || run.end == StepEnd::TimedOut) {
            run.wroteResults = holdsResultsFile(run.folder);
            // A missing errors.txt gives an empty text, so it does not stop the record from being
            // read.
            run.errors = readFileTail((*folder / "errors.txt").string(), kErrorsKept);
        }
        runs.push_back(std::move(run));
    }
    if (runs.empty()) throw InputError(path, 0, "names no run of any node");
    return runs;
}

std::map<int, HostFacts> factsInRunFolder(const std::string& folder, std::vector<std::string>& notes) {
    std::map<int, HostFacts> facts;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::string prefix = kFactsFilePrefix, suffix = kFactsFileSuffix;
        // The length test comes first, so the suffix position cannot wrap below zero, and at least
        // one character is left for the rank.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string rank = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Nine digits at most, 999999999, fit an int, so stoi cannot throw.
        if (rank.empty() || rank.size() > 9 || rank.find_first_not_of("0123456789") != std::string::npos) continue;
        try {
            facts[std::stoi(rank)] = readFactsFile(entry->path().string());
        } catch (const InputError& problem) {
            // The loop goes on after the note, so the other ranks' facts are still returned.
            notes.push_back(problem.what());
        }
    }
    return facts;
}

std::optional<std::map<std::string, Outcome>> readNodeList(const std::string& path) {
    std::error_code error;
    // No file gives none, which callers can tell from an empty file, whose result is an empty map.
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return std::nullopt;
    std::istringstream in(readInputFile(path, kLargestOutcomesFile, "any list of nodes' outcomes", LinkAtName::Refuse));
    std::map<std::string, Outcome> outcomes;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> fields = tabFields(line);
        std::optional<Outcome> outcome;
        for (const OutcomeFacts& facts : kOutcomes) {
            // A name that matches no entry, or a wrong number of fields, leaves the outcome unset,
            // and the line is refused below.
            if (fields.size() == 3 && fields[1] == facts.name) outcome = facts.outcome;
        }
        if (fields[0].empty() || !outcome) throw InputError(path, number, "not NODE, OUTCOME and REASON separated by tabs");
        // When a node is listed twice, the later line replaces the earlier; the reason is not
        // kept.
        outcomes[fields[0]] = *outcome;
    }
    return outcomes;
}
