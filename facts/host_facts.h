#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/host_facts_record.h"

// The facts of the host and process a rank runs on, read from the system before the timed
// workloads, so that a slow host can be explained by how it differs from the others (its
// transparent huge pages, its CPU governor, its allocator...). A fact that cannot be read is
// unknown, never guessed. Written as a small JSON object per rank (records/host_facts_record.h)
// by cluster-membench-facts, and read back by cluster-membench-results.

// Where the facts are read: the system's own files, or a tree of the tests that stands for it.
struct FactSources {
    std::string root = "";                    // prefix of /proc and /sys ("" for the system's own)
    std::string preloaded;                    // LD_PRELOAD of the process
    std::string mpiLibrary;                   // the MPI library's version text (MPI_Get_library_version)
    std::string cLibrary;                     // "glibc 2.36" (confstr), empty when unknown
    std::optional<std::string> memoryPolicy;  // of the process (get_mempolicy)
    bool askPackageManager = true;            // look up the allocator's Debian package with dpkg-query
    int stealSampleMilliseconds = 200;        // how long CPU steal is watched for
};

HostFacts readHostFacts(const FactSources& sources);

// Small readers of the system's texts, kept apart so that the tests can try them on any text.

// The share of CPU time stolen between two readings of /proc/stat (its first "cpu" line: steal
// over user, nice, system, idle, iowait, irq, softirq and steal), as "0.031"; none when no time
// passed between them or a reading lacks the line.
std::optional<std::string> stealShare(const std::string& before, const std::string& after);

// The CPU time every process of the host has taken since it started, in seconds: user, nice,
// system, irq and softirq of /proc/stat's first "cpu" line over the ticks per second (idle,
// iowait and the steal of other guests are no process's of this host); none without the line.
std::optional<double> busyCpuSeconds(const std::string& stat, long ticksPerSecond);

// The word in brackets of "always [madvise] never"; none without one.
std::optional<std::string> bracketedChoice(const std::string& text);

// A field of /proc/meminfo in bytes ("MemTotal:  24588844 kB"); none where it is missing.
std::optional<std::string> meminfoBytes(const std::string& meminfo, const std::string& field);

// The memory cgroup of a process from /proc/self/cgroup: "v2:/path" for the unified hierarchy,
// "v1:/path" for the memory controller's own; none where it has neither.
std::optional<std::string> memoryCgroup(const std::string& cgroupFile);

// A limit as the cgroup file says it ("max", or bytes; v1's "no limit" is a number near 2^63):
// none for no limit, otherwise the bytes.
std::string cgroupLimit(const std::string& text);

// The memory policy of get_mempolicy: "default", "bind 0-1", "interleave 0,2", "preferred 1",
// "local".
std::string memoryPolicyText(int mode, unsigned long nodeMask);
