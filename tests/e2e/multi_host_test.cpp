// One job over three simulated hosts on this machine: each host a network namespace of its own
// on a private bridge, with its own host name; the launcher reaches them through a remote
// shell that enters the host's namespaces, and the ranks talk TCP between the hosts.

#include <gtest/gtest.h>

#include "cluster_checks.h"
#include "e2e_config.h"
#include "e2e_support.h"
#include "reader/results_fixture.h"

namespace e2e {
namespace {

// Names of different lengths; two ranks (the root and worker 1) on the first host.
const std::vector<std::pair<std::string, int>> kHosts = {
    {"mb-alpha", 2}, {"node-two", 1}, {"n3.a-much-longer-host-name", 1}};

class SimulatedHosts : public EnvironmentTest {
protected:
    void SetUp() override {
        if (kLauncherKind != "openmpi" && kLauncherKind != "mpich") {
            GTEST_SKIP() << "no recipe for starting this MPI launcher over a remote shell";
        }
        std::vector<std::string> hosts;
        for (const auto& [name, slots] : kHosts) hosts.push_back(name + ":" + std::to_string(slots));
        bringUpEnvironment(kSimulatedClusterScript, hosts, "network namespaces need root and iproute2");
    }
};

// The launcher's options for a job over the simulated hosts.
JobOptions jobOverTheHosts(const fs::path& environmentDir) {
    JobOptions options;
    options.processes = 4;
    options.launcherPrefix = {(environmentDir / "launch").string()};
    const std::string rsh = (environmentDir / "rsh").string();
    if (kLauncherKind == "openmpi") {
        options.launcherArgs = {"--hostfile", (environmentDir / "hostfile").string(),
                                "--mca", "plm_rsh_agent", rsh,
                                "--mca", "orte_keep_fqdn_hostnames", "1",
                                "--mca", "btl", "tcp,self"};
    } else {
        std::string hosts;
        for (const auto& [name, slots] : kHosts) {
            hosts += (hosts.empty() ? "" : ",") + name + ":" + std::to_string(slots);
        }
        options.launcherArgs = {"-launcher", "rsh", "-launcher-exec", rsh, "-hosts", hosts};
    }
    return options;
}

TEST_F(SimulatedHosts, JobOverThreeHostsNamesEachWorkersHost) {
    runAndCheckClusterJob(jobOverTheHosts(environmentDir), workDir, outputDir, kHosts[0].first,
                          {kHosts[0].first, kHosts[1].first, kHosts[2].first});
}

// The transparent huge pages setting other than this machine's.
std::string otherHugePageSetting() {
    const std::string current = readFile("/sys/kernel/mm/transparent_hugepage/enabled");
    return current.find("[never]") == std::string::npos ? "always madvise [never]\n" : "[always] madvise never\n";
}

std::string bracketed(const std::string& text) {
    return text.substr(text.find('[') + 1, text.find(']') - text.find('[') - 1);
}

TEST_F(SimulatedHosts, AHostMadeDifferentIsRecordedAndNamedWhenItIsSlow) {
    if (kReaderPath.empty()) GTEST_SKIP() << "cluster-membench-results was not built";
    if (!fs::exists("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no transparent huge pages here";
    // node-two sees another transparent huge pages setting, in a mount namespace of its own.
    const std::string different = otherHugePageSetting();
    const fs::path overlay = environmentDir / "overlay" / kHosts[1].first / "sys/kernel/mm/transparent_hugepage";
    fs::create_directories(overlay);
    writeFile(overlay / "enabled", different);

    JobOptions options = jobOverTheHosts(environmentDir);
    options.wrapper = {"/usr/bin/env", "MEMBENCH_FACTS_DIR=" + workDir.string(),
                       kSourceDir + "/scripts/with_allocator.sh", "glibc"};
    const JobResult job = runJob(options, workDir, outputDir);
    ASSERT_EQ(job.exitStatus, 0) << job.errors;

    // Its recorded facts show the difference.
    const JobResult facts = runCommand({kReaderPath, "facts", workDir.string()}, workDir, outputDir);
    ASSERT_EQ(facts.exitStatus, 0) << facts.errors;
    const std::string here = bracketed(readFile("/sys/kernel/mm/transparent_hugepage/enabled"));
    EXPECT_NE(facts.console.find("  transparent huge pages: " + here + " (" + kHosts[0].first + ", " + kHosts[2].first +
                                 "); " + bracketed(different) + " (" + kHosts[1].first + ")\n"),
              std::string::npos)
        << facts.console;

    // With its figures made slow (a results file of the same hosts beside the recorded facts),
    // the summary and the check name exactly that difference.
    const fs::path slow = scratch.path / "slow";
    fs::create_directories(slow);
    for (int rank = 0; rank < 4; ++rank) {
        const std::string name = "facts.rank-" + std::to_string(rank) + ".json";
        fs::copy_file(workDir / name, slow / name);
    }
    const auto runOf = [&](double nodeTwoSeconds) {
        return resultsText({kHosts[0].first, {1, 1, 1}}, {{kHosts[0].first, {1, 1, 1}},
                                                          {kHosts[1].first, {nodeTwoSeconds, nodeTwoSeconds, nodeTwoSeconds}},
                                                          {kHosts[2].first, {1, 1, 1}}});
    };
    const std::string fileName = "results_memory_windows_clusters @ " + kHosts[0].first + " @ local date 2026.12.12 time 10.00.00.txt";
    writeFile(slow / fileName, runOf(4.0));
    const std::string expected = "transparent huge pages " + bracketed(different) + " (others " + here + ")";
    const JobResult summary = runCommand({kReaderPath, "summary", slow.string()}, workDir, outputDir);
    ASSERT_EQ(summary.exitStatus, 0) << summary.errors;
    EXPECT_NE(summary.console.find("," + kHosts[1].first + ",worker,1,1,4.1943,4.1943,4.1943,0,true,," + expected + "\n"),
              std::string::npos)
        << summary.console;

    const fs::path good = scratch.path / "good";
    fs::create_directories(good);
    writeFile(good / fileName, runOf(1.0));
    const JobResult reference = runCommand({kReaderPath, "reference", good.string()}, workDir, outputDir);
    writeFile(scratch.path / "ref.json", reference.console);
    // (The tests load this machine themselves: its runs are never taken to be busy here.)
    const JobResult check = runCommand({kReaderPath, "check", "--reference", (scratch.path / "ref.json").string(),
                                        "--busy-load", "1000", slow.string()},
                                       workDir, outputDir);
    EXPECT_EQ(check.exitStatus, 4) << check.errors;
    EXPECT_NE(check.console.find("FAIL " + kHosts[1].first + " AllocateAndFree worker: 4.19 M/s, reference 16.8 (0.25x, below 0.90)\n  " +
                                 kHosts[1].first + ": " + expected + "\n"),
              std::string::npos)
        << check.console;
}

}  // namespace
}  // namespace e2e
