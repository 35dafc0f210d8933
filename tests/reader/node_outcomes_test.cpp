// A health check's verdict on each node from how its runs ended: the record of the runs, the
// reason given for a broken run, and the decision which nodes to drain.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "reader/figures/health_check.h"
#include "reader/figures/node_outcomes.h"
#include "reader/input/outcomes_file.h"
#include "reader/input/results_parser.h"
#include "reader/output/junit_report.h"
#include "reader/output/prometheus.h"
#include "reader/output/verdict_reports.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::ScratchFolder;
using testfiles::writeFile;

// The one value goes to stepLimitSeconds for a TimedOut run and to exitStatus for any other end,
// because the conditional expression below chooses which field is assigned. So 300 with TimedOut
// is a limit in seconds, and 139 with ExitStatus is a status.
NodeRun brokenRun(const std::string& node, StepEnd end, int value, const std::string& errors = "",
                  bool wroteResults = false) {
    NodeRun run;
    run.node = node;
    run.host = node;
    // The path is made up. Tests that use these runs hand over the errors and wroteResults
    // directly, which readOutcomesFile would otherwise have taken from the run's folder.
    run.folder = "/nowhere/" + node;
    run.end = end;
    (end == StepEnd::TimedOut ? run.stepLimitSeconds : run.exitStatus) = value;
    run.errors = errors;
    run.wroteResults = wroteResults;
    return run;
}

// Completed is not TimedOut, so the 0 is stored as the exit status.
NodeRun completedRun(const std::string& node) { return brokenRun(node, StepEnd::Completed, 0); }

// The fields are filled by position, so a change in their order in NodeOutcome must be followed
// here. The cause is left empty, which suits outcomes that pass, fail or are broken.
NodeOutcome outcomeOf(const std::string& node, Outcome outcome, const std::string& reason = "") {
    return NodeOutcome{node, node, outcome, std::nullopt, reason};
}

}  // namespace

// Together the cases fix which evidence wins when several lines are present. An out-of-memory line
// beats the abort that follows it, a reported crash beats the program's wait limit, and the wait
// limit beats the launcher's exit code line. The run's own status is used when the lines give no
// usable reason. A line that only says a task was killed or terminated does not hide another
// task's crash.
TEST(BrokenRunReason, NamesWhatWentWrongFromTheLaunchersStatusAndTheLinesOnStandardError) {
    struct Case {
        const char* what;
        StepEnd end;
        // Seconds when end is TimedOut, otherwise the exit status, as brokenRun takes it.
        int value;
        const char* errors;
        const char* reason;
    };
    // Statuses above 128 are traced back to a signal wherever they are found: 139 - 128 = 11 and
    // 134 - 128 = 6. This holds for the run's own status and also for a code quoted in a
    // launcher's line, so a run with status 1 whose line says 139 still counts as crashed on
    // signal 11.
    const Case cases[] = {
        {"ended well", StepEnd::Completed, 0, "", ""},
        {"step ended from outside", StepEnd::TimedOut, 300, "", "no answer within 300 s"},
        {"program's wait limit",
         StepEnd::ExitStatus, 1,
         "cluster-membench: no figures from rank 3 (node02) for AllocateAndKeep within 120 s; ending the job\n"
         "srun: error: node02: task 0: Exited with exit code 1\n",
         "no answer within 120 s"},
        {"program's out-of-memory line", StepEnd::ExitStatus, 1,
         "cluster-membench: out of memory in workload AllocateAndKeep on rank 1 (node02): ...\n",
         "out of memory in AllocateAndKeep"},
        {"srun: a task crashed, the others were ended after it", StepEnd::ExitStatus, 139,
         "srun: error: n2: task 1: Segmentation fault (core dumped)\n"
         "srun: error: n2: task 0: Terminated\nsrun: error: n2: task 2: Killed\n",
         "crashed (signal 11)"},
        {"srun: the ended tasks come first", StepEnd::ExitStatus, 137,
         "srun: error: n2: tasks 0,2: Killed\nsrun: error: n2: task 1: Bus error\n", "crashed (signal 7)"},
        {"srun: a program that is missing", StepEnd::ExitStatus, 127,
         "/bin/sh: 1: exec: /opt/x: not found\nsrun: error: n2: tasks 0-2: Exited with exit code 127\n",
         "could not start (status 127)"},
        {"srun: a program that is not executable", StepEnd::ExitStatus, 126,
         "srun: error: n2: task 0: Exited with exit code 126\n", "could not start (status 126)"},
        {"srun: an exit status", StepEnd::ExitStatus, 1, "srun: error: n2: task 0: Exited with exit code 3\n",
         "exited with status 3"},
        {"nothing said, a signal's status", StepEnd::ExitStatus, 134, "", "crashed (signal 6)"},
        {"nothing said, a plain status", StepEnd::ExitStatus, 2, "some text of its own\n", "exited with status 2"},
        {"nothing said, status 127", StepEnd::ExitStatus, 127, "", "could not start (status 127)"},
        // 128 + N stands for signal N, for N from 1 to 64: 128 itself and what is past 192 are statuses.
        {"nothing said, status 128", StepEnd::ExitStatus, 128, "", "exited with status 128"},
        {"nothing said, the first signal's status", StepEnd::ExitStatus, 129, "", "crashed (signal 1)"},
        {"nothing said, the last signal's status", StepEnd::ExitStatus, 192, "", "crashed (signal 64)"},
        {"nothing said, past the last signal", StepEnd::ExitStatus, 193, "", "exited with status 193"},
        // A worker killed inside a wrapper script: the wait for its figures and the launcher's
        // ending of the others follow from the crash, which Open MPI's own handler reported.
        {"Open MPI's signal report before the program's wait limit", StepEnd::ExitStatus, 1,
         "[n2:13814] *** Process received signal ***\n[n2:13814] Signal: Segmentation fault (11)\n"
         "[n2:13814] Signal code:  (-6)\n[n2:13814] *** End of error message ***\n"
         "cluster-membench: no figures from rank 1 (n2) for AllocateAndKeep within 20 s; ending the job\n"
         "srun: error: n2: task 0: Exited with exit code 1\nsrun: error: n2: task 1: Killed\n",
         "crashed (signal 11)"},
        {"Open MPI's code line alone is no signal", StepEnd::ExitStatus, 1,
         "[n2:1] Signal code:  (-6)\nsrun: error: n2: task 0: Exited with exit code 1\n", "exited with status 1"},
        {"Open MPI's mpirun: a process exited on a signal", StepEnd::ExitStatus, 139,
         "mpirun noticed that process rank 1 with PID 0 on node n2 exited on signal 7 (Bus error).\n",
         "crashed (signal 7)"},
        {"Open MPI's mpirun: a wrapper's status", StepEnd::ExitStatus, 139,
         "  Process name: [[18488,1],1]\n  Exit code:    134\n", "crashed (signal 6)"},
        {"MPICH: the process's own signal", StepEnd::ExitStatus, 11,
         "=   BAD TERMINATION OF ONE OF YOUR APPLICATION PROCESSES\n=   PID 9523 RUNNING AT n2\n"
         "=   EXIT CODE: 11\n"
         "YOUR APPLICATION TERMINATED WITH THE EXIT STRING: Segmentation fault (signal 11)\n",
         "crashed (signal 11)"},
        {"MPICH: the cleanup's SIGKILL is named first, UCX's report of the crash after it", StepEnd::ExitStatus, 9,
         "=   EXIT CODE: 9\nYOUR APPLICATION TERMINATED WITH THE EXIT STRING: Killed (signal 9)\n"
         "[n2:9523 :0:9523] Caught signal 11 (Segmentation fault: tkill(2) or tgkill(2) at address 0x2533)\n",
         "crashed (signal 11)"},
        {"MPICH: older releases' words", StepEnd::ExitStatus, 1, "=   KILLED BY SIGNAL: 8 (Floating point exception)\n",
         "crashed (signal 8)"},
        {"MPICH: a wrapper's status", StepEnd::ExitStatus, 139, "=   EXIT CODE: 139\n", "crashed (signal 11)"},
        {"srun: a wrapper whose child was killed by a signal", StepEnd::ExitStatus, 1,
         "srun: error: n2: task 1: Exited with exit code 139\n", "crashed (signal 11)"},
        {"the out-of-memory line tells more than the abort after it", StepEnd::ExitStatus, 134,
         "cluster-membench: out of memory in workload FillArray on rank 1 (n2); ending the job\n"
         "[n2:1] Signal: Aborted (6)\n",
         "out of memory in FillArray"},
        {"only the launcher's own killing: the status decides", StepEnd::ExitStatus, 137,
         "srun: error: n2: task 1: Exited with exit code 137\nsrun: error: n2: tasks 0,2: Killed\n",
         "crashed (signal 9)"},
        {"an exit code too long to be one", StepEnd::ExitStatus, 1,
         "srun: error: n2: task 0: Exited with exit code 99999999999999999999\n", "exited with status 1"},
        {"an exit code above 255", StepEnd::ExitStatus, 1, "srun: error: n2: task 0: Exited with exit code 300\n",
         "exited with status 1"},
    };
    for (const Case& c : cases) {
        // The reason is compared bare here. The prefix "cluster-membench: " is part of the reasons
        // that nodeOutcomes gives, as the tests of node outcomes below expect.
        EXPECT_EQ(brokenRunReason(brokenRun("n2", c.end, c.value, c.errors)), c.reason) << c.what;
    }
}

// A line of the outcomes file has four fields parted by tabs: node, host, run folder and how the
// run ended. The folder is relative to the one that holds outcomes.tsv, and the reader looks in it
// for errors.txt and for a results file.
TEST(OutcomesFile, ReadsEachRunWithItsFolderBesideTheFileAndTheEndOfItsErrors) {
    // Written on Linux, or on Windows with its CR LF line ends.
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        // lineEnd is declared as a std::string, so this compares text and not pointers, and the +
        // below can join it to string literals.
        SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CR LF");
        ScratchFolder scratch;
        fs::create_directories(scratch.path / "n1/run-1");
        fs::create_directories(scratch.path / "n2/run-1");
        // The file is longer than kErrorsKept by the newline and the srun line after the filler.
        // Keeping the end drops some of the x's and keeps the line that names the crash; keeping
        // the start would leave nothing but x's.
        writeFile(scratch.path / "n2/run-1/errors.txt",
                  std::string(kErrorsKept, 'x') + "\nsrun: error: n2: task 1: Segmentation fault\n");
        // The timed-out run had begun its results file.
        fs::create_directories(scratch.path / "n3/run-1");
        // The file is empty, so wroteResults below is decided by the presence of a file with such
        // a name and not by any figures in it.
        writeFile(scratch.path / "n3/run-1/results_memory_windows_clusters @ n3 @ local date 2024.03.07 time 09.05.02.txt",
                  "");
        // The two tabs in a row on the second line are an empty host field. It has to stay a field
        // of its own, or the folder would be taken for the host.
        writeFile(scratch.path / "outcomes.tsv", "n1\thost1\tn1/run-1\tok" + lineEnd + "n2\t\tn2/run-1\tstatus 139" + lineEnd +
                                                     "n3\th3\tn3/run-1\ttimeout 30" + lineEnd);

        const std::vector<NodeRun> runs = readOutcomesFile((scratch.path / "outcomes.tsv").string());
        // The checks below index the runs, so a wrong count must end the test here.
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[0].node, "n1");
        EXPECT_EQ(runs[0].host, "host1");
        EXPECT_EQ(runs[0].end, StepEnd::Completed);
        // The reader gives the folder with links resolved. The scratch folder may itself lie
        // behind a link, as temporary folders do on some systems, so the expected path is resolved
        // in the same way before the comparison.
        EXPECT_EQ(fs::path(runs[0].folder), fs::canonical(scratch.path) / "n1/run-1");
        EXPECT_EQ(runs[1].host, "n2") << "no host known: the node's name";
        EXPECT_EQ(runs[1].end, StepEnd::ExitStatus);
        EXPECT_EQ(runs[1].exitStatus, 139);
        EXPECT_FALSE(runs[1].wroteResults);
        EXPECT_EQ(runs[1].errors.size(), kErrorsKept) << "only the end of a long standard error is kept";
        // Both sources agree in this case: the srun line kept at the end names a segmentation
        // fault, which is signal 11, and 139 - 128 is 11 as well.
        EXPECT_EQ(brokenRunReason(runs[1]), "crashed (signal 11)");
        EXPECT_EQ(runs[2].end, StepEnd::TimedOut);
        EXPECT_EQ(runs[2].stepLimitSeconds, 30);
        EXPECT_TRUE(runs[2].wroteResults);
        EXPECT_EQ(runs[2].errors, "") << "a run without an errors file";
    }
}

// Every cause of a node not measured, as the health check records it ("not measured: time
// limit"), comes to one outcome: not measured with that cause, the reason the batch system is
// given, the metric's outcome label, a skipped JUnit case, a line of the node list, the
// status that is neither a pass nor a failure; and the node is never drained for it.
TEST(Outcomes, EachCauseOfANodeNotMeasuredIsOneOutcomeMetricAndStatusAndNeverDrained) {
    // The loop runs over the program's own table, so a cause added to it is checked here for
    // reading, reason, metrics, JUnit case and node list without a new case being written.
    for (const CauseFacts& cause : kNotMeasuredCauses) {
        SCOPED_TRACE(cause.text);
        ScratchFolder scratch;
        fs::create_directories(scratch.path / "n1/run-1");
        fs::create_directories(scratch.path / "n2/run-1");
        // The cause's text is what ties the steps together: it is read back from the outcomes file
        // as cause.cause and must appear again, unchanged, in the reason built below.
        writeFile(scratch.path / "outcomes.tsv",
                  std::string("n1\tn1\tn1/run-1\tok\nn2\tn2\tn2/run-1\tnot measured: ") + cause.text + "\n");
        const std::vector<NodeRun> runs = readOutcomesFile((scratch.path / "outcomes.tsv").string());
        ASSERT_EQ(runs.size(), 2u);
        ASSERT_EQ(runs[1].end, StepEnd::NotMeasured);
        EXPECT_EQ(runs[1].cause, cause.cause);

        HealthCheck check;
        // There are no figures and no rows, so the outcomes rest on the runs alone. That is why n1
        // passes simply by having completed.
        check.nodes = nodeOutcomes(runs, {}, {});
        // The limit equals the number of nodes, so an empty drain list cannot be the limit's
        // doing.
        check.plan = planDrain(runs, check.nodes, 2);
        ASSERT_EQ(check.nodes.size(), 2u);
        const NodeOutcome& node = check.nodes[1];
        const std::string reason = std::string("cluster-membench: not measured: ") + cause.text;
        EXPECT_EQ(check.nodes[0].outcome, Outcome::Pass);
        EXPECT_EQ(node.outcome, Outcome::NotMeasured);
        EXPECT_EQ(node.cause, cause.cause);
        EXPECT_EQ(node.reason, reason);
        EXPECT_LE(node.reason.size(), 60u) << "fits sinfo -R";
        // DrainFailing is also the decision when there is nothing to drain. It says that neither
        // the limit nor a check that cannot run stood in the way, so callers must look at the
        // drain list too.
        EXPECT_EQ(check.plan.decision, DrainDecision::DrainFailing);
        EXPECT_TRUE(check.plan.drain.empty()) << "never drained for what was not measured";
        // The number is written out, so giving the status another value makes this line fail even
        // where tests that use its constant still pass.
        EXPECT_EQ(checkStatus(check), 5);

        std::ostringstream metrics, junit, nodes;
        writeCheckMetrics(metrics, check.rows, 0.1, check.nodes, 1.0);
        writeCheckJunit(junit, check.rows, check.nodes, 0.1, 0);
        writeNodeList(nodes, check.nodes);
        // The sample is 0 here just as it is not 1 for a node that did not pass, so the outcome
        // label is what tells a node not measured from one that failed.
        EXPECT_NE(metrics.str().find("cluster_membench_check_node_pass{node=\"n2\",host=\"n2\",outcome=\"not_measured\","
                                     "reason=\"" + reason + "\"} 0\n"),
                  std::string::npos)
            << metrics.str();
        // The newline in front ties the match to the start of a line, and the one behind the value
        // keeps 1 from matching 10 or 1.5.
        EXPECT_NE(metrics.str().find("\ncluster_membench_check_unmeasured_hosts 1\n"), std::string::npos) << metrics.str();
        EXPECT_NE(metrics.str().find("\ncluster_membench_check_failing_hosts 0\n"), std::string::npos) << metrics.str();
        EXPECT_NE(junit.str().find("<testcase classname=\"n2\" name=\"FillArray\">\n      <skipped message=\"" + reason +
                                   "\"/>"),
                  std::string::npos)
            << junit.str();
        // Three skipped cases are counted although a single node was not measured: the attribute
        // counts test cases, not nodes.
        EXPECT_NE(junit.str().find("skipped=\"3\""), std::string::npos) << junit.str();
        // Each line has the node, its outcome and its reason, parted by tabs. A passing node keeps
        // the tab before its empty reason, so the number of fields does not vary. The outcome is
        // spelled with a space here and with an underscore in the metric's label.
        EXPECT_EQ(nodes.str(), "n1\tpass\t\nn2\tnot measured\t" + reason + "\n");
    }
}

// The verdicts of rows come to the same outcomes: a missing row and one of a busy host were
// not measured (never passed, never failed), a new row passes.
TEST(Outcomes, EveryRowVerdictComesToOneOutcomeAndItsMetric) {
    const struct {
        CheckVerdict verdict;
        Outcome outcome;
        const char* metric;  // the row's sample
    } cases[] = {
        {CheckVerdict::Pass, Outcome::Pass, "cluster_membench_check_pass{host=\"h\",workload=\"FillArray\",role=\"worker\"} 1"},
        {CheckVerdict::New, Outcome::Pass, "cluster_membench_check_pass{host=\"h\",workload=\"FillArray\",role=\"worker\"} 1"},
        {CheckVerdict::Fail, Outcome::Fail, "cluster_membench_check_pass{host=\"h\",workload=\"FillArray\",role=\"worker\"} 0"},
        {CheckVerdict::Missing, Outcome::NotMeasured,
         "cluster_membench_check_not_measured{host=\"h\",workload=\"FillArray\",role=\"worker\",cause=\"no runs\"} 1"},
        {CheckVerdict::Busy, Outcome::NotMeasured,
         "cluster_membench_check_not_measured{host=\"h\",workload=\"FillArray\",role=\"worker\",cause=\"busy\"} 1"},
    };
    for (const auto& c : cases) {
        CheckRow row;
        row.host = "h";
        row.workload = WorkloadKind::FillArray;
        row.reference = 10;
        // A missing row has no runs behind it, so its median and ratio keep their defaults. The
        // other verdicts get the same figures, half the reference.
        if (c.verdict != CheckVerdict::Missing) {
            row.median = 5;
            row.ratio = 0.5;
        }
        row.verdict = c.verdict;
        // With the ratio at 0.5 even for Pass and New, the outcome can only come from the verdict.
        // checkOutcome does not judge the figures a second time.
        EXPECT_EQ(checkOutcome({row}), c.outcome) << checkVerdictName(c.verdict);
        std::ostringstream metrics;
        writeCheckMetrics(metrics, {row}, 0.1);
        EXPECT_NE(metrics.str().find(std::string("\n") + c.metric + "\n"), std::string::npos)
            << checkVerdictName(c.verdict) << "\n" << metrics.str();
        const bool measured = c.outcome != Outcome::NotMeasured;
        // The opening brace limits the search to samples with labels. A HELP or TYPE line has a
        // space after the metric's name, so it does not count as a sample.
        EXPECT_EQ(metrics.str().find("cluster_membench_check_pass{") != std::string::npos, measured)
            << "a row not measured has no pass sample: " << checkVerdictName(c.verdict);
    }
}

// A run's record of standard error is read as every other input: only a regular file, through
// what was opened, never through a link at its name, at most its end: a FIFO never holds the
// check, a link to /dev/zero is not read for ever, a link to another file is not read.
#ifndef _WIN32
TEST(OutcomesFile, ARecordOfErrorsThatIsNoRegularFileIsNotRead) {
    ScratchFolder scratch;
    // This line would turn the reason into "crashed (signal 11)" if the link to the file were
    // followed. The expected "exited with status 1" therefore shows that its text was not used.
    writeFile(scratch.path / "secret", "srun: error: n1: task 1: Segmentation fault\n");
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a FIFO with no writer", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        {"a link to another file", [&](const fs::path& file) { fs::create_symlink(scratch.path / "secret", file); }},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    int index = 0;
    std::string lines;
    for (const auto& c : cases) {
        // The index is raised before use, so the cases get the folders n1 to n4, and the line
        // written for the case below uses the same number.
        const std::string folder = "n" + std::to_string(++index) + "/run-1";
        fs::create_directories(scratch.path / folder);
        // Each errors.txt is made before the outcomes file is read, because readOutcomesFile is
        // what looks for it in the run's folder.
        c.make(scratch.path / folder / "errors.txt");
        lines += "n" + std::to_string(index) + "\t\t" + folder + "\tstatus 1\n";
    }
    writeFile(scratch.path / "outcomes.tsv", lines);
    const std::vector<NodeRun> runs = readOutcomesFile((scratch.path / "outcomes.tsv").string());
    ASSERT_EQ(runs.size(), 4u);
    for (std::size_t run = 0; run < runs.size(); ++run) {
        // The runs come back in the order of the lines, which is the order of the cases, so one
        // index serves both. An unusable record leaves the errors empty and does not make the
        // whole file unreadable.
        EXPECT_EQ(runs[run].errors, "") << cases[run].what;
        // With no errors to go by, the reason falls back to the status in the outcomes file.
        EXPECT_EQ(brokenRunReason(runs[run]), "exited with status 1") << cases[run].what;
    }
}
#endif

TEST(OutcomesFile, RefusesLinesThatDoNotFollowTheLayoutNamingTheLine) {
    // This is the part of the message that lists the accepted endings, shared by the cases whose
    // fourth field is wrong. The bounds explain two of them: 300 is above 255, and 100000 seconds
    // is more than the 86400 of a day.
    const char* const kEnds = "\"ok\", \"status N\" (N up to 255), \"timeout N\" (N seconds up to a day) or \"not "
                              "measured: CAUSE\"";
    // The texts cover an empty file, a missing field, spaces in place of tabs, an empty node name,
    // endings that are unknown or out of range, and folders that leave the file's own. In
    // "n1/../../etc" the first .. returns to that folder and the second goes above it, so the path
    // is refused although it starts inside.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "names no run"},
        {"n1\th\tn1/run-1\n", "outcomes.tsv:1: not NODE"},
        {"n1\th\tn1/run-1\tok\nn2 h n2/run-1 ok\n", "outcomes.tsv:2: not NODE"},
        {"n1\th\tn1/run-1\tfinished\n", kEnds},
        {"n1\th\tn1/run-1\tstatus -1\n", kEnds},
        {"n1\th\tn1/run-1\tstatus 99999999999\n", kEnds},
        {"n1\th\tn1/run-1\tstatus 300\n", kEnds},
        {"n1\th\tn1/run-1\ttimeout 100000\n", kEnds},
        {"n1\th\tn1/run-1\tnot measured: tired\n", kEnds},
        {"n1\th\tn1/run-1\tnot measured:\n", kEnds},
        {"n1\th\t/etc\tok\n", "outside the file's folder"},
        {"n1\th\tn1/../../etc\tok\n", "outside the file's folder"},
        {"\th\tn1/run-1\tok\n", "outcomes.tsv:1: not NODE"},
    };
    ScratchFolder scratch;
    for (const auto& c : cases) {
        // The same file is written anew for each case, so a case sees its own text alone.
        writeFile(scratch.path / "outcomes.tsv", c.text);
        try {
            readOutcomesFile((scratch.path / "outcomes.tsv").string());
            // Reached only when the text was accepted. The failure is recorded without ending the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const InputError& error) {
            // A part of the message is looked for, as the full text can hold the scratch folder's
            // path, which this test does not spell out.
            EXPECT_NE(error.message.find(c.message), std::string::npos) << c.text << ": " << error.message;
        }
    }
#ifndef _WIN32
    // A run's folder that is a link to a folder elsewhere lies outside too.
    fs::create_directory_symlink("/etc", scratch.path / "elsewhere");
    // "elsewhere" is relative and has no .. in it, so its spelling gives nothing away. It is
    // refused only if the link is resolved before the folder is compared with the file's own.
    writeFile(scratch.path / "outcomes.tsv", "n1\th\telsewhere\tok\n");
    try {
        readOutcomesFile((scratch.path / "outcomes.tsv").string());
        ADD_FAILURE() << "read a run folder through a link";
    } catch (const InputError& error) {
        EXPECT_NE(error.message.find("outside the file's folder"), std::string::npos) << error.message;
    }
#endif
}

// The verdict on a node is settled in steps: a run that did not complete makes it broken, else a
// failing row makes it failed, else it passes. The outcomes come one per node, in the order in
// which the nodes first appear among the runs.
TEST(NodeOutcomes, BrokenByItsFirstFailedRunFailedByItsRowsElsePassing) {
    CheckRow slow;
    slow.host = "n2";
    slow.workload = WorkloadKind::AllocateAndKeep;
    slow.reference = 10;
    slow.median = 4.9;
    slow.ratio = 0.49;
    slow.verdict = CheckVerdict::Fail;
    // The rows are copies of one another, so a field not set again keeps the earlier value: slower
    // still belongs to n2, has the verdict Fail and the median 4.9.
    CheckRow slower = slow;
    slower.workload = WorkloadKind::FillArray;
    // Despite its name this row has the higher ratio, 0.7 against 0.49, so the reason must name
    // the other row.
    slower.ratio = 0.7;
    CheckRow fine = slow;
    fine.host = "n1";
    fine.ratio = 1.0;
    fine.verdict = CheckVerdict::Pass;
    // n3 has two runs, the first completed and the second timed out, so five runs come to four
    // nodes and the good run does not make up for the broken one.
    const std::vector<NodeRun> runs = {
        completedRun("n1"), completedRun("n2"),
        completedRun("n3"), brokenRun("n3", StepEnd::TimedOut, 30),
        brokenRun("n4", StepEnd::ExitStatus, 139, "srun: error: n4: task 1: Segmentation fault\n"),
    };
    // The row with the ratio 0.7 is passed before the one with 0.49. Taking the first failing row
    // would give the wrong reason.
    const std::vector<NodeOutcome> outcomes = nodeOutcomes(runs, {}, {fine, slower, slow});
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::Pass);
    EXPECT_EQ(outcomes[0].reason, "");
    EXPECT_EQ(outcomes[1].outcome, Outcome::Fail);
    EXPECT_EQ(outcomes[1].reason, "cluster-membench: AllocateAndKeep 0.49x reference") << "its lowest ratio";
    EXPECT_EQ(outcomes[2].outcome, Outcome::Broken);
    EXPECT_EQ(outcomes[2].reason, "cluster-membench: no answer within 30 s");
    EXPECT_EQ(outcomes[3].outcome, Outcome::Broken);
    EXPECT_EQ(outcomes[3].reason, "cluster-membench: crashed (signal 11)");
    // The longest reason here, with AllocateAndKeep and its ratio, has 49 characters. A longer
    // workload name or prefix uses up what is left of the 60.
    for (const NodeOutcome& outcome : outcomes) EXPECT_LE(outcome.reason.size(), 60u) << "fits sinfo -R";
}

// A completed run whose figures name a host that is not its node's: the node is broken, and the
// figures are counted for no host, least of all the one they name (which may be another node,
// healthy or not). A node's short and full names are the same host, and so are names that
// differ only in case (Windows gives its own name in capitals).
TEST(NodeOutcomes, FiguresThatNameAnotherHostAreTheirNodesFailureNeverAnothers) {
    // The run's host is given apart from its node's name, so a node can have a short name and its
    // host a full one, as n4 has below.
    auto completedIn = [](const std::string& node, const std::string& host) {
        NodeRun run = completedRun(node);
        run.host = host;
        run.folder = "/record/" + node + "/run-1";
        return run;
    };
    // The figures are tied to their node by the folder in the file's path, which begins with that
    // run's folder. The host named inside them is a separate statement, and nodeFigures compares
    // the two.
    auto figuresIn = [](const std::string& node, const std::string& host) {
        LabelledRun figures;
        figures.run.file = "/record/" + node + "/run-1/results_memory_windows_clusters @ " + host + " @ x.txt";
        figures.run.hosts = {host};
        // hostOfRank holds positions in hosts, so rank 0 belongs to the single host at position 0.
        // The two lists have to be kept in step.
        figures.run.hostOfRank = {0};
        figures.run.rows = {ResultRow{}};
        return figures;
    };
    const std::vector<NodeRun> runs = {completedIn("n1", "n1"), completedIn("n2", "n2"), completedIn("n3", "n3"),
                                       completedIn("n4", "n4.cluster"), completedIn("N5", "N5")};
    // n2's figures name n1 and n3's name localhost, so both are foreign. The last pair differs
    // from its node in capitals and in the domain at once, N5 against n5.Cluster, and still counts
    // as the same host.
    const NodeFigures split =
        nodeFigures(runs, {figuresIn("n1", "n1"), figuresIn("n2", "n1"), figuresIn("n3", "localhost"),
                           figuresIn("n4", "n4"), figuresIn("N5", "n5.Cluster")});
    // Five sets of figures go in and the two foreign ones are left out, so the positions in own no
    // longer match those of the runs: own[1] belongs to n4.
    ASSERT_EQ(split.own.size(), 3u);
    EXPECT_EQ(split.own[0].run.hosts.front(), "n1");
    EXPECT_EQ(split.own[1].run.hosts.front(), "n4") << "a short name is its node's full name";
    EXPECT_EQ(split.own[2].run.hosts.front(), "n5.Cluster") << "names differing in case are the same host";
    EXPECT_EQ(split.foreignNodes, (std::set<std::string>{"n2", "n3"}));
    // A node with figures of its own is listed by the name those figures use, so n4 and n5.Cluster
    // appear and not n4.cluster and N5. Nodes whose figures were foreign are listed by their run's
    // host, which keeps them from dropping out of the check.
    EXPECT_EQ(nodeHosts(runs, split.own), (std::vector<std::string>{"n1", "n2", "n3", "n4", "n5.Cluster"}));

    // The foreign nodes must be passed on. Their runs completed and no row speaks against them, so
    // without the set n2 and n3 would look like nodes that pass.
    const std::vector<NodeOutcome> outcomes = nodeOutcomes(runs, split.own, {}, split.foreignNodes);
    ASSERT_EQ(outcomes.size(), 5u);
    // n1 passes on its own figures, untouched by those from n2's folder that also named it.
    EXPECT_EQ(outcomes[0].outcome, Outcome::Pass);
    for (const std::size_t foreign : {1u, 2u}) {
        EXPECT_EQ(outcomes[foreign].outcome, Outcome::Broken) << outcomes[foreign].node;
        EXPECT_EQ(outcomes[foreign].reason, "cluster-membench: figures name another host") << outcomes[foreign].node;
    }
    EXPECT_EQ(outcomes[3].outcome, Outcome::Pass);
    EXPECT_EQ(outcomes[4].outcome, Outcome::Pass);
}

// A node whose rows would fail while its host was busy was not measured, with how, and is never
// drained.
TEST(NodeOutcomes, ABusyNodeIsNotMeasuredAndNeverDrained) {
    CheckRow busy;
    busy.host = "n2";
    busy.workload = WorkloadKind::FillArray;
    busy.reference = 10;
    busy.median = 4;
    busy.ratio = 0.4;
    busy.verdict = CheckVerdict::Busy;
    const std::vector<NodeRun> runs = {completedRun("n1"), completedRun("n2")};
    // The last argument gives each busy host with a description of its load. The description ends
    // up in brackets behind the cause, so the reason shows how busy the host was.
    const std::vector<NodeOutcome> outcomes = nodeOutcomes(runs, {}, {busy}, {}, {{"n2", "load 6.5 on 2 CPUs"}});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].outcome, Outcome::NotMeasured);
    EXPECT_EQ(outcomes[1].cause, NotMeasuredCause::Busy);
    EXPECT_EQ(outcomes[1].reason, "cluster-membench: not measured: busy (load 6.5 on 2 CPUs)");
    // A limit of 2 would allow both nodes to be drained, so the empty list follows from the
    // outcome and not from the limit.
    const DrainPlan plan = planDrain(runs, outcomes, 2);
    EXPECT_EQ(plan.decision, DrainDecision::DrainFailing);
    EXPECT_TRUE(plan.drain.empty());

    // busyHosts turns a failing row of a busy host into a busy row.
    CheckRow failing = busy;
    failing.verdict = CheckVerdict::Fail;
    std::vector<CheckRow> rows = {failing};
    // The rows are changed in place, so this has to happen before outcomes or reports are made
    // from them. A failing row whose host is in the list becomes busy, and the load goes into its
    // differences.
    markBusyRows(rows, {{"n2", "load 6.5 on 2 CPUs"}});
    EXPECT_EQ(rows[0].verdict, CheckVerdict::Busy);
    EXPECT_EQ(rows[0].differences, "busy during its runs (load 6.5 on 2 CPUs)");
    EXPECT_EQ(checkOutcome(rows), Outcome::NotMeasured) << "a busy row has not passed";
}

// The default limit is a quarter of the nodes, at least one: of 8 nodes 2 may be drained, and
// a third failing node stops all draining.
TEST(PlanDrain, AQuarterOfTheNodesMayBeDrainedByDefault) {
    // The quarter is rounded down and then raised to at least one: 3 / 4 gives 0 and becomes 1, 7
    // / 4 gives 1, 8 / 4 gives 2 and 13 / 4 gives 3.
    EXPECT_EQ(defaultDrainMax(1), 1);
    EXPECT_EQ(defaultDrainMax(3), 1);
    EXPECT_EQ(defaultDrainMax(7), 1);
    EXPECT_EQ(defaultDrainMax(8), 2);
    EXPECT_EQ(defaultDrainMax(13), 3);
    std::vector<NodeRun> runs;
    std::vector<NodeOutcome> outcomes;
    for (int node = 1; node <= 8; ++node) {
        runs.push_back(completedRun("n" + std::to_string(node)));
        outcomes.push_back(outcomeOf("n" + std::to_string(node), Outcome::Pass));
    }
    // These are positions from 0 while the names count from 1, so the failing nodes are n2 and n3.
    // Two failures equal the limit for 8 nodes, and reaching the limit still permits draining.
    for (int failing : {1, 2}) outcomes[static_cast<std::size_t>(failing)].outcome = Outcome::Fail;
    DrainPlan plan = planDrain(runs, outcomes, defaultDrainMax(outcomes.size()));
    EXPECT_EQ(plan.decision, DrainDecision::DrainFailing);
    EXPECT_EQ(plan.drain.size(), 2u);
    // Position 5 is n6. A broken node counts towards the limit just as a failed one does, which
    // makes 3 against a limit of 2, and then none of the three is drained.
    outcomes[5].outcome = Outcome::Broken;
    plan = planDrain(runs, outcomes, defaultDrainMax(outcomes.size()));
    EXPECT_EQ(plan.decision, DrainDecision::TooManyFailing);
    EXPECT_TRUE(plan.drain.empty());
    EXPECT_NE(plan.why.find("3 of 8 nodes fail (n2, n3, n6), more than the 2 that may be drained"), std::string::npos)
        << plan.why;
    // A limit of 0 drains nothing, and says it was the limit's doing.
    plan = planDrain(runs, {outcomes[0], outcomes[1]}, 0);
    // The message says 1 of 2 although all eight runs were passed in: the total is taken from the
    // outcomes.
    EXPECT_EQ(plan.decision, DrainDecision::TooManyFailing);
    EXPECT_TRUE(plan.drain.empty());
    EXPECT_EQ(plan.why, "1 of 2 nodes fail (n2), and none may be drained (a limit of 0), so no node is drained");
}

// planDrain looks at both lists: the outcomes say which nodes fail and why, and the runs show
// whether the program got as far as writing figures. A test has to keep the two in step for each
// node, as nothing here derives one from the other.
TEST(PlanDrain, DrainsTheFailingNodesUnlessTheCheckItselfOrTheWholeClusterIsAtFault) {
    // The node's name is left empty in this pattern, and missingOn fills it in on a copy. Its host
    // and folder stay without a name, and planDrain goes by the node.
    const NodeRun missing = brokenRun("", StepEnd::ExitStatus, 127, "srun: error: x: task 0: Exited with exit code 127\n");
    auto missingOn = [&](const std::string& node) {
        NodeRun run = missing;
        run.node = node;
        return run;
    };
    // Written by hand in the form nodeOutcomes gives, prefix included. Several cases below depend
    // on nodes having exactly the same reason.
    const std::string cannotStart = "cluster-membench: could not start (status 127)";

    // One node of three cannot start the program: it alone is drained.
    DrainPlan plan = planDrain({completedRun("n1"), missingOn("n2"), completedRun("n3")},
                               {outcomeOf("n1", Outcome::Pass), outcomeOf("n2", Outcome::Broken, cannotStart),
                                outcomeOf("n3", Outcome::Pass)},
                               1);
    EXPECT_EQ(plan.decision, DrainDecision::DrainFailing);
    ASSERT_EQ(plan.drain.size(), 1u);
    EXPECT_EQ(plan.drain[0].node, "n2");
    // The drain list carries the outcome's reason along with the node.
    EXPECT_EQ(plan.drain[0].reason, cannotStart);

    // Every node cannot start it: the check cannot run here, nothing is drained.
    plan = planDrain({missingOn("n1"), missingOn("n2"), missingOn("n3")},
                     {outcomeOf("n1", Outcome::Broken, cannotStart), outcomeOf("n2", Outcome::Broken, cannotStart),
                      outcomeOf("n3", Outcome::Broken, cannotStart)},
                     3);
    // Three failures are within the limit of 3, so the limit would have let all of them be
    // drained. What stops it is that every node failed for the same reason and none had written
    // figures.
    EXPECT_EQ(plan.decision, DrainDecision::CheckCannotRun);
    EXPECT_TRUE(plan.drain.empty());
    EXPECT_NE(plan.why.find("could not start (status 127)"), std::string::npos) << plan.why;

    // Every node broken, but in different ways, or after writing figures: the nodes' own faults.
    NodeRun crashed = brokenRun("n2", StepEnd::ExitStatus, 139, "srun: error: n2: task 1: Segmentation fault\n");
    plan = planDrain({missingOn("n1"), crashed},
                     {outcomeOf("n1", Outcome::Broken, cannotStart),
                      outcomeOf("n2", Outcome::Broken, "cluster-membench: crashed (signal 11)")},
                     2);
    // Both nodes are drained, as the limit of 2 allows. One could not start and the other crashed,
    // so the shared cause that CheckCannotRun needs is absent.
    EXPECT_EQ(plan.decision, DrainDecision::DrainFailing);
    EXPECT_EQ(plan.drain.size(), 2u);
    NodeRun late = missingOn("n2");
    // This is the one difference from the case where the check cannot run: status and reason are
    // the same on both nodes. Results written by one of them show that the program can start
    // there, so the nodes are blamed again.
    late.wroteResults = true;
    plan = planDrain({missingOn("n1"), late},
                     {outcomeOf("n1", Outcome::Broken, cannotStart), outcomeOf("n2", Outcome::Broken, cannotStart)},
                     2);
    EXPECT_EQ(plan.decision, DrainDecision::DrainFailing);

    // A single node that cannot start it is that node's fault.
    plan = planDrain({missingOn("n1")}, {outcomeOf("n1", Outcome::Broken, cannotStart)}, 1);
    // With one node, "every node has the same reason" holds trivially, so it is not taken as a
    // sign that the check itself is at fault.
    EXPECT_EQ(plan.decision, DrainDecision::DrainFailing);
    EXPECT_EQ(plan.drain.size(), 1u);

    // More failing than may be drained: none drained, all named.
    plan = planDrain({completedRun("n1"), completedRun("n2"), completedRun("n3")},
                     {outcomeOf("n1", Outcome::Fail, "cluster-membench: FillArray 0.50x reference"),
                      outcomeOf("n2", Outcome::Pass), outcomeOf("n3", Outcome::Broken, cannotStart)},
                     1);
    // One failed and one broken node are added up to 2, above the limit of 1. The message names
    // both, so they can be looked into although neither is drained.
    EXPECT_EQ(plan.decision, DrainDecision::TooManyFailing);
    EXPECT_TRUE(plan.drain.empty());
    EXPECT_NE(plan.why.find("2 of 3 nodes fail (n1, n3)"), std::string::npos) << plan.why;
    plan = planDrain({completedRun("n1")}, {outcomeOf("n1", Outcome::Fail, "x")}, 0);
    EXPECT_EQ(plan.decision, DrainDecision::TooManyFailing) << "a drain limit of 0 drains none";
}

// The cases fix an order of precedence. A check that cannot run comes first, then any failed or
// broken row or node, then anything not measured, and 0 is left for when none of these applies. A
// busy row beside a failed node is therefore a failure, and a passing row beside a node not
// measured is not a pass.
TEST(CheckStatus, PassOnlyWhenEveryRowAndNodePassesAndNotMeasuredNeverFoldsIntoPass) {
    // The decision is set by hand and not worked out by planDrain, so each combination can be
    // tried alone, even one that planDrain would not give for such nodes.
    const auto checkOf = [](CheckVerdict row, std::optional<Outcome> node, DrainDecision decision) {
        HealthCheck check;
        check.rows.push_back(CheckRow{});
        check.rows.back().verdict = row;
        // Without an outcome the list of nodes stays empty, which stands for a check that has rows
        // but no record of its runs.
        if (node) check.nodes.push_back(NodeOutcome{"n1", "n1", *node, std::nullopt, ""});
        check.plan.decision = decision;
        return check;
    };
    const struct {
        CheckVerdict row;
        std::optional<Outcome> node;
        DrainDecision decision;
        int status;
    } cases[] = {
        {CheckVerdict::Pass, std::nullopt, DrainDecision::DrainFailing, 0},
        {CheckVerdict::New, std::nullopt, DrainDecision::DrainFailing, 0},
        {CheckVerdict::Pass, Outcome::Pass, DrainDecision::DrainFailing, 0},
        {CheckVerdict::Fail, std::nullopt, DrainDecision::DrainFailing, kCheckFailedStatus},
        {CheckVerdict::Missing, std::nullopt, DrainDecision::DrainFailing, kCheckNotMeasuredStatus},
        {CheckVerdict::Busy, std::nullopt, DrainDecision::DrainFailing, kCheckNotMeasuredStatus},
        {CheckVerdict::Pass, Outcome::Broken, DrainDecision::DrainFailing, kCheckFailedStatus},
        {CheckVerdict::Pass, Outcome::NotMeasured, DrainDecision::DrainFailing, kCheckNotMeasuredStatus},
        {CheckVerdict::Fail, Outcome::NotMeasured, DrainDecision::DrainFailing, kCheckFailedStatus},
        {CheckVerdict::Busy, Outcome::Fail, DrainDecision::DrainFailing, kCheckFailedStatus},
        {CheckVerdict::Pass, Outcome::Broken, DrainDecision::TooManyFailing, kCheckFailedStatus},
        {CheckVerdict::Pass, Outcome::Broken, DrainDecision::CheckCannotRun, kCheckCannotRunStatus},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkStatus(checkOf(c.row, c.node, c.decision)), c.status)
            << checkVerdictName(c.row) << " " << (c.node ? outcomeFacts(*c.node).name : "no node");
    }
    // The table compares against the constants by name, so it would still pass if two of them had
    // the same value. These two lines keep them apart, and callers rely on that to tell the
    // results from each other.
    EXPECT_NE(kCheckNotMeasuredStatus, 0);
    EXPECT_NE(kCheckNotMeasuredStatus, kCheckFailedStatus) << "not measured has a status of its own";
}
