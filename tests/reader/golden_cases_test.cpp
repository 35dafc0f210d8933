// Every verb and format of the reader, its refusals and its notes, pinned byte for byte: each
// case of tests/golden/cases.tsv runs in-process (runResultsReader, in tests/golden, with a fixed
// clock) and its standard output, standard error and exit status must equal its file in
// tests/golden/expected/cases/. With MEMBENCH_UPDATE_GOLDEN=1 the files are written instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "reader/results_reader.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGolden = MEMBENCH_GOLDEN_DIR;

// 2026-12-04 04:00:00 UTC, whenever the tests run.
std::time_t fixedClock(std::time_t* now) {
    const std::time_t fixed = 1796356800;
    if (now != nullptr) *now = fixed;
    return fixed;
}

struct Case {
    std::string name;
    std::vector<std::string> arguments;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    std::istringstream lines(testfiles::readFile(kGolden / "cases.tsv"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        fields.push_back(line.substr(start));
        all.push_back({fields[0], std::vector<std::string>(fields.begin() + 1, fields.end())});
    }
    return all;
}

// Where a message names a resolved path, the tests' own folder stands as GOLDEN; on Windows a
// path the reader joined has backslashes, written here as the slashes of the files.
std::string withoutFolder(std::string text) {
    const std::string folder = fs::canonical(kGolden).string();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
        text.replace(at, folder.size(), "GOLDEN");
    }
#ifdef _WIN32
    for (char& character : text) {
        if (character == '\\') character = '/';
    }
#endif
    return text;
}

// The folder a test runs in, given back afterwards.
struct InFolder {
    explicit InFolder(const fs::path& folder) : before(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before); }
    fs::path before;
};

}  // namespace

TEST(GoldenCases, EveryVerbFormatRefusalAndNoteIsWhatItWas) {
    const bool update = std::getenv("MEMBENCH_UPDATE_GOLDEN") != nullptr;
    const std::vector<Case> all = cases();
    ASSERT_GT(all.size(), 30u);
    const fs::path expected = kGolden / "expected" / "cases";
    fs::create_directories(expected);
    InFolder inGolden(kGolden);
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        const int status = runResultsReader(c.arguments, out, err, fixedClock);
        const std::string got = "status " + std::to_string(status) + "\n--- standard output\n" + out.str() +
                                "--- standard error\n" + withoutFolder(err.str());
        const fs::path file = expected / (c.name + ".txt");
        if (update) {
            testfiles::writeFile(file, got);
            continue;
        }
        EXPECT_EQ(got, testfiles::readFile(file)) << "update with MEMBENCH_UPDATE_GOLDEN=1 when the change is meant";
    }
}
