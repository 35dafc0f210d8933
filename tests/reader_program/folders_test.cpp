// cluster-membench-results on folders as administrators have them: links and repeated paths,
// folders of one name, several runs in one folder, files that cannot be read, and bytes that
// would act on a terminal.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/platform.h"
#include "reader_program/reader_test.h"
#include "support/run_program.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::runProgram;
using testfiles::writeFile;

namespace {

// The pinned fixture runs are only read here; tests copy them into the scratch folder before
// changing anything.
const fs::path kRuns = fs::path(MEMBENCH_GOLDEN_DIR) / "runs";
// Used both to find the fixture and as the default name of its copy, so the two stay the same
// unless a test passes another name.
const std::string kFourName = "results_memory_windows_clusters @ head @ local date 2026.12.01 time 08.00.01.txt";

// Adds to ReaderTest a way to lay out folders of results files under the scratch folder, on which
// each test then runs the reader and looks at its exit status, output and messages.
class ReaderOnFolders : public ReaderTest {
protected:

    // A copy of the fixture run of four processes, under its own name.
    fs::path copyRun(const fs::path& folder, const std::string& name = kFourName) {
        // Does nothing when the folder is already there, so a test can copy several runs into one
        // folder.
        fs::create_directories(folder);
        // Throws when the target exists, so a second copy in the same folder needs a name of its
        // own.
        fs::copy_file(kRuns / "four" / kFourName, folder / name);
        return folder / name;
    }
};

// The `runs` column of the summary rows, as a set, and the labels seen.
std::set<std::string> columnOf(const std::string& csv, std::size_t column) {
    // Columns count from 0: in "one,AllocateAndFree,node-a,worker,1,1" column 0 is the label and
    // column 4 the runs. As a set, the result {"1"} means that every row says 1, and that there is
    // at least one row.
    std::set<std::string> values;
    // Starts after the header line, whose column titles would otherwise join the values.
    std::size_t start = csv.find('\n') + 1;
    while (start < csv.size()) {
        const std::size_t end = csv.find('\n', start);
        std::string field;
        std::size_t index = 0;
        for (std::size_t at = start; at < end; ++at) {
            // Splits at every comma and knows nothing of quotes, so it suits only rows whose
            // fields hold no commas up to the wanted column. Each row must also end in a newline.
            if (csv[at] == ',') {
                // The comma that ends the wanted field stops the scan with the field complete;
                // earlier fields are dropped.
                if (index++ == column) break;
                field.clear();
            } else {
                field += csv[at];
            }
        }
        values.insert(field);
        start = end + 1;
    }
    return values;
}

TEST_F(ReaderOnFolders, ALinkOrARepeatedPathIsNoSecondRun) {
    const fs::path file = copyRun(scratch.path / "glibc");
    // The link's target is relative, so it resolves within the glibc folder to the copy beside it.
    // The link's own name has "alias" in the place of the baseline host, which would show in the
    // output if the link were read as a run.
    fs::create_symlink(kFourName, scratch.path / "glibc" / "results_memory_windows_clusters @ alias @ local date "
                                                           "2026.12.01 time 08.00.01.txt");
    // The first case meets the file twice within one folder, by name and by link; the second also
    // names it directly as an argument.
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{"glibc"}, std::vector<std::string>{"glibc", file.string()}}) {
        const testfiles::ProgramResult result = reader([&] {
            std::vector<std::string> arguments = {"summary"};
            arguments.insert(arguments.end(), paths.begin(), paths.end());
            return arguments;
        }());
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // A file counted again would raise the runs column to 2.
        EXPECT_EQ(columnOf(result.out, 4), (std::set<std::string>{"1"})) << result.out;
        EXPECT_EQ(result.out.find("alias"), std::string::npos) << "no baseline host named after the link";
    }
}

// The last folder name alone would give both runs the label glibc and pool them as two runs of one
// label. Instead the labels keep enough of the path to differ, and each has one run.
TEST_F(ReaderOnFolders, FoldersOfOneNameAreNeverMerged) {
    copyRun(scratch.path / "x" / "glibc");
    copyRun(scratch.path / "y" / "glibc");
    const testfiles::ProgramResult result = reader({"summary", "x/glibc", "y/glibc"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(columnOf(result.out, 0), (std::set<std::string>{"x/glibc", "y/glibc"}));
    EXPECT_EQ(columnOf(result.out, 4), (std::set<std::string>{"1"}));
}

// A peak-rss file names a rank but no run, so with two runs in a folder nothing tells which of
// them it belongs to. The figure is then left out and one message says so, while the speeds are
// still summarised.
TEST_F(ReaderOnFolders, MemoryFiguresGoOnlyToTheRunOfAOneRunFolder) {
    copyRun(scratch.path / "one");
    writeFile(scratch.path / "one" / "peak-rss.rank-1.txt", "102400\n");
    copyRun(scratch.path / "two");
    // The same bytes under another time count as a second run, unlike a link to the first.
    copyRun(scratch.path / "two", "results_memory_windows_clusters @ head @ local date 2026.12.01 time 08.00.02.txt");
    writeFile(scratch.path / "two" / "peak-rss.rank-1.txt", "102400\n");
    const testfiles::ProgramResult result = reader({"summary", "one", "two"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The 102400 KiB of rank 1 appear as 100 MiB in the column before the empty differences.
    EXPECT_NE(result.out.find("one,AllocateAndFree,node-a,worker,1,1,69.9051,69.9051,69.9051,0,false,100,\n"),
              std::string::npos)
        << result.out;
    // Two runs and two samples, with the memory column empty rather than 100.
    EXPECT_NE(result.out.find("two,AllocateAndFree,node-a,worker,2,2,69.9051,69.9051,69.9051,0,false,,\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("peak memory and host facts left out for the 2 runs of "), std::string::npos) << result.err;
}

TEST_F(ReaderOnFolders, SkipInvalidSummarisesTheRestAndNamesEachFileLeftOut) {
    copyRun(scratch.path / "runs");
    const std::string whole = readFile(kRuns / "four" / kFourName);
    // Only the first 700 bytes of a good file, so the name fits a results file but the content
    // breaks off.
    writeFile(scratch.path / "runs" / "results_memory_windows_clusters @ cut @ x.txt", whole.substr(0, 700));
    // A link to nothing: the name is listed in the folder, but opening it fails.
    fs::create_symlink("gone", scratch.path / "runs" / "results_memory_windows_clusters @ dangling @ x.txt");
    // A pipe cannot be made everywhere, so the result decides which messages are expected below.
    // Opening a pipe for reading normally waits for a writer, so the reader has to look at the
    // kind of file first.
    const bool fifo = testplatform::makeFifo(scratch.path / "runs" / "results_memory_windows_clusters @ fifo @ x.txt");

    const testfiles::ProgramResult strict = reader({"summary", "runs"});
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_EQ(strict.out, "") << "nothing printed when a file is bad";

    const testfiles::ProgramResult lenient = reader({"summary", "--skip-invalid", "runs"});
    ASSERT_EQ(lenient.exitStatus, 0) << lenient.err;
    // Only the whole run is left, so each row counts one run.
    EXPECT_EQ(columnOf(lenient.out, 4), (std::set<std::string>{"1"})) << lenient.out;
    EXPECT_NE(lenient.err.find("skipping runs/results_memory_windows_clusters @ cut @ x.txt:"), std::string::npos)
        << lenient.err;
    EXPECT_NE(lenient.err.find("@ dangling @ x.txt: cannot be read: No such file or directory\n"), std::string::npos)
        << lenient.err;
    if (fifo) {
        EXPECT_NE(lenient.err.find("@ fifo @ x.txt: not a regular file\n"), std::string::npos) << lenient.err;
    }
    // One line for each file left out and nothing else: cut and dangling, and the pipe where it
    // could be made.
    EXPECT_EQ(std::count(lenient.err.begin(), lenient.err.end(), '\n'), fifo ? 3 : 2) << lenient.err;
}

TEST_F(ReaderOnFolders, BytesFromAFileAreQuotedVisiblyInMessages) {
    // A figure that holds terminal escapes: a window title and a screen clear.
    std::string text = readFile(kRuns / "four" / kFourName);
    const std::string figure = "It was: 69.9051";
    // If the fixture no longer held this figure, find would give npos and replace would throw, so
    // the test cannot pass on unchanged text.
    text.replace(text.find(figure), figure.size(), "It was: \x1b]0;pwned\a\x1b[2J");
    writeFile(scratch.path / "results_memory_windows_clusters @ head @ x.txt", text);
    const testfiles::ProgramResult result = reader({"summary", "results_memory_windows_clusters @ head @ x.txt"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << "no raw escape reaches the terminal";
    EXPECT_EQ(result.err.find('\a'), std::string::npos);
    // The escape byte and the bell come out as the visible characters \x1b and \x07, so the
    // message still shows what the file held.
    EXPECT_NE(result.err.find("\"\\x1b]0;pwned\\x07\\x1b[2J\" is not a number"), std::string::npos) << result.err;
}

TEST_F(ReaderOnFolders, HostNamesThatAreNotUtf8StayApartInJson) {
    std::string text = readFile(kRuns / "four" / kFourName);
    std::string other = text;
    // The replacement no longer contains the searched text, so searching again from the same place
    // moves on and the loop ends. The length 8 is that of "@node-a " with its at-sign and blank.
    for (std::size_t at = 0; (at = text.find("@node-a ", at)) != std::string::npos;) text.replace(at, 8, "@\xff-a ");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. Replacing each with one common
    // substitute character would make the two hosts look the same.
    for (std::size_t at = 0; (at = other.find("@node-a ", at)) != std::string::npos;) other.replace(at, 8, "@\xfe-a ");
    fs::create_directories(scratch.path / "runs");
    writeFile(scratch.path / "runs" / kFourName, text);
    writeFile(scratch.path / "runs" / "results_memory_windows_clusters @ head @ local date 2026.12.01 time 08.00.02.txt",
              other);
    const testfiles::ProgramResult result = reader({"summary", "--format", "json", "runs"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::set<std::string> hosts;
    for (const auto& row : nlohmann::json::parse(result.out)) hosts.insert(row["processor"].get<std::string>());
    // Each odd byte is spelled out as a backslash, x and two hex digits, which is valid JSON text
    // and keeps the two hosts apart.
    EXPECT_EQ(hosts, (std::set<std::string>{"head", "\\xff-a", "\\xfe-a", "node-b"}));
}

TEST_F(ReaderOnFolders, FactsThatAreMissingOrUnreadableLeaveTheRestAsItWas) {
    copyRun(scratch.path / "run");
    // Rank 1 has a usable file with one null value, rank 2 a broken one and rank 0 none: three
    // ways for facts to be absent.
    writeFile(scratch.path / "run" / "facts.rank-1.json",
              "{\"rank\": 1, \"host\": \"node-a\", \"transparent_hugepages\": \"never\", \"cpu_model\": null}\n");
    writeFile(scratch.path / "run" / "facts.rank-2.json", "{ this is not JSON");
    const testfiles::ProgramResult summary = reader({"summary", "--format", "json", "run"});
    ASSERT_EQ(summary.exitStatus, 0) << summary.err;
    EXPECT_EQ(summary.err, "cluster-membench-results: run/facts.rank-2.json: not valid JSON: the facts of this rank are "
                           "unknown\n");
    std::map<std::string, nlohmann::json> factsByHost;
    // A host has one row per workload, and the last one read stays in the map.
    for (const auto& row : nlohmann::json::parse(summary.out)) factsByHost[row["processor"]] = row["facts"];
    // The null cpu_model is dropped like a fact that was never recorded, and the rank is not
    // passed on either.
    EXPECT_EQ(factsByHost["node-a"], (nlohmann::json{{"host", "node-a"}, {"transparent_hugepages", "never"}}));
    EXPECT_TRUE(factsByHost["head"].is_null()) << "rank 0 recorded nothing";

    const testfiles::ProgramResult facts = reader({"facts", "run"});
    ASSERT_EQ(facts.exitStatus, 0) << facts.err;
    EXPECT_NE(facts.out.find("run: 3 hosts, 1 with recorded facts\n"), std::string::npos) << facts.out;
    // Hosts are grouped by value, and those without the fact are listed as unknown instead of
    // being left out.
    EXPECT_NE(facts.out.find("  transparent huge pages: unknown (head, node-b); never (node-a)\n"), std::string::npos)
        << facts.out;

    // An old folder, with no facts at all: the same figures as beside the facts.
    copyRun(scratch.path / "old");
    const testfiles::ProgramResult old = reader({"summary", "old"});
    ASSERT_EQ(old.exitStatus, 0) << old.err;
    EXPECT_EQ(old.err, "");
    std::string withFacts = reader({"summary", "run"}).out;
    // The leading newline ties the match to the label at the start of a row, so the runs title in
    // the header stays as it is. Both labels have three letters, so nothing else in the text
    // shifts.
    for (std::size_t at = 0; (at = withFacts.find("\nrun,", at)) != std::string::npos;) withFacts.replace(at, 5, "\nold,");
    EXPECT_EQ(old.out, withFacts);
}

}  // namespace
