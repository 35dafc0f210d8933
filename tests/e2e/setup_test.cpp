// The set-up on a machine whose package manager is busy, as a freshly booted Debian's often is
// with its daily apt jobs: it waits for dpkg's lock, saying so once, and installs what is
// missing once the lock is free; it gives up after its limit with the log's end. The lock is
// held by this test itself, as apt holds it (a POSIX record lock on dpkg's lock-frontend). A
// set-up stopped halfway runs again cleanly.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e_config.h"
#include "e2e_support.h"

namespace e2e {
namespace {

// A package that nothing here needs, installed and removed by the test.
constexpr const char* kPackage = "hello";

class BusyPackageManager : public ScratchTest {
protected:
    void SetUp() override {
        // The set-up is the same whatever MPI library the tests run: one stage shows it.
        if (kLauncherKind != "openmpi") GTEST_SKIP() << "shown with Open MPI's stage";
        if (geteuid() != 0) {
            if (environmentMustBeMade()) FAIL() << "CI runs as root";
            GTEST_SKIP() << "installs a package with apt-get";
        }
        remove();
    }
    void TearDown() override {
        // Whatever a test left of a dpkg stopped halfway is finished, so that nothing after it
        // finds dpkg interrupted.
        runCommand({"/usr/bin/env", "DEBIAN_FRONTEND=noninteractive", "/usr/bin/dpkg", "--configure", "-a"}, workDir,
                   outputDir);
        remove();
    }

    void remove() {
        runCommand({"/usr/bin/env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "remove", "-y", "-q", kPackage}, workDir,
                   outputDir);
    }
    bool installed() {
        return runCommand({"/bin/sh", "-c", std::string("dpkg-query -W -f='${Status}' ") + kPackage +
                                                " | grep -q 'install ok installed'"},
                          workDir, outputDir)
                   .exitStatus == 0;
    }
    JobResult setUp(const std::string& wait) {
        return runCommand({"/usr/bin/env", "MEMBENCH_LOCK_WAIT=" + wait,
                           "MEMBENCH_SETUP_LOG=" + (scratch.path / "apt.log").string(), kSourceDir + "/scripts/setup.sh",
                           kPackage},
                          workDir, outputDir);
    }
};

// Holds dpkg's front-end lock as apt does: for `seconds` (from a thread of this process), or, with
// none, until it goes.
struct HeldLock {
    explicit HeldLock(int seconds = 0) : descriptor(open("/var/lib/dpkg/lock-frontend", O_RDWR | O_CREAT, 0640)) {
        flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held = descriptor >= 0 && fcntl(descriptor, F_SETLK, &lock) == 0;
        if (seconds > 0) {
            release = std::thread([this, seconds] {
                std::this_thread::sleep_for(std::chrono::seconds(seconds));
                close(descriptor);  // a POSIX lock ends with its last descriptor
                descriptor = -1;
            });
        }
    }
    ~HeldLock() {
        if (release.joinable()) release.join();
        if (descriptor >= 0) close(descriptor);
    }
    int descriptor;
    bool held = false;
    std::thread release;
};

TEST_F(BusyPackageManager, WaitsForAPackageManagerThatHoldsDpkgsLockAndSaysSo) {
    ASSERT_FALSE(installed());
    {
        const HeldLock lock(8);
        ASSERT_TRUE(lock.held);
        const JobResult result = setUp("300");
        EXPECT_EQ(result.exitStatus, 0) << result.errors << readFile(scratch.path / "apt.log");
        EXPECT_NE(result.errors.find("another package manager holds dpkg's lock (apt's daily jobs?): waiting for it, at "
                                     "most 300 s\n"),
                  std::string::npos)
            << result.errors;
    }
    EXPECT_TRUE(installed());
}

TEST_F(BusyPackageManager, GivesUpAfterItsLimitWithTheLogsEnd) {
    const HeldLock lock;  // for as long as the set-up runs
    ASSERT_TRUE(lock.held);
    const JobResult result = setUp("2");
    EXPECT_EQ(result.exitStatus, 1) << result.errors;
    EXPECT_NE(result.errors.find("installing failed; apt-get's output is in "), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("lock"), std::string::npos) << "the log's end names the lock\n" << result.errors;
    EXPECT_FALSE(installed());
}

// A set-up stopped halfway (here: dpkg killed while configuring a package, which leaves the
// package half-configured in dpkg's journal, and apt-get then refuses everything with 'dpkg was
// interrupted') runs again cleanly: it finishes what dpkg had begun, then installs.
TEST_F(BusyPackageManager, RunsAgainCleanlyAfterADpkgStoppedHalfway) {
    const fs::path debs = scratch.path / "debs";
    fs::create_directories(debs);
    const JobResult fetched = runCommand(
        {"/bin/sh", "-c", std::string("cd '") + debs.string() + "' && apt-get download -q " + kPackage +
                              " && DEBIAN_FRONTEND=noninteractive dpkg --unpack ./*.deb && dpkg-query -s " + kPackage +
                              " | sed 's/^Status: .*/Status: install ok half-configured/' >/var/lib/dpkg/updates/0000"},
        workDir, outputDir);
    ASSERT_EQ(fetched.exitStatus, 0) << fetched.errors;
    const JobResult refused = runCommand({"/usr/bin/apt-get", "check"}, workDir, outputDir);
    ASSERT_NE(refused.errors.find("dpkg was interrupted"), std::string::npos)
        << "the fixture is no dpkg stopped halfway\n" << refused.errors;

    const JobResult result = setUp("300");
    EXPECT_EQ(result.exitStatus, 0) << result.errors << readFile(scratch.path / "apt.log");
    EXPECT_NE(result.errors.find("dpkg was stopped halfway before: finishing what it had begun (dpkg --configure -a)\n"),
              std::string::npos)
        << result.errors;
    EXPECT_TRUE(installed());
    const JobResult audit = runCommand({"/usr/bin/dpkg", "--audit"}, workDir, outputDir);
    EXPECT_EQ(audit.console, "");
}

}  // namespace
}  // namespace e2e
