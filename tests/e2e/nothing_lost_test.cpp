// Runs that must lose or mislabel nothing: two jobs started in the same second in one folder,
// and a job that runs out of memory under an address-space limit.

#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_config.h"
#include "e2e_support.h"
#include "layout.h"

namespace e2e {
namespace {

// What a finished job of `processes` processes printed and wrote: its console figures with the
// path of its results file, and that file's figures, each checked against the layout.
struct JobRecord {
    std::vector<std::string> consoleCaptures;
    std::vector<std::string> fileCaptures;
    std::string resultsPath;
};

JobRecord recordOf(const JobResult& result, int processes) {
    JobRecord record;
    const std::vector<std::string> workers(processes - 1, hostName());
    EXPECT_TRUE(matchLayout(splitLines(result.console), reportLayout(Stream::Console, processes, workers),
                            &record.consoleCaptures))
        << result.console << result.errors;
    if (record.consoleCaptures.empty()) return record;
    record.resultsPath = readFigures(record.consoleCaptures, Stream::Console, processes).resultsPath;
    EXPECT_TRUE(matchLayout(splitLines(readFile(record.resultsPath)), reportLayout(Stream::File, processes, workers),
                            &record.fileCaptures))
        << record.resultsPath;
    record.consoleCaptures.pop_back();  // the path line, which the file does not hold
    return record;
}

class NothingLost : public ScratchTest {};

TEST_F(NothingLost, TwoJobsStartedInTheSameSecondKeepTwoCompleteFiles) {
    // Both jobs' ranks see the same clock from their start (libfaketime, Debian's faketime), so
    // both root processes name their results file in the same second, as two steps of a job
    // array started together on one node would.
    if (!fs::exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime (Debian package faketime) is not installed";
    JobOptions options;
    options.processes = 2;
    options.wrapper = {"/usr/bin/faketime", "-f", "@2026-12-12 10:00:00"};
    const fs::path firstOut = outputDir / "first";
    const fs::path secondOut = outputDir / "second";
    fs::create_directories(firstOut);
    fs::create_directories(secondOut);
    RunningJob first = startJob(options, workDir, firstOut);
    RunningJob second = startJob(options, workDir, secondOut);
    const JobResult firstResult = finishJob(first, 300);
    const JobResult secondResult = finishJob(second, 300);
    ASSERT_EQ(firstResult.exitStatus, 0) << firstResult.errors;
    ASSERT_EQ(secondResult.exitStatus, 0) << secondResult.errors;

    std::vector<std::string> files = filesIn(workDir);
    std::sort(files.begin(), files.end());
    const std::string stem = "results_memory_windows_clusters @ " + hostName() + " @ local date 2026.12.12 time ";
    ASSERT_EQ(files, (std::vector<std::string>{stem + "10.00.00.txt", stem + "10.00.01.txt"}))
        << "the second job takes the next free second";

    // Each console names a file of its own, and that file holds exactly that job's figures.
    const JobRecord one = recordOf(firstResult, 2);
    const JobRecord other = recordOf(secondResult, 2);
    EXPECT_NE(one.resultsPath, other.resultsPath);
    EXPECT_EQ(one.fileCaptures, one.consoleCaptures) << one.resultsPath;
    EXPECT_EQ(other.fileCaptures, other.consoleCaptures) << other.resultsPath;
    for (const JobRecord* record : {&one, &other}) {
        const JobResult read = runCommand({kReaderPath, record->resultsPath}, workDir, outputDir);
        EXPECT_EQ(read.exitStatus, 0) << read.errors;
    }
}

// A limit of address space on the whole job (launcher included) or on each rank, so tight that
// the second workload runs out: the job ends with the program's line, a non-zero status, and no
// crash inside the MPI library.
TEST_F(NothingLost, OutOfMemoryUnderATightLimitEndsTheJobWithoutACrash) {
    const std::vector<std::string> limit = {"/bin/bash", "-c", "ulimit -v 500000; exec \"$@\"", "limit"};
    for (const bool wholeJob : {true, false}) {
        SCOPED_TRACE(wholeJob ? "limit on the whole job" : "limit on each rank");
        JobOptions options;
        options.processes = 2;
        (wholeJob ? options.launcherPrefix : options.wrapper) = limit;
        const JobResult result = runJob(options, workDir, outputDir);
        EXPECT_NE(result.exitStatus, 0);
        EXPECT_NE(result.errors.find("cluster-membench: out of memory in workload "), std::string::npos)
            << result.errors;
        for (const std::string* stream : {&result.console, &result.errors}) {
            EXPECT_EQ(stream->find("Segmentation fault"), std::string::npos) << *stream;
            EXPECT_EQ(stream->find("unable to alloc"), std::string::npos) << *stream;
        }
        for (const std::string& name : filesIn(workDir)) fs::remove(workDir / name);
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The results file is created once and written through that descriptor: no second open by name
// that a link swapped in meanwhile could redirect (strace shows every open of the process).
TEST(ResultsFileOpens, TheResultsFileIsOpenedOnceByTheProgram) {
    ScratchFolder scratch;
    const fs::path workDir = scratch.path / "run", outputDir = scratch.path / "out";
    fs::create_directories(workDir);
    fs::create_directories(outputDir);
    const fs::path trace = scratch.path / "opens.txt";
    JobOptions options;
    options.wrapper = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o", trace.string()};
    const JobResult result = runJob(options, workDir, outputDir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    ASSERT_EQ(filesIn(workDir).size(), 1u);
    std::size_t opens = 0;
    for (const std::string& line : splitLines(readFile(trace))) {
        if (line.find("results_memory_windows_clusters") != std::string::npos) {
            ++opens;
            EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
            EXPECT_NE(line.find("O_NOFOLLOW"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(opens, 1u) << readFile(trace);
}

}  // namespace
}  // namespace e2e
