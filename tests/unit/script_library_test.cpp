// The scripts' library (scripts/lib), every file of it, sourced by bash as the scripts source it,
// with Slurm commands of the test's own in place of Slurm's (MEMBENCH_SLURM_BIN): how a health
// check's run ended, which nodes it hands to scontrol to drain, the folders it makes, the
// version, programs, MPI library and packages the scripts need. No cluster, no root.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = std::string(MEMBENCH_SOURCE_DIR) + "/scripts/lib";

// Bash running the script, with the named files of the library sourced first (standard output
// and error together).
testfiles::ProgramResult runBash(const std::vector<std::string>& files, const std::string& script,
                                 const std::string& environment) {
    const testfiles::ScratchFolder scratch;
    std::string sourced;
    for (const std::string& file : files) sourced += "source '" + kLibrary + "/" + file + "'\n";
    testfiles::writeFile(scratch.path / "script.sh", sourced + script);
    const std::string command = environment + " bash '" + (scratch.path / "script.sh").string() + "' 2>&1";
    return testfiles::runProgram({"/bin/sh", "-c", command}, scratch.path);
}

// What bash prints for the script, with the library's Slurm, health, checks, trusted-path and
// launch parts sourced.
std::string bashSays(const std::string& script, const std::string& environment = "") {
    return runBash({"slurm.sh", "health.sh", "checks.sh", "trusted_path.sh", "launch.sh"}, script, environment).out;
}

// What bash prints for the script with the named files sourced, then "status N" when it ends
// with another status than 0.
std::string bashWith(const std::vector<std::string>& files, const std::string& script,
                     const std::string& environment = "") {
    const testfiles::ProgramResult result = runBash(files, script, environment);
    return result.out + (result.exitStatus == 0 ? "" : "status " + std::to_string(result.exitStatus) + "\n");
}

TEST(ScriptLibrary, AWholeNumberIsDigitsOnlyWithinItsBounds) {
    const struct {
        const char* value;
        bool taken;
    } cases[] = {
        {"1", true},   {"20", true},   {"1000", true}, {"0", false},     {"1001", false}, {"", false},
        {"07", false}, {"-3", false},  {"+3", false},  {" 3", false},    {"3 ", false},   {"2.5", false},
        {"1e3", false}, {"99999999999999999999", false}, {"$(id)", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bashSays("wholeNumberIn '" + std::string(c.value) + "' 1 1000 && echo taken || echo refused"),
                  c.taken ? "taken\n" : "refused\n")
            << "'" << c.value << "'";
    }
}

TEST(ScriptLibrary, AStepEndsOkAtItsLimitOrWithItsOwnStatus) {
    const struct {
        const char* status;
        const char* seconds;
        const char* end;
    } cases[] = {
        {"0", "12", "ok"},
        {"124", "300", "timeout 300"},  // timeout's SIGTERM ended it
        {"137", "310", "timeout 300"},  // it ignored SIGTERM, and timeout's SIGKILL ended it
        {"137", "5", "status 137"},     // killed long before its limit: not the limit's doing
        {"139", "20", "status 139"},
        {"1", "300", "status 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bashSays(std::string("stepEnd ") + c.status + " " + c.seconds + " 300"), std::string(c.end) + "\n")
            << c.status << " after " << c.seconds << " s";
    }
}

// scontrol and sinfo of the test's own: nodes n1 to n4; n3 drained by an administrator, n4 by
// an earlier check; every scontrol update is written down.
TEST(ScriptLibrary, OnlyWholeNamesOfTheJobsNodesAreDrainedAndOtherReasonsStay) {
    const testfiles::ScratchFolder scratch;
    const fs::path bin = scratch.path / "bin";
    fs::create_directories(bin);
    const std::string calls = (scratch.path / "calls.txt").string();
    testfiles::writeFile(bin / "scontrol",
                         "#!/bin/bash\n"
                         "if [ \"$1 $2\" = 'show node' ]; then\n"
                         "  case $4 in n3|n4) state=IDLE+DRAIN ;; *) state=IDLE ;; esac\n"
                         "  echo \"NodeName=$4 Arch=x86_64 State=$state ThreadsPerCore=1\"; exit 0\n"
                         "fi\n"
                         "printf '%s\\n' \"$*\" >>'" + calls + "'\n");
    testfiles::writeFile(bin / "sinfo",
                         "#!/bin/bash\n"
                         "case $4 in n3) echo 'DIMM replaced' ;; n4) echo 'cluster-membench: crashed (signal 11)' ;; "
                         "*) echo none ;; esac\n");
    chmod((bin / "scontrol").c_str(), 0755);
    chmod((bin / "sinfo").c_str(), 0755);
    const std::string said = bashSays(
        "printf 'n1 n2\\tcluster-membench: crafted\\nn2\\tcluster-membench: FillArray 0.49x reference\\n"
        "n[1-4]\\tcluster-membench: a list\\nn3\\tcluster-membench: crashed (signal 11)\\n"
        "n4\\tcluster-membench: no answer within 120 s\\nn9\\tcluster-membench: not ours\\n' |\n"
        "  drainNamedNodes membench-healthcheck n1 n2 n3 n4\n",
        "MEMBENCH_SLURM_BIN='" + bin.string() + "'");
    EXPECT_EQ(testfiles::readFile(calls),
              "update nodename=n2 state=DRAIN reason=cluster-membench: FillArray 0.49x reference\n"
              "update nodename=n4 state=DRAIN reason=cluster-membench: no answer within 120 s\n");
    EXPECT_NE(said.find("not a node of this job, not drained: n1 n2\n"), std::string::npos) << said;
    EXPECT_NE(said.find("not a node of this job, not drained: n[1-4]\n"), std::string::npos) << said;
    EXPECT_NE(said.find("not a node of this job, not drained: n9\n"), std::string::npos) << said;
    EXPECT_NE(said.find("left alone: n3 is drained already for another reason: DIMM replaced\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("drained n4: cluster-membench: no answer within 120 s\n"), std::string::npos) << said;
}

// Slurm's times as squeue writes them, in seconds; what a job ended from outside was ended by.
TEST(ScriptLibrary, SlurmsTimesAreSecondsAndAJobEndedPastItsLimitWasEndedByIt) {
    const struct {
        const char* time;
        const char* seconds;  // "refused" for none
    } cases[] = {
        {"45", "45"},          {"19:58", "1198"},  {"1:19:58", "4798"}, {"2-01:00:00", "176400"},
        {"UNLIMITED", "refused"}, {"INVALID", "refused"}, {"", "refused"}, {"1:2:3:4", "refused"}, {"2-45", "refused"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bashSays(std::string("slurmSeconds '") + c.time + "' || echo refused"), std::string(c.seconds) + "\n")
            << c.time;
    }
    EXPECT_EQ(bashSays("endedCause INVALID"), "time limit\n") << "past its limit";
    EXPECT_EQ(bashSays("endedCause 1:10"), "time limit\n") << "within 90 s of it";
    EXPECT_EQ(bashSays("endedCause 4:53"), "cancelled\n");
    EXPECT_EQ(bashSays("endedCause UNLIMITED"), "cancelled\n");
    EXPECT_EQ(bashSays("notMeasuredRun n1 host1 n1 'time limit' | od -c | head -2 | tr -s ' '"),
              bashSays("printf 'n1\\thost1\\tn1\\tnot measured: time limit\\n' | od -c | head -2 | tr -s ' '"));
}

// Slurm's commands of the test's own: squeue says which jobs hold which node, scontrol how a
// job goes. Another job holds a node; the job pending too long is cancelled as held.
TEST(ScriptLibrary, AnotherJobOnTheNodeAndAJobHeldArePlainFromSlurmsOwnWords) {
    const testfiles::ScratchFolder scratch;
    const fs::path bin = scratch.path / "bin";
    fs::create_directories(bin);
    testfiles::writeFile(bin / "squeue", "#!/bin/bash\ncase \"$*\" in *'-w n1 '*) printf '7\\n12\\n' ;; *'-w n2 '*) echo 12 ;; esac\n");
    testfiles::writeFile(bin / "scontrol",
                         "#!/bin/bash\ncase $4 in\n  21) echo 'JobId=21 JobState=PENDING Reason=Resources ExitCode=0:0' ;;\n"
                         "  22) echo 'JobId=22 JobState=TIMEOUT Reason=TimeLimit ExitCode=5:0' ;;\n  *) exit 1 ;;\nesac\n");
    testfiles::writeFile(bin / "scancel", "#!/bin/bash\necho \"cancelled $*\" >>'" + (scratch.path / "calls").string() + "'\n");
    for (const char* tool : {"squeue", "scontrol", "scancel"}) chmod((bin / tool).c_str(), 0755);
    const std::string slurm = "MEMBENCH_SLURM_BIN='" + bin.string() + "'";
    EXPECT_EQ(bashSays("echo \"[$(otherJobsOn n1 12)]\"", slurm), "[7]\n") << "its own job is not another";
    EXPECT_EQ(bashSays("echo \"[$(otherJobsOn n2 12)]\"", slurm), "[]\n");
    EXPECT_EQ(bashSays("jobEnd 22 5", slurm), "TIMEOUT 5\n");
    EXPECT_EQ(bashSays("jobEnd 21 1", slurm), "HELD -\n") << "pending past its limit";
    EXPECT_EQ(testfiles::readFile(scratch.path / "calls"), "cancelled 21\n");
    EXPECT_EQ(bashSays("jobEnd 99 1 || echo gone", slurm), "gone\n");
}

// Create, then check: a folder is made new and then judged by what stands under its name,
// through a descriptor opened on it; a name that exists (a link another user planted) is never
// taken, whatever it points to.
TEST(ScriptLibrary, AFolderIsMadeNewThenCheckedNeverCheckedThenMade) {
    const testfiles::ScratchFolder scratch;
    const std::string at = scratch.path.string();
    EXPECT_EQ(bashSays("makeOwnFolder '" + at + "/new' && stat -c %a '" + at + "/new'"), "700\n");
    EXPECT_EQ(bashSays("makeOwnFolder '" + at + "/open' 755 && stat -c %a '" + at + "/open'"), "755\n");
    fs::create_directories(scratch.path / "elsewhere");
    fs::create_directory_symlink(scratch.path / "elsewhere", scratch.path / "planted");
    EXPECT_EQ(bashSays("makeOwnFolder '" + at + "/planted' || echo refused"), at + "/planted exists already\nrefused\n");
    EXPECT_EQ(bashSays("makeOwnFolder '" + at + "/new' || echo refused"), at + "/new exists already\nrefused\n");
    EXPECT_EQ(bashSays("ownFolderReason '" + at + "/planted' || echo refused"),
              at + "/planted is not the folder that was made (a link, or another kind of file)\nrefused\n");
    fs::create_directories(scratch.path / "shared");
    fs::permissions(scratch.path / "shared", fs::perms(0777));
    EXPECT_EQ(bashSays("ownFolderReason '" + at + "/shared' || echo refused"),
              at + "/shared may be written by group or others\nrefused\n");
    EXPECT_EQ(bashSays("makeOwnFolderPath '" + at + "/a/b/c' && stat -c %a '" + at + "/a' '" + at + "/a/b/c'"), "700\n700\n");
    if (geteuid() == 0) {
        fs::create_directories(scratch.path / "theirs");
        ASSERT_EQ(chown((scratch.path / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(bashSays("ownFolderReason '" + at + "/theirs' || echo refused"),
                  at + "/theirs is not the caller's (uid 65534)\nrefused\n");
    }
    // Every file of the MPI library goes into the run's own folder.
    EXPECT_EQ(bashSays("mpiFolderSettings /run/x"),
              "TMPDIR=/run/x\nOMPI_MCA_orte_tmpdir_base=/run/x\nOMPI_MCA_btl_vader_backing_directory=/run/x\n");
    EXPECT_EQ(bashSays("launchCommandLine mpirun -np 2 'a b'"), "membench-launch mpirun -np 2 a\\ b\n");
}

// The library's other files: the version and help every script gives, the programs a run takes
// and where the facts recorder is found, the MPI library chosen and its launcher's flags, and
// what the set-up says to a user who cannot install.
TEST(ScriptLibrary, VersionProgramsMpiChoiceAndMissingPackagesAreSaidAsTheScriptsNeed) {
    const testfiles::ScratchFolder scratch;
    const std::string at = scratch.path.string();
    // The version: from the installed file beside the library, else from the source's project().
    fs::create_directories(scratch.path / "lib");
    fs::create_directories(scratch.path / "bin");
    testfiles::writeFile(scratch.path / "lib" / "version", "9.8.7\n");
    EXPECT_EQ(bashWith({"version.sh"}, "membenchVersion '" + at + "/lib'"), "9.8.7\n");
    const std::string fromSource = bashWith({"version.sh"}, "membenchVersion '" + kLibrary + "'");
    EXPECT_TRUE(std::regex_match(fromSource, std::regex("[0-9]+(\\.[0-9]+)+\n"))) << fromSource;
    testfiles::writeFile(scratch.path / "tool.sh",
                         "#!/bin/bash\n# shellcheck disable=SC2034\n# tool.sh: does a thing\n#\n#   tool.sh [N]\nset -uo pipefail\n");
    EXPECT_EQ(bashWith({"version.sh"}, "scriptHelp '" + at + "/tool.sh' '^set -uo'"), "tool.sh: does a thing\n\n  tool.sh [N]\n");

    // The facts recorder: MEMBENCH_FACTS_PROGRAM, else beside the program, else the PATH's, else none.
    testfiles::writeFile(scratch.path / "bin" / "cluster-membench-facts", "#!/bin/sh\n");
    fs::permissions(scratch.path / "bin" / "cluster-membench-facts", fs::perms(0755));
    EXPECT_EQ(bashWith({"programs.sh"}, "factsRecorder '" + at + "/bin/cluster-membench'"),
              at + "/bin/cluster-membench-facts");
    EXPECT_EQ(bashWith({"programs.sh"}, "PATH=/usr/bin:/bin factsRecorder '" + at + "/elsewhere/cluster-membench'"), "");
    EXPECT_EQ(bashWith({"programs.sh"}, "factsRecorder x", "MEMBENCH_FACTS_PROGRAM='" + at + "/bin/cluster-membench-facts'"),
              at + "/bin/cluster-membench-facts");
    EXPECT_EQ(bashWith({"programs.sh"}, "echo \"${runPrograms[*]}\"; [ \"$(buildJobs)\" -ge 1 ] && echo jobs"),
              "cluster-membench cluster-membench-facts cluster-membench-results\njobs\n");

    // The MPI library: named, never the system's default; Open MPI's flags for root and for more
    // processes than cores, MPICH's none; another name is refused with status 2.
    const std::string asRoot = "id() { echo 0; }\n", asUser = "id() { echo 1000; }\n";
    const std::string shown = "; echo \"$launcher $buildDir ${mpiPackages[*]} [${launcherFlags[*]}]\"";
    EXPECT_EQ(bashWith({"mpi_launcher.sh"}, asRoot + "chooseMpi openmpi 100000" + shown),
              "/usr/bin/mpirun.openmpi build openmpi-bin libopenmpi-dev [--allow-run-as-root --oversubscribe]\n");
    EXPECT_EQ(bashWith({"mpi_launcher.sh"}, asUser + "chooseMpi openmpi 1" + shown),
              "/usr/bin/mpirun.openmpi build openmpi-bin libopenmpi-dev []\n");
    EXPECT_EQ(bashWith({"mpi_launcher.sh"}, asRoot + "chooseMpi mpich 100000" + shown),
              "/usr/bin/mpiexec.mpich build-mpich mpich libmpich-dev []\n");
    EXPECT_EQ(bashWith({"mpi_launcher.sh"}, "chooseMpi lam 1" + shown),
              "MEMBENCH_MPI must be openmpi or mpich, not 'lam'\nstatus 2\n");

    // Missing packages: nothing said when all are there; a user who is not root is told which
    // and how to install them (status 1), and nothing is tried.
    EXPECT_EQ(bashWith({"packages.sh"}, asUser + "installMissing bash coreutils bash"), "");
    EXPECT_EQ(bashWith({"packages.sh"}, asUser + "installMissing bash no-such-package-here no-such-package-here"),
              "cluster-membench needs these Debian packages, which are not installed: no-such-package-here\n"
              "Install them as root, then run this command again:\n"
              "  sudo apt-get install no-such-package-here\n"
              "status 1\n");
}

}  // namespace
#endif
