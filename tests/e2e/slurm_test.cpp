// The benchmark started the way most clusters start MPI jobs: by Slurm's srun, on a single-node
// Slurm made for the test from Debian's packages and stopped again afterwards.

#include <gtest/gtest.h>

#include <regex>

#include "cluster_checks.h"
#include "e2e_config.h"
#include "e2e_support.h"
#include "layout.h"
#include "slurm_jobs.h"

namespace e2e {
namespace {

class SingleNodeSlurm : public EnvironmentTest {
protected:
    void SetUp() override {
        // Debian's Open MPI speaks PMIx with srun; Debian's MPICH is built for its own launcher.
        if (kLauncherKind != "openmpi") GTEST_SKIP() << "srun --mpi=pmix is tested with Open MPI";
        bringUpEnvironment(kSlurmScript, {}, "a single-node Slurm from Debian's packages, as root");
    }
};

TEST_F(SingleNodeSlurm, SrunStartsAJobOfThreeRanks) {
    JobOptions options;
    options.processes = 3;
    // Standard input goes to rank 0 only (srun hands it to every task otherwise).
    options.launcher = {"/usr/bin/env", "SLURM_CONF=" + (environmentDir / "slurm.conf").string(),
                        "srun", "--mpi=pmix", "-n", "3", "--input=0"};
    runAndCheckClusterJob(options, workDir, outputDir, hostName(), {hostName(), hostName()});
}

// The job scripts shipped for users, submitted with sbatch as a user would, with three tasks.
class ShippedJobScript : public SingleNodeSlurm, public testing::WithParamInterface<const char*> {};

TEST_P(ShippedJobScript, RunsTheBenchmarkAsABatchJob) {
    const fs::path jobOutput = outputDir / "job.out";
    const FinishedJob job = runBatchJob(environmentDir / "slurm.conf",
                                        {"MEMBENCH_PROGRAM=" + kProgramPath,
                                         // Open MPI's mpirun refuses root unless told; CI runs as root.
                                         "OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1"},
                                        {"--nodes=1", "--ntasks=3", "--ntasks-per-node=3", "--mem-per-cpu=0"},
                                        kSourceDir + "/scripts/slurm/" + GetParam(), jobOutput, workDir, outputDir);
    ASSERT_EQ(job.exitStatus, 0) << job.state << "\n" << job.output;

    // The job's output holds the console report.
    std::vector<std::string> captures;
    ASSERT_TRUE(matchLayout(splitLines(readFile(jobOutput)),
                            reportLayout(Stream::Console, 3, {hostName(), hostName()}), &captures))
        << readFile(jobOutput);
    const std::vector<std::string> files = filesIn(workDir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(matchLayout(splitLines(readFile(workDir / files[0])),
                            reportLayout(Stream::File, 3, {hostName(), hostName()}), nullptr));
}

INSTANTIATE_TEST_SUITE_P(SrunAndMpirun, ShippedJobScript,
                         testing::Values("membench-srun.sbatch", "membench-mpirun.sbatch"));

// A worker that crashes under the srun job script ends the whole job at once (srun's
// --kill-on-bad-exit), with srun naming the rank, instead of leaving rank 0 waiting for its
// figures until the job's time limit.
TEST_F(SingleNodeSlurm, TheSrunJobScriptEndsAtOnceWhenAWorkerCrashes) {
    const fs::path jobOutput = outputDir / "job.out";
    const fs::path crashing = writeScript(
        scratch.path / "crashing.sh",
        "if [ \"$SLURM_PROCID\" = 1 ]; then export LD_PRELOAD='" + kHurtWorkerPath +
            "' MEMBENCH_HURT_SIGNAL=11; fi\n"
            "exec '" + kProgramPath + "'\n");
    const FinishedJob job = runBatchJob(environmentDir / "slurm.conf", {"MEMBENCH_PROGRAM=" + crashing.string()},
                                        {"--nodes=1", "--ntasks=3", "--ntasks-per-node=3", "--mem-per-cpu=0", "--time=2"},
                                        kSourceDir + "/scripts/slurm/membench-srun.sbatch", jobOutput, workDir, outputDir);
    const std::string& output = job.output;
    EXPECT_EQ(job.state, "FAILED") << "ended by itself, not at its time limit\n" << output;
    EXPECT_NE(job.exitStatus, 0) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex(R"(srun: error: [^:]+: task 1: Segmentation fault)"))) << output;
}

// The health-check job: a reference made by the job itself, then checks against that reference
// with its rates raised tenfold (the node cannot meet it: drained) and halved (it can: idle).
class HealthCheckJob : public SingleNodeSlurm {
protected:
    FinishedJob submit(const std::vector<std::string>& settings, const fs::path& jobOutput) {
        std::vector<std::string> environment = {"MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_READER=" + kReaderPath,
                                                "MEMBENCH_RUNS=1"};
        environment.insert(environment.end(), settings.begin(), settings.end());
        return runBatchJob(environmentDir / "slurm.conf", environment,
                           {"--nodes=1", "--ntasks-per-node=1", "--mem-per-cpu=0"},
                           kSourceDir + "/scripts/slurm/membench-healthcheck.sbatch", jobOutput, workDir, outputDir);
    }
    std::string slurm(const std::string& arguments) {
        return slurmCommand(environmentDir / "slurm.conf", arguments, outputDir);
    }
};

// The reference with every median multiplied.
std::string scaledReference(const std::string& reference, double factor) {
    std::string scaled;
    const std::regex median(R"("median_millions_per_second": ([0-9.eE+-]+))");
    std::size_t last = 0;
    for (auto match = std::sregex_iterator(reference.begin(), reference.end(), median); match != std::sregex_iterator();
         ++match) {
        scaled += reference.substr(last, match->position() - last);
        scaled += "\"median_millions_per_second\": " + std::to_string(std::stod((*match)[1]) * factor);
        last = match->position() + match->length();
    }
    return scaled + reference.substr(last);
}

TEST_F(HealthCheckJob, DrainsANodeThatCannotMeetItsReferenceAndLeavesOneThatCan) {
    if (kReaderPath.empty()) GTEST_SKIP() << "cluster-membench-results was not built";
    const fs::path reference = scratch.path / "ref.json";
    // (The test machine's own processes are no subject here: a load beside is accepted.)
    const FinishedJob made =
        submit({"MEMBENCH_MAKE_REFERENCE=" + reference.string(), "MEMBENCH_ACCEPT_NOISY=1"}, outputDir / "make.out");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    ASSERT_NE(readFile(reference).find("\"role\": \"worker\""), std::string::npos) << readFile(reference);

    // Ten times its own rates: the node fails, is drained with the reason, and the job says so.
    writeFile(scratch.path / "ref-x10.json", scaledReference(readFile(reference), 10));
    const fs::path textfiles = scratch.path / "textfiles";
    fs::create_directories(textfiles);
    // (The tests load this machine themselves: it is never taken to be busy here.)
    const FinishedJob failed = submit({"MEMBENCH_REFERENCE=" + (scratch.path / "ref-x10.json").string(), "MEMBENCH_DRAIN=1",
                                     "MEMBENCH_TEXTFILE_DIR=" + textfiles.string(), "MEMBENCH_BUSY_LOAD=1000"},
                                    outputDir / "fail.out");
    EXPECT_EQ(failed.exitStatus, 4) << failed.output;
    const std::string jobOutput = readFile(outputDir / "fail.out");
    EXPECT_NE(jobOutput.find("FAIL " + hostName() + " AllocateAndFree worker: "), std::string::npos) << jobOutput;
    const std::string reasons = slurm("sinfo -R -h -o '%60E|%T|%N'");
    EXPECT_NE(reasons.find("cluster-membench: "), std::string::npos) << reasons;
    EXPECT_NE(reasons.find("x reference"), std::string::npos) << reasons;
    EXPECT_NE(reasons.find("drain"), std::string::npos) << reasons;
    const std::string metrics = readFile(textfiles / "cluster_membench_check.prom");
    EXPECT_NE(metrics.find("\ncluster_membench_check_failing_hosts 1\n"), std::string::npos) << metrics;
    slurm("scontrol update nodename=" + hostName() + " state=resume");
    EXPECT_NE(slurm("sinfo -h -o %T").find("idle"), std::string::npos);

    // Half its own rates: the node passes and stays in service.
    writeFile(scratch.path / "ref-half.json", scaledReference(readFile(reference), 0.5));
    const FinishedJob passed = submit({"MEMBENCH_REFERENCE=" + (scratch.path / "ref-half.json").string(), "MEMBENCH_DRAIN=1"},
                                    outputDir / "pass.out");
    EXPECT_EQ(passed.exitStatus, 0) << passed.output;
    EXPECT_EQ(slurm("sinfo -R -h -o '%60E'"), "");
    EXPECT_NE(slurm("sinfo -h -o %T").find("idle"), std::string::npos);
}

}  // namespace
}  // namespace e2e
