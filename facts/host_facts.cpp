/*
 * Gathers facts about a Linux host and the current process, mostly from text files under /proc and
 * /sys, and renders each as a short string. readHostFacts drives it: small readers fetch a file's
 * text or first line, parsers turn that into a value, and a missing value leaves its fact unset.
 * The parsers outside the unnamed namespaces work on text or numbers alone and open no file. If
 * the caller allows it, dpkg-query is run through a shell to name the allocator's package. CPU
 * steal comes last and blocks the caller while it is sampled.
 */
#include "facts/host_facts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Streams the content instead of asking for its size first, since files under /proc report a size
// of zero. A file that opens but is empty gives an empty string, not none.
std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A file's first line, trimmed; none when it cannot be read or is empty.
std::optional<std::string> firstLine(const std::string& path) {
    const std::optional<std::string> text = readText(path);
    if (!text) return std::nullopt;
    const std::string line = trimmed(text->substr(0, text->find('\n')));
    if (line.empty()) return std::nullopt;
    return line;
}

// "name:\tvalue" of a file such as /proc/cpuinfo or /proc/self/status.
std::optional<std::string> fieldOf(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        // Only the first colon splits the line, so a value may hold colons itself. Trimming drops
        // the tabs that pad names in /proc/cpuinfo. A blank value does not end the search, so the
        // first filled entry answers.
        if (colon != std::string::npos && trimmed(line.substr(0, colon)) == name) {
            const std::string value = trimmed(line.substr(colon + 1));
            if (!value.empty()) return value;
        }
    }
    return std::nullopt;
}

// Sockets, cores and threads from the CPUs' topology files.
void readTopology(const std::string& root, HostFacts& facts) {
    // Core ids repeat from one socket to the next, so cores are counted as distinct "package/core"
    // pairs. Two sockets with cores 0 and 1 and two threads per core give the pairs 0/0, 0/1, 1/0
    // and 1/1: 2 sockets, 4 cores, 8 threads.
    std::set<std::string> packages, packageCores;
    std::size_t cpus = 0;
    std::error_code error;
    for (fs::directory_iterator entry(root + "/sys/devices/system/cpu", error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Accepts "cpu" followed by digits alone. A bare "cpu" would pass the digit check, hence
        // the length check; cpufreq and cpuidle fail on their letters.
        if (name.size() < 4 || name.rfind("cpu", 0) != 0 || name.find_first_not_of("0123456789", 3) != std::string::npos) {
            continue;
        }
        const std::optional<std::string> package = firstLine(entry->path().string() + "/topology/physical_package_id");
        const std::optional<std::string> core = firstLine(entry->path().string() + "/topology/core_id");
        // A CPU without both ids is left out of all three counts, so that they stay consistent
        // with each other.
        if (!package || !core) continue;
        ++cpus;
        packages.insert(*package);
        packageCores.insert(*package + "/" + *core);
    }
    if (cpus == 0) return;
    facts[Fact::Sockets] = std::to_string(packages.size());
    facts[Fact::Cores] = std::to_string(packageCores.size());
    facts[Fact::Threads] = std::to_string(cpus);
}

std::optional<std::string> numaNodes(const std::string& root) {
    std::size_t nodes = 0;
    std::error_code error;
    for (fs::directory_iterator entry(root + "/sys/devices/system/node", error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() > 4 && name.rfind("node", 0) == 0 && name.find_first_not_of("0123456789", 4) == std::string::npos) {
            ++nodes;
        }
    }
    if (nodes == 0) return std::nullopt;
    return std::to_string(nodes);
}

// memoryCgroup tells the hierarchy and the path, which together select the limit file: "v2:/a"
// leads to /sys/fs/cgroup/a/memory.max, "v1:/a" to /sys/fs/cgroup/memory/a/memory.limit_in_bytes.
// Both tags are three characters long, so the path starts at 3.
std::optional<std::string> cgroupMemoryLimit(const std::string& root) {
    const std::optional<std::string> cgroupFile = readText(root + "/proc/self/cgroup");
    if (!cgroupFile) return std::nullopt;
    const std::optional<std::string> cgroup = memoryCgroup(*cgroupFile);
    if (!cgroup) return std::nullopt;
    const bool unified = cgroup->rfind("v2:", 0) == 0;
    const std::string path = cgroup->substr(3);
    const std::string file = unified ? root + "/sys/fs/cgroup" + path + "/memory.max"
                                     : root + "/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes";
    const std::optional<std::string> limit = firstLine(file);
    if (!limit) return std::nullopt;
    return cgroupLimit(*limit);
}

// The caller owns the pipe and must hand it to closePipe, not fclose, because that call also waits
// for the command and returns its exit status.
FILE* openPipe(const char* command) {
#if defined(_WIN32)
    return _popen(command, "r");
#else
    return popen(command, "r");
#endif
}

int closePipe(FILE* pipe) {
#if defined(_WIN32)
    return _pclose(pipe);
#else
    return pclose(pipe);
#endif
}

// Makes one shell word of the text. Within single quotes the shell takes everything literally
// except the quote itself, so each quote closes the string, adds an escaped quote and reopens it:
// it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char character : text) quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

// Every line of a command's output, or none (the command missing or failing).
std::optional<std::vector<std::string>> commandLines(const std::string& command) {
    FILE* pipe = openPipe(command.c_str());
    if (pipe == nullptr) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    // Reads to the end before closing, so that the command can finish writing. The character stays
    // an int until EOF is ruled out, as a byte of 0xFF held in a char could pass for EOF.
    for (int character = std::fgetc(pipe); character != EOF; character = std::fgetc(pipe)) {
        if (character != '\n') {
            line += static_cast<char>(character);
        } else {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    // Opening the pipe only starts a shell, which succeeds even if the command does not exist. The
    // exit status reveals that, and any output read so far is dropped.
    if (closePipe(pipe) != 0) return std::nullopt;
    return lines;
}

// A command's first line, trimmed, or none (dpkg-query missing, nothing found).
std::optional<std::string> commandLine(const std::string& command) {
    const std::optional<std::vector<std::string>> lines = commandLines(command);
    if (!lines || lines->empty()) return std::nullopt;
    const std::string line = trimmed(lines->front());
    if (line.empty()) return std::nullopt;
    return line;
}

// "libjemalloc2 5.3.0-1": the Debian package that holds exactly this file, and its version.
// dpkg-query -S takes its argument as a pattern (a name with * or ? matches other files), so
// only an answer for this very path counts: "libjemalloc2:amd64: /usr/lib/.../libjemalloc.so.2".
std::optional<std::string> packageOf(const std::string& library) {
    std::error_code error;
    // Up to three spellings of one file are tried in turn, since the package database may know it
    // by another than the one given. If the path cannot be resolved, only the given one is tried.
    std::vector<std::string> candidates = {library};
    const fs::path real = fs::canonical(library, error);
    if (!error) {
        if (real.string() != library) candidates.push_back(real.string());
        // Merged /usr: dpkg may know the file under /lib.
        if (real.string().rfind("/usr/lib/", 0) == 0) candidates.push_back(real.string().substr(4));
    }
    for (const std::string& candidate : candidates) {
        const auto answers = commandLines("dpkg-query -S -- " + shellQuoted(candidate) + " 2>/dev/null");
        if (!answers) continue;
        for (const std::string& answer : *answers) {
            // Searches for the last colon with a blank, since an owner may carry its architecture
            // after a bare colon. "libjemalloc2:amd64: /usr/lib/x.so" splits into the owner
            // "libjemalloc2:amd64" and the path; the package is then "libjemalloc2".
            const std::size_t separator = answer.rfind(": ");
            if (separator == std::string::npos || answer.substr(separator + 2) != candidate) continue;
            const std::string owners = answer.substr(0, separator);
            const std::string package = owners.substr(0, owners.find_first_of(":,"));
            // Keeps the architecture in the query, so that it asks about one installed variant,
            // and takes the first of several owners. The single quotes stop the shell from
            // expanding ${Version}, which dpkg-query fills in. If this query fails, the bare
            // package name is still returned.
            const std::optional<std::string> version = commandLine(
                "dpkg-query -W -f='${Version}' -- " + shellQuoted(owners.substr(0, owners.find(", "))) + " 2>/dev/null");
            return version ? package + " " + *version : package;
        }
    }
    return std::nullopt;
}

// Whether the process has the file mapped (/proc/self/maps names each mapped file's path).
bool isMapped(const std::string& maps, const std::string& file) {
    // Only a whole path counts: the blank before it rules out the tail of a longer path, the line
    // end after it rules out libfoo.so within libfoo.so.2. The file name must not be empty, or the
    // search would never advance.
    std::size_t at = 0;
    while ((at = maps.find(file, at)) != std::string::npos) {
        const bool startsPath = at > 0 && maps[at - 1] == ' ';
        const bool endsLine = at + file.size() == maps.size() || maps[at + file.size()] == '\n';
        if (startsPath && endsLine) return true;
        at += file.size();
    }
    return false;
}

// Looks on the running system and not under the root prefix, as dpkg-query answers for the running
// system too.
std::optional<std::string> cLibraryFile() {
    for (const char* path : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6", "/lib64/libc.so.6"}) {
        std::error_code error;
        if (fs::exists(path, error)) return std::string(path);
    }
    return std::nullopt;
}

}  // namespace

namespace {

// user, nice, system, idle, iowait, irq, softirq and steal of the first "cpu" line, or none.
std::optional<std::vector<unsigned long long>> cpuTimes(const std::string& stat) {
    // The blank after "cpu" picks the line that sums all CPUs and refuses "cpu0". Fewer than eight
    // numbers give none; the guest times after the eighth stay unread, being contained in user and
    // nice already.
    if (stat.rfind("cpu ", 0) != 0) return std::nullopt;
    std::istringstream line(stat.substr(4, stat.find('\n') - 4));
    std::vector<unsigned long long> times(8);
    for (unsigned long long& time : times) {
        if (!(line >> time)) return std::nullopt;
    }
    return times;
}

}  // namespace

// Divides the growth of steal by the growth of all eight counters. Growths of 60, 0, 20, 900, 0,
// 0, 0 and 20 ticks add up to 1000, so the share is "0.020".
std::optional<std::string> stealShare(const std::string& before, const std::string& after) {
    const auto first = cpuTimes(before), second = cpuTimes(after);
    if (!first || !second) return std::nullopt;
    unsigned long long total = 0;
    for (std::size_t index = 0; index < first->size(); ++index) {
        // The counters are unsigned, so one that went backwards would wrap to a huge difference.
        // The pair of readings is given up instead.
        if ((*second)[index] < (*first)[index]) return std::nullopt;
        total += (*second)[index] - (*first)[index];
    }
    if (total == 0) return std::nullopt;
    char share[32];
    std::snprintf(share, sizeof share, "%.3f", static_cast<double>((*second)[7] - (*first)[7]) / static_cast<double>(total));
    return std::string(share);
}

std::optional<double> busyCpuSeconds(const std::string& stat, long ticksPerSecond) {
    const auto times = cpuTimes(stat);
    if (!times || ticksPerSecond <= 0) return std::nullopt;
    // Picks the counters by their place in cpuTimes' result. "cpu 300 0 100 5000 20 10 40 7" at
    // 100 ticks per second gives 300 + 0 + 100 + 10 + 40 = 450 ticks, or 4.5 seconds.
    const unsigned long long busy = (*times)[0] + (*times)[1] + (*times)[2] + (*times)[5] + (*times)[6];
    return static_cast<double>(busy) / static_cast<double>(ticksPerSecond);
}

std::optional<std::string> bracketedChoice(const std::string& text) {
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']', open);
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

std::optional<std::string> meminfoBytes(const std::string& meminfo, const std::string& field) {
    const std::optional<std::string> value = fieldOf(meminfo, field);
    if (!value) return std::nullopt;
    // Cuts off the unit and insists on digits, because stoull throws on text without a number.
    // "24588844 kB" becomes 24588844 * 1024 = 25178976256.
    const std::string kib = value->substr(0, value->find(' '));
    if (kib.empty() || kib.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::to_string(std::stoull(kib) * 1024);
}

// The version 1 memory line wins wherever it stands, because it returns at once while the unified
// line is only remembered. "0::/b" followed by "5:cpu,memory:/a" gives "v1:/a"; "0::/b" alone
// gives "v2:/b".
std::optional<std::string> memoryCgroup(const std::string& cgroupFile) {
    std::istringstream lines(cgroupFile);
    std::optional<std::string> unified;
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-ID:controllers:path
        const std::size_t first = line.find(':');
        // Only two colons are looked for, so a path with colons of its own stays whole.
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) {
            if (name == "memory") return "v1:" + path;
        }
        if (line.compare(0, first, "0") == 0 && controllers.empty()) unified = "v2:" + path;
    }
    return unified;
}

// The threshold is compared as text, which orders numbers of equal length correctly. With 4 KiB
// pages version 1 shows 9223372036854771712, which lies above it and reads "none"; 8589934592 has
// only 10 digits and is returned as it is.
std::string cgroupLimit(const std::string& text) {
    if (text == "max") return "none";
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return text;
    // Version 1 says "no limit" with the largest page-aligned count its counter holds.
    if (text.size() >= 19 && text >= std::string("9223372036854000000")) return "none";
    return text;
}

// Writes the mask as ranges, stretching each run while the next bit is set. Mask 0x17 has bits 0,
// 1, 2 and 4, so mode 3 gives "interleave 0-2,4". Modes 0 and 4 ignore the mask.
std::string memoryPolicyText(int mode, unsigned long nodeMask) {
    std::string nodes;
    for (int node = 0; node < static_cast<int>(8 * sizeof nodeMask); ++node) {
        if (!(nodeMask & (1UL << node))) continue;
        int last = node;
        while (last + 1 < static_cast<int>(8 * sizeof nodeMask) && (nodeMask & (1UL << (last + 1)))) ++last;
        nodes += (nodes.empty() ? "" : ",") + std::to_string(node) + (last > node ? "-" + std::to_string(last) : "");
        node = last;
    }
    switch (mode) {
        case 0: return "default";
        case 1: return "preferred " + nodes;
        case 2: return "bind " + nodes;
        case 3: return "interleave " + nodes;
        case 4: return "local";
        default: return "mode " + std::to_string(mode) + " " + nodes;
    }
}

HostFacts readHostFacts(const FactSources& sources) {
    HostFacts facts;
    const std::string& root = sources.root;
    // Writes a fact only when there is a value, so a failed read leaves its entry untouched and
    // the later facts are still read.
    const auto set = [&](Fact fact, const std::optional<std::string>& value) {
        if (value) facts[fact] = value;
    };
    set(Fact::Host, firstLine(root + "/proc/sys/kernel/hostname"));
    if (const std::optional<std::string> cpuinfo = readText(root + "/proc/cpuinfo")) set(Fact::CpuModel, fieldOf(*cpuinfo, "model name"));
    readTopology(root, facts);
    set(Fact::NumaNodes, numaNodes(root));
    if (const std::optional<std::string> meminfo = readText(root + "/proc/meminfo")) {
        set(Fact::MemoryTotal, meminfoBytes(*meminfo, "MemTotal"));
        set(Fact::MemoryAvailable, meminfoBytes(*meminfo, "MemAvailable"));
        set(Fact::SwapTotal, meminfoBytes(*meminfo, "SwapTotal"));
    }
    if (const std::optional<std::string> thp = firstLine(root + "/sys/kernel/mm/transparent_hugepage/enabled")) {
        set(Fact::TransparentHugepages, bracketedChoice(*thp));
    }
    if (const std::optional<std::string> defrag = firstLine(root + "/sys/kernel/mm/transparent_hugepage/defrag")) {
        set(Fact::TransparentHugepagesDefrag, bracketedChoice(*defrag));
    }
    set(Fact::OvercommitMemory, firstLine(root + "/proc/sys/vm/overcommit_memory"));
    set(Fact::CgroupMemoryLimit, cgroupMemoryLimit(root));
    set(Fact::Kernel, firstLine(root + "/proc/sys/kernel/osrelease"));
    set(Fact::CLibrary, sources.cLibrary.empty() ? std::nullopt : std::optional<std::string>(sources.cLibrary));
    // The allocator: the first library preloaded, or none (the C library's malloc).
    const std::string preloaded = trimmed(sources.preloaded.substr(0, sources.preloaded.find_first_of(": ")));
    std::error_code error;
    // The preload is a path of the running process, so it gets no root prefix. If it cannot be
    // resolved, error is set and the name is reported as given.
    const fs::path library = preloaded.empty() ? fs::path() : fs::canonical(preloaded, error);
    set(Fact::AllocatorLibrary, preloaded.empty() ? std::string("none") : error ? preloaded : library.string());
    if (sources.askPackageManager) {
        // The package of the library this process really loaded: a preload that did not load
        // (the dynamic loader only warns) has no package.
        std::optional<std::string> file = preloaded.empty() ? cLibraryFile() : std::optional<std::string>(library.string());
        if (!preloaded.empty()) {
            const std::optional<std::string> maps = readText(root + "/proc/self/maps");
            // The maps list resolved paths, hence the canonical name. error is tested first
            // because library is empty after a failed lookup, which isMapped cannot take. Clearing
            // file skips the package query.
            if (error || !maps || !isMapped(*maps, library.string())) file = std::nullopt;
        }
        if (file) set(Fact::AllocatorPackage, packageOf(*file));
    }
    set(Fact::MpiLibrary, sources.mpiLibrary.empty() ? std::nullopt
                                                  : std::optional<std::string>(trimmed(sources.mpiLibrary.substr(
                                                        0, sources.mpiLibrary.find('\n')))));
    set(Fact::CpuGovernor, firstLine(root + "/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"));
    if (const std::optional<std::string> status = readText(root + "/proc/self/status")) {
        set(Fact::CpusAllowed, fieldOf(*status, "Cpus_allowed_list"));
        set(Fact::MemoryNodesAllowed, fieldOf(*status, "Mems_allowed_list"));
    }
    set(Fact::MemoryPolicy, sources.memoryPolicy);
    if (const std::optional<std::string> load = firstLine(root + "/proc/loadavg")) set(Fact::LoadAverage, load->substr(0, load->find(' ')));
    // CPU steal over a moment: time the hypervisor gave to other guests while this one waited.
    if (const std::optional<std::string> before = readText(root + "/proc/stat")) {
        // Holds up the caller for the whole sample. The counters move in ticks, so a very short
        // sample may show no growth and leave the fact unknown.
        std::this_thread::sleep_for(std::chrono::milliseconds(sources.stealSampleMilliseconds));
        if (const std::optional<std::string> after = readText(root + "/proc/stat")) set(Fact::CpuSteal, stealShare(*before, *after));
    }
    return facts;
}

