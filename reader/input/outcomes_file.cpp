#include "reader/input/outcomes_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "reader/input/results_parser.h"

namespace fs = std::filesystem;

namespace {

// A node list of thousands of nodes times a few runs is well below a megabyte.
constexpr std::uintmax_t kLargestOutcomesFile = 16 << 20;
constexpr const char* kResultsFilePrefix = "results_memory_windows_clusters @ ";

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

// "status 139" or "timeout 120": the number after the word, 0 to 100000.
bool numberAfter(const std::string& text, const std::string& word, int& value) {
    if (text.compare(0, word.size(), word) != 0 || text.size() == word.size() || text.size() > word.size() + 6) {
        return false;
    }
    value = 0;
    for (std::size_t index = word.size(); index < text.size(); ++index) {
        if (text[index] < '0' || text[index] > '9') return false;
        value = value * 10 + (text[index] - '0');
    }
    return true;
}

// The end of the step's standard error: the program's own line, when it wrote one, is among the
// last it wrote.
std::string errorsOf(const fs::path& folder) {
    std::ifstream in(folder / "errors.txt", std::ios::binary);
    if (!in) return "";
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(size > static_cast<std::streamoff>(kErrorsKept) ? size - static_cast<std::streamoff>(kErrorsKept) : 0);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool holdsResultsFile(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().rfind(kResultsFilePrefix, 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::vector<NodeRun> readOutcomesFile(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) throw InputError(path, 0, "not a regular file");
    if (fs::file_size(path, error) > kLargestOutcomesFile) {
        throw InputError(path, 0, "far larger than any record of a health check's runs");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path, 0, "cannot be read");
    const fs::path base = fs::path(path).parent_path();
    std::vector<NodeRun> runs;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> fields = tabFields(line);
        if (fields.size() != 4 || fields[0].empty() || fields[2].empty()) {
            throw InputError(path, number, "not NODE, HOST, FOLDER and END separated by tabs");
        }
        const fs::path folder(fields[2]);
        if (folder.has_root_path() || folder.lexically_normal().string().rfind("..", 0) == 0) {
            throw InputError(path, number, "a run's folder lies outside the file's folder");
        }
        NodeRun run;
        run.node = fields[0];
        run.host = fields[1].empty() ? fields[0] : fields[1];
        run.folder = (base / folder).string();
        if (fields[3] == "ok") {
            run.end = StepEnd::Completed;
        } else if (numberAfter(fields[3], "status ", run.value)) {
            run.end = StepEnd::ExitStatus;
        } else if (numberAfter(fields[3], "timeout ", run.value)) {
            run.end = StepEnd::TimedOut;
        } else {
            throw InputError(path, number, "the end of a run is \"ok\", \"status N\" or \"timeout N\"");
        }
        run.wroteResults = holdsResultsFile(run.folder);
        if (run.end != StepEnd::Completed) run.errors = errorsOf(run.folder);
        runs.push_back(std::move(run));
    }
    if (runs.empty()) throw InputError(path, 0, "names no run of any node");
    return runs;
}
