#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// The record of a rank's host facts, as the recorder (cluster-membench-facts) writes it and the
// reader (cluster-membench-results) reads it: one JSON object per rank in facts.rank-<r>.json,
// "rank" first, then every fact in the order of the table below, an unknown fact null. Both
// sides use this one schema.

enum class Fact {
    Host, CpuModel, Sockets, Cores, Threads, NumaNodes, MemoryTotal, MemoryAvailable, SwapTotal,
    TransparentHugepages, TransparentHugepagesDefrag, OvercommitMemory, CgroupMemoryLimit, Kernel,
    CLibrary, AllocatorLibrary, AllocatorPackage, MpiLibrary, CpuGovernor, CpusAllowed,
    MemoryNodesAllowed, MemoryPolicy, LoadAverage, CpuSteal, LargePages, Heap,
};

// What a fact's value is: a text, a count of bytes, or a load average.
enum class FactKind { Text, Bytes, Load };

// How a host's value is set against the other hosts' when a slow host is explained: not at all
// (it differs from host to host by its nature), by the value most of them share, or by size
// (less than half the others' memory available, or twice their load).
enum class FactComparison { None, ByMajority, BySize };

struct FactName {
    Fact fact;
    const char* key;    // the JSON member
    const char* label;  // what a person calls it: "transparent huge pages"
    FactKind kind;
    FactComparison comparison;
};

constexpr FactName kFactNames[] = {
    {Fact::Host, "host", "host", FactKind::Text, FactComparison::None},
    {Fact::CpuModel, "cpu_model", "CPU", FactKind::Text, FactComparison::ByMajority},
    {Fact::Sockets, "sockets", "sockets", FactKind::Text, FactComparison::ByMajority},
    {Fact::Cores, "cores", "cores", FactKind::Text, FactComparison::ByMajority},
    {Fact::Threads, "threads", "threads", FactKind::Text, FactComparison::ByMajority},
    {Fact::NumaNodes, "numa_nodes", "NUMA nodes", FactKind::Text, FactComparison::ByMajority},
    {Fact::MemoryTotal, "memory_total_bytes", "memory", FactKind::Bytes, FactComparison::ByMajority},
    {Fact::MemoryAvailable, "memory_available_bytes", "memory available", FactKind::Bytes, FactComparison::BySize},
    {Fact::SwapTotal, "swap_total_bytes", "swap", FactKind::Bytes, FactComparison::ByMajority},
    {Fact::TransparentHugepages, "transparent_hugepages", "transparent huge pages", FactKind::Text,
     FactComparison::ByMajority},
    {Fact::TransparentHugepagesDefrag, "transparent_hugepages_defrag", "huge page defrag", FactKind::Text,
     FactComparison::ByMajority},
    {Fact::OvercommitMemory, "overcommit_memory", "overcommit", FactKind::Text, FactComparison::ByMajority},
    {Fact::CgroupMemoryLimit, "cgroup_memory_limit_bytes", "cgroup memory limit", FactKind::Bytes,
     FactComparison::ByMajority},
    {Fact::Kernel, "kernel", "kernel", FactKind::Text, FactComparison::ByMajority},
    {Fact::CLibrary, "c_library", "C library", FactKind::Text, FactComparison::ByMajority},
    {Fact::AllocatorLibrary, "allocator_library", "allocator", FactKind::Text, FactComparison::ByMajority},
    {Fact::AllocatorPackage, "allocator_package", "allocator package", FactKind::Text, FactComparison::ByMajority},
    {Fact::MpiLibrary, "mpi_library", "MPI", FactKind::Text, FactComparison::ByMajority},
    {Fact::CpuGovernor, "cpu_governor", "governor", FactKind::Text, FactComparison::ByMajority},
    {Fact::CpusAllowed, "cpus_allowed", "CPUs allowed", FactKind::Text, FactComparison::ByMajority},
    {Fact::MemoryNodesAllowed, "memory_nodes_allowed", "memory nodes allowed", FactKind::Text,
     FactComparison::ByMajority},
    {Fact::MemoryPolicy, "memory_policy", "memory policy", FactKind::Text, FactComparison::ByMajority},
    {Fact::LoadAverage, "load_average", "load average", FactKind::Load, FactComparison::BySize},
    // The share of CPU time the hypervisor gave to others over a moment before the run: a busy
    // host, not a slow one (reader/figures/host_facts.h).
    {Fact::CpuSteal, "cpu_steal", "CPU steal", FactKind::Text, FactComparison::None},
    // Windows's own: the large-page size and whether the account may lock pages in memory
    // ("2097152 bytes, may lock"), and the heap the C runtime allocates from. Unknown on Linux,
    // whose huge pages and allocator are facts above.
    {Fact::LargePages, "large_pages", "large pages", FactKind::Text, FactComparison::ByMajority},
    {Fact::Heap, "heap", "heap", FactKind::Text, FactComparison::ByMajority},
};

constexpr std::size_t kFactCount = sizeof kFactNames / sizeof kFactNames[0];

constexpr bool factsInOrder() {
    for (std::size_t index = 0; index < kFactCount; ++index) {
        if (static_cast<std::size_t>(kFactNames[index].fact) != index) return false;
    }
    return true;
}
static_assert(factsInOrder(), "the table is indexed by Fact");

constexpr const FactName& factName(Fact fact) { return kFactNames[static_cast<std::size_t>(fact)]; }

// The fact of a JSON member, or none for a member the schema does not know.
std::optional<Fact> factOfKey(const std::string& key);

// What ran beside a rank's run, when the recorder ran the program itself and took the host's CPU
// time before and after it: the other processes' CPU time is the host's less the run's own (of
// every rank of the run on the host, reader/figures/run_conditions.h).
struct RunConditions {
    double seconds = 0;             // the run's wall-clock time
    double cpuSeconds = 0;          // the CPU time of the run's own processes (the rank's)
    double hostBusyCpuSeconds = 0;  // the CPU time every process of the host took meanwhile
};

// One value per fact, indexed by Fact; none where it could not be read. After the run, when
// the recorder ran it, what ran beside it.
struct HostFacts {
    std::array<std::optional<std::string>, kFactCount> values;
    std::optional<RunConditions> run;
    std::optional<std::string>& operator[](Fact fact) { return values[static_cast<std::size_t>(fact)]; }
    const std::optional<std::string>& operator[](Fact fact) const { return values[static_cast<std::size_t>(fact)]; }
};

// {"rank": 3, "host": "node07", ..., "load_average": "0.12"}; unknown facts null; bytes that are
// not UTF-8 written as "\xNN" text, so that the record is always valid JSON. The run's
// conditions, when known, last: "run": {"seconds": 3.2, "cpu_seconds": 3.1,
// "host_busy_cpu_seconds": 7.9} (a member that readers of the facts alone pass over).
std::string hostFactsJson(const HostFacts& facts, int rank);

// "facts.rank-3.json": the record's file name, beside the run's results file.
constexpr const char* kFactsFilePrefix = "facts.rank-";
constexpr const char* kFactsFileSuffix = ".json";
std::string factsFileName(int rank);
