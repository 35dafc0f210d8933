// Allocator comparisons as a user runs them: scripts/with_allocator.sh between the launcher and
// every rank, and scripts/run_campaign.sh repeating jobs per allocator and summarising them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "e2e_config.h"
#include "e2e_support.h"
#include "support/run_program.h"

namespace e2e {
namespace {

const std::string kWrapper = kSourceDir + "/scripts/with_allocator.sh";
const std::string kCampaign = kSourceDir + "/scripts/run_campaign.sh";
const std::string kZlib = "/lib/x86_64-linux-gnu/libz.so.1";

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : splitLines(text)) {
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) fields.emplace_back();
            else fields.back() += c;
        }
        rows.push_back(fields);
    }
    return rows;
}

class AllocatorComparison : public ScratchTest {
protected:
    void SetUp() override {
        if (kReaderPath.empty()) GTEST_SKIP() << "cluster-membench-results was not built";
    }
    // The campaign script with the programs of this build and these arguments.
    std::vector<std::string> campaign(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command = {"/usr/bin/env", "MEMBENCH_PROGRAM=" + kProgramPath,
                                            "MEMBENCH_READER=" + kReaderPath, "/bin/bash", kCampaign};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
};

// The number of runs each summary row of a label counts, as the summary's CSV says.
std::set<std::string> runCountsOf(const std::string& csv, const std::string& label) {
    std::set<std::string> counts;
    const auto rows = csvRows(csv);
    for (std::size_t index = 1; index < rows.size(); ++index) {
        if (rows[index].size() > 4 && rows[index][0] == label) counts.insert(rows[index][4]);
    }
    return counts;
}

TEST_F(AllocatorComparison, ALibraryGivenByPathReachesEveryRank) {
    const fs::path marks = scratch.path / "marks";
    fs::create_directory(marks);
    std::vector<std::string> command = {"/usr/bin/env", "MEMBENCH_TEST_MARK_DIR=" + marks.string()};
    for (const std::string& word : launcherFor(2)) command.push_back(word);
    for (const std::string& word : {kWrapper, kMarkAllocatorPath, kProgramPath}) command.push_back(word);
    const JobResult result = runCommand(command, workDir, outputDir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;

    // One mark from each rank's benchmark process, rank 0 and the worker alike.
    std::multiset<std::string> ranks;
    for (const auto& entry : fs::directory_iterator(marks)) {
        std::istringstream mark(readFile(entry.path()));
        std::string rank, program;
        mark >> rank >> program;
        if (program == "cluster-membench") ranks.insert(rank);
    }
    EXPECT_EQ(ranks, (std::multiset<std::string>{"0", "1"}));
}

TEST_F(AllocatorComparison, ADebianAllocatorIsMappedIntoEveryRank) {
    std::vector<std::string> command = launcherFor(2);
    for (const std::string& word : {kWrapper, std::string("jemalloc"), std::string("/bin/sh"), std::string("-c"),
                                    std::string("grep -c libjemalloc /proc/self/maps")}) {
        command.push_back(word);
    }
    const JobResult result = runCommand(command, workDir, outputDir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::vector<std::string> counts = splitLines(result.console);
    ASSERT_EQ(counts.size(), 2u) << result.console;
    for (const std::string& count : counts) EXPECT_GT(std::stoi(count), 0) << result.console;
}

TEST_F(AllocatorComparison, AMissingOrBrokenLibraryStopsTheRankWithOneLine) {
    writeFile(scratch.path / "not-a-library.so", "plain text\n");
    const struct {
        std::string allocator;
        std::string reason;
    } cases[] = {
        {"/nonexistent/libmalloc.so", "library /nonexistent/libmalloc.so does not exist on host " + hostName()},
        {(scratch.path / "not-a-library.so").string(), "cannot be preloaded ("},
        {scratch.path.string(), "library " + scratch.path.string() + " is a folder, not a library, on host "},
        // A real library that is no allocator: loaded, but malloc and free stay the C library's.
        {kZlib, "does not replace malloc and free (the dynamic loader binds them to the C library's) on host "},
    };
    ASSERT_TRUE(fs::exists(kZlib)) << "zlib (Debian package zlib1g) is part of every Debian system";
    for (const auto& c : cases) {
        const fs::path started = scratch.path / "started";
        const JobResult result = runCommand({kWrapper, c.allocator, "/usr/bin/touch", started.string()}, workDir, outputDir);
        EXPECT_EQ(result.exitStatus, 3) << result.errors;
        EXPECT_FALSE(fs::exists(started)) << "the program must not run without its allocator";
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        EXPECT_NE(result.errors.find("with_allocator.sh: allocator " + c.allocator + ": "), std::string::npos);
        EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
    }

    // A campaign checks every allocator before its first run: no run labelled libz with glibc's
    // figures.
    for (const std::string& allocator : {std::string("/nonexistent/libmalloc.so"), kZlib}) {
        const fs::path out = scratch.path / "campaign";
        const JobResult campaign = runCommand(
            {"/usr/bin/env", "MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_READER=" + kReaderPath, "/bin/bash",
             kCampaign, "--runs", "1", "--allocators", "glibc," + allocator, "--out", out.string(), "--launcher",
             joined(launcherFor(1))},
            workDir, outputDir);
        EXPECT_EQ(campaign.exitStatus, 3) << campaign.errors;
        EXPECT_NE(campaign.errors.find("allocator " + allocator + ": library"), std::string::npos) << campaign.errors;
        EXPECT_EQ(campaign.console, "");
        EXPECT_FALSE(fs::exists(out)) << "no run started";
    }
}

TEST_F(AllocatorComparison, ACampaignStopsAtAFailedRunWithItsStatusAndKeepsWhatItWrote) {
    // A launcher that writes a line and fails, as a job cut short would.
    const fs::path launcher = writeScript(scratch.path / "failing-launcher.sh", "echo partial output\nexit 7\n");
    const fs::path out = scratch.path / "campaign";
    const JobResult result = runCommand(
        {"/usr/bin/env", "MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_READER=" + kReaderPath, "/bin/bash", kCampaign,
         "--runs", "2", "--allocators", "glibc", "--out", out.string(), "--launcher", launcher.string()},
        workDir, outputDir);
    EXPECT_EQ(result.exitStatus, 7) << result.errors;
    EXPECT_NE(result.errors.find("run 1 of 2: glibc failed with status 7"), std::string::npos) << result.errors;
    EXPECT_EQ(readFile(out / "glibc" / "run-1" / "console.txt"), "partial output\n");
    EXPECT_FALSE(fs::exists(out / "glibc" / "run-2")) << "no run after the failed one";
    EXPECT_FALSE(fs::exists(out / "summary.csv"));
}

TEST_F(AllocatorComparison, ACampaignRunsEveryAllocatorAndSummarisesPerHost) {
    const fs::path out = scratch.path / "campaign";
    const JobResult result = runCommand(
        {"/usr/bin/env", "MEMBENCH_PROGRAM=" + kProgramPath, "MEMBENCH_READER=" + kReaderPath, "/bin/bash", kCampaign,
         "--runs", "2", "--allocators", "glibc,jemalloc", "--out", out.string(), "--launcher", joined(launcherFor(2))},
        workDir, outputDir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    for (int run = 1; run <= 4; ++run) {
        EXPECT_NE(result.errors.find("run " + std::to_string(run) + " of 4: "), std::string::npos) << result.errors;
    }

    // DIR/<allocator>/run-<k>/: one results file that the reader accepts, and both ranks' memory.
    for (const char* label : {"glibc", "jemalloc"}) {
        for (const char* run : {"run-1", "run-2"}) {
            const fs::path folder = out / label / run;
            std::vector<std::string> results;
            for (const std::string& name : filesIn(folder)) {
                if (name.rfind("results_memory_windows_clusters @ ", 0) == 0) results.push_back(name);
            }
            ASSERT_EQ(results.size(), 1u) << folder;
            EXPECT_EQ(runCommand({kReaderPath, (folder / results[0]).string()}, workDir, outputDir).exitStatus, 0);
            EXPECT_TRUE(fs::exists(folder / "peak-rss.rank-0.txt"));
            EXPECT_TRUE(fs::exists(folder / "peak-rss.rank-1.txt"));
        }
    }

    // The summary on standard output and beside the runs: each label, workload and role of this
    // host, from two runs, with memory; then the comparison of jemalloc with glibc (two runs
    // each are too few to tell).
    const std::string summary = readFile(out / "summary.csv");
    ASSERT_EQ(result.console.substr(0, summary.size()), summary);
    EXPECT_NE(result.console.find("\njemalloc against glibc:\n", summary.size()), std::string::npos) << result.console;
    const auto compared = csvRows(readFile(out / "compare.csv"));
    ASSERT_EQ(compared.size(), 1u + 3 * 2) << readFile(out / "compare.csv");
    for (std::size_t index = 1; index < compared.size(); ++index) EXPECT_EQ(compared[index][10], "too few runs");
    const auto rows = csvRows(summary);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0], "label");
    std::map<std::string, std::vector<std::string>> byKey;
    for (std::size_t index = 1; index < rows.size(); ++index) {
        ASSERT_EQ(rows[index].size(), 13u);
        byKey[rows[index][0] + "/" + rows[index][1] + "/" + rows[index][3]] = rows[index];
    }
    EXPECT_EQ(byKey.size(), 2u * 3 * 2);
    for (const char* label : {"glibc", "jemalloc"}) {
        for (const char* workload : {"AllocateAndFree", "AllocateAndKeep", "FillArray"}) {
            for (const char* role : {"baseline", "worker"}) {
                const std::string key = std::string(label) + "/" + workload + "/" + role;
                ASSERT_TRUE(byKey.count(key)) << key;
                const auto& row = byKey[key];
                EXPECT_EQ(row[2], hostName()) << key;
                EXPECT_EQ(row[4], "2") << key << ": runs";
                EXPECT_EQ(row[5], "2") << key << ": samples";
                EXPECT_GT(std::stod(row[6]), 0) << key;
                EXPECT_GT(std::stod(row[11]), 100) << key << ": peak resident MiB";
            }
        }
    }
    EXPECT_EQ(readFile(out / "summary.svg").rfind("<?xml", 0), 0u);
}

TEST_F(AllocatorComparison, FiveRealRunsEachTellAllocatorsApartAndPassTheirOwnReference) {
    const fs::path out = scratch.path / "campaign";
    const JobResult result = runCommand(campaign({"--runs", "5", "--allocators", "glibc,jemalloc", "--out", out.string(),
                                                  "--launcher", joined(launcherFor(2))}),
                                        workDir, outputDir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    // Keeping 2^24 small blocks, jemalloc is about four times as fast as glibc's malloc: five
    // runs against five, completely apart.
    bool found = false;
    for (const auto& row : csvRows(readFile(out / "compare.csv"))) {
        if (row.size() == 12 && row[0] == "jemalloc" && row[1] == "AllocateAndKeep" && row[2] == "worker") {
            found = true;
            EXPECT_EQ(row[4] + "+" + row[5], "5+5");
            // Faster; or, where other work of this machine ran beside the runs, noisy for that
            // load (and only for it): never slower, never no difference.
            EXPECT_TRUE(row[10] == "faster" || (row[10] == "noisy" && row[11].rfind("other processes took ", 0) == 0))
                << readFile(out / "compare.csv");
            EXPECT_LT(std::stod(row[9]), 0.01);
        }
    }
    EXPECT_TRUE(found) << readFile(out / "compare.csv");

    // A reference of the glibc runs, and those runs checked against it. (Both ranks and the
    // launcher share this machine's two cores: rank 0's baseline, measured while the worker
    // runs, may scatter more than a reference allows; it is accepted here, as noisy.)
    const JobResult reference =
        runCommand({kReaderPath, "reference", "--accept-noisy", (out / "glibc").string()}, workDir, outputDir);
    ASSERT_EQ(reference.exitStatus, 0) << reference.errors;
    writeFile(scratch.path / "ref.json", reference.console);
    const JobResult check = runCommand({kReaderPath, "check", "--reference", (scratch.path / "ref.json").string(),
                                        (out / "glibc").string()},
                                       workDir, outputDir);
    EXPECT_EQ(check.exitStatus, 0) << check.console << check.errors;
    EXPECT_NE(check.console.find("\n" + hostName() + " "), std::string::npos) << check.console;
    EXPECT_NE(check.console.find(" 0 failing, 0 missing, 6 rows."), std::string::npos) << check.console;
}

// Processes of the test's own that keep every CPU of this machine busy, stopped when it ends.
struct CpuHogs {
    explicit CpuHogs(long count) {
        for (long hog = 0; hog < count; ++hog) {
            const pid_t pid = fork();
            if (pid == 0) {
                for (volatile unsigned long spin = 0;; spin = spin + 1) {
                }
            }
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~CpuHogs() {
        for (const pid_t pid : pids) kill(pid, SIGKILL);
        for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
    std::vector<pid_t> pids;
};

// A campaign made while other processes load the machine, compared with a quiet one: the
// difference is noisy, with what ran beside the runs, never a bare "slower" (four runs each,
// the fewest that can reach p below 0.05).
TEST_F(AllocatorComparison, ACampaignMadeBesideALoadIsNeverCalledFasterOrSlower) {
    // What ran beside the runs is judged by the reader, whatever MPI library ran them: one
    // library's stage shows it.
    if (kLauncherKind != "openmpi") GTEST_SKIP() << "shown with Open MPI";
    const fs::path quiet = scratch.path / "quiet", loaded = scratch.path / "loaded";
    const std::string launcher = joined(launcherFor(1));
    const JobResult first = runCommand(campaign({"--runs", "4", "--allocators", "glibc", "--out", quiet.string(),
                                                 "--launcher", launcher}),
                                       workDir, outputDir);
    ASSERT_EQ(first.exitStatus, 0) << first.errors;
    {
        const CpuHogs hogs(sysconf(_SC_NPROCESSORS_ONLN) + 1);
        const JobResult second = runCommand(campaign({"--runs", "4", "--allocators", "glibc", "--out", loaded.string(),
                                                      "--launcher", launcher}),
                                            workDir, outputDir);
        ASSERT_EQ(second.exitStatus, 0) << second.errors;
    }
    const JobResult compared =
        runCommand({kReaderPath, "compare", "--format", "csv", (quiet / "glibc").string(), (loaded / "glibc").string()},
                   workDir, outputDir);
    ASSERT_EQ(compared.exitStatus, 0) << compared.errors;
    int noisy = 0;
    for (const auto& row : csvRows(compared.console)) {
        ASSERT_EQ(row.size(), 12u) << compared.console;
        EXPECT_NE(row[10], "faster") << compared.console;
        EXPECT_NE(row[10], "slower") << compared.console;
        if (row[10] == "noisy") {
            ++noisy;
            EXPECT_TRUE(row[11].find("other processes took") != std::string::npos ||
                        row[11].find(" spread ") != std::string::npos)
                << compared.console;
        }
    }
    EXPECT_GT(noisy, 0) << "the load is seen\n" << compared.console;
    const JobResult text =
        runCommand({kReaderPath, "compare", (quiet / "glibc").string(), (loaded / "glibc").string()}, workDir, outputDir);
    EXPECT_NE(text.console.find("\"noisy\": the test sees a difference"), std::string::npos) << text.console;
}

TEST_F(AllocatorComparison, ALibraryGivenByARelativePathServesEveryRun) {
    // Each run starts in a folder of its own: the path is made absolute before the first.
    fs::create_directories(workDir / "libs");
    fs::copy_file(kMarkAllocatorPath, workDir / "libs" / "libmark.so");
    const fs::path out = scratch.path / "campaign";
    const JobResult result = runCommand(campaign({"--runs", "2", "--allocators", "glibc,libs/libmark.so", "--out",
                                                  out.string(), "--launcher", joined(launcherFor(1))}),
                                        workDir, outputDir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(runCountsOf(result.console, "libmark"), (std::set<std::string>{"2"})) << result.console;
}

TEST_F(AllocatorComparison, StandardOutputCarriesOnlyTheSummaryWhileAnAllocatorIsInstalled) {
    // mimalloc is not among the packages the test command installs: on a fresh machine the
    // campaign installs it (as root), saying so on standard error only.
    const bool installed =
        std::system("dpkg-query -W -f='${Status}' libmimalloc2.0 2>/dev/null | grep -q 'install ok installed'") == 0;
    if (!installed && geteuid() != 0) GTEST_SKIP() << "installing mimalloc needs root";
    const fs::path out = scratch.path / "campaign";
    const JobResult result = runCommand(
        campaign({"--runs", "1", "--allocators", "mimalloc", "--out", out.string(), "--launcher", joined(launcherFor(1))}),
        workDir, outputDir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.console.rfind("label,workload,processor,role,", 0), 0u) << result.console;
    EXPECT_EQ(result.console, readFile(out / "summary.csv"));
    if (!installed) {
        EXPECT_NE(result.errors.find("installing: libmimalloc2.0"), std::string::npos) << result.errors;
    }
}

TEST_F(AllocatorComparison, AnInterruptedCampaignIsCompletedWithResume) {
    const fs::path out = scratch.path / "campaign";
    const std::vector<std::string> arguments = {"--runs", "2", "--allocators", "glibc,jemalloc", "--out", out.string(),
                                                "--launcher", joined(launcherFor(2))};
    RunningJob first = startCommand(campaign(arguments), false, workDir, outputDir);
    // Interrupted while its third run (glibc's second) is under way: that run has started its
    // job when its folder holds the job's console.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(out / "glibc" / "run-2" / "console.txt") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(first.pid, SIGINT);
    const JobResult interrupted = finishJob(first, 120);
    EXPECT_EQ(interrupted.exitStatus, 130) << interrupted.errors;
    EXPECT_NE(interrupted.errors.find("run_campaign.sh: interrupted during run 3 of 4; 2 complete runs kept in " +
                                      fs::canonical(out).string() + "; continue with --resume"),
              std::string::npos)
        << interrupted.errors;
    EXPECT_EQ(interrupted.errors.find("failed with status"), std::string::npos) << interrupted.errors;
    EXPECT_EQ(interrupted.console, "");
    EXPECT_FALSE(fs::exists(out / "glibc" / "run-2")) << "the cut run is moved aside";
    EXPECT_TRUE(fs::is_directory(out / "incomplete" / "glibc" / "run-2")) << "and kept";
    // No process of the job is left (the pattern's bracket keeps pgrep's own shell out).
    const std::string pattern = "[" + kProgramPath.substr(0, 1) + "]" + kProgramPath.substr(1);
    EXPECT_EQ(std::system(("pgrep -f -- '" + pattern + "' >/dev/null").c_str()), 256) << "the job was ended";

    // Without --resume the folder is refused; with it, the campaign goes on to its total.
    const JobResult refused = runCommand(campaign(arguments), workDir, outputDir);
    EXPECT_EQ(refused.exitStatus, 2) << refused.errors;
    const JobResult resumed = runCommand(campaign({"--out", out.string(), "--resume", "--launcher",
                                                   joined(launcherFor(2))}),
                                         workDir, outputDir);
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.errors;
    EXPECT_NE(resumed.errors.find("run 3 of 4: glibc"), std::string::npos) << resumed.errors;
    EXPECT_NE(resumed.errors.find("run 4 of 4: jemalloc"), std::string::npos) << resumed.errors;
    EXPECT_EQ(resumed.errors.find("run 1 of 4"), std::string::npos) << "complete runs are kept, not run again";
    // Every run counted once: two per label, in every row.
    EXPECT_EQ(runCountsOf(resumed.console, "glibc"), (std::set<std::string>{"2"})) << resumed.console;
    EXPECT_EQ(runCountsOf(resumed.console, "jemalloc"), (std::set<std::string>{"2"})) << resumed.console;
}

TEST_F(AllocatorComparison, AnOptionWithoutItsValueGetsTheUsageInOneLine) {
    for (const char* option : {"--runs", "--allocators", "--out", "--launcher"}) {
        const JobResult result = runCommand(campaign({option}), workDir, outputDir);
        EXPECT_EQ(result.exitStatus, 2) << option;
        EXPECT_EQ(result.errors.rfind(std::string("run_campaign.sh: ") + option + " needs a value (usage: run_campaign.sh ", 0),
                  0u)
            << result.errors;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    }
}

// The first line of a command's output.
std::string outputOf(const std::string& command) {
    const std::string output = testfiles::runProgram({"/bin/sh", "-c", command}, "/").out;
    std::string line = output.substr(0, output.find('\n'));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

TEST_F(AllocatorComparison, TheFactsARealCampaignRecordsAreWhatTheSystemSays) {
    const fs::path out = scratch.path / "campaign";
    // Ranks left where the test runs (no binding), so that their CPUs are the test's.
    std::vector<std::string> launcher = launcherFor(2);
    if (kLauncherKind == "openmpi") launcher.insert(launcher.begin() + 1, {"--bind-to", "none"});
    const JobResult result = runCommand(
        campaign({"--runs", "1", "--allocators", "jemalloc", "--out", out.string(), "--launcher", joined(launcher)}),
        workDir, outputDir);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_TRUE(fs::exists(out / "jemalloc" / "run-1" / "facts.rank-0.json"));
    EXPECT_TRUE(fs::exists(out / "jemalloc" / "run-1" / "facts.rank-1.json"));
    const JobResult facts = runCommand({kReaderPath, "facts", "--format", "csv", (out / "jemalloc").string()}, workDir, outputDir);
    ASSERT_EQ(facts.exitStatus, 0) << facts.errors;
    const auto rows = csvRows(facts.console);
    ASSERT_EQ(rows.size(), 2u) << facts.console;
    std::map<std::string, std::string> fact;
    for (std::size_t column = 0; column < rows[0].size(); ++column) fact[rows[0][column]] = rows[1].at(column);

    EXPECT_EQ(fact["host"], hostName());
    EXPECT_EQ(fact["kernel"], outputOf("uname -r"));
    const std::string thp = readFile("/sys/kernel/mm/transparent_hugepage/enabled");
    if (!thp.empty()) {
        EXPECT_EQ(fact["transparent_hugepages"], thp.substr(thp.find('[') + 1, thp.find(']') - thp.find('[') - 1));
    }
    const std::string library = outputOf(kWrapper + " --check jemalloc | sed 's/^jemalloc: //'");
    EXPECT_EQ(fact["allocator_library"], fs::canonical(library).string());
    EXPECT_EQ(fact["allocator_package"], "libjemalloc2 " + outputOf("dpkg-query -W -f='${Version}' libjemalloc2"));
    EXPECT_EQ(fact["c_library"], "glibc " + outputOf("getconf GNU_LIBC_VERSION | cut -d' ' -f2"));
    // The MPI library says its own version: the launcher's.
    const std::string launcherVersion = outputOf("'" + kLauncherPath + "' --version 2>&1 | grep -o '[0-9][0-9.]*[0-9]' | head -1");
    EXPECT_NE(fact["mpi_library"].find(launcherVersion), std::string::npos) << fact["mpi_library"] << " / " << launcherVersion;
    std::string status = readFile("/proc/self/status");
    status = status.substr(status.find("Cpus_allowed_list:") + 18);
    EXPECT_EQ(fact["cpus_allowed"], status.substr(status.find_first_not_of(" \t"), status.find('\n') - status.find_first_not_of(" \t")));
}

// A campaign from a clone that has never been built, as a new user starts it: no build folder,
// no program on the PATH, no MEMBENCH_PROGRAM. It builds every program a run takes, the facts
// recorder included, so the hosts' facts are there to read.
TEST_F(AllocatorComparison, ACampaignFromAFreshCloneBuildsEveryProgramItRunsAndRecordsTheFacts) {
    // Open MPI is the campaign's default library: one fresh build is enough.
    if (kLauncherKind != "openmpi") GTEST_SKIP() << "the campaign builds with Open MPI by default";
    const fs::path clone = scratch.path / "clone";
    fs::create_directory(clone);
    for (const auto& entry : fs::directory_iterator(kSourceDir)) {
        const std::string name = entry.path().filename().string();
        if (name == ".git" || name.rfind("build", 0) == 0) continue;
        fs::copy(entry.path(), clone / name, fs::copy_options::recursive);
    }
    ASSERT_FALSE(fs::exists(clone / "build"));
    const std::string path = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    const fs::path out = scratch.path / "campaign";
    RunningJob fresh = startCommand({"/usr/bin/env", "-i", path, "HOME=" + scratch.path.string(), "/bin/bash",
                                     (clone / "scripts/run_campaign.sh").string(), "--runs", "1", "--allocators",
                                     "glibc", "--out", out.string(), "2"},
                                    false, workDir, outputDir);
    const JobResult result = finishJob(fresh, 1200);  // a build of the three programs first
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors.find("not recorded"), std::string::npos) << result.errors;
    EXPECT_EQ(readFile(out / "glibc/run-1/errors.txt"), "");

    const std::string reader = (clone / "build/cluster-membench-results").string();
    const std::string kernel = outputOf("uname -r");
    const std::string thpSetting = readFile("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string thp = thpSetting.substr(thpSetting.find('[') + 1, thpSetting.find(']') - thpSetting.find('[') - 1);
    const JobResult facts = runCommand({reader, "facts", (out / "glibc").string()}, workDir, outputDir);
    ASSERT_EQ(facts.exitStatus, 0) << facts.errors;
    EXPECT_NE(facts.console.find(kernel), std::string::npos) << facts.console;
    EXPECT_NE(facts.console.find(thp), std::string::npos) << facts.console;
    const JobResult summary = runCommand({reader, "summary", "--format", "json", (out / "glibc").string()}, workDir,
                                         outputDir);
    ASSERT_EQ(summary.exitStatus, 0) << summary.errors;
    EXPECT_NE(summary.console.find("\"kernel\": \"" + kernel + "\""), std::string::npos) << summary.console;
    EXPECT_NE(summary.console.find("\"transparent_hugepages\": \"" + thp + "\""), std::string::npos)
        << summary.console;

    // Without a facts recorder beside the program or on the PATH, the campaign says so once, at
    // its start, and runs all the same; the ranks say nothing of it.
    const fs::path alone = scratch.path / "alone";
    fs::create_directories(alone);
    fs::copy_file(clone / "build/cluster-membench", alone / "cluster-membench");
    const fs::path bare = scratch.path / "bare";
    const JobResult without = runCommand(
        {"/usr/bin/env", "-i", path, "MEMBENCH_PROGRAM=" + (alone / "cluster-membench").string(),
         "MEMBENCH_READER=" + reader, "/bin/bash", (clone / "scripts/run_campaign.sh").string(), "--runs", "1",
         "--allocators", "glibc", "--out", bare.string(), "1"},
        workDir, outputDir);
    ASSERT_EQ(without.exitStatus, 0) << without.errors;
    const std::string line = "run_campaign.sh: cluster-membench-facts is neither beside " +
                             (alone / "cluster-membench").string() + " nor on PATH: the hosts' facts are not recorded\n";
    EXPECT_EQ(without.errors.find(line), 0u) << without.errors;
    EXPECT_EQ(without.errors.find("facts", line.size()), std::string::npos) << without.errors;
    EXPECT_EQ(readFile(bare / "glibc/run-1/errors.txt"), "");
    EXPECT_FALSE(fs::exists(bare / "glibc/run-1/facts.rank-0.json"));
}

}  // namespace
}  // namespace e2e
