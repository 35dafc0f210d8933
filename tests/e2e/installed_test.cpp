// The programs as sites install them: the programs' hardening as the built files show it, and an
// installed tree (cmake --install) used through its manual pages, its Lmod module and its bash
// completion, each by the real tool. (The Debian package: package_test.cpp.)

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "e2e_config.h"
#include "e2e_support.h"

namespace e2e {
namespace {

const std::vector<std::string> kPrograms = {"cluster-membench", "cluster-membench-results", "cluster-membench-facts"};

// Every command of the build, from its one list (cmake/commands.cmake): name, folder, section.
struct Command {
    std::string name, folder, section;
};
// The folder (bin, sbin) a command of the list is installed in.
std::string folderOf(const std::vector<Command>& all, const std::string& name) {
    for (const Command& command : all) {
        if (command.name == name) return command.folder;
    }
    return "bin";
}

std::vector<Command> commands() {
    std::vector<Command> all;
    for (const std::string& line : splitLines(readFile(fs::path(kBuildDir) / "membench_commands.txt"))) {
        const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
        all.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return all;
}

// A tool of Debian's the test needs: where the test command runs (as root, in CI) a missing one
// is a failure of the set-up, elsewhere a reason to skip.
#define REQUIRE_TOOL(path, package)                                                           \
    do {                                                                                      \
        if (!fs::exists(path)) {                                                              \
            if (environmentMustBeMade()) FAIL() << (path) << " is missing (Debian: " package ")"; \
            GTEST_SKIP() << (path) << " is missing (Debian: " package ")";                   \
        }                                                                                     \
    } while (false)

JobResult runShell(const std::string& script, const fs::path& workDir, const fs::path& outputDir) {
    return runCommand({"/bin/sh", "-c", script}, workDir, outputDir);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// What Debian's build flags give its packages, seen in the programs as built: relocations read
// only before start (GNU_RELRO, BIND_NOW), a position-independent executable, the stack
// protector's failure call and the C library's checked functions (_FORTIFY_SOURCE) imported.
TEST(BuiltPrograms, AreHardenedAsDebianBuildsItsPackages) {
    REQUIRE_TOOL("/usr/bin/readelf", "binutils");
    for (const std::string& program : kPrograms) {
        SCOPED_TRACE(program);
        const std::string path = kBuildDir + "/" + program;
        ASSERT_TRUE(fs::exists(path));
        const fs::path none = "/tmp";
        const std::string dynamic = runCommand({"/usr/bin/readelf", "-dW", path}, none, none).console;
        EXPECT_NE(dynamic.find("(FLAGS)              BIND_NOW"), std::string::npos) << dynamic;
        EXPECT_NE(dynamic.find("Flags: NOW PIE"), std::string::npos) << dynamic;
        EXPECT_NE(runCommand({"/usr/bin/readelf", "-lW", path}, none, none).console.find("GNU_RELRO"), std::string::npos);
        EXPECT_NE(runCommand({"/usr/bin/readelf", "-hW", path}, none, none).console.find("DYN (Position-Independent"),
                  std::string::npos);
        const std::string symbols = runCommand({"/usr/bin/readelf", "--dyn-syms", "-W", path}, none, none).console;
        EXPECT_NE(symbols.find(" __stack_chk_fail"), std::string::npos);
        EXPECT_NE(symbols.find("_chk@"), std::string::npos) << "no checked function of _FORTIFY_SOURCE imported";
    }
}

// The tree `cmake --install` makes under a prefix of the test's own.
class InstalledTree : public ScratchTest {
protected:
    void SetUp() override {
        const JobResult installed =
            runCommand({kCMakeCommand, "--install", kBuildDir, "--prefix", prefix.string()}, workDir, outputDir);
        ASSERT_EQ(installed.exitStatus, 0) << installed.console << installed.errors;
    }
    fs::path prefix = scratch.path / "prefix";
};

TEST_F(InstalledTree, ManualPagesRenderWithoutAGroffWarningAndNameEveryVerbAndOption) {
    REQUIRE_TOOL("/usr/bin/groff", "groff");
    REQUIRE_TOOL("/usr/bin/man", "man-db");
    const std::vector<Command> all = commands();
    ASSERT_GE(all.size(), 10u);
    for (const Command& listed : all) {
        const std::string& program = listed.name;
        SCOPED_TRACE(program);
        const fs::path page = prefix / "share" / "man" / ("man" + listed.section) / (program + "." + listed.section + ".gz");
        ASSERT_TRUE(fs::exists(page));
        const JobResult checked = runShell("zcat " + quoted(page) + " | LC_ALL=C groff -man -ww -z", workDir, outputDir);
        EXPECT_EQ(checked.exitStatus, 0);
        EXPECT_EQ(checked.console + checked.errors, "");
        const JobResult shown = runShell("LC_ALL=C MANWIDTH=200 man -l " + quoted(page), workDir, outputDir);
        ASSERT_EQ(shown.exitStatus, 0) << shown.errors;
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXAMPLES", "SEE ALSO"}) {
            EXPECT_NE(shown.console.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
        }
        // Every option the program's --help names (and each verb's, for the reader) is in its page.
        std::vector<std::vector<std::string>> helps = {{}};
        if (program == "cluster-membench-results") {
            for (const char* verb : {"summary", "compare", "reference", "check", "facts"}) helps.push_back({verb});
        }
        for (std::vector<std::string> command : helps) {
            const std::string verb = command.empty() ? "" : command[0];
            if (!verb.empty()) {
                EXPECT_NE(shown.console.find("\n   " + verb + "\n"), std::string::npos) << "no section for " << verb;
            }
            command.insert(command.begin(), (prefix / folderOf(all, program) / program).string());
            command.push_back("--help");
            const std::string help = runCommand(command, workDir, outputDir).console;
            std::set<std::string> options;
            for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
                std::size_t end = at + 2;
                while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
                if (end > at + 2) options.insert(help.substr(at, end - at));
            }
            EXPECT_FALSE(options.empty());
            for (const std::string& option : options) {
                EXPECT_NE(shown.console.find(option), std::string::npos) << verb << " " << option;
            }
        }
    }
}

TEST_F(InstalledTree, TheLmodModuleBringsTheProgramsScriptsAndManualPagesAndTakesThemAway) {
    REQUIRE_TOOL("/usr/share/lmod/lmod/init/bash", "lmod");
    REQUIRE_TOOL("/usr/bin/man", "man-db");
    const fs::path modulefile = prefix / "share" / "modulefiles" / "cluster-membench" / (kProjectVersion + ".lua");
    ASSERT_TRUE(fs::exists(modulefile));
    // A clean shell: no profile, nothing of this environment but a home folder and the system's PATH.
    const std::string script =
        "source /usr/share/lmod/lmod/init/bash\n"
        "module use " + quoted(prefix / "share" / "modulefiles") + "\n"
        "command -v cluster-membench && exit 10\n"
        "module load cluster-membench || exit 11\n"
        "cluster-membench --version || exit 12\n"
        "man -w cluster-membench-results || exit 13\n"
        "command -v membench-healthcheck.sbatch || exit 14\n"
        "command -v run_campaign.sh || exit 14\n"
        "module whatis cluster-membench 2>&1 || exit 15\n"
        "module help cluster-membench 2>&1 || exit 16\n"
        "module unload cluster-membench || exit 17\n"
        "command -v cluster-membench && exit 18\n"
        "man -w cluster-membench-results 2>/dev/null && exit 19\n"
        "echo unloaded\n";
    fs::create_directories(scratch.path / "home");
    const JobResult used = runCommand({"/usr/bin/env", "-i", "HOME=" + (scratch.path / "home").string(),
                                       "PATH=/usr/local/bin:/usr/bin:/bin", "/bin/bash", "--noprofile", "--norc", "-c",
                                       script},
                                      workDir, outputDir);
    ASSERT_EQ(used.exitStatus, 0) << used.console << used.errors;
    const std::string said = used.console;
    EXPECT_NE(said.find("cluster-membench " + kProjectVersion + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find((prefix / "share" / "man" / "man1" / "cluster-membench-results.1.gz").string()), std::string::npos)
        << said;
    EXPECT_NE(said.find((prefix / "sbin" / "membench-healthcheck.sbatch").string()), std::string::npos) << said;
    EXPECT_NE(said.find((prefix / "bin" / "run_campaign.sh").string()), std::string::npos) << said;
    EXPECT_NE(said.find("benchmark of memory allocation for MPI clusters"), std::string::npos) << said;
    EXPECT_NE(said.find("cluster-membench-results  reads results files"), std::string::npos) << said;
    EXPECT_NE(said.find("unloaded\n"), std::string::npos) << said;

    // Copied into a site's module tree, as the guide offers, and used from any folder (one
    // holding a planted bin/ among them): every entry it puts on a path is absolute and the
    // installed tree's. A folder already on PATH stays where it stood, loaded and unloaded;
    // an unset MANPATH keeps the system's pages. A copy whose tree is nowhere does not load.
    const fs::path site = scratch.path / "site" / "cluster-membench";
    fs::create_directories(site);
    fs::copy_file(modulefile, site / modulefile.filename());
    const fs::path broken = scratch.path / "broken" / "cluster-membench";
    fs::create_directories(broken);
    std::string moved = readFile(modulefile);
    moved.replace(moved.find("\"" + prefix.string() + "\""), prefix.string().size() + 2, "\"/nonexistent\"");
    writeFile(broken / modulefile.filename(), moved);
    fs::create_directories(workDir / "bin");
    const std::string bin = (prefix / "bin").string();
    const std::string copied =
        "source /usr/share/lmod/lmod/init/bash\n"
        "module use " + quoted(site.parent_path()) + "\n"
        "cd " + quoted(workDir) + "\n"
        "module load cluster-membench || exit 21\n"
        "echo \"PATH=$PATH\"\n"
        "echo \"MANPATH=$MANPATH\"\n"
        "man -w ls >/dev/null || exit 22\n"
        "module unload cluster-membench || exit 23\n"
        "echo \"after=$PATH\"\n"
        "module use " + quoted(broken.parent_path()) + "\n"
        "module load cluster-membench/" + kProjectVersion + " 2>&1 && exit 24\n"
        "echo \"refused=$PATH\"\n";
    const std::string systemPath = "/usr/local/bin:" + bin + ":/usr/bin:/bin";
    const JobResult site_ = runCommand({"/usr/bin/env", "-i", "HOME=" + (scratch.path / "home").string(),
                                        "PATH=" + systemPath, "/bin/bash", "--noprofile", "--norc", "-c", copied},
                                       workDir, outputDir);
    ASSERT_EQ(site_.exitStatus, 0) << site_.console << site_.errors;
    const std::string sbin = (prefix / "sbin").string();
    EXPECT_NE(site_.console.find("PATH=" + sbin + ":" + systemPath + "\n"), std::string::npos) << site_.console;
    EXPECT_NE(site_.console.find("MANPATH=" + (prefix / "share" / "man").string() + ":"), std::string::npos)
        << site_.console;
    EXPECT_NE(site_.console.find("after=" + systemPath + "\n"), std::string::npos) << site_.console;
    EXPECT_NE(site_.console.find("neither in the tree this module stands in nor in /nonexistent/bin"),
              std::string::npos)
        << site_.console;
    EXPECT_NE(site_.console.find("refused=" + systemPath + "\n"), std::string::npos) << site_.console;
}

TEST_F(InstalledTree, TheBashCompletionCompletesVerbsOptionsFormatsAndFiles) {
    REQUIRE_TOOL("/usr/share/bash-completion/bash_completion", "bash-completion");
    fs::create_directories(workDir / "campaign-1");
    writeFile(workDir / "reference.json", "{}");
    // Another user's program under the reader's name, which leaves a mark if it ever runs.
    fs::create_directories(workDir / "planted");
    writeFile(workDir / "planted" / "cluster-membench-results", "#!/bin/sh\ntouch ran\necho 'Subcommands:'\necho '  $(touch ran) x'\n");
    fs::permissions(workDir / "planted" / "cluster-membench-results", fs::perms(0755));
    // bash-completion finds the completion by itself, in the prefix's share folder (XDG_DATA_DIRS,
    // as for any prefix), the first time the command is completed.
    const std::string script =
        "source /usr/share/bash-completion/bash_completion\n"
        "__load_completion cluster-membench-results || exit 10\n"
        "function=$(complete -p cluster-membench-results | sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p')\n"
        "[ -n \"$function\" ] || exit 11\n"
        "complete_words() {\n"
        "  COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "  COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
        "  \"$function\" cluster-membench-results \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        "  echo \"$*|$(printf '%s ' \"${COMPREPLY[@]}\")\"\n"
        "}\n"
        "complete_words cluster-membench-results ch\n"
        "complete_words cluster-membench-results check --dr\n"
        "complete_words cluster-membench-results check --format pro\n"
        "complete_words cluster-membench-results summary --format ''\n"
        "complete_words cluster-membench-results --format ''\n"
        "complete_words cluster-membench-results check --reference ref\n"
        "complete_words cluster-membench-results summary camp\n"
        // A program typed by its path is never run, and what is typed is never expanded.
        "complete_words ./planted/cluster-membench-results ch\n"
        "complete_words ./planted/cluster-membench-results check --format '$(touch ran)'\n"
        "if [ -e ran ]; then echo 'a planted program or a typed command ran'; fi\n";
    const JobResult used = runCommand({"/usr/bin/env", "-i", "HOME=" + scratch.path.string(),
                                       "PATH=" + (prefix / "bin").string() + ":/usr/bin:/bin",
                                       "XDG_DATA_DIRS=" + (prefix / "share").string() + ":/usr/share", "/bin/bash",
                                       "--noprofile", "--norc", "-c", script},
                                      workDir, outputDir);
    ASSERT_EQ(used.exitStatus, 0) << used.console << used.errors;
    EXPECT_EQ(used.console,
              "cluster-membench-results ch|check \n"
              "cluster-membench-results check --dr|--drain-max \n"
              "cluster-membench-results check --format pro|prometheus \n"
              "cluster-membench-results summary --format |csv json prometheus \n"
              "cluster-membench-results --format |csv json \n"
              "cluster-membench-results check --reference ref|reference.json \n"
              "cluster-membench-results summary camp|campaign-1 \n"
              "./planted/cluster-membench-results ch|check \n"
              "./planted/cluster-membench-results check --format $(touch ran)| \n");

    // Every other command of the list: its options, from its --help, as bash-completion loads it.
    for (const Command& command : commands()) {
        if (command.name == "cluster-membench-results") continue;
        SCOPED_TRACE(command.name);
        const std::string each =
            "source /usr/share/bash-completion/bash_completion\n"
            "__load_completion '" + command.name + "' || exit 10\n"
            "function=$(complete -p '" + command.name + "' | sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p')\n"
            "COMP_WORDS=('" + command.name + "' --ver); COMP_CWORD=1\n"
            "\"$function\" '" + command.name + "' --ver '" + command.name + "'\n"
            "echo \"${COMPREPLY[*]}\"\n";
        const JobResult completed = runCommand({"/usr/bin/env", "-i", "HOME=" + scratch.path.string(),
                                                "PATH=/usr/bin:/bin", "XDG_DATA_DIRS=" + (prefix / "share").string() + ":/usr/share",
                                                "/bin/bash", "--noprofile", "--norc", "-c", each},
                                               workDir, outputDir);
        EXPECT_EQ(completed.exitStatus, 0) << completed.errors;
        EXPECT_EQ(completed.console, "--version\n") << completed.errors;
    }
}

}  // namespace
}  // namespace e2e
