// Jobs of several processes on this machine: every worker's figures in rank order, the three
// cluster sections on both streams, silent workers, and workers with host names of their own.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <thread>
#include <utility>

#include "cluster_checks.h"
#include "e2e_config.h"
#include "e2e_support.h"
#include "layout.h"

namespace e2e {
namespace {

class ClusterJob : public ScratchTest {
protected:
    void runAndCheck(const JobOptions& options, const std::string& rootName,
                     const std::vector<std::string>& workerNames) {
        runAndCheckClusterJob(options, workDir, outputDir, rootName, workerNames);
    }
};

class JobOfSize : public ClusterJob, public testing::WithParamInterface<int> {};

TEST_P(JobOfSize, ReportsEveryWorkerWhileWorkersStaySilent) {
    const int worldSize = GetParam();
    // Every rank runs through a wrapper that keeps a worker's own output apart and notes each
    // process's exit status.
    const fs::path wrapper = writeScript(
        scratch.path / "wrapper.sh",
        rankVariableScript() + "out='" + outputDir.string() + "'\n" +
            "if [ \"$rank\" = 0 ]; then \"$@\"; else \"$@\" >\"$out/worker.$rank.out\" "
            "2>\"$out/worker.$rank.err\"; fi\n"
            "status=$?\necho $status >\"$out/status.$rank\"\nexit $status\n");
    JobOptions options;
    options.processes = worldSize;
    options.wrapper = {"/bin/sh", wrapper.string()};
    runAndCheck(options, hostName(), std::vector<std::string>(worldSize - 1, hostName()));

    for (int rank = 0; rank < worldSize; ++rank) {
        EXPECT_EQ(readFile(outputDir / ("status." + std::to_string(rank))), "0\n") << "rank " << rank;
        if (rank == 0) continue;
        EXPECT_EQ(readFile(outputDir / ("worker." + std::to_string(rank) + ".out")), "");
        EXPECT_EQ(readFile(outputDir / ("worker." + std::to_string(rank) + ".err")), "");
    }
}

INSTANTIATE_TEST_SUITE_P(TwoToFourProcesses, JobOfSize, testing::Values(2, 3, 4));

TEST_F(ClusterJob, EachWorkerAppearsWithExactlyItsOwnProcessorName) {
    if (!canSetHostNamePerProcess()) {
        GTEST_SKIP() << "this machine does not let a process enter a UTS namespace (unshare --uts)";
    }
    // A long name received before a short one, and names with dots and blanks.
    const std::vector<std::string> names = {"head.node", "worker-with-a-much-longer-name.rack07.cluster",
                                            "n2", "node 3.b x"};
    std::string cases;
    for (std::size_t rank = 0; rank < names.size(); ++rank) {
        cases += "  " + std::to_string(rank) + ") name='" + names[rank] + "' ;;\n";
    }
    const fs::path wrapper = writeScript(
        scratch.path / "named.sh",
        rankVariableScript() + "case $rank in\n" + cases + "esac\n" +
            "exec unshare --uts /bin/sh -c 'printf %s \"$0\" >/proc/sys/kernel/hostname && exec "
            "\"$@\"' \"$name\" \"$@\"\n");
    JobOptions options;
    options.processes = 4;
    options.wrapper = {"/bin/sh", wrapper.string()};
    runAndCheck(options, names[0], {names[1], names[2], names[3]});
}

TEST_F(ClusterJob, GroupsStandInRankOrderWhenALowerRankFinishesLast) {
    // Rank 1 starts four seconds late, so rank 2 delivers every workload first.
    const fs::path wrapper = writeScript(
        scratch.path / "late.sh",
        rankVariableScript() + "if [ \"$rank\" = 1 ]; then sleep 4; fi\nexec \"$@\"\n");
    JobOptions options;
    options.processes = 3;
    options.wrapper = {"/bin/sh", wrapper.string()};
    runAndCheck(options, hostName(), {hostName(), hostName()});
}

TEST_F(ClusterJob, AKilledWorkerEndsTheWholeJobAndKeepsTheLinesWrittenBefore) {
    // Worker 1 is killed as soon as rank 0 has begun its report (the results file is there),
    // long before the worker can deliver all its workloads; rank 0 is then in its baseline or
    // waiting for worker 1's figures.
    const fs::path wrapper = writeScript(
        scratch.path / "killed.sh",
        rankVariableScript() +
            "if [ \"$rank\" = 1 ]; then\n"
            "  (while ! ls results_memory_windows_clusters* >/dev/null 2>&1; do sleep 0.05; done\n"
            "   sleep 0.2; kill -KILL $$) </dev/null >/dev/null 2>&1 &\n"
            "fi\n"
            "exec \"$@\"\n");
    JobOptions options;
    options.processes = 3;
    options.wrapper = {"/bin/sh", wrapper.string()};
    const JobResult result = runJob(options, workDir, outputDir);
    EXPECT_EQ(result.errors.find("job killed after"), std::string::npos) << "the job must end by itself";
    EXPECT_NE(result.exitStatus, 0) << result.errors;

    // No process of the job is left behind. A process that is ending (the wrapper's killer in its
    // last sleep, a rank not yet reaped) is given ten seconds to be gone; one that stays is a fault.
    const auto survivorsNow = [&] {
        std::string survivors;
        for (const auto& process : fs::directory_iterator("/proc")) {
            std::error_code error;
            const fs::path exe = fs::read_symlink(process.path() / "exe", error);
            const fs::path cwd = fs::read_symlink(process.path() / "cwd", error);
            if (exe == kProgramPath || cwd == workDir) survivors += process.path().filename().string() + " ";
        }
        return survivors;
    };
    std::string survivors = survivorsNow();
    for (int wait = 0; wait < 100 && !survivors.empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        survivors = survivorsNow();
    }
    EXPECT_EQ(survivors, "");

    // What rank 0 wrote before the end stays, whole lines of the report's beginning.
    const std::vector<std::string> files = filesIn(workDir);
    ASSERT_EQ(files.size(), 1u);
    const std::string text = readFile(workDir / files[0]);
    std::vector<std::string> lines = splitLines(text);
    if (!text.empty() && text.back() != '\n') lines.pop_back();
    ASSERT_FALSE(lines.empty());
    const std::vector<std::string> layout = reportLayout(Stream::File, 3, {hostName(), hostName()});
    ASSERT_LT(lines.size(), layout.size()) << "the report cannot be complete";
    EXPECT_TRUE(matchLayout(lines, std::vector<std::string>(layout.begin(), layout.begin() + lines.size()), nullptr));
}

// Rank 0 waits for a worker's figures at most MEMBENCH_WAIT_LIMIT seconds. Worker 1 stops
// (SIGSTOP) once it has delivered its first workload's figures: it neither answers nor dies, so
// without the limit rank 0 would wait for ever. With a limit of 5 s the job ends by itself with
// a line naming the rank and its host, keeping the report's lines written before.
TEST_F(ClusterJob, AStoppedWorkerEndsTheJobAtTheWaitLimitNamingItsRankAndHost) {
    const fs::path wrapper = writeScript(
        scratch.path / "stopped.sh",
        rankVariableScript() +
            "export MEMBENCH_WAIT_LIMIT=5\n"
            "if [ \"$rank\" = 1 ]; then export LD_PRELOAD='" + kHurtWorkerPath + "' MEMBENCH_HURT_SIGNAL=19; fi\n"
            "exec \"$@\"\n");
    JobOptions options;
    options.processes = 2;
    options.wrapper = {"/bin/sh", wrapper.string()};
    RunningJob job = startJob(options, workDir, outputDir);
    // Far above the limit and the job's start, far below the wait without a limit.
    const JobResult result = finishJob(job, 90);
    EXPECT_EQ(result.errors.find("job killed after"), std::string::npos) << "the job must end by itself";
    EXPECT_NE(result.exitStatus, 0) << result.errors;
    const std::regex line("(^|\n)cluster-membench: no figures from rank 1 \\(" + hostName() +
                          "\\) for (AllocateAndKeep|FillArray) within 5 s; ending the job\n");
    EXPECT_TRUE(std::regex_search(result.errors, line)) << result.errors;

    const std::vector<std::string> files = filesIn(workDir);
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::string> lines = splitLines(readFile(workDir / files[0]));
    const std::vector<std::string> layout = reportLayout(Stream::File, 2, {hostName()});
    ASSERT_LT(lines.size(), layout.size()) << "the report cannot be complete";
    EXPECT_TRUE(matchLayout(lines, std::vector<std::string>(layout.begin(), layout.begin() + lines.size()), nullptr));
}

// A worker killed by a signal inside a wrapper script that outlives it (as sites start programs
// through wrappers): rank 0 waits for its figures until its limit and ends the job, and the
// launcher ends the wrapper. What the MPI library itself wrote of the crash is in the record, and
// the reader's reasons name the crash, not the wait that followed from it.
TEST_F(ClusterJob, AWorkerKilledInsideAWrapperIsNamedCrashedFromTheMpiLibrarysOwnReport) {
    if (kReaderPath.empty()) GTEST_SKIP() << "cluster-membench-results was not built";
    const fs::path wrapper = writeScript(
        scratch.path / "wrapped.sh",
        rankVariableScript() +
            "export MEMBENCH_WAIT_LIMIT=5\n"
            "if [ \"$rank\" != 1 ]; then exec \"$@\"; fi\n"
            "LD_PRELOAD='" + kHurtWorkerPath + "' MEMBENCH_HURT_SIGNAL=11 \"$@\"\n"
            "status=$?\n"
            "sleep 60\n"  // the wrapper's own work after the program, cut short by the launcher
            "exit $status\n");
    JobOptions options;
    options.processes = 2;
    options.wrapper = {"/bin/sh", wrapper.string()};
    RunningJob job = startJob(options, workDir, outputDir);
    const JobResult result = finishJob(job, 90);
    EXPECT_EQ(result.errors.find("job killed after"), std::string::npos) << "the job must end by itself";
    ASSERT_NE(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.errors.find("cluster-membench: no figures from rank 1"), std::string::npos) << result.errors;

    // The health check's record of that run on a node n1, and a reference from other runs.
    const fs::path record = scratch.path / "record";
    fs::create_directories(record / "n1/run-1");
    writeFile(record / "n1/run-1/errors.txt", result.errors);
    writeFile(record / "outcomes.tsv", "n1\t\tn1/run-1\tstatus " + std::to_string(result.exitStatus) + "\n");
    const JobResult reference =
        runCommand({kReaderPath, "reference", kSourceDir + "/tests/golden/runs/four"}, workDir, outputDir);
    ASSERT_EQ(reference.exitStatus, 0) << reference.errors;
    writeFile(record / "ref.json", reference.console);
    const JobResult check = runCommand({kReaderPath, "check", "--reference", (record / "ref.json").string(),
                                        "--outcomes", (record / "outcomes.tsv").string(), "--format", "drain"},
                                       workDir, outputDir);
    EXPECT_EQ(check.exitStatus, 4) << check.errors;
    EXPECT_EQ(check.console, "n1\tcluster-membench: crashed (signal 11)\n") << result.errors;
}

// The wait limit is each worker's deadline, counted from when rank 0 begins to wait for it, not
// one deadline for a workload's section: three workers whose first figures are held back 5, 10
// and 15 seconds each deliver within the limit of 8, all together long after it, and the job
// ends well.
TEST_F(ClusterJob, TheWaitLimitIsEachWorkersDeadlineNotTheSections) {
    const fs::path wrapper = writeScript(
        scratch.path / "staggered.sh",
        rankVariableScript() + "export MEMBENCH_WAIT_LIMIT=8\n"
                               "if [ \"$rank\" != 0 ]; then\n"
                               "  export LD_PRELOAD='" + kHurtWorkerPath + "' MEMBENCH_HURT_DELAY_SECONDS=$((rank * 5))\n"
                               "fi\n"
                               "exec \"$@\"\n");
    JobOptions options;
    options.processes = 4;
    options.wrapper = {"/bin/sh", wrapper.string()};
    runAndCheck(options, hostName(), {hostName(), hostName(), hostName()});
}

// The compact exchange carries the same figures as the tables exchange: under a clock of fixed
// steps (each rank's runs take a time of their own) two jobs of three processes, one for each
// exchange, write the same report, byte for byte, to the console and to the results file.
TEST(BothExchanges, GiveTheSameReportAndResultsFileByteForByte) {
    ScratchFolder scratch;
    std::map<std::string, std::pair<std::string, std::string>> outputs;  // exchange: console, file
    for (const std::string exchange : {"", "tables", "compact"}) {
        const fs::path workDir = scratch.path / ("run-" + exchange);
        const fs::path outputDir = scratch.path / ("out-" + exchange);
        fs::create_directories(workDir);
        fs::create_directories(outputDir);
        const fs::path wrapper = writeScript(
            scratch.path / ("clock-" + exchange + ".sh"),
            "export LD_PRELOAD='" + kFixedClockPath + "'\nexec \"$@\"" +
                (exchange.empty() ? "" : " --exchange " + exchange) + "\n");
        JobOptions options;
        options.processes = 3;
        options.wrapper = {"/bin/sh", wrapper.string()};
        const JobResult result = runJob(options, workDir, outputDir);
        ASSERT_EQ(result.exitStatus, 0) << exchange << ": " << result.errors;
        const std::vector<std::string> files = filesIn(workDir);
        ASSERT_EQ(files.size(), 1u) << exchange;
        // The console names the results file, whose name holds the time of the run.
        std::string console;
        for (const std::string& line : splitLines(result.console)) {
            if (line.find(files[0]) == std::string::npos) console += line + "\n";
        }
        outputs[exchange] = {console, readFile(workDir / files[0])};
    }
    // Rank 2's runs take three quarters of a second: 2^24 / 0.75 operations per second.
    EXPECT_NE(outputs["compact"].second.find("22.3696"), std::string::npos) << outputs["compact"].second;
    for (const std::string exchange : {"tables", "compact"}) {
        EXPECT_EQ(outputs[exchange].first, outputs[""].first) << exchange;
        EXPECT_EQ(outputs[exchange].second, outputs[""].second) << exchange;
    }
}

// Every process reads the same command line, so all agree on the exchange. Should they not (a
// launcher giving rank 0 other arguments), rank 0 takes no figures in a form it does not read:
// the job ends with a line saying so.
TEST_F(ClusterJob, AnExchangeThatDiffersBetweenRanksEndsTheJobWithALineNotWithFigures) {
    const fs::path wrapper = writeScript(
        scratch.path / "differs.sh",
        rankVariableScript() + "if [ \"$rank\" = 0 ]; then exec \"$@\" --exchange=compact; fi\nexec \"$@\"\n");
    JobOptions options;
    options.processes = 3;
    options.wrapper = {"/bin/sh", wrapper.string()};
    const JobResult result = runJob(options, workDir, outputDir);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.errors.find("cluster-membench: rank 1 sent its AllocateAndFree figures in a form --exchange "
                                 "compact does not read (were all processes started with the same --exchange?); "
                                 "ending the job"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(result.console.find("Thread:1 @"), std::string::npos) << result.console;
}

// A wait limit that is not a number of seconds is refused before the job starts.
TEST_F(ClusterJob, RefusesAWaitLimitThatIsNotAWholeNumberOfSeconds) {
    for (const char* limit : {"0", "-5", "5s", "99999999999999999999"}) {
        JobOptions options;
        options.launcherPrefix = {"/usr/bin/env", std::string("MEMBENCH_WAIT_LIMIT=") + limit};
        const JobResult result = runJob(options, workDir, outputDir);
        EXPECT_EQ(result.exitStatus, 2) << limit << ": " << result.errors;
        EXPECT_NE(result.errors.find("MEMBENCH_WAIT_LIMIT must be a whole number of seconds"), std::string::npos)
            << limit << ": " << result.errors;
        EXPECT_TRUE(filesIn(workDir).empty()) << limit;
    }
}

}  // namespace
}  // namespace e2e
