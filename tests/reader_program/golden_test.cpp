// The reader's outputs for a few fixed results files, pinned byte for byte: the rows as CSV and
// JSON, the chart of each run, and the summary of all three as CSV, JSON and chart. The runs:
// four processes on three hosts (with memory figures), 33 processes on four hosts (one of them
// slow), and host names with blanks, at-signs, quotes, commas, markup, a tab, bytes that are
// not UTF-8 and a name of 125 characters.
//
// A change of any of these bytes is a change of what users and their scripts read. Where such a
// change is meant, MEMBENCH_UPDATE_GOLDEN=1 ctest --test-dir build -R '^Golden' writes the new
// outputs (these and the reader's cases); look at the difference before committing it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::runProgram;
using testfiles::ScratchFolder;

namespace {

const fs::path kRuns = fs::path(MEMBENCH_GOLDEN_DIR) / "runs";
const fs::path kExpected = fs::path(MEMBENCH_GOLDEN_DIR) / "expected";

const std::string kFour = "four/results_memory_windows_clusters @ head @ local date 2026.12.01 time 08.00.01.txt";
const std::string kThirtyThree =
    "thirty-three/results_memory_windows_clusters @ node01 @ local date 2026.12.02 time 23.59.59.txt";
const std::string kOddNames =
    "odd-names/results_memory_windows_clusters @ head node @ lab @ local date 2026.12.03 time 12.30.00.txt";

bool updating() { return std::getenv("MEMBENCH_UPDATE_GOLDEN") != nullptr; }

// Compares the bytes with the pinned file, or pins them when updating.
void expectPinned(const std::string& actual, const std::string& pinnedName) {
    const fs::path pinned = kExpected / pinnedName;
    if (updating()) {
        testfiles::writeFile(pinned, actual);
        return;
    }
    ASSERT_TRUE(fs::exists(pinned)) << pinned << " is missing; run with MEMBENCH_UPDATE_GOLDEN=1";
    const std::string expected = readFile(pinned);
    if (actual == expected) return;
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    ADD_FAILURE() << pinnedName << " differs from the pinned output at byte " << at << ":\n  pinned: \""
                  << expected.substr(at, 120) << "\"\n  now:    \"" << actual.substr(at, 120) << "\"";
}

// Runs the reader in the folder of the runs, so that the paths it prints are the same everywhere.
std::string readerOutput(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MEMBENCH_READER_PATH);
    const testfiles::ProgramResult result = runProgram(arguments, kRuns);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
}

TEST(GoldenOutputs, RowsOfEachRunAsCsvAndJson) {
    expectPinned(readerOutput({kFour, kThirtyThree, kOddNames}), "rows.csv");
    expectPinned(readerOutput({"--format", "json", kFour, kThirtyThree, kOddNames}), "rows.json");
}

TEST(GoldenOutputs, ChartOfEachRun) {
    ScratchFolder charts;
    const struct {
        std::string file;
        std::string pinned;
    } cases[] = {{kFour, "four.svg"}, {kThirtyThree, "thirty-three.svg"}, {kOddNames, "odd-names.svg"}};
    for (const auto& c : cases) {
        const fs::path chart = charts.path / c.pinned;
        readerOutput({c.file, "--chart", chart.string()});
        expectPinned(readFile(chart), c.pinned);
    }
}

TEST(GoldenOutputs, SummaryOfTheThreeFoldersAsCsvJsonAndChart) {
    ScratchFolder charts;
    const fs::path chart = charts.path / "summary.svg";
    expectPinned(readerOutput({"summary", "--chart", chart.string(), "four", "thirty-three", "odd-names"}),
                 "summary.csv");
    expectPinned(readFile(chart), "summary.svg");
    expectPinned(readerOutput({"summary", "--format", "json", "four", "thirty-three", "odd-names"}),
                 "summary.json");
    // A file given by itself, labelled with its folder's name.
    expectPinned(readerOutput({"summary", kThirtyThree}), "summary-of-one-file.csv");
}

}  // namespace
