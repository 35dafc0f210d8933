// How the verbs over several runs find and read results files in folders: labels, each file
// counted once, memory figures to their run, files skipped on request.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "reader/input/results_parser.h"
#include "reader/input/run_finder.h"
#include "results_fixture.h"
#include "support/platform.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using testfiles::writeFile;

namespace {

// A results file of a two-process job whose rank 0 runs on `root`, written into `folder`.
fs::path writeRun(const fs::path& folder, const std::string& root, const std::string& stamp = "2024.03.07") {
    fs::create_directories(folder);
    // Root and stamp make the name, so a second call with the same folder, root and stamp writes
    // the same file again, while another stamp adds a second run to the folder.
    const fs::path file = folder / ("results_memory_windows_clusters @ " + root + " @ local date " + stamp +
                                    " time 09.05.02.txt");
    // Rank 0 plus the one worker "w" make ranks 0 and 1, which the memory test relies on when it
    // adds a figure for a rank beyond them.
    writeFile(file, resultsText({root, {1, 1, 1}}, {{"w", {1, 1, 1}}}));
    return file;
}

// Keeps the order of the sources but drops their folders, so that tests can compare bare file
// names without knowing the scratch path.
std::vector<std::string> filesOf(const FoundRuns& found) {
    std::vector<std::string> files;
    for (const RunSource& source : found.sources) files.push_back(fs::path(source.file).filename().string());
    return files;
}

std::vector<std::string> labelsOf(const FoundRuns& found) {
    std::vector<std::string> labels;
    for (const RunSource& source : found.sources) labels.push_back(source.label);
    return labels;
}

// gtest builds a new fixture object for each test. The order of the members matters: campaign is
// initialised from scratch.path, so scratch has to be declared first. The campaign folder itself
// is created by the first writeRun into it.
class RunFinder : public testing::Test {
protected:
    testfiles::ScratchFolder scratch;
    fs::path campaign = scratch.path / "campaign";
};

}  // namespace

TEST_F(RunFinder, AFolderIsLabelledByItsNameAndHoldsEveryResultsFileUnderIt) {
    for (const char* run : {"run-1", "run-2"}) {
        writeRun(campaign / "jemalloc" / run, "head");
        writeFile(campaign / "jemalloc" / run / "console.txt", "not a results file");
    }
    // With a trailing slash the last component of the path is empty, so a label taken straight
    // from it would be lost; both spellings have to give "jemalloc".
    for (const std::string& given : {(campaign / "jemalloc").string(), (campaign / "jemalloc").string() + "/"}) {
        const FoundRuns found = findRuns({given});
        ASSERT_EQ(found.sources.size(), 2u);
        EXPECT_EQ(labelsOf(found), (std::vector<std::string>{"jemalloc", "jemalloc"}));
        // Directory iteration has no promised order, so finding run-1 first shows that the sources
        // are put in order.
        EXPECT_NE(found.sources[0].file.find("run-1"), std::string::npos);
    }
    // This writes the existing run-2 file once more and passes its path instead of a folder.
    const FoundRuns single = findRuns({writeRun(campaign / "jemalloc" / "run-2", "head").string()});
    EXPECT_EQ(labelsOf(single), (std::vector<std::string>{"run-2"})) << "a file by itself takes its folder's name";

    // A folder without results files is an error just like a path that does not exist, not an
    // empty result.
    fs::create_directories(scratch.path / "empty");
    EXPECT_THROW(findRuns({(scratch.path / "empty").string()}), InputError);
    EXPECT_THROW(findRuns({(scratch.path / "absent").string()}), InputError);
}

TEST_F(RunFinder, EachFileCountsOnceWhateverPathsReachIt) {
    if (testplatform::kOnWindows) GTEST_SKIP() << "symbolic links need rights Windows does not give by default";
    const fs::path file = writeRun(campaign / "glibc", "head");
    writeRun(campaign / "glibc", "head", "2024.03.08");
    // A link beside its target, named for another host: the file's own name is kept.
    const fs::path link = campaign / "glibc" / "results_memory_windows_clusters @ alias @ local date 2024.03.07 time 09.05.02.txt";
    // The target is a bare file name, which resolves against the folder that holds the link.
    fs::create_symlink(file.filename(), link);
    // The same two files are reached through the folder, through the folder plus one of its files,
    // and through four paths that include a "." component and the link. The outcome has to be two
    // sources in each case.
    const struct {
        std::vector<std::string> paths;
    } cases[] = {
        {{(campaign / "glibc").string()}},
        {{(campaign / "glibc").string(), file.string()}},
        {{file.string(), (campaign / "glibc").string(), (campaign / "glibc" / ".").string(), link.string()}},
    };
    for (const auto& c : cases) {
        const FoundRuns found = findRuns(c.paths);
        std::vector<std::string> files = filesOf(found);
        // Sorted because the paths are given in different orders and this test is about which
        // files are found, not their sequence.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{
                             "results_memory_windows_clusters @ head @ local date 2024.03.07 time 09.05.02.txt",
                             "results_memory_windows_clusters @ head @ local date 2024.03.08 time 09.05.02.txt"}))
            << c.paths.size() << " paths";
        // A folder gives its own name and a lone file that of the folder holding it, so the label
        // is the same whichever path reached the file first.
        EXPECT_EQ(labelsOf(found), (std::vector<std::string>{"glibc", "glibc"}));
        EXPECT_EQ(found.folders.at(found.sources[0].folder).resultsFiles, 2u) << "the link is no run of its own";
    }
}

TEST_F(RunFinder, FoldersOfOneNameKeepLabelsOfTheirOwn) {
    writeRun(scratch.path / "x" / "glibc", "a");
    writeRun(scratch.path / "y" / "glibc", "b");
    writeRun(scratch.path / "z" / "deep" / "glibc", "c");
    writeRun(scratch.path / "w" / "deep" / "glibc", "d");
    writeRun(scratch.path / "jemalloc", "e");
    const FoundRuns found = findRuns({(scratch.path / "x" / "glibc").string(), (scratch.path / "y" / "glibc").string(),
                                      (scratch.path / "z" / "deep" / "glibc").string(),
                                      (scratch.path / "w" / "deep" / "glibc").string(),
                                      (scratch.path / "jemalloc").string()});
    // A label grows by parent folders until it is unique. One parent is enough for x/glibc and
    // y/glibc; the other two would still share deep/glibc and need a second. jemalloc clashes with
    // nothing and stays short.
    EXPECT_EQ(labelsOf(found), (std::vector<std::string>{"x/glibc", "y/glibc", "z/deep/glibc", "w/deep/glibc",
                                                         "jemalloc"}));
}

TEST_F(RunFinder, MemoryFiguresBelongToTheOneRunOfTheirFolder) {
    writeRun(campaign / "one", "head");
    writeFile(campaign / "one" / "peak-rss.rank-0.txt", "1024\n");
    writeFile(campaign / "one" / "peak-rss.rank-1.txt", "2048\n");
    writeFile(campaign / "one" / "peak-rss.rank-2.txt", "9\n");  // beyond the job's ranks
    writeFile(campaign / "one" / "peak-rss.rank-x.txt", "9\n");
    writeRun(campaign / "two", "head");
    writeRun(campaign / "two", "head", "2024.03.08");
    writeFile(campaign / "two" / "peak-rss.rank-0.txt", "102400\n");

    // The runs come back as the one in "one", then the two in "two" by date, which is what the
    // indices below rely on.
    const ReadRuns read = readRuns(findRuns({campaign.string()}), false);
    ASSERT_EQ(read.runs.size(), 3u);
    // Ranks 0 and 1 exist in the two-process job and keep their figures unchanged; the files for
    // rank 2 and for the non-numeric rank x are left out.
    EXPECT_EQ(read.runs[0].peakResidentKib, (std::map<int, double>{{0, 1024.0}, {1, 2048.0}}));
    // Folder "two" holds two results files and one memory figure, so nothing tells which run the
    // figure belongs to, and neither gets it.
    EXPECT_TRUE(read.runs[1].peakResidentKib.empty());
    EXPECT_TRUE(read.runs[2].peakResidentKib.empty());
    ASSERT_EQ(read.notes.size(), 1u) << "said once for the folder";
    EXPECT_NE(read.notes[0].find("peak memory and host facts left out for the 2 runs of "), std::string::npos) << read.notes[0];
}

TEST_F(RunFinder, SkippingLeavesOutWhatCannotBeReadAndNamesEachWithItsReason) {
    if (testplatform::kOnWindows) GTEST_SKIP() << "symbolic links need rights Windows does not give by default";
    writeRun(campaign, "good");
    const fs::path cut = writeRun(campaign, "cut", "2024.03.08");
    const std::string text = testfiles::readFile(cut);
    // Half the text still starts like a results file, so the parser fails on a text that ends
    // early rather than on an unknown format.
    writeFile(cut, text.substr(0, text.size() / 2));
    fs::create_symlink("nowhere", campaign / "results_memory_windows_clusters @ dangling @ x.txt");
    // Opening a FIFO for reading normally blocks until a writer appears, so it has to be
    // recognised by its type before any read. Where none can be made, the test goes on with one
    // note fewer.
    const bool fifo = testplatform::makeFifo(campaign / "results_memory_windows_clusters @ fifo @ x.txt");

    // The same findRuns call succeeds on the next line, so the exception expected here comes from
    // readRuns.
    EXPECT_THROW(readRuns(findRuns({campaign.string()}), false), InputError) << "strict by default";
    const ReadRuns read = readRuns(findRuns({campaign.string()}), true);
    ASSERT_EQ(read.runs.size(), 1u);
    EXPECT_EQ(read.runs[0].run.host, "good");
    ASSERT_EQ(read.notes.size(), fifo ? 3u : 2u);
    // Looks through the whole list, so the checks do not depend on the order in which files were
    // skipped.
    const auto noted = [&](const std::string& text) {
        return std::any_of(read.notes.begin(), read.notes.end(),
                           [&](const std::string& note) { return note.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(noted("skipping " + cut.string() + ":")) << read.notes[0];
    EXPECT_TRUE(noted("@ dangling @ x.txt: cannot be read: "));
    if (fifo) {
        EXPECT_TRUE(noted("@ fifo @ x.txt: not a regular file"));
    }

    // Nothing left at all is still a failure.
    EXPECT_THROW(readRuns(findRuns({cut.string()}), true), InputError);
}

// Another user's folders nested thousands deep in a shared folder cost a walk nothing beyond its
// limit: folders below it are never opened, and said once; what lies above it is read.
TEST_F(RunFinder, FoldersNestedBelowTheDepthLimitAreLeftUnreadAndSaidOnce) {
    fs::path deep = campaign;
    // Builds a single chain of folders, each named "d", that ends 8 levels past the limit. One run
    // lies at level 3, within reach, and one 4 levels past the limit, where the walk must not get.
    for (int level = 1; level <= kDeepestFolder + 8; ++level) {
        deep /= "d";
        if (level == 3) writeRun(deep, "shallow");
        if (level == kDeepestFolder + 4) writeRun(deep, "too-deep");
    }
    // writeRun created the chain just as far down as the second run; this adds the remaining
    // levels.
    fs::create_directories(deep);
    const FoundRuns found = findRuns({campaign.string()});
    ASSERT_EQ(found.sources.size(), 1u);
    EXPECT_NE(found.sources[0].file.find("@ shallow @"), std::string::npos);
    ASSERT_EQ(found.notes.size(), 1u);
    // The count is 1 although more folders lie deeper: the chain has one folder at the point where
    // the walk stops, and those inside it are never seen.
    EXPECT_EQ(found.notes[0], campaign.string() + ": 1 folder " + std::to_string(kDeepestFolder) +
                                  " levels below it left unread (the walk goes no deeper)");
    // readRuns hands on the notes of the search, so a caller that prints the notes of the read
    // runs shows these too.
    EXPECT_EQ(readRuns(found, false).notes, found.notes) << "said where the runs are read";
}
