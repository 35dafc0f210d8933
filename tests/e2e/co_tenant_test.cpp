// The tools run as root in a folder that another user may write (a sticky, world-writable folder
// like /tmp or a shared scratch space), after that user, a real unprivileged one (nobody), has
// prepared it: planted programs, links and files under the names the tools write, folders under
// the names they make. Nothing planted may run, be written through, be taken over, or become
// the tools' output.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>

#include "e2e_config.h"
#include "e2e_support.h"
#include "layout.h"
#include "slurm_jobs.h"

namespace e2e {
namespace {

constexpr uid_t kRoot = 0;

// A program of the other user's that, if it ever runs, leaves a mark saying who ran it.
const std::string kPlantedProgram = "#!/bin/sh\ntouch \"$(dirname \"$0\")/../ran-as-$(id -u)\"\nexit 0\n";

class CoTenant : public EnvironmentTest {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            if (environmentMustBeMade()) FAIL() << "CI runs as root";
            GTEST_SKIP() << "runs the tools as root against a folder prepared by nobody";
        }
        // The kernel's own guards against links and files planted in sticky folders are off, as
        // on this machine and many others: the tools must not rely on them.
        for (const char* guard : kKernelGuards) {
            const std::string file = std::string("/proc/sys/fs/") + guard;
            guards_.emplace_back(file, readFile(file));
            writeFile(file, "0\n");
        }
        fs::permissions(scratch.path, fs::perms(0755));
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms(01777));
        asNobody("echo \"not yours\" >victim");
    }

    void TearDown() override {
        for (const auto& [file, value] : guards_) writeFile(file, value);
        EnvironmentTest::TearDown();
    }

    // Runs the shell commands as the unprivileged user, in the shared folder.
    void asNobody(const std::string& commands) {
        const std::string command = "cd '" + shared.string() +
                                    "' && setpriv --reuid=nobody --regid=nogroup --clear-groups -- /bin/sh -c '" +
                                    commands + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << commands;
    }

    // Whose the file is (the link itself, not what it points to) and whether anyone may write it.
    static uid_t ownerOf(const fs::path& path) {
        struct stat status {};
        return lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
    }
    static bool othersMayWrite(const fs::path& path) {
        struct stat status {};
        return lstat(path.c_str(), &status) == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    }

    void expectVictimUntouched() { EXPECT_EQ(readFile(shared / "victim"), "not yours\n"); }

    fs::path shared = scratch.path / "shared";

private:
    static constexpr const char* kKernelGuards[] = {"protected_symlinks", "protected_regular", "protected_fifos"};
    std::vector<std::pair<std::string, std::string>> guards_;
};

// Every file the tools write whole (the reader's --output and --chart, the facts recorder's
// --output) is written into a fresh file of their own beside it and renamed into place: a link
// or a world-writable file under the old fixed name "<file>.partial" is neither written through
// nor becomes the output.
TEST_F(CoTenant, AFileWrittenWholeNeverGoesThroughAPlantedPartialFile) {
    // A run to read: the real program's results file.
    JobOptions options;
    const JobResult run = runJob(options, workDir, outputDir);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;

    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> command;
    } writers[] = {
        {"the reader's --output", "metrics.prom",
         {kReaderPath, "summary", "--format", "prometheus", "--output", (shared / "metrics.prom").string(),
          workDir.string()}},
        {"the reader's --chart", "chart.svg",
         {kReaderPath, "summary", "--chart", (shared / "chart.svg").string(), workDir.string()}},
        {"the facts recorder's --output", "facts.rank-0.json",
         {kBuildDir + "/cluster-membench-facts", "--rank", "0", "--output", (shared / "facts.rank-0.json").string()}},
    };
    for (const auto& writer : writers) {
        const std::string partial = writer.file + ".partial";
        for (const std::string& planted : {"ln -s victim " + partial, "touch " + partial + " && chmod 666 " + partial}) {
            SCOPED_TRACE(std::string(writer.what) + ": " + planted);
            const fs::path file = shared / writer.file;
            std::error_code ignored;
            fs::remove(file, ignored);
            fs::remove(shared / partial, ignored);
            asNobody(planted);
            const JobResult written = runCommand(writer.command, scratch.path, outputDir);
            EXPECT_EQ(written.exitStatus, 0) << written.errors;
            expectVictimUntouched();
            EXPECT_EQ(ownerOf(file), kRoot);
            EXPECT_FALSE(fs::is_symlink(file));
            EXPECT_FALSE(othersMayWrite(file));
            EXPECT_FALSE(readFile(file).empty());
            EXPECT_NE(ownerOf(shared / partial), kRoot) << "the planted file is left as it was";
        }
    }
}

// Open MPI 4 keeps its session folder at /tmp/ompi.<host>.<uid> and, at the end of a run, empties
// whatever stands under that name. Another user plants a link there for root (uid 0), in a UTS
// namespace whose host name is the test's own (so that the name is known), to a folder of theirs.
// Plain mpirun empties that folder (the fault, shown first); every launch the project makes or
// documents gives the MPI library a folder of the run's own instead, removed after it.
TEST_F(CoTenant, TheMpiLibrarysSessionFolderIsAlwaysTheRunsOwn) {
    if (kLauncherKind != "openmpi") GTEST_SKIP() << "Open MPI's session folder";
    const std::string host = "membench-ct-" + std::to_string(getpid());
    const fs::path link = fs::path("/tmp") / ("ompi." + host + ".0");
    const auto inNamespace = [&](std::vector<std::string> command) {
        command.insert(command.begin(), {"/usr/bin/unshare", "--uts", "/bin/sh", "-c",
                                         "hostname \"$0\" && exec \"$@\"", host});
        return command;
    };
    std::vector<std::string> mpirun = launcherFor(1);
    mpirun.push_back(kProgramPath);
    std::vector<std::string> launched = {kSourceDir + "/scripts/membench-launch"};
    launched.insert(launched.end(), mpirun.begin(), mpirun.end());
    const struct {
        const char* what;
        std::vector<std::string> command;
        bool emptied;  // what the run does to the other user's folder
    } launches[] = {
        {"plain mpirun", mpirun, true},
        {"membench-launch mpirun", launched, false},
        {"run_campaign.sh", {"/usr/bin/env", "MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_READER=" + kReaderPath,
                             "/bin/bash", kSourceDir + "/scripts/run_campaign.sh", "--runs", "1", "--out",
                             (scratch.path / "campaign").string(), "--launcher", joined(launcherFor(1))},
         false},
    };
    const auto tmpFolders = []() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator("/tmp")) names.insert(entry.path().filename().string());
        return names;
    };
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.what);
        std::error_code ignored;
        fs::remove(link, ignored);
        asNobody("mkdir -p theirs && echo kept >theirs/keep && ln -sfn \"$PWD/theirs\" " + link.string());
        const std::set<std::string> before = tmpFolders();
        const JobResult result = runCommand(inNamespace(launch.command), workDir, outputDir);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(fs::exists(shared / "theirs" / "keep"), !launch.emptied)
            << (launch.emptied ? "the fault this guards against did not show" : "the other user's folder was emptied");
        EXPECT_TRUE(fs::is_symlink(link)) << "the link is left as it was";
        if (!launch.emptied) {
            std::set<std::string> left = tmpFolders();
            for (const std::string& name : before) left.erase(name);
            for (const std::string& name : left) {
                EXPECT_EQ(name.rfind("membench-mpi.", 0), std::string::npos) << "a private folder left behind: " << name;
            }
        }
    }
    fs::remove(link);
    expectVictimUntouched();
}

// The campaign's folder is made new: folders planted under the names of the coming seconds are
// not used, a folder of another user's given as --out is refused, and --resume trusts no record
// another user could have written (the allocator it names is never loaded).
TEST_F(CoTenant, TheCampaignNeverTakesOverAFolderItDidNotMake) {
    const std::vector<std::string> campaign = {"/usr/bin/env", "MEMBENCH_PROGRAM=" + kProgramPath,
                                               "MEMBENCH_READER=" + kReaderPath, "/bin/bash",
                                               kSourceDir + "/scripts/run_campaign.sh"};
    // One process, under the launcher the tests use.
    const std::string launcherWords = joined(launcherFor(1));
    auto withArguments = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command = campaign;
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    };

    // The default folders of the next 30 seconds, made by the other user, open to all.
    std::string plant;
    const std::time_t now = std::time(nullptr);
    for (int later = 0; later < 30; ++later) {
        const std::time_t when = now + later;
        char name[64];
        std::strftime(name, sizeof name, "campaign-%Y%m%d-%H%M%S", std::localtime(&when));
        plant += std::string("mkdir -m 1777 ") + name + " && ";
    }
    asNobody(plant + "true");
    const JobResult made = runCommand(withArguments({"--runs", "1", "--launcher", launcherWords}), shared, outputDir);
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    int campaignsOfRoot = 0;
    for (const auto& entry : fs::directory_iterator(shared)) {
        if (entry.path().filename().string().rfind("campaign-", 0) != 0) continue;
        if (ownerOf(entry.path()) == kRoot) {
            ++campaignsOfRoot;
            EXPECT_TRUE(fs::exists(entry.path() / "summary.csv")) << entry.path();
        } else {
            EXPECT_TRUE(fs::is_empty(entry.path())) << "a planted folder was written into: " << entry.path();
        }
    }
    EXPECT_EQ(campaignsOfRoot, 1);

    // A folder of the other user's as --out.
    asNobody("mkdir -m 1777 theirs");
    const JobResult theirs = runCommand(withArguments({"--runs", "1", "--out", (shared / "theirs").string(), "--launcher", launcherWords}),
                                        shared, outputDir);
    EXPECT_EQ(theirs.exitStatus, 2) << theirs.errors;
    EXPECT_NE(theirs.errors.find("is not yours alone"), std::string::npos) << theirs.errors;
    EXPECT_TRUE(fs::is_empty(shared / "theirs"));

    // A campaign to resume whose record names the other user's library (which marks every process
    // that loads it): in the other user's folder, and in root's folder but writable by all.
    fs::copy_file(kMarkAllocatorPath, shared / "evil.so");
    asNobody("mkdir old && printf \"allocators=" + (shared / "evil.so").string() +
             "\\nruns=1\\n\" >old/campaign.txt && mkdir -m 1777 marks");
    fs::create_directories(scratch.path / "mine");
    fs::copy_file(shared / "old" / "campaign.txt", scratch.path / "mine" / "campaign.txt");
    fs::permissions(scratch.path / "mine" / "campaign.txt", fs::perms(0666));
    for (const fs::path& folder : {shared / "old", scratch.path / "mine"}) {
        SCOPED_TRACE(folder.string());
        std::vector<std::string> command = withArguments({"--resume", "--out", folder.string(), "--launcher", launcherWords});
        command.insert(command.begin() + 1, "MEMBENCH_TEST_MARK_DIR=" + (shared / "marks").string());
        const JobResult resumed = runCommand(command, shared, outputDir);
        EXPECT_EQ(resumed.exitStatus, 2) << resumed.errors;
        EXPECT_NE(resumed.errors.find("is not yours alone"), std::string::npos) << resumed.errors;
        EXPECT_TRUE(fs::is_empty(shared / "marks")) << "the library named in the record was loaded";
    }
    expectVictimUntouched();
}

// What root writes, reads with authority or takes a program from, when another user could steer
// it: a folder of theirs above it, a folder anyone may write, a link or file of theirs under its
// name. Each is refused at once with one line naming the path and the owner or the permission,
// status 2, before anything is measured, and nothing of theirs is written through or run.
TEST_F(CoTenant, EveryPathRootTrustsIsRefusedWhenAnotherUserCouldSteerIt) {
    JobOptions one;
    const JobResult run = runJob(one, workDir, outputDir);  // a run to read
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const JobResult reference = runCommand({kReaderPath, "reference", workDir.string()}, workDir, outputDir);
    ASSERT_EQ(reference.exitStatus, 0) << reference.errors;
    writeFile(scratch.path / "ref.json", reference.console);
    writeScript(scratch.path / "planted.sh", kPlantedProgram);
    // Root's own folder that anyone may write (no sticky bit), and the other user's folders.
    fs::create_directory(shared / "open");
    fs::permissions(shared / "open", fs::perms(0777));
    asNobody("mkdir theirs && cp ../ref.json their-ref.json && "
             "mkdir theirs/run && cp ../planted.sh theirs/cluster-membench && chmod 755 theirs/cluster-membench && "
             "ln -s victim peak-rss.rank-0.txt && ln -s theirs their-link");
    const std::vector<std::string> campaign = {"/usr/bin/env", "MEMBENCH_PROGRAM=" + kProgramPath,
                                               "MEMBENCH_READER=" + kReaderPath, "/bin/bash",
                                               kSourceDir + "/scripts/run_campaign.sh", "--runs", "1", "--launcher",
                                               kLauncherPath + (kLauncherKind == "openmpi" ? " --allow-run-as-root" : "") +
                                                   " -np 1"};
    auto withCampaign = [&](const std::vector<std::string>& more) {
        std::vector<std::string> command = campaign;
        command.insert(command.end(), more.begin(), more.end());
        return command;
    };
    const std::string owner = " is owned by nobody (uid ";
    const std::string writable = " is writable by group or others";
    std::vector<std::string> benchmark = jobCommand(one);
    const struct {
        const char* what;
        std::vector<std::string> command;
        fs::path folder;     // where it starts
        std::string said;    // in its one line
    } cases[] = {
        {"a campaign under another user's folder", withCampaign({"--out", (shared / "theirs/camp").string()}), shared,
         "run_campaign.sh: the campaign's folder: " + (shared / "theirs/camp").string() + " is not safe for root: " +
             (shared / "theirs").string() + owner},
        {"a campaign in a folder anyone may write", withCampaign({"--out", (shared / "open/camp").string()}), shared,
         (shared / "open").string() + writable},
        {"a campaign's default folder in another user's folder", withCampaign({}), shared / "theirs",
         (shared / "theirs").string() + owner},
        {"the allocator wrapper's memory figure through a planted link",
         {"/usr/bin/env", "MEMBENCH_PEAK_RSS_DIR=" + shared.string(), kSourceDir + "/scripts/with_allocator.sh", "glibc",
          "/usr/bin/touch", (scratch.path / "started").string()},
         workDir, "with_allocator.sh: MEMBENCH_PEAK_RSS_DIR: " + (shared / "peak-rss.rank-0.txt").string() +
                      " is not safe for root: " + (shared / "peak-rss.rank-0.txt").string() + owner},
        {"the allocator wrapper running another user's program",
         {kSourceDir + "/scripts/with_allocator.sh", "glibc", (shared / "their-link/cluster-membench").string()},
         workDir, (shared / "their-link").string() + owner},
        {"a reference of another user's", {kReaderPath, "check", "--reference", (shared / "their-ref.json").string(),
                                             workDir.string()},
         workDir, "cluster-membench-results: " + (shared / "their-ref.json").string() + " is not safe for root: " +
                      (shared / "their-ref.json").string() + owner},
        {"a reference reached through another user's link",
         {kReaderPath, "check", "--reference", (shared / "their-link/../ref.json").string(), workDir.string()}, workDir,
         (shared / "their-link").string() + owner},
        {"an outcomes record in another user's folder",
         {kReaderPath, "check", "--reference", (scratch.path / "ref.json").string(), "--outcomes",
          (shared / "theirs/run/outcomes.tsv").string()},
         workDir, (shared / "theirs").string() + owner},
        {"the reader's output into a folder anyone may write",
         {kReaderPath, "summary", "--output", (shared / "open/summary.csv").string(), workDir.string()}, workDir,
         (shared / "open").string() + writable},
        {"the benchmark started in another user's folder", benchmark, shared / "theirs",
         "cluster-membench: the start folder " + (shared / "theirs").string() + " is not safe for root: " +
             (shared / "theirs").string() + owner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const JobResult refused = runCommand(c.command, c.folder, outputDir);
        EXPECT_EQ(refused.exitStatus, 2) << refused.errors;
        EXPECT_NE(refused.errors.find(c.said), std::string::npos) << refused.errors;
        EXPECT_EQ(refused.console, "") << "nothing measured, written or run";
        EXPECT_FALSE(fs::exists(scratch.path / "started")) << "the program ran";
        EXPECT_FALSE(fs::exists(shared / "ran-as-0")) << "their program ran as root";
    }
    EXPECT_TRUE(fs::is_empty(shared / "theirs/run"));
    EXPECT_TRUE(fs::is_empty(shared / "open"));
    for (const auto& entry : fs::directory_iterator(shared / "theirs")) {
        EXPECT_EQ(entry.path().filename().string().rfind("results_memory_windows_clusters", 0), std::string::npos);
    }
    expectVictimUntouched();

    // Names of results files taken for the coming two minutes by the other user, in a sticky
    // folder: they never stop the run, and their files are never its own. Its file goes into a
    // new folder of its own there, said in one line and named by the path line.
    std::string plant;
    const std::time_t now = std::time(nullptr);
    for (int later = 0; later < 120; ++later) {
        const std::time_t when = now + later;
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "local date %Y.%m.%d time %H.%M.%S.txt", std::localtime(&when));
        plant += "touch \"results_memory_windows_clusters @ " + hostName() + " @ " + stamp + "\" && ";
    }
    asNobody(plant + "true");
    const JobResult squatted = runCommand(benchmark, shared, outputDir);
    EXPECT_EQ(squatted.exitStatus, 0) << squatted.errors;
    std::smatch own;
    ASSERT_TRUE(std::regex_search(squatted.errors, own,
                                  std::regex("are all taken in " + literal(shared.string()) +
                                             ": the results go into a folder of this run's own, "
                                             "(membench-results\\.[A-Za-z0-9]{6})\n")))
        << squatted.errors;
    EXPECT_NE(squatted.console.find("you can find it at: " + shared.string() + "/" + own[1].str() + "/"), std::string::npos)
        << squatted.console;
    EXPECT_EQ(ownerOf(shared / own[1].str()), kRoot);
    EXPECT_FALSE(othersMayWrite(shared / own[1].str()));
    EXPECT_EQ(filesIn(shared / own[1].str()).size(), 1u);
    for (const auto& entry : fs::directory_iterator(shared)) {
        if (entry.path().filename().string().rfind("results_memory_windows_clusters", 0) == 0) {
            EXPECT_NE(ownerOf(entry.path()), kRoot) << "a taken name became the run's: " << entry.path();
            EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
        }
    }
}

// The job scripts on a single-node Slurm, submitted by root from the shared folder, where the
// other user has planted build/cluster-membench and build/cluster-membench-results: they never
// run. With no program set or installed, the jobs end at once with status 2 saying so.
class CoTenantOnSlurm : public CoTenant {
protected:
    void SetUp() override {
        CoTenant::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (kLauncherKind != "openmpi") GTEST_SKIP() << "srun --mpi=pmix is tested with Open MPI";
        bringUpEnvironment(kSlurmScript, {}, "a single-node Slurm from Debian's packages, as root");
    }
    std::string slurmConf() const { return "SLURM_CONF=" + (environmentDir / "slurm.conf").string(); }
};

TEST_F(CoTenantOnSlurm, APlantedProgramInTheSubmissionFolderNeverRuns) {
    writeScript(scratch.path / "planted.sh", kPlantedProgram);
    asNobody("mkdir build && cp ../planted.sh build/cluster-membench && cp ../planted.sh build/cluster-membench-results && "
             "chmod 755 build/cluster-membench build/cluster-membench-results");
    ASSERT_TRUE(fs::exists(shared / "build" / "cluster-membench-results"));
    for (const char* script : {"membench-srun.sbatch", "membench-mpirun.sbatch", "membench-healthcheck.sbatch"}) {
        SCOPED_TRACE(script);
        const fs::path jobOutput = outputDir / (std::string(script) + ".out");
        const FinishedJob job = runBatchJob(environmentDir / "slurm.conf",
                                            {"MEMBENCH_REFERENCE=" + (shared / "victim").string()},
                                            {"--nodes=1", "--ntasks=2", "--mem-per-cpu=0"},
                                            kSourceDir + "/scripts/slurm/" + script, jobOutput, shared, outputDir);
        EXPECT_EQ(job.exitStatus, 2) << job.output;
        EXPECT_NE(job.output.find("cluster-membench"), std::string::npos) << job.output;
        for (const auto& entry : fs::directory_iterator(shared)) {
            EXPECT_EQ(entry.path().filename().string().rfind("ran-as-", 0), std::string::npos) << "the planted program ran";
        }
    }
    expectVictimUntouched();
}

// The health check's work folder is always new: folders planted under the names of the coming
// jobs (a nodes list, runs of their own) are never used; and no setting reaches the shell as
// anything but a checked number.
TEST_F(CoTenantOnSlurm, TheHealthCheckMakesItsWorkFolderNewAndTakesOnlyNumbers) {
    asNobody("for job in 1 2 3 4 5 6 7 8; do mkdir -m 1777 membench-healthcheck-$job && "
             "ln -s ../victim membench-healthcheck-$job/nodes.txt && mkdir membench-healthcheck-$job/run-1; done && "
             "ln -s victim ref.json.partial && touch .ref.json.partial && chmod 666 .ref.json.partial");
    // The reference, made into the shared folder beside what was planted there.
    const fs::path reference = shared / "ref.json";
    const FinishedJob made = runBatchJob(
        environmentDir / "slurm.conf",
        // (The test machine's own processes are no subject here: a load beside is accepted.)
        {"MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_READER=" + kReaderPath, "MEMBENCH_RUNS=1",
         "MEMBENCH_MAKE_REFERENCE=" + reference.string(), "MEMBENCH_ACCEPT_NOISY=1"},
        {"--nodes=1", "--ntasks-per-node=1", "--mem-per-cpu=0"}, kSourceDir + "/scripts/slurm/membench-healthcheck.sbatch",
        outputDir / "make.out", shared, outputDir);
    EXPECT_EQ(made.exitStatus, 0) << made.output;
    EXPECT_NE(readFile(reference).find("\"role\": \"worker\""), std::string::npos);
    EXPECT_EQ(ownerOf(reference), kRoot);
    EXPECT_FALSE(othersMayWrite(reference));
    EXPECT_EQ(ownerOf(shared / ".ref.json.partial"), ownerOf(shared / "victim")) << "the planted file is left alone";
    for (int job = 1; job <= 8; ++job) {
        const fs::path planted = shared / ("membench-healthcheck-" + std::to_string(job));
        EXPECT_EQ(std::distance(fs::directory_iterator(planted), fs::directory_iterator()), 2) << planted;
        EXPECT_TRUE(fs::is_empty(planted / "run-1")) << planted;
    }
    expectVictimUntouched();

    // A setting that is not a number ends the check before anything runs, naming the setting.
    const std::string hostile = "x[$(touch " + (shared / "ran").string() + ")]";
    for (const char* setting : {"MEMBENCH_RUNS", "MEMBENCH_RANKS_PER_NODE", "MEMBENCH_WAIT_LIMIT", "MEMBENCH_STEP_LIMIT",
                                "MEMBENCH_DRAIN_MAX", "MEMBENCH_TOLERANCE"}) {
        SCOPED_TRACE(setting);
        const JobResult refused = runCommand(
            {"/usr/bin/env", slurmConf(), "SLURM_JOB_ID=4242", "SLURM_JOB_NODELIST=" + hostName(),
             "MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_READER=" + kReaderPath,
             "MEMBENCH_REFERENCE=" + reference.string(), std::string(setting) + "=" + hostile, "/bin/bash",
             kSourceDir + "/scripts/slurm/membench-healthcheck.sbatch"},
            shared, outputDir);
        EXPECT_EQ(refused.exitStatus, 2) << refused.errors;
        EXPECT_NE(refused.errors.find(std::string(setting) + " must be"), std::string::npos) << refused.errors;
        EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << refused.errors;
        EXPECT_FALSE(fs::exists(shared / "ran")) << "the setting ran a command";
        for (const auto& entry : fs::directory_iterator(shared)) {
            EXPECT_EQ(entry.path().filename().string().find("4242"), std::string::npos) << "a work folder was made";
        }
    }
}

// The health check's paths, and the job scripts' output, on the single-node Slurm, after the
// other user has prepared the shared folder: every path a job of root's would write, read or run
// through that they could steer is refused before any node is measured (status 2, one line), and
// the output file Slurm opens through a link they planted under the next jobs' names is left as
// it was.
TEST_F(CoTenantOnSlurm, TheJobsRefuseEveryPathAnotherUserCouldSteer) {
    const JobResult reference =
        runCommand({kReaderPath, "reference", kSourceDir + "/tests/golden/runs/four"}, workDir, outputDir);
    ASSERT_EQ(reference.exitStatus, 0) << reference.errors;
    writeFile(scratch.path / "ref.json", reference.console);
    fs::create_directory(shared / "open");
    fs::permissions(shared / "open", fs::perms(0777));
    std::string links;
    for (int job = 1; job <= 20; ++job) {
        links += "ln -s victim membench-healthcheck-" + std::to_string(job) + ".out && ln -s victim membench-" +
                 std::to_string(job) + ".out && ";
    }
    asNobody(links + "mkdir theirs && ln -s theirs their-link && cp ../ref.json their-ref.json");
    const std::string owner = " is owned by nobody (uid ";
    const std::vector<std::string> job = {"/usr/bin/env", slurmConf(), "SLURM_JOB_ID=4242",
                                          "SLURM_JOB_NODELIST=" + hostName(), "MEMBENCH_PROGRAM=" + kProgramPath,
                                          "MEMBENCH_READER=" + kReaderPath};
    const struct {
        const char* what;
        std::vector<std::string> settings;
        fs::path folder;
        std::string said;
    } cases[] = {
        {"a work folder in another user's folder",
         {"MEMBENCH_REFERENCE=" + (scratch.path / "ref.json").string(), "MEMBENCH_WORKDIR=" + (shared / "theirs/w").string()},
         shared, "MEMBENCH_WORKDIR: " + (shared / "theirs/w").string() + " is not safe for root: " +
                     (shared / "theirs").string() + owner},
        {"the default work folder in a folder anyone may write",
         {"MEMBENCH_REFERENCE=" + (scratch.path / "ref.json").string(), "SLURM_SUBMIT_DIR=" + shared.string()},
         shared / "open",
         "the work folder's folder: " + (shared / "open").string() + " is not safe for root: " +
             (shared / "open").string() + " is writable by group or others"},
        {"a reference to make through another user's link",
         {"MEMBENCH_MAKE_REFERENCE=" + (shared / "their-link/ref.json").string()}, shared,
         (shared / "their-link").string() + owner},
        {"a reference of another user's", {"MEMBENCH_REFERENCE=" + (shared / "their-ref.json").string()}, shared,
         (shared / "their-ref.json").string() + owner},
        {"metrics into another user's folder",
         {"MEMBENCH_REFERENCE=" + (scratch.path / "ref.json").string(),
          "MEMBENCH_TEXTFILE_DIR=" + (shared / "theirs").string()},
         shared, "MEMBENCH_TEXTFILE_DIR: " + (shared / "theirs").string() + " is not safe for root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command = job;
        command.insert(command.end(), c.settings.begin(), c.settings.end());
        command.insert(command.end(), {"/bin/bash", kSourceDir + "/scripts/slurm/membench-healthcheck.sbatch"});
        const JobResult refused = runCommand(command, c.folder, outputDir);
        EXPECT_EQ(refused.exitStatus, 2) << refused.errors;
        EXPECT_NE(refused.errors.find(c.said), std::string::npos) << refused.errors;
        EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << refused.errors;
    }
    EXPECT_TRUE(fs::is_empty(shared / "theirs"));
    EXPECT_TRUE(fs::is_empty(shared / "open"));

    // Submitted from the shared folder, where another user planted links under the scripts'
    // output names: Slurm is given /dev/null and opens nothing there. With no log folder to take
    // the output, the job runs nothing and ends with status 2.
    for (const char* script : {"membench-healthcheck.sbatch", "membench-srun.sbatch"}) {
        SCOPED_TRACE(script);
        const FinishedJob submitted = runBatchJob(
            environmentDir / "slurm.conf",
            {"MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_READER=" + kReaderPath,
             "MEMBENCH_REFERENCE=" + (scratch.path / "ref.json").string(),
             "MEMBENCH_JOB_LOG_DIR=" + (scratch.path / "no-such-log-folder").string()},
            {"--nodes=1", "--ntasks=2", "--mem-per-cpu=0"}, kSourceDir + "/scripts/slurm/" + script, "", shared,
            outputDir);
        EXPECT_EQ(submitted.exitStatus, 2) << submitted.state;
        expectVictimUntouched();
    }
    for (const auto& entry : fs::directory_iterator(shared)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind("results_memory_windows_clusters", 0), std::string::npos) << "a job ran: " << name;
        EXPECT_EQ(name.rfind("membench-healthcheck-", 0) == 0 && entry.is_directory(), false) << "a check ran: " << name;
    }

    // With root's log folder, the job runs, its output there, its first line saying why.
    const fs::path logs = scratch.path / "log";
    fs::create_directories(logs);
    const FinishedJob logged = runBatchJob(
        environmentDir / "slurm.conf", {"MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_JOB_LOG_DIR=" + logs.string()},
        {"--nodes=1", "--ntasks=2", "--mem-per-cpu=0"}, kSourceDir + "/scripts/slurm/membench-srun.sbatch", "", shared,
        outputDir);
    EXPECT_EQ(logged.exitStatus, 0) << logged.state;
    expectVictimUntouched();
    const std::vector<std::string> written = filesIn(logs);
    ASSERT_EQ(written.size(), 1u);
    const std::string output = readFile(logs / written[0]);
    EXPECT_EQ(output.rfind("membench: the job's output is here, not in the submission folder: " + shared.string() + "/" +
                               written[0] + " exists already (a link or a file another user may have planted)\n",
                           0),
              0u)
        << output;
    EXPECT_NE(output.find("Results have been saved in a file and you can find it at: "), std::string::npos)
        << "the report follows\n" << output;
}

// The health check hands scontrol only whole names of its own job's nodes, and keeps Open MPI's
// shared-memory files in the job's own work folder: a reader that names a list of nodes (as a
// crafted record would make it) drains nothing, and the program sees a backing folder of root's
// alone.
TEST_F(CoTenantOnSlurm, TheHealthCheckDrainsOnlyWholeNamesOfItsNodesAndKeepsSharedMemoryItsOwn) {
    const fs::path seen = scratch.path / "backing.txt";
    const fs::path program = writeScript(scratch.path / "program.sh",
                                         "printf '%s\\n' \"$OMPI_MCA_btl_vader_backing_directory\" >>'" + seen.string() +
                                             "'\nexec '" + kProgramPath + "' \"$@\"\n");
    const fs::path reader = writeScript(scratch.path / "reader.sh",
                                        "case \" $* \" in\n"
                                        "  *' --format drain '*) printf '%s\\t%s\\n' '" + hostName() + " " + hostName() +
                                            "x' 'cluster-membench: crafted'; exit 4 ;;\n"
                                        "  *' --outcomes '*) exit 4 ;;\n"
                                        "esac\nexit 0\n");  // the reference itself: one
    writeFile(scratch.path / "ref.json", "{}");
    fs::create_directories(scratch.path / "mine");
    const FinishedJob checked = runBatchJob(
        environmentDir / "slurm.conf",
        {"MEMBENCH_PROGRAM=" + program.string(), "MEMBENCH_READER=" + reader.string(), "MEMBENCH_RUNS=1",
         "MEMBENCH_DRAIN=1", "MEMBENCH_REFERENCE=" + (scratch.path / "ref.json").string()},
        {"--nodes=1", "--ntasks=2", "--mem-per-cpu=0"}, kSourceDir + "/scripts/slurm/membench-healthcheck.sbatch",
        outputDir / "check.out", scratch.path / "mine", outputDir);
    EXPECT_EQ(checked.exitStatus, 4) << checked.output;
    EXPECT_NE(checked.output.find("not a node of this job, not drained: " + hostName() + " " + hostName() + "x"),
              std::string::npos)
        << checked.output;
    EXPECT_EQ(slurmCommand(environmentDir / "slurm.conf", "sinfo -R -h", outputDir), "");

    // Each rank was told the node's own folder in the job's work folder, root's and no one else's.
    const std::vector<std::string> folders = splitLines(readFile(seen));
    ASSERT_EQ(folders.size(), 2u) << readFile(seen);
    for (const std::string& folder : folders) {
        EXPECT_EQ(folder.rfind((fs::canonical(scratch.path / "mine") / "membench-healthcheck-").string(), 0), 0u)
            << folder;
        EXPECT_EQ(ownerOf(folder), kRoot);
        EXPECT_FALSE(othersMayWrite(folder));
    }
}

}  // namespace
}  // namespace e2e
