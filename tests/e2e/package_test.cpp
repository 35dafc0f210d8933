// The Debian package as an administrator uses it: made with CPack from this build, judged by
// lintian, installed with its dependencies from Debian's archive into a clean Debian 12 root,
// and run there. The package is made once, by the test DebianPackage.IsMadeByCPack (a CTest
// fixture that every test here requires), into a folder of the build; each test judges it.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "e2e_config.h"
#include "e2e_support.h"
#include "layout.h"
#include "wrong_command_lines.h"

namespace e2e {
namespace {

const std::vector<std::string> kPrograms = {"cluster-membench", "cluster-membench-results", "cluster-membench-facts"};

// The package and its debug package, as the fixture made them.
struct MadePackage {
    fs::path deb;
    fs::path debugSymbols;
};

MadePackage madePackage() {
    MadePackage made;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kPackageDir, error)) {
        if (entry.path().extension() == ".deb") made.deb = entry.path();
        if (entry.path().extension() == ".ddeb") made.debugSymbols = entry.path();
    }
    return made;
}

}  // namespace

// The package as made, before anything is installed.
class DebianPackage : public ScratchTest {
protected:
    void SetUp() override {
        made = madePackage();
        ASSERT_FALSE(made.deb.empty()) << "no package in " << kPackageDir << " (DebianPackage.IsMadeByCPack makes it)";
        ASSERT_FALSE(made.debugSymbols.empty()) << "no debug package in " << kPackageDir;
    }
    MadePackage made;
};

// Installed into a clean Debian 12 root.
class DebianPackageInstalled : public EnvironmentTest {
protected:
    void SetUp() override {
        made = madePackage();
        ASSERT_FALSE(made.deb.empty()) << "no package in " << kPackageDir << " (DebianPackage.IsMadeByCPack makes it)";
        bringUpEnvironment(kDebianRootScript, {}, "debootstrap of a Debian 12 root needs root and debootstrap");
    }
    MadePackage made;
};

// lintian --pedantic --display-info on the package and its debug package: no error, no warning,
// no info tag but the one docs/installing.md names, and no override but the two it names.
TEST_F(DebianPackage, PassesLintianWithTheOneNamedInfoTag) {
    ASSERT_TRUE(fs::exists("/usr/bin/lintian")) << "/usr/bin/lintian is missing (Debian: lintian)";
    const JobResult judged = runCommand({"/usr/bin/lintian", "--pedantic", "--display-info", "--show-overrides",
                                         made.deb.string(), made.debugSymbols.string()},
                                        workDir, outputDir);
    int overridden = 0;
    for (const std::string& line : splitLines(judged.console)) {
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
        if (line.rfind("O: ", 0) == 0) {
            ++overridden;
            EXPECT_TRUE(line == "O: cluster-membench: script-with-language-extension [usr/bin/run_campaign.sh]" ||
                        line == "O: cluster-membench: script-with-language-extension [usr/bin/with_allocator.sh]")
                << line;
        }
        // The one info tag that stays: lintian cannot see, from a binary package alone, that the
        // debug package's documentation link points into its own main package.
        if (line.rfind("I: ", 0) == 0) {
            EXPECT_NE(line.find("cannot-check-whether-usr-share-doc-symlink-points-to-foreign-package"),
                      std::string::npos)
                << line;
        }
    }
    EXPECT_EQ(overridden, 2) << judged.console;
    EXPECT_EQ(judged.exitStatus, 0) << judged.console << judged.errors;
}

// The programs in the package are stripped, and every one's debug information is in the debug
// package under its build ID, with md5sums dpkg can verify.
TEST_F(DebianPackage, ShipsStrippedProgramsWithTheirDebugInformationInTheDebugPackage) {
    const fs::path unpacked = scratch.path / "unpacked";
    ASSERT_EQ(runCommand({"/usr/bin/dpkg-deb", "-x", made.deb.string(), unpacked.string()}, workDir, outputDir)
                  .exitStatus,
              0);
    const fs::path unpackedDebug = unpacked.string() + "-dbgsym";
    ASSERT_EQ(
        runCommand({"/usr/bin/dpkg-deb", "-x", made.debugSymbols.string(), unpackedDebug.string()}, workDir, outputDir)
            .exitStatus,
        0);
    const JobResult debugFiles = runCommand({"/usr/bin/dpkg-deb", "-c", made.debugSymbols.string()}, workDir, outputDir);
    const JobResult sums =
        runCommand({"/usr/bin/dpkg-deb", "-I", made.debugSymbols.string(), "md5sums"}, workDir, outputDir);
    for (const std::string& program : kPrograms) {
        SCOPED_TRACE(program);
        const fs::path installed = unpacked / "usr" / "bin" / program;
        const JobResult sections = runCommand({"/usr/bin/readelf", "-SW", installed.string()}, workDir, outputDir);
        EXPECT_EQ(sections.console.find(".debug_info"), std::string::npos);
        EXPECT_EQ(sections.console.find(".symtab"), std::string::npos);
        EXPECT_EQ(sections.console.find(".comment"), std::string::npos);
        const JobResult notes = runCommand({"/usr/bin/readelf", "-n", installed.string()}, workDir, outputDir);
        const std::size_t at = notes.console.find("Build ID: ");
        ASSERT_NE(at, std::string::npos) << notes.console;
        const std::string id = notes.console.substr(at + 10, 40);
        const std::string debugFile = "usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
        EXPECT_NE(debugFiles.console.find("./" + debugFile), std::string::npos) << debugFiles.console;
        EXPECT_NE(sums.console.find("  " + debugFile + "\n"), std::string::npos) << sums.console;
        // ... and holds the program's debug information (DWARF), not only its symbols.
        EXPECT_NE(runCommand({"/usr/bin/readelf", "-SW", (unpackedDebug / debugFile).string()}, workDir, outputDir)
                      .console.find(".debug_info"),
                  std::string::npos);
    }
}

// Its version is the project's, its copyright file the licence, and it depends on the MPI
// runtime it was built against, its launcher, the C and C++ runtimes; nothing from the build (no
// development package, no test or benchmark library).
TEST_F(DebianPackage, NamesTheProjectsVersionItsLicenceAndOnlyWhatItRunsWith) {
    const JobResult version = runCommand({"/usr/bin/dpkg-deb", "-f", made.deb.string(), "Version"}, workDir, outputDir);
    EXPECT_EQ(version.console, kProjectVersion + "\n");
    const JobResult contents = runCommand({"/usr/bin/dpkg-deb", "-c", made.deb.string()}, workDir, outputDir);
    EXPECT_NE(contents.console.find("./usr/share/doc/cluster-membench/copyright"), std::string::npos)
        << contents.console;

    const JobResult fields = runCommand({"/usr/bin/dpkg-deb", "-f", made.deb.string(), "Depends"}, workDir, outputDir);
    ASSERT_EQ(fields.exitStatus, 0) << fields.errors;
    const std::string depends = fields.console;
    if (kLauncherKind == "openmpi") {
        EXPECT_NE(depends.find("libopenmpi3"), std::string::npos) << depends;
        EXPECT_NE(depends.find("openmpi-bin"), std::string::npos) << depends;
    } else if (kLauncherKind == "mpich") {
        EXPECT_NE(depends.find("libmpich"), std::string::npos) << depends;
    }
    for (const char* fromTheBuild : {"-dev", "gtest", "benchmark", "tinyxml", "cmake", "g++"}) {
        EXPECT_EQ(depends.find(fromTheBuild), std::string::npos) << fromTheBuild << " in " << depends;
    }
}

// Installed with apt-get from Debian's archive into a clean Debian 12, then a job and the reader
// in a folder of their own; and every command of the build's one list, by its bare name from a
// clean shell: where a shell finds it (/usr/bin, /usr/sbin for root's), its version, its manual
// page (man -w), its bash completion, and the table of wrong command lines, each by its exact line
// on standard error and status 2.
TEST_F(DebianPackageInstalled, InstallsWithItsDependenciesIntoACleanDebianAndRuns) {
    const fs::path root = environmentDir / "root";
    fs::copy_file(made.deb, root / "tmp" / made.deb.filename());
    std::string commands;
    for (const std::string& line : splitLines(readFile(fs::path(kBuildDir) / "membench_commands.txt"))) {
        const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
        commands += line.substr(0, first) + " " + line.substr(first + 1, second - first - 1) + " " +
                    line.substr(second + 1) + "\n";
    }
    writeFile(root / "tmp" / "commands.txt", commands);
    // The wrong command lines of the installed commands, one to a line: NAME and its words, by tabs.
    std::string wrongLines;
    std::vector<const WrongCommandLine*> wrongInstalled;
    for (const WrongCommandLine& wrong : kWrongCommandLines) {
        if (commands.find(wrong.command + " ") == std::string::npos) continue;  // not installed
        wrongLines += wrong.command;
        for (const std::string& word : wrong.arguments) wrongLines += "\t" + word;
        wrongLines += "\n";
        wrongInstalled.push_back(&wrong);
    }
    writeFile(root / "tmp" / "wrong.txt", wrongLines);
    const std::string script =
        "export DEBIAN_FRONTEND=noninteractive\n"
        "apt-get update -q >/tmp/apt.log 2>&1 && apt-get install -y -q /tmp/" + made.deb.filename().string() +
        " man-db bash-completion >>/tmp/apt.log 2>&1 || { tail -20 /tmp/apt.log >&2; exit 90; }\n"
        "mkdir -p /job && cd /job\n"
        "mpirun --allow-run-as-root -np 1 cluster-membench </dev/null >console.txt || exit 91\n"
        "cluster-membench-results results_memory_windows_clusters* >rows.csv || exit 92\n"
        "cluster-membench --version >version.txt || exit 93\n"
        // A clean shell of root's: the system's PATH and nothing else.
        "while read -r name folder section; do\n"
        "  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root /bin/bash --norc -c '\n"
        "    name=$1 folder=$2 section=$3\n"
        "    echo \"$name: $(command -v \"$name\")\"\n"
        "    echo \"$name: $(\"$name\" --version 2>&1)\"\n"
        "    echo \"$name: $(man -w \"$section\" \"$name\" 2>&1)\"\n"
        "    source /usr/share/bash-completion/bash_completion\n"
        "    __load_completion \"$name\" && echo \"$name: completes\"\n"
        "' sh \"$name\" \"$folder\" \"$section\"\n"
        "done </tmp/commands.txt >commands.out 2>&1\n"
        // Each wrong command line, from a clean shell: NUMBER.status, NUMBER.out and NUMBER.err.
        "mkdir wrong && number=0\n"
        "while IFS=$'\\t' read -r -a words; do\n"
        "  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \"${words[@]}\" \\\n"
        "    </dev/null >wrong/$number.out 2>wrong/$number.err\n"
        "  echo $? >wrong/$number.status\n"
        "  number=$((number + 1))\n"
        "done </tmp/wrong.txt\n";
    const JobResult inside = runCommand({"/usr/sbin/chroot", root.string(), "/bin/bash", "-c", script}, workDir, outputDir);
    ASSERT_EQ(inside.exitStatus, 0) << inside.console << inside.errors;
    EXPECT_TRUE(matchLayout(splitLines(readFile(root / "job" / "console.txt")), reportLayout(Stream::Console, 1, {}),
                            nullptr));
    const std::vector<std::string> rows = splitLines(readFile(root / "job" / "rows.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[3].find(",FillArray,0,"), std::string::npos) << rows[3];
    EXPECT_EQ(readFile(root / "job" / "version.txt"), "cluster-membench " + kProjectVersion + "\n");

    const std::string said = readFile(root / "job" / "commands.out");
    for (const std::string& line : splitLines(commands)) {
        std::istringstream fields(line);
        std::string name, folder, section;
        fields >> name >> folder >> section;
        SCOPED_TRACE(name);
        EXPECT_NE(said.find(name + ": /usr/" + folder + "/" + name + "\n"), std::string::npos) << said;
        EXPECT_NE(said.find(name + ": " + name + " " + kProjectVersion + "\n"), std::string::npos) << said;
        EXPECT_NE(said.find(name + ": /usr/share/man/man" + section + "/" + name + "." + section + ".gz\n"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(name + ": completes\n"), std::string::npos) << said;
        EXPECT_TRUE(std::any_of(wrongInstalled.begin(), wrongInstalled.end(),
                                [&](const WrongCommandLine* wrong) { return wrong->command == name; }))
            << "no wrong command line of " << name << " in the table";
    }
    for (std::size_t number = 0; number < wrongInstalled.size(); ++number) {
        const WrongCommandLine& wrong = *wrongInstalled[number];
        const fs::path stem = root / "job" / "wrong" / std::to_string(number);
        std::string shown = wrong.command;
        for (const std::string& word : wrong.arguments) shown += " " + word;
        SCOPED_TRACE(shown);
        EXPECT_EQ(readFile(stem.string() + ".status"), "2\n");
        EXPECT_EQ(readFile(stem.string() + ".out"), "");
        EXPECT_EQ(readFile(stem.string() + ".err"), wrong.said + "\n");
    }
}

}  // namespace e2e
