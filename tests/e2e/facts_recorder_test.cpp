// The facts recorder running the program itself (cluster-membench-facts -- PROGRAM): the record
// is made first, the program runs as its child and ends the recorder as it ended (status or
// signal), and the record then holds what ran beside the run: a CPU hog started by the test is
// seen as the host's CPU time, not the run's own.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_config.h"
#include "e2e_support.h"

namespace e2e {
namespace {

class FactsRecorder : public ScratchTest {
protected:
    const std::string recorder = kBuildDir + "/cluster-membench-facts";
    nlohmann::json record() { return nlohmann::json::parse(readFile(workDir / "facts.rank-1.json")); }
};

TEST_F(FactsRecorder, RunsTheProgramAndEndsAsItEnded) {
    const struct {
        const char* what;
        std::vector<std::string> program;
        int exitStatus;  // as runCommand reports it: 128 + N for a signal
        bool conditions;
    } cases[] = {
        {"a status of its own", {"/bin/sh", "-c", "exit 3"}, 3, true},
        {"killed by a signal", {"/bin/sh", "-c", "kill -SEGV $$"}, 128 + SIGSEGV, true},
        {"not found", {"/nonexistent/program"}, 127, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command = {recorder, "--rank", "1", "--output", "facts.rank-1.json", "--"};
        command.insert(command.end(), c.program.begin(), c.program.end());
        const JobResult result = runCommand(command, workDir, outputDir);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.errors;
        const nlohmann::json facts = record();
        EXPECT_EQ(facts["rank"], 1);
        EXPECT_TRUE(facts["host"].is_string()) << "the facts, as without a program";
        EXPECT_EQ(facts.contains("run"), c.conditions) << facts.dump();
    }
}

TEST_F(FactsRecorder, TheHostsCpuTimeBesideTheRunIsNotTheRunsOwn) {
    // A CPU hog of the test's own beside a run that only sleeps.
    const pid_t hog = fork();
    ASSERT_GE(hog, 0);
    if (hog == 0) {
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
    }
    const JobResult result =
        runCommand({recorder, "--rank", "1", "--output", "facts.rank-1.json", "--", "/bin/sleep", "1"}, workDir, outputDir);
    kill(hog, SIGKILL);
    waitpid(hog, nullptr, 0);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const nlohmann::json run = record()["run"];
    ASSERT_TRUE(run.is_object()) << record().dump();
    EXPECT_GE(run["seconds"].get<double>(), 1.0);
    EXPECT_LT(run["cpu_seconds"].get<double>(), 0.3) << "sleep takes next to no CPU";
    EXPECT_GT(run["host_busy_cpu_seconds"].get<double>() - run["cpu_seconds"].get<double>(), 0.3)
        << "the hog's CPU time is the host's, beside the run";
}

TEST_F(FactsRecorder, AWrongCommandLineEndsWithTwoAndOneLineNamingTheWord) {
    const struct {
        std::vector<std::string> arguments;
        std::string firstLine;
    } cases[] = {
        {{"--rank", "-1"}, "cluster-membench-facts: --rank takes a whole number from 0, not '-1'"},
        {{"--rank", "x"}, "cluster-membench-facts: --rank takes a whole number from 0, not 'x'"},
        {{"--bogus"}, "cluster-membench-facts: unknown option --bogus"},
        {{"--output"}, "cluster-membench-facts: --output needs a value"},
        {{"--output", "f.json", "--"}, "cluster-membench-facts: -- needs a PROGRAM"},
        {{"--", "/bin/true"}, "cluster-membench-facts: a PROGRAM needs --output FILE"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {recorder};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const JobResult result = runCommand(command, workDir, outputDir);
        EXPECT_EQ(result.exitStatus, 2) << c.firstLine;
        EXPECT_EQ(result.errors, c.firstLine + " (see --help)\n");
        EXPECT_EQ(result.console, "");
    }
}

}  // namespace
}  // namespace e2e
