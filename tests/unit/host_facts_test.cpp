// The facts of a host as they are read from /proc and /sys: on texts of the kinds the kernel
// writes, and on a made-up tree that stands for a whole system.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "facts/host_facts.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// A file of the made-up system, with its folders.
void writeFile(const fs::path& file, const std::string& text) {
    // The folders come first, since opening a file for writing does not create the ones above it.
    fs::create_directories(file.parent_path());
    testfiles::writeFile(file, text);
}

// Finds a key's row in kFactNames by a linear search. A key that is not in the table gives
// kFactCount, one past the last row.
std::size_t indexOf(const std::string& key) {
    for (std::size_t index = 0; index < kFactCount; ++index) {
        if (key == kFactNames[index].key) return index;
    }
    return kFactCount;
}

// Reads the value at the key's row, which relies on values being in the same order as kFactNames.
// The index is checked by at(), and an empty optional means the fact is unknown.
std::optional<std::string> fact(const HostFacts& facts, const std::string& key) { return facts.values.at(indexOf(key)); }

}  // namespace

TEST(HostFacts, CpuStealIsTheShareOfTimeStolenBetweenTwoReadings) {
    // The eighth number is the steal counter. The first eight add up to 1000 here and to 1100 in
    // the next reading, so 100 ticks passed, of which 55 - 35 = 20 were stolen.
    const std::string before = "cpu  100 0 50 800 10 0 5 35 0 0\n";
    EXPECT_EQ(stealShare(before, "cpu  130 0 60 840 10 0 5 55 0 0\n"), "0.200");  // 20 of 100
    EXPECT_EQ(stealShare(before, "cpu  150 0 60 890 10 0 5 35 0 0\n"), "0.000");
    // Two equal readings leave a total of zero to divide by, so the share is unknown and not
    // 0.000. The same answer is expected when the line of the whole machine is absent or when a
    // counter falls, as user does below from 100 to 90.
    EXPECT_EQ(stealShare(before, before), std::nullopt) << "no time passed";
    EXPECT_EQ(stealShare(before, "cpu0 1 2 3\n"), std::nullopt);
    EXPECT_EQ(stealShare(before, "cpu  90 0 50 800 10 0 5 35 0 0\n"), std::nullopt) << "a counter went back";
}

// The host's CPU time is what its processes took: user, nice, system, irq and softirq; idle,
// iowait and the steal of other guests are not.
TEST(HostFacts, TheHostsBusyCpuTimeIsWhatItsProcessesTook) {
    // 100 + 20 + 50 + 3 + 7 = 180 ticks, at 100 ticks a second 1.8 seconds. The cpu0 line adds
    // nothing, as its time is already part of the total line. A tick rate of 0 gives unknown
    // instead of a division by zero.
    EXPECT_EQ(busyCpuSeconds("cpu  100 20 50 800 10 3 7 35 0 0\ncpu0 1 2 3 4 5 6 7 8\n", 100), 1.8);
    EXPECT_EQ(busyCpuSeconds("cpu  100 20 50 800 10 3 7 35 0 0\n", 0), std::nullopt);
    EXPECT_EQ(busyCpuSeconds("cpu0 1 2 3\n", 100), std::nullopt);
}

TEST(HostFactTexts, AreReadAsTheKernelWritesThem) {
    // The kernel lists every possible choice and puts brackets around the one in effect, so a text
    // without brackets tells nothing.
    EXPECT_EQ(bracketedChoice("always [madvise] never"), "madvise");
    EXPECT_EQ(bracketedChoice("[always] madvise never\n"), "always");
    EXPECT_EQ(bracketedChoice("always madvise never"), std::nullopt);

    const std::string meminfo = "MemTotal:       24588844 kB\nMemAvailable:   23953716 kB\nSwapTotal:             0 kB\n";
    // The file counts in units of 1024 bytes: 24588844 x 1024 = 25178976256. A swap of 0 is a
    // known value, whereas a key that is absent is unknown.
    EXPECT_EQ(meminfoBytes(meminfo, "MemTotal"), "25178976256");
    EXPECT_EQ(meminfoBytes(meminfo, "SwapTotal"), "0");
    EXPECT_EQ(meminfoBytes(meminfo, "Hugepagesize"), std::nullopt);

    const struct {
        // A memory line of version 1 goes before the 0:: line of version 2, as the second row with
        // both shows. The third row has a version 1 line without the memory controller and no 0::
        // line, so no group is found.
        std::string cgroup;
        std::optional<std::string> memory;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/session-3.scope\n", "v2:/user.slice/user-1000.slice/session-3.scope"},
        {"9:name=systemd:/\n4:memory:/process_api/58b7\n3:cpuset:/\n0::/\n", "v1:/process_api/58b7"},
        {"12:cpu,cpuacct:/x\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(memoryCgroup(c.cgroup), c.memory) << c.cgroup;

    EXPECT_EQ(cgroupLimit("max"), "none");
    // This number is 2 to the 63rd less 4096, the largest signed 64-bit value rounded down to a
    // whole 4096-byte page.
    EXPECT_EQ(cgroupLimit("9223372036854771712"), "none") << "version 1's no limit";
    EXPECT_EQ(cgroupLimit("4294967296"), "4294967296");

    // The first argument is the kernel's number for the policy, the second a mask in which bit n
    // stands for node n. 0b1011 has bits 0, 1 and 3 set; neighbours are joined to a range, which
    // gives 0-1,3.
    EXPECT_EQ(memoryPolicyText(0, 0), "default");
    EXPECT_EQ(memoryPolicyText(2, 0b1), "bind 0");
    EXPECT_EQ(memoryPolicyText(3, 0b1011), "interleave 0-1,3");
    EXPECT_EQ(memoryPolicyText(1, 0b100), "preferred 2");
}

TEST(HostFacts, AreReadFromTheSystemsFilesAndUnknownWhereThereAreNone) {
    testfiles::ScratchFolder scratch;
    const std::string root = scratch.path.string();
    writeFile(scratch.path / "proc/sys/kernel/hostname", "node07\n");
    writeFile(scratch.path / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    writeFile(scratch.path / "proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD EPYC 7763 64-Core Processor\n");
    // Four threads on two packages. CPUs 0 and 1 share a core, and core number 0 occurs in both
    // packages, so cores must be counted by the pair of package and core: (0,0), (1,0) and (1,1)
    // make 3. Counting core numbers alone would give 2.
    for (const auto& [cpu, package, core] : std::vector<std::tuple<int, int, int>>{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}}) {
        const fs::path topology = scratch.path / ("sys/devices/system/cpu/cpu" + std::to_string(cpu)) / "topology";
        writeFile(topology / "physical_package_id", std::to_string(package) + "\n");
        writeFile(topology / "core_id", std::to_string(core) + "\n");
    }
    // Empty folders are enough here, because the expected count of 2 rests on the node folders
    // alone.
    fs::create_directories(scratch.path / "sys/devices/system/node/node0");
    fs::create_directories(scratch.path / "sys/devices/system/node/node1");
    writeFile(scratch.path / "proc/meminfo", "MemTotal: 1024 kB\nMemAvailable: 512 kB\nSwapTotal: 0 kB\n");
    writeFile(scratch.path / "sys/kernel/mm/transparent_hugepage/enabled", "always madvise [never]\n");
    writeFile(scratch.path / "proc/sys/vm/overcommit_memory", "2\n");
    // This path leads to the limit: /job_42 is looked up below sys/fs/cgroup, where the next line
    // puts memory.max. The two names have to match.
    writeFile(scratch.path / "proc/self/cgroup", "0::/job_42\n");
    writeFile(scratch.path / "sys/fs/cgroup/job_42/memory.max", "8589934592\n");
    writeFile(scratch.path / "sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "powersave\n");
    writeFile(scratch.path / "proc/self/status", "Name:\tx\nCpus_allowed_list:\t2-3\nMems_allowed_list:\t1\n");
    writeFile(scratch.path / "proc/loadavg", "0.52 0.41 0.30 1/123 4567\n");
    writeFile(scratch.path / "proc/stat", "cpu  100 0 50 800 10 0 5 35 0 0\ncpu0 1 2 3\n");

    FactSources sources;
    // No wait between the two readings of proc/stat. The made-up file does not change anyway, so
    // the steal share comes out as unknown.
    sources.stealSampleMilliseconds = 0;
    sources.root = root;
    // Of this text with two lines the first alone is expected as the fact, with its tab kept.
    sources.mpiLibrary = "MPICH Version:\t4.0.2\nMPICH Release date: ...";
    sources.memoryPolicy = "bind 1";
    sources.askPackageManager = false;
    const HostFacts facts = readHostFacts(sources);
    const struct {
        std::string key;
        std::optional<std::string> value;
    } expected[] = {
        {"host", "node07"}, {"cpu_model", "AMD EPYC 7763 64-Core Processor"}, {"sockets", "2"}, {"cores", "3"},
        {"threads", "4"}, {"numa_nodes", "2"}, {"memory_total_bytes", "1048576"}, {"memory_available_bytes", "524288"},
        {"swap_total_bytes", "0"}, {"transparent_hugepages", "never"},
        {"transparent_hugepages_defrag", std::nullopt},  // no such file: unknown, never guessed
        {"overcommit_memory", "2"}, {"cgroup_memory_limit_bytes", "8589934592"}, {"kernel", "6.1.0-18-amd64"},
        {"allocator_library", "none"}, {"allocator_package", std::nullopt}, {"mpi_library", "MPICH Version:\t4.0.2"},
        {"cpu_governor", "powersave"}, {"cpus_allowed", "2-3"}, {"memory_nodes_allowed", "1"},
        {"memory_policy", "bind 1"}, {"load_average", "0.52"},
        {"cpu_steal", std::nullopt},  // no time passed between the two readings: unknown
    };
    for (const auto& e : expected) EXPECT_EQ(fact(facts, e.key), e.value) << e.key;

    // Written as JSON, unknown facts null, the rank first.
    const std::string json = hostFactsJson(facts, 3);
    // The rank comes from the argument and is not among the facts. Searching at position 0 alone
    // checks that the text begins this way.
    EXPECT_EQ(json.rfind("{\n  \"rank\": 3,\n  \"host\": \"node07\",", 0), 0u) << json;
    EXPECT_NE(json.find("\"transparent_hugepages_defrag\": null"), std::string::npos);
    // JSON allows no raw control characters inside a string, so the tab of the library's text has
    // to appear as an escape.
    EXPECT_NE(json.find("\"mpi_library\": \"MPICH Version:\\u0009"), std::string::npos) << json;

    // Nothing readable at all: every fact unknown, but what the process itself knows.
    FactSources nowhere;
    nowhere.stealSampleMilliseconds = 0;
    nowhere.root = (scratch.path / "absent").string();
    nowhere.askPackageManager = false;
    const HostFacts none = readHostFacts(nowhere);
    EXPECT_EQ(fact(none, "host"), std::nullopt);
    EXPECT_EQ(fact(none, "transparent_hugepages"), std::nullopt);
    EXPECT_EQ(fact(none, "allocator_library"), "none");
}

#if defined(__linux__)
// The allocator's package is that of the library the process really loaded, by its exact path:
// a preload that did not load (not in the process's mapped files) has none.
TEST(HostFacts, AllocatorPackageIsThatOfTheLibraryReallyLoaded) {
    const std::string library = "/lib/x86_64-linux-gnu/libc.so.6";
    std::error_code error;
    // The path may be a symbolic link, while the kernel lists mapped files by their real path, so
    // the link is resolved before it is written into the made-up maps.
    const std::string real = fs::canonical(library, error).string();
    // The error is looked at first, so dpkg-query is not run when the library does not exist.
    if (error || std::system("dpkg-query --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs a Debian system with " << library;
    }
    testfiles::ScratchFolder scratch;
    FactSources sources;
    // Just the proc files are made up; the library and the package database are those of the
    // machine. askPackageManager keeps its default here, unlike in the test above.
    sources.root = scratch.path.string();
    sources.preloaded = library;

    writeFile(scratch.path / "proc/self/maps", "7f00-7f01 r-xp 00000000 08:01 1234 /usr/lib/other.so\n");
    EXPECT_EQ(fact(readHostFacts(sources), "allocator_package"), std::nullopt) << "not loaded: no package";

    // Now the list names the library by its real path, with nothing else changed, so the different
    // answer comes from this line.
    writeFile(scratch.path / "proc/self/maps", "7f00-7f01 r-xp 00000000 08:01 1234 " + real + "\n");
    const std::optional<std::string> package = fact(readHostFacts(sources), "allocator_package");
    ASSERT_TRUE(package.has_value());
    // The blank after the name keeps out packages such as libc6-dev; what follows it is left open.
    EXPECT_EQ(package->rfind("libc6 ", 0), 0u) << *package;

}
#endif
