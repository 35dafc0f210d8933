// The programs as tools: --help and --version answer at once, without a launcher, without
// setting up MPI, running a workload or writing a file; and an installed copy runs from any
// folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "e2e_config.h"
#include "e2e_support.h"
#include "layout.h"
#include "wrong_command_lines.h"

namespace e2e {
namespace {

class ToolOptions : public ScratchTest {};

TEST_F(ToolOptions, HelpAndVersionAnswerWithoutMpiWorkloadsOrFiles) {
    // MPI_Init, were it called, would end the process with status 99 and say so.
    const std::string refuseMpi = "LD_PRELOAD=" + kRefuseMpiInitPath;
    const JobResult control = runCommand({"/usr/bin/env", refuseMpi, kProgramPath}, workDir, outputDir);
    ASSERT_EQ(control.exitStatus, 99) << "the preloaded MPI_Init must be the one the program calls";

    const struct {
        std::vector<std::string> arguments;
        std::string firstLine;
    } cases[] = {
        {{"--help"}, "Usage: LAUNCHER [LAUNCHER OPTIONS] cluster-membench [--exchange tables|compact] < /dev/null"},
        {{"-h"}, "Usage: LAUNCHER [LAUNCHER OPTIONS] cluster-membench [--exchange tables|compact] < /dev/null"},
        {{"--version"}, "cluster-membench " + kProjectVersion},
        {{"ignored", "--version"}, "cluster-membench " + kProjectVersion},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {"/usr/bin/env", refuseMpi, kProgramPath};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const JobResult result = runCommand(command, workDir, outputDir);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        ASSERT_FALSE(result.console.empty());
        EXPECT_EQ(splitLines(result.console).front(), c.firstLine);
        EXPECT_TRUE(filesIn(workDir).empty()) << "no results file";
    }

    if (!kReaderPath.empty()) {
        const JobResult reader = runCommand({kReaderPath, "--version"}, workDir, outputDir);
        EXPECT_EQ(reader.exitStatus, 0);
        EXPECT_EQ(reader.console, "cluster-membench-results " + kProjectVersion + "\n");
    }
}

// Every program and script a user is told about answers --help and --version with status 0,
// launching, installing and building nothing: launchers, Slurm's commands, apt-get and cmake on
// the PATH are stand-ins that leave a mark if they ever run. Every wrong command line ends with
// status 2 and one short line.
TEST_F(ToolOptions, EveryProgramAndScriptAnswersHelpAndVersionAndAWrongCommandLineWithStatusTwo) {
    const fs::path stand = scratch.path / "stand-ins";
    fs::create_directories(stand);
    for (const char* tool : {"mpirun", "mpiexec", "srun", "sbatch", "scontrol", "squeue", "scancel", "sinfo",
                             "apt-get", "cmake", "mpirun.openmpi", "mpiexec.mpich"}) {
        writeScript(stand / tool, "touch '" + (scratch.path / "ran-").string() + tool + "'\nexit 1\n");
    }
    const std::string path = "PATH=" + stand.string() + ":/usr/bin:/bin";
    const std::string scripts = kSourceDir + "/scripts/";
    const std::vector<std::pair<std::string, std::string>> programs = {
        {kProgramPath, "cluster-membench"},
        {kReaderPath, "cluster-membench-results"},
        {kBuildDir + "/cluster-membench-facts", "cluster-membench-facts"},
        {scripts + "run_campaign.sh", "run_campaign.sh"},
        {scripts + "with_allocator.sh", "with_allocator.sh"},
        {scripts + "slurm/membench-srun.sbatch", "membench-srun.sbatch"},
        {scripts + "slurm/membench-mpirun.sbatch", "membench-mpirun.sbatch"},
        {scripts + "slurm/membench-healthcheck.sbatch", "membench-healthcheck.sbatch"},
        {scripts + "slurm/membench-recheck", "membench-recheck"},
        {scripts + "membench-launch", "membench-launch"},
        {scripts + "run_benchmark.sh", "run_benchmark.sh"},
        {scripts + "run_tests.sh", "run_tests.sh"},
        {scripts + "setup.sh", "setup.sh"},
        {scripts + "measure_overhead.sh", "measure_overhead.sh"},
    };
    // Every command of the build's list is among them.
    for (const std::string& line : splitLines(readFile(fs::path(kBuildDir) / "membench_commands.txt"))) {
        const std::string name = line.substr(0, line.find('\t'));
        EXPECT_TRUE(std::any_of(programs.begin(), programs.end(), [&](const auto& known) { return known.second == name; }))
            << name << " is a command of cmake/commands.cmake that this test does not run";
    }
    for (const auto& [program, name] : programs) {
        SCOPED_TRACE(name);
        const JobResult version = runCommand({"/usr/bin/env", path, program, "--version"}, workDir, outputDir);
        EXPECT_EQ(version.exitStatus, 0) << version.errors;
        EXPECT_EQ(version.console, name + " " + kProjectVersion + "\n");
        const JobResult help = runCommand({"/usr/bin/env", path, program, "--help"}, workDir, outputDir);
        EXPECT_EQ(help.exitStatus, 0) << help.errors;
        EXPECT_GE(splitLines(help.console).size(), 3u) << help.console;
        EXPECT_EQ(help.errors, "");
    }
    for (const auto& entry : fs::directory_iterator(scratch.path)) {
        EXPECT_EQ(entry.path().filename().string().rfind("ran-", 0), std::string::npos) << entry.path();
    }
    EXPECT_TRUE(filesIn(workDir).empty());

    // The table of wrong command lines (wrong_command_lines.cpp), against the build's programs and
    // the repository's scripts: one line naming the word, the word meant where one is near, and
    // status 2.
    const auto pathOf = [&](const std::string& command) {
        if (command == "cluster-membench") return kProgramPath;
        if (command == "cluster-membench-results") return kReaderPath;
        if (command == "cluster-membench-facts") return kBuildDir + "/cluster-membench-facts";
        return fs::exists(scripts + command) ? scripts + command : scripts + "slurm/" + command;
    };
    for (const WrongCommandLine& wrong : kWrongCommandLines) {
        std::vector<std::string> withPath = {"/usr/bin/env", path, pathOf(wrong.command)};
        withPath.insert(withPath.end(), wrong.arguments.begin(), wrong.arguments.end());
        const JobResult result = runCommand(withPath, workDir, outputDir);
        std::string shown = wrong.command;
        for (const std::string& word : wrong.arguments) shown += " " + word;
        EXPECT_EQ(result.exitStatus, 2) << shown << "\n" << result.errors;
        EXPECT_EQ(result.console, "") << shown;
        EXPECT_EQ(result.errors, wrong.said + "\n") << shown;
    }
}

TEST_F(ToolOptions, AnInstalledCopyRunsFromAnyFolder) {
    if (kReaderPath.empty()) GTEST_SKIP() << "cluster-membench-results was not built";
    const fs::path prefix = scratch.path / "prefix";
    const JobResult install =
        runCommand({kCMakeCommand, "--install", kBuildDir, "--prefix", prefix.string()}, workDir, outputDir);
    ASSERT_EQ(install.exitStatus, 0) << install.console << install.errors;

    // The programs, the scripts, the manual pages, the module, the alert rules, the completion,
    // the README, the guides, the changelog and the licence; nothing of the tests or benchmarks.
    std::vector<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (!entry.is_directory()) installed.push_back(fs::relative(entry.path(), prefix).string());
    }
    std::sort(installed.begin(), installed.end());
    // Every command of the build's one list (bin or sbin, its manual page, its completion), the
    // scripts' library, and the files of the project named here.
    std::vector<std::string> expected = {
        "share/cluster-membench/lib/log-folder",
        "share/cluster-membench/lib/version",
        "share/cluster-membench/prometheus/cluster-membench-rules.yml",
        "share/doc/cluster-membench/README.md",
        "share/doc/cluster-membench/changelog.gz",
        "share/doc/cluster-membench/copyright",
        "share/modulefiles/cluster-membench/" + kProjectVersion + ".lua",
    };
    for (const std::string& line : splitLines(readFile(fs::path(kBuildDir) / "membench_commands.txt"))) {
        const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
        const std::string name = line.substr(0, first), folder = line.substr(first + 1, second - first - 1),
                          section = line.substr(second + 1);
        expected.push_back(folder + "/" + name);
        expected.push_back("share/man/man" + section + "/" + name + "." + section + ".gz");
        expected.push_back("share/bash-completion/completions/" + name);
    }
    for (const auto& entry : fs::directory_iterator(fs::path(kSourceDir) / "scripts" / "lib")) {
        expected.push_back("share/cluster-membench/lib/" + entry.path().filename().string());
    }
    for (const auto& entry : fs::directory_iterator(fs::path(kSourceDir) / "docs")) {
        if (entry.path().extension() == ".md") {
            expected.push_back("share/doc/cluster-membench/docs/" + entry.path().filename().string());
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(installed, expected);
    EXPECT_GE(expected.size(), 50u) << "the list of commands was read";
    EXPECT_EQ(readFile(prefix / "share/doc/cluster-membench/copyright"), readFile(fs::path(kSourceDir) / "LICENSE"));
    // Root's folder for the job scripts' output, made by the install, and named for them.
    EXPECT_TRUE(fs::is_directory(prefix / "var/log/cluster-membench"));
    EXPECT_EQ(readFile(prefix / "share/cluster-membench/lib/log-folder"), (prefix / "var/log/cluster-membench").string() + "\n");

    // A job of the installed program in a folder of its own, and the installed reader on its file.
    JobOptions options;
    options.processes = 1;
    std::vector<std::string> command = jobCommand(options);
    command.back() = (prefix / "bin" / "cluster-membench").string();
    const JobResult job = runCommand(command, workDir, outputDir);
    ASSERT_EQ(job.exitStatus, 0) << job.errors;
    EXPECT_TRUE(matchLayout(splitLines(job.console), reportLayout(Stream::Console, 1, {}), nullptr));
    const std::vector<std::string> files = filesIn(workDir);
    ASSERT_EQ(files.size(), 1u);
    const JobResult read = runCommand({(prefix / "bin" / "cluster-membench-results").string(), files[0]}, workDir,
                                      outputDir);
    EXPECT_EQ(read.exitStatus, 0) << read.errors;
    EXPECT_EQ(splitLines(read.console).size(), 4u) << read.console;

    // The installed allocator wrapper works from there too.
    const JobResult check = runCommand(
        {(prefix / "bin" / "with_allocator.sh").string(), "--check", "glibc"}, workDir,
        outputDir);
    EXPECT_EQ(check.exitStatus, 0) << check.errors;

    // --check says every allocator it is given, those it cannot load among them, and ends with
    // the status of the worst.
    const JobResult several = runCommand({(prefix / "bin" / "with_allocator.sh").string(),
                                          "--check", "glibc", "/nonexistent/libmalloc.so",
                                          "/lib/x86_64-linux-gnu/libz.so.1", "jemalloc"},
                                         workDir, outputDir);
    EXPECT_EQ(several.exitStatus, 3) << several.errors;
    EXPECT_EQ(splitLines(several.console).size(), 2u) << several.console;
    EXPECT_EQ(several.console.rfind("glibc: ", 0), 0u) << several.console;
    EXPECT_NE(several.console.find("\njemalloc: "), std::string::npos) << several.console;
    const std::vector<std::string> refused = splitLines(several.errors);
    ASSERT_EQ(refused.size(), 2u) << several.errors;
    EXPECT_NE(refused[0].find("allocator /nonexistent/libmalloc.so: "), std::string::npos) << several.errors;
    EXPECT_NE(refused[1].find("allocator /lib/x86_64-linux-gnu/libz.so.1: "), std::string::npos) << several.errors;

    // The installed campaign installs the allocator packages it needs, as the one in the
    // repository does (as root; tcmalloc is not among the packages the test command installs, so
    // on a fresh machine this installs it), and runs with the installed programs.
    const bool tcmallocThere =
        std::system("dpkg-query -W -f='${Status}' libtcmalloc-minimal4 2>/dev/null | grep -q 'install ok installed'") ==
        0;
    if (!tcmallocThere && geteuid() != 0) return;  // installing needs root
    const fs::path out = scratch.path / "installed-campaign";
    const JobResult campaign =
        runCommand({"/usr/bin/env", "-u", "MEMBENCH_PROGRAM", "-u", "MEMBENCH_READER", "/bin/bash",
                    (prefix / "bin" / "run_campaign.sh").string(), "--runs", "1",
                    "--allocators", "tcmalloc", "--out", out.string(), "--launcher", joined(launcherFor(1))},
                   workDir, outputDir);
    ASSERT_EQ(campaign.exitStatus, 0) << campaign.errors;
    if (!tcmallocThere) {
        EXPECT_NE(campaign.errors.find("installing: libtcmalloc-minimal4"), std::string::npos) << campaign.errors;
    }
    EXPECT_TRUE(fs::exists(out / "tcmalloc" / "run-1" / "console.txt"));
    EXPECT_EQ(campaign.console, readFile(out / "summary.csv"));
}

}  // namespace
}  // namespace e2e
