// The rule for every path root trusts, on folders and links made here and given to another
// user (nobody): who owns each step of the way, and who may write it.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "records/trusted_path.h"
#include "support/run_program.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The scripts' rule (scripts/lib/trusted_path.sh) on the same path, as it words it.
std::string scriptsReason(const std::string& path, uid_t caller) {
    std::string output = testfiles::runProgram({"/bin/bash", "-c", "source \"$0\" && untrustedPathReason \"$1\" \"$2\"",
                                                std::string(MEMBENCH_SOURCE_DIR) + "/scripts/lib/trusted_path.sh", path,
                                                std::to_string(caller)},
                                               "/")
                             .out;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

TEST(TrustedPath, EveryStepOfTheWayIsRootsOrTheCallersAndNoOneElseMayWriteIt) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to give folders to nobody";
    const uid_t other = nobody->pw_uid;
    testfiles::ScratchFolder scratch;
    const fs::path base = fs::canonical(scratch.path);
    auto folder = [&](const std::string& name, mode_t mode, uid_t owner) {
        fs::create_directories(base / name);
        ASSERT_EQ(chmod((base / name).c_str(), mode), 0);
        ASSERT_EQ(chown((base / name).c_str(), owner, static_cast<gid_t>(-1)), 0);
    };
    folder("safe", 0755, 0);
    folder("open", 0777, 0);
    folder("group", 0775, 0);
    folder("sticky", 01777, 0);
    folder("sticky/mine", 0755, 0);
    folder("sticky/theirs", 0755, other);
    folder("theirs", 0755, other);
    folder("theirs/inner", 0755, 0);
    testfiles::writeFile(base / "safe/file", "x");
    testfiles::writeFile(base / "safe/shared", "x");
    ASSERT_EQ(chmod((base / "safe/shared").c_str(), 0666), 0);
    fs::create_directory_symlink(base / "theirs/inner", base / "safe/to-theirs");  // root's link, their folder
    fs::create_directory_symlink(base / "safe", base / "sticky/their-link");
    ASSERT_EQ(lchown((base / "sticky/their-link").c_str(), other, static_cast<gid_t>(-1)), 0);
    fs::create_directory_symlink("../safe", base / "sticky/mine/up");  // relative, root's, to a safe folder

    const std::string owned = " is owned by nobody (uid " + std::to_string(other) + ")";
    const struct {
        std::string path;
        std::string reason;  // empty: trusted
        uid_t caller = 0;
    } cases[] = {
        {(base / "safe").string(), ""},
        {(base / "safe/file").string(), ""},
        {(base / "safe/not-yet/made/later").string(), "", 0},
        {(base / "open/results").string(), (base / "open").string() + " is writable by group or others"},
        {(base / "group").string(), (base / "group").string() + " is writable by group or others"},
        {(base / "sticky/mine/out").string(), ""},
        {(base / "sticky/new-file").string(), ""},
        {(base / "sticky/theirs/camp").string(), (base / "sticky/theirs").string() + owned},
        {(base / "theirs/inner/ref.json").string(), (base / "theirs").string() + owned},
        {(base / "safe/to-theirs/ref.json").string(), (base / "theirs").string() + owned},
        {(base / "sticky/their-link/file").string(), (base / "sticky/their-link").string() + owned},
        {(base / "sticky/mine/up/file").string(), ""},
        {(base / "safe/shared").string(), (base / "safe/shared").string() + " is writable by group or others"},
        {(base / "safe/../theirs/x").string(), (base / "theirs").string() + owned},
        // Their own folders are theirs to use.
        {(base / "theirs/inner/x").string(), "", other},
    };
    // The programs' rule, and the scripts' copy of it, word for word.
    for (const auto& c : cases) {
        EXPECT_EQ(untrustedPathReason(c.path, c.caller), c.reason) << c.path;
        EXPECT_EQ(scriptsReason(c.path, c.caller), c.reason) << c.path;
    }

    // A relative path is taken from the current folder, whose own way is checked too.
    const fs::path before = fs::current_path();
    fs::current_path(base / "theirs/inner");
    EXPECT_EQ(untrustedPathReason("results.txt", 0), (base / "theirs").string() + owned);
    fs::current_path(base / "safe");
    EXPECT_EQ(untrustedPathReason("results.txt", 0), "");
    fs::current_path(before);

    // As root, the refusal names the path; for another user the rule does not apply.
    EXPECT_EQ(rootPathRefusal((base / "theirs/inner/x").string()),
              (base / "theirs/inner/x").string() + " is not safe for root: " + (base / "theirs").string() + owned);
}

}  // namespace
#endif
