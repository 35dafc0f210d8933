// Every verb and format of the reader, its refusals and its notes, pinned byte for byte: each
// case of tests/golden/cases.tsv runs in-process (runResultsReader, in tests/golden, with a fixed
// clock) and its standard output, standard error, exit status and every file it was given to
// write (an argument OUT/NAME: a chart, say) must equal its files in tests/golden/expected/cases/
// (NAME.txt; CASE.NAME for each file written).
// This is the one pinned record of the reader's outputs. With MEMBENCH_UPDATE_GOLDEN=1 the files
// are written instead, and a case whose exit status changes (or a new one that does not end with
// 0) is named as a failure.

#include <gtest/gtest.h>

#include <algorithm>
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

// An argument naming a file the case writes: OUT/summary.svg.
constexpr const char* kOutputMark = "OUT/";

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
        // Each OUT/NAME a file in a scratch folder of the case's own, pinned after its streams.
        testfiles::ScratchFolder written;
        std::vector<std::string> arguments = c.arguments;
        std::vector<std::string> outputs;
        for (std::string& argument : arguments) {
            if (argument.rfind(kOutputMark, 0) != 0) continue;
            outputs.push_back(argument.substr(std::string(kOutputMark).size()));
            argument = (written.path / outputs.back()).string();
        }
        std::ostringstream out, err;
        const int status = runResultsReader(arguments, out, err, fixedClock);
        std::string got = "status " + std::to_string(status) + "\n--- standard output\n" + out.str() +
                          "--- standard error\n" + withoutFolder(err.str());
        // Each file written is pinned as a file of its own beside the case's (a chart stays a
        // chart one can look at: the README shows summary-csv.summary.svg); its record says where.
        for (const std::string& name : outputs) {
            const fs::path writtenFile = written.path / name;
            const fs::path pinned = expected / (c.name + "." + name);
            got += "--- " + name + (fs::exists(writtenFile) ? ": " + pinned.filename().string() : " (not written)") + "\n";
            if (!fs::exists(writtenFile)) continue;
            const std::string bytes = testfiles::readFile(writtenFile);
            if (update) {
                testfiles::writeFile(pinned, bytes);
            } else {
                EXPECT_EQ(bytes, testfiles::readFile(pinned))
                    << pinned << " differs; update with MEMBENCH_UPDATE_GOLDEN=1 when the change is meant";
            }
        }
        const fs::path file = expected / (c.name + ".txt");
        if (update) {
            // An update never turns a case's end into another silently (a refusal or an error
            // pinned as what a case should give): the file is written, and the change of status
            // fails the update, naming it, for a reader to confirm.
            const std::string before = fs::exists(file) ? testfiles::readFile(file) : "";
            const std::string statusBefore = before.substr(0, before.find('\n'));
            const std::string statusNow = got.substr(0, got.find('\n'));
            testfiles::writeFile(file, got);
            if (!before.empty() && statusBefore != statusNow) {
                ADD_FAILURE() << c.name << ": " << statusBefore << " before, " << statusNow
                              << " now (written: see that it is meant)";
            } else if (before.empty() && statusNow != "status 0") {
                ADD_FAILURE() << c.name << ": a new case that ends with " << statusNow
                              << " (written: see that it is meant)";
            }
            continue;
        }
        EXPECT_EQ(got, testfiles::readFile(file)) << "update with MEMBENCH_UPDATE_GOLDEN=1 when the change is meant";
    }
}

// The formats each verb takes, as its --help lists them ("--format TEXT:{csv,json}"): every one
// is described in the option's own text and has a pinned case above (its default a case without
// --format), so that a format added to a verb's table cannot go without either.
// The verbs are the files of reader/verbs/ (rows_verb.cpp is the program's own): each one is a
// subcommand the program's --help lists, so a verb's file left out of the table fails here.
TEST(GoldenCases, EveryFormatOfEveryVerbIsDescribedAndPinned) {
    const std::vector<Case> all = cases();
    std::ostringstream topHelp, topErr;
    ASSERT_EQ(runResultsReader({"--help"}, topHelp, topErr, fixedClock), 0);
    const std::string subcommands = topHelp.str().substr(topHelp.str().find("Subcommands:"));
    std::vector<std::string> verbs;
    for (const auto& entry : fs::directory_iterator(kGolden / ".." / ".." / "reader" / "verbs")) {
        const std::string file = entry.path().filename().string();
        const std::size_t suffix = file.rfind("_verb.cpp");
        if (suffix == std::string::npos || suffix + 9 != file.size()) continue;
        const std::string verb = file.substr(0, suffix) == "rows" ? "" : file.substr(0, suffix);
        if (!verb.empty()) {
            EXPECT_NE(subcommands.find("\n  " + verb + " "), std::string::npos) << verb << " not in --help";
        }
        verbs.push_back(verb);
    }
    ASSERT_GE(verbs.size(), 6u);
    for (const std::string& verb : verbs) {
        SCOPED_TRACE(verb.empty() ? "rows" : verb);
        std::ostringstream out, err;
        std::vector<std::string> arguments = {"--help"};
        if (!verb.empty()) arguments.insert(arguments.begin(), verb);
        ASSERT_EQ(runResultsReader(arguments, out, err, fixedClock), 0);
        const std::string help = out.str();
        const std::string listed = "--format TEXT:{";
        const std::size_t start = help.find(listed);
        if (start == std::string::npos) continue;  // a verb with one output (reference)
        const std::size_t end = help.find('}', start);
        const std::size_t described = help.find("\n  -", end);
        const std::string text = help.substr(end, described - end);
        std::vector<std::string> formats;
        std::istringstream names(help.substr(start + listed.size(), end - start - listed.size()));
        for (std::string name; std::getline(names, name, ',');) formats.push_back(name);
        ASSERT_GE(formats.size(), 2u);
        for (std::size_t index = 0; index < formats.size(); ++index) {
            const std::string& format = formats[index];
            EXPECT_NE(text.find(index == 0 ? format + " (default)" : format), std::string::npos)
                << format << " is not described in: " << text;
            bool pinned = false;
            for (const Case& c : all) {
                const auto& words = c.arguments;
                const bool ofVerb = verb.empty() ? words.empty() || words[0].rfind("runs/", 0) == 0 ||
                                                       words[0] == "--format"
                                                 : !words.empty() && words[0] == verb;
                if (!ofVerb || c.name.rfind("refused", 0) == 0) continue;
                const auto given = std::find(words.begin(), words.end(), "--format");
                const std::string used = given == words.end() || given + 1 == words.end() ? formats[0] : *(given + 1);
                pinned = pinned || used == format;
            }
            EXPECT_TRUE(pinned) << "no case of tests/golden/cases.tsv writes " << format;
        }
    }
}
