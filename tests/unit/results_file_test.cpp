#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "report/report_channel.h"
#include "report/results_file.h"
#include "support/platform.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// 2024-03-07 09:05:02 UTC.
constexpr std::time_t kMarch7th = 1709802302;

// Runs the tests in UTC so that the fixed time has a known local form.
class ResultsFileName : public testing::Test {
protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        testplatform::setEnvironment("TZ", "UTC0");
        testplatform::reloadTimeZone();
    }
    void TearDown() override {
        if (savedZone_) {
            testplatform::setEnvironment("TZ", *savedZone_);
        } else {
            testplatform::unsetEnvironment("TZ");
        }
        testplatform::reloadTimeZone();
    }

private:
    std::optional<std::string> savedZone_;
};

// A scratch folder that the test makes current, and leaves again.
class InScratchFolder : public ResultsFileName {
protected:
    void SetUp() override {
        ResultsFileName::SetUp();
        previous_ = fs::current_path();
        fs::current_path(folder_.path);
    }
    void TearDown() override {
        fs::current_path(previous_);
        ResultsFileName::TearDown();
    }

private:
    testfiles::ScratchFolder folder_;
    fs::path previous_;
};

using testfiles::readFile;

}  // namespace

TEST_F(ResultsFileName, IsMadeOfProcessorNameAndLocalTime) {
    const struct {
        const char* processorName;
        const char* fileName;
    } cases[] = {
        {"NODE7", "results_memory_windows_clusters @ NODE7 @ local date 2024.03.07 time 09.05.02.txt"},
        {"node 7.rack.b", "results_memory_windows_clusters @ node 7.rack.b @ local date 2024.03.07 time 09.05.02.txt"},
        {"", "results_memory_windows_clusters @  @ local date 2024.03.07 time 09.05.02.txt"},
    };
    for (const auto& c : cases) {
        const std::string name = composeResultsFileName(c.processorName, kMarch7th);
        EXPECT_EQ(name, c.fileName);
        EXPECT_EQ(name.size(), 76 + std::string(c.processorName).size());
    }
}

TEST_F(ResultsFileName, FollowsTheLocalTimeZone) {
    testplatform::setEnvironment("TZ", "UTC-2");  // two hours east of UTC
    testplatform::reloadTimeZone();
    EXPECT_EQ(composeResultsFileName("n", kMarch7th),
              "results_memory_windows_clusters @ n @ local date 2024.03.07 time 11.05.02.txt");
}

TEST_F(InScratchFolder, OpenCreatesANewFileAndEachLineReachesItAtOnce) {
    const std::string name = composeResultsFileName("node", kMarch7th);
    ResultsFile results;
    openResultsFile(results, "node", kMarch7th);
    EXPECT_EQ(results.fileName, name);
    ASSERT_TRUE(results.stream.good());
    EXPECT_EQ(readFile(name), "");

    // A text file: the platform's line end (CR LF on Windows).
    const std::string line = std::string("Low speeds:") + testplatform::kTextLineEnd;
    writeLine(results.stream, "Low speeds:");
    EXPECT_EQ(readFile(name), line) << "the line end flushes";
    closeResultsFile(results);
    EXPECT_FALSE(results.output.attached());
    EXPECT_EQ(results.error, 0);
    EXPECT_EQ(readFile(name), line);
}

TEST_F(InScratchFolder, ATakenNameIsLeftAloneAndTheNextFreeSecondNamesTheFile) {
    // Another job's results of the same second, and a folder under the next second's name.
    const std::string taken = composeResultsFileName("node", kMarch7th);
    testfiles::writeFile(taken, "another job's report\n");
    fs::create_directory(composeResultsFileName("node", kMarch7th + 1));

    ResultsFile results;
    openResultsFile(results, "node", kMarch7th);
    EXPECT_EQ(results.fileName, "results_memory_windows_clusters @ node @ local date 2024.03.07 time 09.05.04.txt");
    writeLine(results.stream, "Thread(s): 2");
    closeResultsFile(results);
    EXPECT_EQ(results.error, 0);
    EXPECT_EQ(readFile(taken), "another job's report\n");
    EXPECT_EQ(readFile(results.fileName), std::string("Thread(s): 2") + testplatform::kTextLineEnd);
}

#if !defined(_WIN32)
// The file is written through the descriptor that created it, never opened again by name: a
// name swapped for a link between its creation and the first line (as a co-tenant of a shared
// folder may try) changes nothing, and a link planted under the name is never followed.
TEST_F(InScratchFolder, LinesReachTheFileThatWasCreatedWhateverBecomesOfItsName) {
    testfiles::writeFile("victim", "not yours\n");
    const std::string planted = composeResultsFileName("node", kMarch7th);
    fs::create_symlink("absent-target", planted);  // a link to a file that is not there yet

    ResultsFile results;
    openResultsFile(results, "node", kMarch7th);
    EXPECT_EQ(results.fileName, composeResultsFileName("node", kMarch7th + 1)) << "the link is a taken name";
    EXPECT_FALSE(fs::exists("absent-target"));

    fs::rename(results.fileName, "moved-away");
    fs::create_symlink("victim", results.fileName);
    writeLine(results.stream, "Thread(s): 2");
    closeResultsFile(results);
    EXPECT_EQ(results.error, 0);
    EXPECT_EQ(testfiles::readFile("moved-away"), "Thread(s): 2\n");
    EXPECT_EQ(testfiles::readFile("victim"), "not yours\n");
}

TEST_F(InScratchFolder, AWholeFileReplacesALinkAtItsPlaceAndLeavesNothingBeside) {
    testfiles::writeFile("victim", "not yours\n");
    fs::create_symlink("victim", "metrics.prom");
    EXPECT_EQ(writeWholeFile("metrics.prom", "metric 1\n"), "");
    EXPECT_FALSE(fs::is_symlink("metrics.prom"));
    EXPECT_EQ(testfiles::readFile("metrics.prom"), "metric 1\n");
    EXPECT_EQ(testfiles::readFile("victim"), "not yours\n");
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status("metrics.prom").permissions(), static_cast<fs::perms>(0666 & ~mask)) << "as the umask says";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"metrics.prom", "victim"}));

    // A target that cannot be replaced: what was there stays, and nothing is left beside it.
    fs::create_directories("taken/inside");
    EXPECT_NE(writeWholeFile("taken", "x\n").find("cannot move it to taken"), std::string::npos);
    EXPECT_TRUE(fs::exists("taken/inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}
#endif

// Names that another user made (those of the coming minute, in a shared folder) never stop a
// run: past them, the file is made under its first name in a folder of the run's own, where no
// one else can make a name, and what was there is left as it was.
TEST_F(InScratchFolder, WhenEveryNameTriedIsTakenTheFileGoesIntoAFolderOfTheRunsOwn) {
    for (int later = 0; later < kResultsFileSecondsTried; ++later) {
        testfiles::writeFile(composeResultsFileName("node", kMarch7th + later), "taken\n");
    }
    ResultsFile results;
    openResultsFile(results, "node", kMarch7th);
    EXPECT_FALSE(results.stream.fail());
    EXPECT_EQ(results.fileName, composeResultsFileName("node", kMarch7th)) << "the name of its own second";
    ASSERT_EQ(results.ownFolder.rfind(kOwnResultsFolderPrefix, 0), 0u) << results.ownFolder;
#ifndef _WIN32
    EXPECT_EQ(fs::status(results.ownFolder).permissions() & fs::perms::all, fs::perms::owner_all)
        << "no one else may make a name in it";
#endif

    std::ostringstream console;
    ReportChannel channel{&console, &results.stream};
    lineOnBoth(channel, "Thread(s): ", 4);
    closeResultsFile(results);
    EXPECT_EQ(results.error, 0) << std::strerror(results.error);
    EXPECT_EQ(readFile(fs::path(results.ownFolder) / results.fileName),
              std::string("Thread(s): 4") + testplatform::kTextLineEnd);
    for (const auto& entry : fs::directory_iterator(".")) {
        if (entry.path().filename() != results.ownFolder) {
            EXPECT_EQ(readFile(entry.path()), "taken\n");
        }
    }
}

TEST_F(InScratchFolder, FileThatCannotBeCreatedDropsItsLinesAndSaysWhy) {
    // A processor name with a separator leads into a folder that does not exist.
    ResultsFile results;
    openResultsFile(results, "no/such/folder", kMarch7th);
    EXPECT_TRUE(results.stream.fail());

    std::ostringstream console;
    ReportChannel channel{&console, &results.stream};
    lineOnBoth(channel, "Thread(s): ", 4);
    closeResultsFile(results);
    EXPECT_TRUE(results.stream.fail());
    EXPECT_EQ(results.error, ENOENT) << std::strerror(results.error);
    EXPECT_EQ(console.str(), "Thread(s): 4\n");
    EXPECT_EQ(results.fileName, composeResultsFileName("no/such/folder", kMarch7th));
}

TEST_F(InScratchFolder, AFullDeviceKeepsTheConsoleWholeAndRecordsTheFirstFailedWrite) {
    // A results stream on a device on which every write fails for want of space.
#if defined(_WIN32)
    GTEST_SKIP() << "no /dev/full on this system (Windows has none)";
#else
    ResultsFile results;
    results.fileName = "/dev/full";
    results.output.attach(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(results.output.attached());

    std::ostringstream console;
    ReportChannel channel{&console, &results.stream};
    lineOnBoth(channel, "Thread(s): ", 4);
    EXPECT_EQ(firstWriteError(results.stream), ENOSPC);
    blankOnBoth(channel);
    lineOnBoth(channel, "Low speeds:");
    closeResultsFile(results);
    EXPECT_EQ(results.error, ENOSPC) << std::strerror(results.error);
    EXPECT_EQ(console.str(), "Thread(s): 4\n\nLow speeds:\n");
#endif
}

TEST(WriteError, IsTheFirstFailureOfAStreamAndZeroWhileAllIsWell) {
    std::ostringstream good;
    writeLine(good, "fine");
    EXPECT_EQ(firstWriteError(good), 0);

    std::ostringstream failing;
    failing.setstate(std::ios::badbit);  // failed before any line: nothing new to record
    writeLine(failing, "lost");
    EXPECT_EQ(firstWriteError(failing), 0);

    std::ostringstream later;
    errno = ENOSPC;
    noteWriteFailure(later);
    errno = EIO;
    noteWriteFailure(later);
    EXPECT_EQ(firstWriteError(later), ENOSPC) << "the first failure is kept";
}
