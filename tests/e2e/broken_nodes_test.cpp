// The health-check job on a Slurm of three nodes, each a slurmd of its own with a host name of its
// own, where one node at a time is broken: a worker crashes (also inside a wrapper script), the
// node stops answering, it cannot start the program, it runs out of memory, or it is slow. Only
// that node may be drained, with what went wrong; and a check that is itself broken must drain
// nothing.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "e2e_config.h"
#include "e2e_support.h"
#include "slurm_jobs.h"

namespace e2e {
namespace {

const std::vector<std::string> kNodes = {"membench-node1", "membench-node2", "membench-node3"};
// The job's time limit, in minutes: every case must end by itself well inside it.
constexpr int kJobMinutes = 3;

class SlurmOfThreeNodes : public EnvironmentTest {
protected:
    void SetUp() override {
        // Debian's Open MPI speaks PMIx with srun; Debian's MPICH is built for its own launcher.
        if (kLauncherKind != "openmpi") GTEST_SKIP() << "srun --mpi=pmix is tested with Open MPI";
        if (kReaderPath.empty()) GTEST_SKIP() << "cluster-membench-results was not built";
        bringUpEnvironment(kSlurmScript, kNodes, "a Slurm of three nodes in UTS namespaces, as root");
    }

    std::string slurm(const std::string& arguments) {
        return slurmCommand(environmentDir / "slurm.conf", arguments, outputDir);
    }

    // Submits the health check over all three nodes, one run each, the program started through
    // the script that hurts the nodes MEMBENCH_HURT names, and waits for the job to end. Slurm is
    // asked every half second (sbatch --wait asks ever more rarely).
    FinishedJob healthCheck(const std::string& name, const std::vector<std::string>& settings,
                            const std::vector<std::string>& nodes = kNodes) {
        std::vector<std::string> environment = {
            "MEMBENCH_PROGRAM=" + kHurtNodeScript, "MEMBENCH_REAL_PROGRAM=" + kProgramPath,
            "MEMBENCH_HURT_LIBRARY=" + kHurtWorkerPath, "MEMBENCH_READER=" + kReaderPath, "MEMBENCH_RUNS=1",
            "MEMBENCH_FACTS_PROGRAM=" + kBuildDir + "/cluster-membench-facts",
            "MEMBENCH_WAIT_LIMIT=10", "MEMBENCH_STEP_LIMIT=20", "MEMBENCH_TOLERANCE=0.8", "MEMBENCH_DRAIN=1",
            // The tests load this machine themselves: a node is busy only where a case says so.
            "MEMBENCH_BUSY_LOAD=1000"};
        environment.insert(environment.end(), settings.begin(), settings.end());
        std::string list;
        for (const std::string& node : nodes) list += (list.empty() ? "" : ",") + node;
        return runBatchJob(environmentDir / "slurm.conf", environment,
                           {"--nodes=" + std::to_string(nodes.size()), "--nodelist=" + list, "--ntasks-per-node=2",
                            "--mem-per-cpu=0", "--time=" + std::to_string(kJobMinutes)},
                           kSourceDir + "/scripts/slurm/membench-healthcheck.sbatch", outputDir / (name + ".out"),
                           workDir, outputDir, kJobMinutes + 2);
    }

    // "REASON|NODE" for every drained node.
    std::vector<std::string> drainedNodes() {
        std::vector<std::string> drained;
        for (const std::string& line : splitLines(slurm("sinfo -R -h -o '%60E|%N'"))) {
            drained.push_back(std::regex_replace(line, std::regex(R"( +\|)"), "|"));
        }
        return drained;
    }

    // Every node back in service, and every node idle.
    void resumeAll() {
        for (const std::string& node : kNodes) {
            slurm("scontrol update nodename=" + node + " state=resume 2>/dev/null || true");
        }
        const std::string states = slurm("sinfo -h -N -o '%N %T'");
        for (const std::string& node : kNodes) {
            EXPECT_NE(states.find(node + " idle"), std::string::npos) << states;
        }
    }

    void drain(const std::string& node, const std::string& reason) {
        slurm("scontrol update nodename=" + node + " state=drain reason='" + reason + "'");
    }

    // "REASON" of one node, empty when it is not drained.
    std::string reasonOf(const std::string& node) {
        for (const std::string& line : drainedNodes()) {
            if (line.size() > node.size() && line.compare(line.size() - node.size() - 1, std::string::npos, "|" + node) == 0) {
                return line.substr(0, line.size() - node.size() - 1);
            }
        }
        return "";
    }

    std::string reservations() { return slurm("scontrol show reservation"); }

    // membench-recheck with the health check's settings of these tests, started in workDir.
    std::vector<std::string> recheck(const std::vector<std::string>& settings, const std::vector<std::string>& nodes) {
        std::vector<std::string> command = {
            "/usr/bin/env", "SLURM_CONF=" + (environmentDir / "slurm.conf").string(),
            "MEMBENCH_PROGRAM=" + kHurtNodeScript, "MEMBENCH_REAL_PROGRAM=" + kProgramPath,
            "MEMBENCH_HURT_LIBRARY=" + kHurtWorkerPath, "MEMBENCH_READER=" + kReaderPath, "MEMBENCH_RUNS=1",
            "MEMBENCH_FACTS_PROGRAM=" + kBuildDir + "/cluster-membench-facts",
            "MEMBENCH_WAIT_LIMIT=10", "MEMBENCH_STEP_LIMIT=20", "MEMBENCH_TOLERANCE=0.8", "MEMBENCH_BUSY_LOAD=1000",
            "MEMBENCH_RECHECK_MINUTES=" + std::to_string(kJobMinutes)};
        command.insert(command.end(), settings.begin(), settings.end());
        command.push_back(kSourceDir + "/scripts/slurm/membench-recheck");
        command.insert(command.end(), nodes.begin(), nodes.end());
        return command;
    }

    // A check that is itself broken drains nothing: it says why, and ends with its status (run
    // in the same Slurm, against the same reference, as the broken nodes before).
    void expectABrokenCheckToDrainNothing(const fs::path& reference) {
        const struct {
            const char* what;
            std::vector<std::string> settings;
            int exitStatus;
            const char* why;  // in the job's output
        } cases[] = {
            {"a program that does not exist", {"MEMBENCH_PROGRAM=/nonexistent/cluster-membench"}, 2,
             "MEMBENCH_PROGRAM: /nonexistent/cluster-membench is not a program; no node is drained"},
            {"a program that starts on no node", {"MEMBENCH_HURT=*:cannot-start"}, 2,
             "every node failed its first run the same way before writing any figure (could not start (status "
             "127))"},
            {"more failing nodes than may be drained (a quarter of 3, at least 1)",
             {"MEMBENCH_HURT=membench-node1:crash membench-node3:cannot-start"}, 4,
             "2 of 3 nodes fail (membench-node1, membench-node3), more than the 1 that may be drained"},
            {"more failing nodes than MEMBENCH_DRAIN_MAX", {"MEMBENCH_HURT=membench-node2:crash", "MEMBENCH_DRAIN_MAX=0"},
             4, "1 of 3 nodes fail (membench-node2), and none may be drained (a limit of 0), so no node is drained"},
            // Found out before any node is measured, not after.
            {"a reference to make in a folder that does not exist",
             {"MEMBENCH_MAKE_REFERENCE=/nonexistent/cluster-membench/ref.json"}, 2,
             "MEMBENCH_MAKE_REFERENCE: the folder /nonexistent/cluster-membench does not exist or cannot be written"},
            {"metrics into a folder that does not exist", {"MEMBENCH_TEXTFILE_DIR=/nonexistent/textfiles"}, 2,
             "MEMBENCH_TEXTFILE_DIR: the folder /nonexistent/textfiles does not exist or cannot be written"},
            {"a reference that is not one", {"MEMBENCH_REFERENCE=/etc/hostname"}, 2,
             "MEMBENCH_REFERENCE: /etc/hostname: not a reference of cluster-membench"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<std::string> settings = {"MEMBENCH_REFERENCE=" + reference.string()};
            settings.insert(settings.end(), c.settings.begin(), c.settings.end());
            const FinishedJob job = healthCheck("misconfigured", settings);
            EXPECT_EQ(job.exitStatus, c.exitStatus) << job.output;
            EXPECT_NE(job.output.find(c.why), std::string::npos) << job.output;
            EXPECT_TRUE(drainedNodes().empty()) << job.output;
            if (c.exitStatus == 2 && std::string(c.why).find("MEMBENCH_") == 0) {
                EXPECT_EQ(job.output.find(": run 1 of"), std::string::npos) << "no node was measured\n" << job.output;
            }
            resumeAll();
        }
    }

    // The administrator's week: a node the check drained is repaired and re-checked inside a
    // maintenance reservation (no other job can land on it), and serves again if it passes; one
    // that is still broken is drained again with its new reason; a node drained for another reason
    // is left alone, unless --force takes it; an interrupted re-check leaves no reservation and
    // resumes nothing. The check
    // holds its nodes alone, and keeps a reason an administrator gave a node while it ran.
    void expectRepairedNodesBroughtBack(const fs::path& reference) {
        const std::string node2 = kNodes[1], node3 = kNodes[2];
        const std::string byCheck = "cluster-membench: no answer within 20 s";
        const std::string byHand = "DIMM replaced";

        // The guide's steps for nodes the check drained, as they stand: a worker of node 2 crashed,
        // the node was repaired, and the re-check brings it back; node 3, drained by an
        // administrator for another reason, is left as it is.
        const FinishedJob crashed = healthCheck("crashed", {"MEMBENCH_REFERENCE=" + reference.string(),
                                                            "MEMBENCH_HURT=" + node2 + ":crash"});
        ASSERT_EQ(crashed.exitStatus, 4) << crashed.output;
        ASSERT_EQ(reasonOf(node2), "cluster-membench: crashed (signal 11)");
        drain(node3, byHand);
        std::smatch folder;
        ASSERT_TRUE(std::regex_search(crashed.output, folder, std::regex(R"(each, in (\S+)\n)"))) << crashed.output;
        const JobResult steps = runCommand({"/usr/bin/python3", kSourceDir + "/tests/docs/check_docs.py", "blocks", "--mark",
                                            "slurm", kSourceDir + "/docs/checking-nodes.md"},
                                           workDir, outputDir);
        ASSERT_EQ(steps.exitStatus, 0) << steps.errors;
        writeFile(scratch.path / "runbook.sh", steps.console);
        std::vector<std::string> runbook = recheck({"MEMBENCH_REFERENCE=" + reference.string(), "NODES=" + node2 + " " + node3,
                                                    "CHECK=" + folder[1].str(),
                                                    "PATH=" + kBuildDir + ":" + kSourceDir + "/scripts/slurm:" +
                                                        std::string(std::getenv("PATH"))},
                                                   {});
        runbook.back() = "/bin/bash";  // in place of membench-recheck: the guide's block runs it
        runbook.push_back((scratch.path / "runbook.sh").string());
        const JobResult followed = runCommand(runbook, workDir, outputDir);
        EXPECT_EQ(followed.exitStatus, 0) << followed.console << followed.errors;
        EXPECT_NE(followed.console.find("cluster-membench: crashed (signal 11)"), std::string::npos) << followed.console;
        EXPECT_NE(followed.console.find("Segmentation fault"), std::string::npos) << "the run's record, shown";
        EXPECT_NE(followed.errors.find("membench-recheck: " + node2 + ": passed; serving"), std::string::npos)
            << followed.errors;
        EXPECT_NE(followed.errors.find("left alone: " + node3 + " is drained for another reason: " + byHand),
                  std::string::npos)
            << followed.errors;
        EXPECT_EQ(reasonOf(node2), "");
        EXPECT_EQ(reasonOf(node3), byHand);
        EXPECT_NE(reservations().find("No reservations"), std::string::npos) << reservations();
        resumeAll();

        // Still broken: drained again with its new reason, and the other reason left alone.
        drain(node2, byCheck);
        drain(node3, byHand);
        const JobResult rechecked = runCommand(
            recheck({"MEMBENCH_REFERENCE=" + reference.string(), "MEMBENCH_HURT=" + node2 + ":crash"}, {node2, node3}),
            workDir, outputDir);
        EXPECT_EQ(rechecked.exitStatus, 4) << rechecked.errors;
        EXPECT_EQ(reasonOf(node2), "cluster-membench: crashed (signal 11)") << rechecked.errors;
        EXPECT_EQ(reasonOf(node3), byHand) << "another reason is left alone";
        EXPECT_NE(rechecked.errors.find("left alone: " + node3 + " is drained for another reason: " + byHand),
                  std::string::npos)
            << rechecked.errors;
        EXPECT_NE(reservations().find("No reservations"), std::string::npos) << reservations();

        // --force takes the node drained for another reason too: re-checked, it passes and serves.
        const JobResult forced =
            runCommand(recheck({"MEMBENCH_REFERENCE=" + reference.string()}, {"--force", node3}), workDir, outputDir);
        EXPECT_EQ(forced.exitStatus, 0) << forced.errors;
        EXPECT_NE(forced.errors.find("membench-recheck: " + node3 + ": passed; serving"), std::string::npos)
            << forced.errors;
        EXPECT_EQ(reasonOf(node3), "");
        EXPECT_EQ(reasonOf(node2), "cluster-membench: crashed (signal 11)") << "a node not given is left alone";
        EXPECT_NE(reservations().find("No reservations"), std::string::npos) << reservations();
        resumeAll();

        // Interrupted while its check runs: the check is cancelled, the node drained again as it was,
        // and the reservation deleted.
        drain(node2, byCheck);
        RunningJob interrupted = startCommand(
            recheck({"MEMBENCH_REFERENCE=" + reference.string(), "MEMBENCH_HURT=" + node2 + ":stop"}, {node2}), false,
            workDir, outputDir);
        EXPECT_TRUE(waitForErrors(interrupted, "checking them", 60)) << readFile(interrupted.errorFile);
        kill(interrupted.pid, SIGTERM);
        const JobResult ended = finishJob(interrupted, 60);
        EXPECT_EQ(ended.exitStatus, 143) << ended.errors;
        EXPECT_EQ(reasonOf(node2), byCheck);
        EXPECT_NE(reservations().find("No reservations"), std::string::npos) << reservations();
        EXPECT_EQ(slurm("squeue -h"), "") << "the check was cancelled";
        resumeAll();

        // The check holds its nodes alone, and an administrator's reason given meanwhile stays.
        const JobResult submitted = runCommand(
            {"/usr/bin/env", "SLURM_CONF=" + (environmentDir / "slurm.conf").string(), "MEMBENCH_PROGRAM=" + kHurtNodeScript,
             "MEMBENCH_REAL_PROGRAM=" + kProgramPath, "MEMBENCH_HURT_LIBRARY=" + kHurtWorkerPath,
             "MEMBENCH_READER=" + kReaderPath, "MEMBENCH_RUNS=1", "MEMBENCH_WAIT_LIMIT=10", "MEMBENCH_STEP_LIMIT=20",
             "MEMBENCH_DRAIN=1", "MEMBENCH_HURT=" + node2 + ":stop", "MEMBENCH_REFERENCE=" + reference.string(),
             "MEMBENCH_TOLERANCE=0.8", "MEMBENCH_BUSY_LOAD=1000", "sbatch",
             "--parsable", "--output=" + (outputDir / "meanwhile.out").string(), "--nodes=3", "--ntasks-per-node=2",
             "--mem-per-cpu=0", "--time=" + std::to_string(kJobMinutes), kSourceDir + "/scripts/slurm/membench-healthcheck.sbatch"},
            workDir, outputDir);
        ASSERT_EQ(submitted.exitStatus, 0) << submitted.errors;
        const std::string job = submitted.console.substr(0, submitted.console.find_first_of(";\n"));
        EXPECT_NE(slurm("scontrol show job -o " + job).find("OverSubscribe=NO"), std::string::npos);
        for (int tries = 0; tries < 120 && slurm("squeue -h -j " + job + " -o %T").find("RUNNING") == std::string::npos;
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        drain(node2, byHand);
        for (int tries = 0; tries < 240 && !slurm("squeue -h -j " + job).empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        EXPECT_EQ(reasonOf(node2), byHand) << readFile(outputDir / "meanwhile.out");
        EXPECT_NE(readFile(outputDir / "meanwhile.out").find("left alone: " + node2 + " is drained already for another reason: " + byHand),
                  std::string::npos)
            << readFile(outputDir / "meanwhile.out");
        resumeAll();
    }

    // What measured nothing is never a pass: a re-check of a node another user's job holds, a
    // check job cancelled while a node's run hangs, and one that an administrator's shortened
    // time limit ends. Each node that was not measured says why, in the job's output, its
    // reason and its metrics; nothing is drained for it, and the status is 5.
    void expectWhatMeasuredNothingNeverToPass(const fs::path& reference) {
        const std::string node2 = kNodes[1];
        const fs::path textfiles = scratch.path / "textfiles-not-measured";
        fs::create_directories(textfiles);
        const std::string metricsFile = (textfiles / "cluster_membench_check.prom").string();
        const auto nodeMetric = [&](const std::string& node) {
            const std::string metrics = readFile(metricsFile);
            const std::size_t at = metrics.find("cluster_membench_check_node_pass{node=\"" + node + "\"");
            return at == std::string::npos ? std::string() : metrics.substr(at, metrics.find('\n', at) - at);
        };

        // Another user's job holds the drained node: the re-check does not take it, and does not
        // call it passed.
        const std::string byCheck = "cluster-membench: crashed (signal 11)";
        const JobResult other = runCommand({"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/env",
                                            "SLURM_CONF=" + (environmentDir / "slurm.conf").string(), "sbatch", "--parsable",
                                            "--nodelist=" + node2, "--nodes=1", "--mem-per-cpu=0", "--output=/dev/null",
                                            "--wrap=sleep 300"},
                                           "/tmp", outputDir);
        ASSERT_EQ(other.exitStatus, 0) << other.errors;
        const std::string otherJob = other.console.substr(0, other.console.find_first_of(";\n"));
        for (int tries = 0; tries < 120 && slurm("squeue -h -j " + otherJob + " -o %T").find("RUNNING") == std::string::npos;
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        drain(node2, byCheck);
        const JobResult held = runCommand(
            recheck({"MEMBENCH_REFERENCE=" + reference.string(), "MEMBENCH_TEXTFILE_DIR=" + textfiles.string()}, {node2}),
            workDir, outputDir);
        EXPECT_EQ(held.exitStatus, 5) << held.errors;
        EXPECT_NE(held.errors.find("membench-recheck: " + node2 + ": another job holds it (job " + otherJob + "): not taken"),
                  std::string::npos)
            << held.errors;
        EXPECT_NE(held.errors.find("membench-recheck: " + node2 +
                                   ": not measured; stays drained: cluster-membench: not measured: another job on the node"),
                  std::string::npos)
            << held.errors;
        EXPECT_EQ(held.errors.find("passed"), std::string::npos) << held.errors;
        EXPECT_EQ(reasonOf(node2), "cluster-membench: not measured: another job on the node");
        EXPECT_EQ(nodeMetric(node2), "cluster_membench_check_node_pass{node=\"" + node2 + "\",host=\"" + node2 +
                                         "\",outcome=\"not_measured\",reason=\"cluster-membench: not measured: another "
                                         "job on the node\"} 0");
        EXPECT_NE(reservations().find("No reservations"), std::string::npos) << reservations();
        slurm("scancel " + otherJob);
        for (int tries = 0; tries < 120 && !slurm("squeue -h -j " + otherJob).empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        resumeAll();

        // The check's job cancelled, or ended by its time limit (shortened by an administrator
        // while it ran), while node 2's run hangs: node 2 was not measured, the others pass.
        const struct {
            const char* what;
            const char* cause;
            const char* state;
        } ends[] = {{"cancelled", "cancelled", "CANCELLED"}, {"past its time limit", "time limit", "TIMEOUT"}};
        for (const auto& end : ends) {
            SCOPED_TRACE(end.what);
            const std::string cause = end.cause;
            const fs::path jobOutput = outputDir / ("ended-" + cause + ".out");
            const JobResult submitted = runCommand(
                {"/usr/bin/env", "SLURM_CONF=" + (environmentDir / "slurm.conf").string(), "MEMBENCH_PROGRAM=" + kHurtNodeScript,
                 "MEMBENCH_REAL_PROGRAM=" + kProgramPath, "MEMBENCH_HURT_LIBRARY=" + kHurtWorkerPath,
                 "MEMBENCH_READER=" + kReaderPath, "MEMBENCH_RUNS=1", "MEMBENCH_WAIT_LIMIT=10", "MEMBENCH_STEP_LIMIT=120",
                 "MEMBENCH_DRAIN=1", "MEMBENCH_HURT=" + node2 + ":stop", "MEMBENCH_REFERENCE=" + reference.string(),
                 "MEMBENCH_TOLERANCE=0.8", "MEMBENCH_BUSY_LOAD=1000", "MEMBENCH_TEXTFILE_DIR=" + textfiles.string(),
                 "sbatch", "--parsable", "--output=" + jobOutput.string(), "--nodes=3", "--ntasks-per-node=2",
                 "--mem-per-cpu=0", "--time=5", kSourceDir + "/scripts/slurm/membench-healthcheck.sbatch"},
                workDir, outputDir);
            ASSERT_EQ(submitted.exitStatus, 0) << submitted.errors;
            const std::string job = submitted.console.substr(0, submitted.console.find_first_of(";\n"));
            for (int tries = 0; tries < 240 && readFile(jobOutput).find(node2 + ": run 1 of 1") == std::string::npos; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            std::this_thread::sleep_for(std::chrono::seconds(5));  // the other nodes' runs end meanwhile
            if (cause == "cancelled") {
                slurm("scancel " + job);
            } else {
                slurm("scontrol update jobid=" + job + " timelimit=1");
            }
            for (int tries = 0; tries < 480 && !slurm("squeue -h -j " + job).empty(); ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            const std::string output = readFile(jobOutput);
            EXPECT_NE(slurm("scontrol show job -o " + job).find("JobState=" + std::string(end.state)), std::string::npos);
            EXPECT_NE(output.find("ended from outside (" + cause + "): the nodes whose runs had not ended are not "
                                  "measured; no node is drained"),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find("\nNOT MEASURED " + node2 + " (host " + node2 + "): cluster-membench: not measured: " +
                                  cause + "\n"),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find("Nodes: 2 pass, 0 fail, 0 broken, 1 not measured (not drained), of 3. Nothing to drain."),
                      std::string::npos)
                << output;
            EXPECT_EQ(nodeMetric(node2), "cluster_membench_check_node_pass{node=\"" + node2 + "\",host=\"" + node2 +
                                             "\",outcome=\"not_measured\",reason=\"cluster-membench: not measured: " +
                                             cause + "\"} 0");
            EXPECT_EQ(nodeMetric(kNodes[0]), "cluster_membench_check_node_pass{node=\"" + kNodes[0] + "\",host=\"" +
                                                 kNodes[0] + "\",outcome=\"pass\",reason=\"\"} 1");
            EXPECT_TRUE(drainedNodes().empty()) << output;
            resumeAll();
        }
    }

    fs::path makeReference() {
        const fs::path reference = scratch.path / "ref.json";
        // The three nodes share this machine's two cores: each node's runs are made beside the
        // others' processes, a load a reference refuses unless told to accept it.
        const FinishedJob made = healthCheck("make", {"MEMBENCH_MAKE_REFERENCE=" + reference.string(), "MEMBENCH_ACCEPT_NOISY=1"});
        EXPECT_EQ(made.exitStatus, 0) << made.state << "\n" << made.output;
        EXPECT_NE(made.output.find("warning: a reference of runs too noisy for one"), std::string::npos)
            << "the load of the other nodes is seen\n" << made.output;
        return reference;
    }

    // A reference made on a node where processes of another kind keep every CPU busy is refused,
    // saying what took the CPUs and the limit.
    void expectAReferenceMadeBesideALoadToBeRefused() {
        const std::string node3 = kNodes[2];
        const fs::path reference = scratch.path / "ref-beside-a-load.json";
        {
            std::vector<pid_t> hogs;
            for (long hog = 0; hog <= sysconf(_SC_NPROCESSORS_ONLN); ++hog) {
                const pid_t pid = fork();
                if (pid == 0) {
                    for (volatile unsigned long spin = 0;; spin = spin + 1) {
                    }
                }
                hogs.push_back(pid);
            }
            const FinishedJob loaded = healthCheck("beside-a-load", {"MEMBENCH_MAKE_REFERENCE=" + reference.string()}, {node3});
            for (const pid_t pid : hogs) kill(pid, SIGKILL);
            for (const pid_t pid : hogs) waitpid(pid, nullptr, 0);
            EXPECT_EQ(loaded.exitStatus, 2) << loaded.output;
            EXPECT_TRUE(std::regex_search(loaded.output,
                                          std::regex("no reference of runs too noisy for one: other processes took [0-9.]+ "
                                                     "CPUs on " + node3 + " beside its run, above 0.5")))
                << loaded.output;
            EXPECT_NE(loaded.output.find("no reference could be made from these runs; no node is drained"), std::string::npos)
                << loaded.output;
            EXPECT_FALSE(fs::exists(reference));
        }
        resumeAll();
    }
};

// The reference with the medians of one host's rows multiplied.
std::string scaledForHost(const std::string& reference, const std::string& host, double factor) {
    std::string scaled;
    const std::regex median("(\"processor\": \"" + host + "\"[^}]*\"median_millions_per_second\": )([0-9.eE+-]+)");
    std::size_t last = 0;
    for (auto match = std::sregex_iterator(reference.begin(), reference.end(), median); match != std::sregex_iterator();
         ++match) {
        scaled += reference.substr(last, match->position() - last) + (*match)[1].str() +
                  std::to_string(std::stod((*match)[2]) * factor);
        last = match->position() + match->length();
    }
    return scaled + reference.substr(last);
}

// One Slurm of three nodes and one reference for the whole of a week: the check drains each
// broken or slow node alone, with what went wrong; a busy one it measures again and leaves; the
// re-check brings repaired nodes back; and a check that is itself broken drains nothing.
TEST_F(SlurmOfThreeNodes, DrainsOnlyBrokenOrSlowNodesAndTheRecheckBringsThemBack) {
    const fs::path reference = makeReference();
    ASSERT_TRUE(fs::exists(reference));
    const fs::path slowReference = scratch.path / "ref-node3-x10.json";
    writeFile(slowReference, scaledForHost(readFile(reference), "membench-node3", 10));
    ASSERT_NE(readFile(slowReference), readFile(reference));

    const struct {
        const char* fault;
        const char* node;
        std::string hurt;    // MEMBENCH_HURT
        fs::path reference;  // checked against
        const char* reason;  // as a pattern
        const char* outcome;
    } cases[] = {
        {"a worker crashes", "membench-node2", "membench-node2:crash", reference,
         R"(cluster-membench: crashed \(signal 11\))", "broken"},
        {"a worker crashes inside a wrapper script that outlives it", "membench-node1",
         "membench-node1:crash-in-wrapper", reference, R"(cluster-membench: crashed \(signal 11\))", "broken"},
        {"every process stops", "membench-node3", "membench-node3:stop", reference,
         R"(cluster-membench: no answer within 20 s)", "broken"},
        {"cannot start the program", "membench-node1", "membench-node1:cannot-start", reference,
         R"(cluster-membench: could not start \(status 127\))", "broken"},
        {"out of memory", "membench-node2", "membench-node2:out-of-memory", reference,
         R"(cluster-membench: out of memory in AllocateAndKeep)", "broken"},
        {"slow", "membench-node3", "", slowReference,
         R"(cluster-membench: (AllocateAndFree|AllocateAndKeep|FillArray) 0\.[0-9][0-9]x reference)", "fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path textfiles = scratch.path / (std::string("textfiles-") + c.node);
        fs::create_directories(textfiles);
        const FinishedJob job = healthCheck(c.node, {"MEMBENCH_HURT=" + c.hurt, "MEMBENCH_REFERENCE=" + c.reference.string(),
                                                     "MEMBENCH_TEXTFILE_DIR=" + textfiles.string()});
        EXPECT_EQ(job.state, "FAILED") << "ended by itself, not at its time limit of " << kJobMinutes << " minutes\n"
                                       << job.output;
        EXPECT_EQ(job.exitStatus, 4) << job.output;

        const std::vector<std::string> drained = drainedNodes();
        ASSERT_EQ(drained.size(), 1u) << job.output;
        EXPECT_TRUE(std::regex_match(drained[0], std::regex(std::string(c.reason) + "\\|" + c.node))) << drained[0];
        const std::string states = slurm("sinfo -h -N -o '%N %T'");
        for (const std::string& node : kNodes) {
            if (node != c.node) {
                EXPECT_NE(states.find(node + " idle"), std::string::npos) << states;
            }
        }

        const std::string metrics = readFile(textfiles / "cluster_membench_check.prom");
        EXPECT_TRUE(std::regex_search(
            metrics, std::regex(std::string("\ncluster_membench_check_node_pass\\{node=\"") + c.node + "\",host=\"" +
                                c.node + "\",outcome=\"" + c.outcome + "\",reason=\"" + c.reason + "\"\\} 0\n")))
            << metrics;
        for (const std::string& node : kNodes) {
            if (node == c.node) continue;
            EXPECT_NE(metrics.find("cluster_membench_check_node_pass{node=\"" + node + "\",host=\"" + node +
                                   "\",outcome=\"pass\",reason=\"\"} 1\n"),
                      std::string::npos)
                << metrics;
        }
        EXPECT_NE(metrics.find("\ncluster_membench_check_failing_hosts 1\n"), std::string::npos) << metrics;
        resumeAll();
    }

    // A slow node (a hundred times below its reference, however fast it runs alone), busy by the
    // facts its ranks recorded (any load counts, at a busy load of 0): measured once more, still
    // busy, named and not drained.
    const fs::path slowerReference = scratch.path / "ref-node3-x100.json";
    writeFile(slowerReference, scaledForHost(readFile(reference), "membench-node3", 100));
    const fs::path textfiles = scratch.path / "textfiles-busy";
    fs::create_directories(textfiles);
    const FinishedJob busy = healthCheck("busy",
                                         {"MEMBENCH_REFERENCE=" + slowerReference.string(), "MEMBENCH_BUSY_LOAD=0",
                                          "MEMBENCH_TEXTFILE_DIR=" + textfiles.string()},
                                         {"membench-node3"});
    EXPECT_EQ(busy.exitStatus, 5) << "not measured: neither a pass nor a failure\n" << busy.output;
    EXPECT_TRUE(std::regex_search(busy.output,
                                  std::regex("busy during their runs, measured once more \\(1 run\\): [^\n]*membench-node3")))
        << busy.output;
    EXPECT_TRUE(std::regex_search(busy.output, std::regex(R"(\nNOT MEASURED membench-node3 \(host membench-node3\): )"
                                                          R"(cluster-membench: not measured: busy \(load [0-9.]+ on [0-9]+ CPUs?\)\n)")))
        << busy.output;
    EXPECT_TRUE(drainedNodes().empty()) << busy.output;
    EXPECT_NE(readFile(textfiles / "cluster_membench_check.prom").find("outcome=\"not_measured\""), std::string::npos);
    resumeAll();

    expectRepairedNodesBroughtBack(reference);
    expectWhatMeasuredNothingNeverToPass(reference);
    expectAReferenceMadeBesideALoadToBeRefused();
    expectABrokenCheckToDrainNothing(reference);
}

}  // namespace
}  // namespace e2e
