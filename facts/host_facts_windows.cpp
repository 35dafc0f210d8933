/*
 * Gathers the host facts on Windows through system calls and the registry instead of text files.
 * readWindowsHostFacts calls one helper per fact or group of facts; a helper that fails returns
 * none or writes nothing, and the others still run. The topology must be read before the load,
 * which is scaled by the number of logical processors found there. Measuring the load blocks the
 * caller for the sample time. On other platforms the same function compiles to one that returns an
 * empty set of facts.
 */
#include "facts/host_facts_windows.h"

#ifdef _WIN32

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string number(unsigned long long value) { return std::to_string(value); }

std::optional<std::string> computerName() {
    char name[256] = {};
    DWORD size = sizeof name;
    // size goes in as the buffer's capacity and comes back as the name's length without the
    // terminator, so it can serve as the string's length.
    if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size) || size == 0) return std::nullopt;
    return std::string(name, size);
}

std::optional<std::string> cpuModel() {
    char text[256] = {};
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString",
                     RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::string model(text);
    const std::size_t first = model.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    return model.substr(first, model.find_last_not_of(' ') - first + 1);
}

// Sockets, cores and logical processors, from the processor relations of every group.
void readTopology(HostFacts& facts) {
    DWORD size = 0;
    // The first call has no buffer and only reports the size needed; the second fills a buffer of
    // that size.
    GetLogicalProcessorInformationEx(RelationAll, nullptr, &size);
    if (size == 0) return;
    std::vector<char> buffer(size);
    auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
    if (!GetLogicalProcessorInformationEx(RelationAll, first, &size)) return;
    unsigned long long sockets = 0, cores = 0, threads = 0, numaNodes = 0;
    // The records differ in length, so each one's own Size leads to the next. A Size of zero would
    // keep the loop in place, hence the break.
    for (DWORD offset = 0; offset < size;) {
        const auto* entry = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + offset);
        if (entry->Relationship == RelationProcessorPackage) ++sockets;
        if (entry->Relationship == RelationNumaNode) ++numaNodes;
        if (entry->Relationship == RelationProcessorCore) {
            ++cores;
            for (WORD group = 0; group < entry->Processor.GroupCount; ++group) {
                // Each step clears the lowest set bit, so the loop runs once per logical processor
                // of the core: 1011 becomes 1010, 1000, then 0, which counts 3.
                for (KAFFINITY mask = entry->Processor.GroupMask[group].Mask; mask != 0; mask &= mask - 1) ++threads;
            }
        }
        if (entry->Size == 0) break;
        offset += entry->Size;
    }
    if (sockets > 0) facts[Fact::Sockets] = number(sockets);
    if (cores > 0) facts[Fact::Cores] = number(cores);
    if (threads > 0) facts[Fact::Threads] = number(threads);
    if (numaNodes > 0) facts[Fact::NumaNodes] = number(numaNodes);
}

void readMemory(HostFacts& facts) {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's length is filled in beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return;
    facts[Fact::MemoryTotal] = number(status.ullTotalPhys);
    facts[Fact::MemoryAvailable] = number(status.ullAvailPhys);
    // The commit limit is physical memory and the page files together.
    if (status.ullTotalPageFile >= status.ullTotalPhys) {
        // A limit of 21474836480 bytes over 17179869184 of memory leaves 4294967296 of page file.
        // The check above keeps the unsigned subtraction from wrapping when the limit is the
        // smaller one.
        facts[Fact::SwapTotal] = number(status.ullTotalPageFile - status.ullTotalPhys);
    }
}

// Whether the process's account holds the privilege to lock pages in memory, which large pages
// need.
bool mayLockPages() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    LUID lockMemory{};
    bool holds = false;
    DWORD size = 0;
    // A privilege's LUID is fixed only until the next restart, so it is looked up by name each
    // time.
    if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &lockMemory)) {
        GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
        std::vector<char> buffer(size);
        if (size > 0 && GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
            const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
            for (DWORD index = 0; index < privileges->PrivilegeCount; ++index) {
                const LUID& luid = privileges->Privileges[index].Luid;
                // Attributes are not looked at, so a privilege that the token holds but has not
                // enabled counts as held.
                if (luid.LowPart == lockMemory.LowPart && luid.HighPart == lockMemory.HighPart) holds = true;
            }
        }
    }
    CloseHandle(token);
    return holds;
}

std::optional<std::string> largePages() {
    const SIZE_T size = GetLargePageMinimum();
    if (size == 0) return std::string("none");
    // With 2 MiB large pages and no privilege this reads "2097152 bytes, may not lock".
    return number(size) + " bytes, " + (mayLockPages() ? "may lock" : "may not lock");
}

// The OS build, as RtlGetVersion says it (GetVersionEx lies to programs without a manifest).
std::optional<std::string> osBuild() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is already loaded in the process and this call adds no reference to it, so there is
    // nothing to free afterwards.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr) return std::nullopt;
    const auto getVersion = reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (getVersion == nullptr) return std::nullopt;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (getVersion(&version) != 0) return std::nullopt;
    return "Windows " + number(version.dwMajorVersion) + "." + number(version.dwMinorVersion) + "." +
           number(version.dwBuildNumber);
}

// The C runtime this program was built with, and the heap its malloc takes from.
std::string cRuntime() {
#if defined(_UCRT)
    return "ucrt";
#else
    return "msvcrt";
#endif
}

std::optional<std::string> heap() {
    ULONG kind = 0;
    if (!HeapQueryInformation(GetProcessHeap(), HeapCompatibilityInformation, &kind, sizeof kind, nullptr)) {
        return std::nullopt;
    }
    return std::string("process heap, ") + (kind == 2 ? "low-fragmentation" : kind == 1 ? "look-aside" : "standard");
}

// The MPI library's own version text, where an MPI DLL can be loaded (MPI allows the call before
// MPI_Init); none otherwise.
std::optional<std::string> mpiLibrary() {
    HMODULE library = LoadLibraryA("msmpi.dll");
    if (library == nullptr) return std::nullopt;
    using Version = int (*)(char*, int*);
    const auto version = reinterpret_cast<Version>(reinterpret_cast<void*>(GetProcAddress(library, "MPI_Get_library_version")));
    std::optional<std::string> text;
    if (version != nullptr) {
        std::vector<char> buffer(8192 + 1, '\0');
        int length = 0;
        if (version(buffer.data(), &length) == 0) {
            // Copies the text while the library is still loaded and keeps its first line. The
            // buffer starts zero-filled, so text shorter than it is terminated.
            text = std::string(buffer.data());
            text = text->substr(0, text->find_first_of("\r\n"));
        }
    }
    FreeLibrary(library);
    return text;
}

// "0-3,8": the logical processors (of the first group) the process may run on.
std::optional<std::string> cpusAllowed() {
    // Walks the mask bit by bit and joins neighbours into ranges: 0x10F has bits 0 to 3 and 8,
    // which gives "0-3,8". A zero mask names no processor, so the fact stays unknown.
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return std::nullopt;
    std::string list;
    for (int cpu = 0; cpu < 64;) {
        if (((process >> cpu) & 1) == 0) {
            ++cpu;
            continue;
        }
        int last = cpu;
        while (last + 1 < 64 && ((process >> (last + 1)) & 1) != 0) ++last;
        list += (list.empty() ? "" : ",") + std::to_string(cpu) + (last > cpu ? "-" + std::to_string(last) : "");
        cpu = last + 1;
    }
    return list;
}

unsigned long long ticks(const FILETIME& time) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The CPUs' busy time over a moment, in CPUs' worth of work ("1.52" of 4: one and a half busy).
std::optional<std::string> load(unsigned long long cpus, int sampleMilliseconds) {
    // Takes two readings around the sleep and scales the share that was not idle by the CPU count.
    // With 4 CPUs, a total of 8000000 and 4960000 idle, 0.38 of the time was busy, which gives
    // "1.52". The unit of the times cancels out.
    FILETIME idle1, kernel1, user1, idle2, kernel2, user2;
    if (cpus == 0 || !GetSystemTimes(&idle1, &kernel1, &user1)) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(sampleMilliseconds));
    if (!GetSystemTimes(&idle2, &kernel2, &user2)) return std::nullopt;
    // Kernel time includes idle time.
    const unsigned long long total = ticks(kernel2) - ticks(kernel1) + ticks(user2) - ticks(user1);
    const unsigned long long idle = ticks(idle2) - ticks(idle1);
    // Avoids a division by zero, and a wrapped difference should idle time exceed the total.
    if (total == 0 || idle > total) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(total - idle) / static_cast<double>(total) * cpus);
    return std::string(text);
}

}  // namespace

HostFacts readWindowsHostFacts(int loadSampleMilliseconds) {
    HostFacts facts;
    facts[Fact::Host] = computerName();
    facts[Fact::CpuModel] = cpuModel();
    readTopology(facts);
    readMemory(facts);
    facts[Fact::Kernel] = osBuild();
    facts[Fact::CLibrary] = cRuntime();
    facts[Fact::AllocatorLibrary] = std::string("none");
    facts[Fact::MpiLibrary] = mpiLibrary();
    facts[Fact::CpusAllowed] = cpusAllowed();
    facts[Fact::LargePages] = largePages();
    facts[Fact::Heap] = heap();
    // Relies on readTopology having run. Without a thread count this is 0, and load then returns
    // none without sleeping.
    const unsigned long long cpus = facts[Fact::Threads] ? std::stoull(*facts[Fact::Threads]) : 0;
    facts[Fact::LoadAverage] = load(cpus, loadSampleMilliseconds);
    return facts;
}

#else

HostFacts readWindowsHostFacts(int) { return HostFacts{}; }

#endif
