// The scripts' library (scripts/lib), sourced by bash as the scripts source it, with Slurm
// commands of the test's own in place of Slurm's (MEMBENCH_SLURM_BIN): how a health check's run
// ended, and which nodes it hands to scontrol to drain. No cluster, no root.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/run_program.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = std::string(MEMBENCH_SOURCE_DIR) + "/scripts/lib";

// What bash prints (standard output and error together) for the script, with the library's
// Slurm and health parts sourced.
std::string bashSays(const std::string& script, const std::string& environment = "") {
    const testfiles::ScratchFolder scratch;
    testfiles::writeFile(scratch.path / "script.sh", "source '" + kLibrary + "/slurm.sh'\nsource '" + kLibrary +
                                                         "/health.sh'\nsource '" + kLibrary + "/checks.sh'\n" + script);
    const std::string command = environment + " bash '" + (scratch.path / "script.sh").string() + "' 2>&1";
    return testfiles::runProgram({"/bin/sh", "-c", command}, scratch.path).out;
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

}  // namespace
#endif
