// The health-check job on a Slurm of three nodes, each a slurmd of its own with a host name of its
// own, where one node at a time is broken: a worker crashes (also inside a wrapper script), the
// node stops answering, it cannot start the program, it runs out of memory, or it is slow. Only
// that node may be drained, with what went wrong; and a check that is itself broken must drain
// nothing.

#include <gtest/gtest.h>

#include <regex>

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
    FinishedJob healthCheck(const std::string& name, const std::vector<std::string>& settings) {
        std::vector<std::string> environment = {
            "MEMBENCH_PROGRAM=" + kHurtNodeScript, "MEMBENCH_REAL_PROGRAM=" + kProgramPath,
            "MEMBENCH_HURT_LIBRARY=" + kHurtWorkerPath, "MEMBENCH_READER=" + kReaderPath, "MEMBENCH_RUNS=1",
            "MEMBENCH_WAIT_LIMIT=10", "MEMBENCH_STEP_LIMIT=20", "MEMBENCH_TOLERANCE=0.8", "MEMBENCH_DRAIN=1"};
        environment.insert(environment.end(), settings.begin(), settings.end());
        return runBatchJob(environmentDir / "slurm.conf", environment,
                           {"--nodes=" + std::to_string(kNodes.size()), "--ntasks-per-node=2", "--mem-per-cpu=0",
                            "--time=" + std::to_string(kJobMinutes)},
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

    fs::path makeReference() {
        const fs::path reference = scratch.path / "ref.json";
        const FinishedJob made = healthCheck("make", {"MEMBENCH_MAKE_REFERENCE=" + reference.string()});
        EXPECT_EQ(made.exitStatus, 0) << made.state << "\n" << made.output;
        return reference;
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

TEST_F(SlurmOfThreeNodes, DrainsOnlyTheBrokenOrSlowNodeWithWhatWentWrong) {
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
}

TEST_F(SlurmOfThreeNodes, ACheckThatIsItselfBrokenDrainsNothing) {
    const fs::path reference = makeReference();
    ASSERT_TRUE(fs::exists(reference));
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
         4, "1 of 3 nodes fail (membench-node2), more than the 0 that may be drained"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> settings = {"MEMBENCH_REFERENCE=" + reference.string()};
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        const FinishedJob job = healthCheck("misconfigured", settings);
        EXPECT_EQ(job.exitStatus, c.exitStatus) << job.output;
        EXPECT_NE(job.output.find(c.why), std::string::npos) << job.output;
        EXPECT_TRUE(drainedNodes().empty()) << job.output;
        resumeAll();
    }
}

}  // namespace
}  // namespace e2e
