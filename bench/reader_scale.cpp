// The reader of results files at the scale of real folders: it writes made-up results files
// with the benchmark's own report writers into a scratch folder, runs cluster-membench-results
// on them several times in fresh processes, and prints the median wall time and the largest
// peak resident memory of each case. Nothing is asserted: the figures go to the README.
//
// Usage: membench_reader_scale [repetitions] [case...]    (default 5 repetitions, every case)

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "records/host_facts_record.h"
#include "report/baseline_report.h"
#include "report/cluster_report.h"
#include "report/results_file.h"

namespace fs = std::filesystem;

namespace {

// The results file of one made-up job of `processes` ranks, `perHost` to a host, whose figures
// vary a little from rank to rank and run to run.
std::string resultsText(int processes, int perHost, int run) {
    // The channel keeps pointers to both streams, so they must outlive every write below. Only the
    // file stream's text is returned; what goes to the console stream is dropped.
    std::ostringstream console, file;
    ReportChannel channel{&console, &file};
    const auto spentOf = [&](int rank, WorkloadKind kind) {
        const PerWorkload<double> base{0.25, 0.6, 0.068};
        // The factor runs from 1.00 to 1.10 in steps of 0.01 and depends only on rank and run, so
        // the same arguments give the same figures in every case. Rank 1 of run 0 gives 7 % 11 =
        // 7, so a base of 0.25 s becomes 0.2675 s.
        return base[kind] * (1.0 + 0.01 * ((rank * 7 + run * 3) % 11));
    };
    writeBaselinePreamble(channel, processes);
    // Kept from the baseline section because each cluster section's totals need the rate of the
    // same workload again.
    double baselineRates[kWorkloadCount];
    for (WorkloadKind kind : kWorkloadOrder) {
        const PhaseFigures figures = figuresFromReadings(0.0, spentOf(0, kind));
        baselineRates[workloadIndex(kind)] = figures.operationsPerSecond;
        writeBaselineFigures(channel, kind, figures);
    }
    // A single process has no workers, so its file ends after the baseline section.
    if (processes == 1) return file.str();
    for (WorkloadKind kind : kWorkloadOrder) {
        ClusterTotals totals;
        writeClusterOpening(channel, kind);
        // Rank 0 only supplies the baseline; the worker groups start at rank 1, which is why the
        // totals are given processes - 1.
        for (int rank = 1; rank < processes; ++rank) {
            char host[32];
            // Integer division fills one host before the next: with 8 to a host, ranks 1 to 8 are
            // on node0001 and rank 9 starts node0002. 4097 processes have 4096 workers, hence 512
            // hosts.
            std::snprintf(host, sizeof host, "node%04d", (rank - 1) / perHost + 1);
            const PhaseFigures figures = figuresFromReadings(0.0, spentOf(rank, kind));
            writeWorkerGroup(channel, kind, totals, {rank, host, figures.spentSeconds, figures.operationsPerSecond});
        }
        writeClusterTotals(channel, kind, totals, baselineRates[workloadIndex(kind)], processes - 1);
    }
    return file.str();
}

// `runs` results files of one job shape in a folder, each named for a second of its own.
void writeRuns(const fs::path& folder, int runs, int processes, int perHost) {
    fs::create_directories(folder);
    for (int run = 0; run < runs; ++run) {
        const std::string text = resultsText(processes, perHost, run);
        // Adding the run number moves the time on by one second per file, which keeps the files of
        // one folder from overwriting each other. The stream is a temporary, so each file is
        // flushed and closed before the next one is made.
        std::ofstream(folder / composeResultsFileName("node0000", std::time_t{1767225600} + run), std::ios::binary)
            << text;
    }
}

// Runs the reader once, its standard output into a file (to prepare a case).
void runReader(const std::vector<std::string>& arguments, const fs::path& output) {
    // The command goes through a shell because the output is redirected; the single quotes keep a
    // path with spaces in one word.
    std::string command = std::string("'") + MEMBENCH_READER_PATH + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " > '" + output.string() + "'";
    // A failed preparation is only reported here; the caller carries on with its case.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "preparing failed: %s\n", command.c_str());
}

// One run of `hosts` + 1 ranks, each worker on a host of its own, with every rank's facts
// record beside it (each host a little different).
void writeRunWithFacts(const fs::path& folder, int hosts) {
    // One worker to a host puts rank r on host r, which is the name the loop below gives to the
    // facts record of rank r. Rank 0 gets node0000, the host that writeRuns puts in the file name.
    writeRuns(folder, 1, hosts + 1, 1);
    for (int rank = 0; rank <= hosts; ++rank) {
        HostFacts facts;
        char host[32];
        std::snprintf(host, sizeof host, "node%04d", rank == 0 ? 0 : rank);
        facts[Fact::Host] = host;
        // Every 97th rank, starting with rank 0, reports the other kernel, so the hosts don't all
        // agree: with 2000 hosts that is 21 of the 2001 records.
        facts[Fact::Kernel] = rank % 97 == 0 ? "6.1.0-old" : "6.1.0-18-amd64";
        // The LL suffixes keep the sum in 64 bits; the base alone is beyond what a 32-bit int
        // holds.
        facts[Fact::MemoryAvailable] = std::to_string(20000000000LL + rank * 1000LL);
        facts[Fact::LoadAverage] = "0.1" + std::to_string(rank % 10);
        std::ofstream(folder / factsFileName(rank), std::ios::binary) << hostFactsJson(facts, rank) << "\n";
    }
}

// A health check's record of `nodes` nodes, one run of 2 processes each, and its reference.
void writeHealthCheck(const fs::path& at, int nodes) {
    fs::create_directories(at);
    std::ofstream outcomes(at / "outcomes.tsv", std::ios::binary);
    for (int node = 1; node <= nodes; ++node) {
        char name[32];
        std::snprintf(name, sizeof name, "node%04d", node);
        const fs::path folder = at / name / "run-1";
        fs::create_directories(folder);
        // With two processes the only worker is on node0001, a name the loop below replaces by
        // this node's. The node number serves as the run number, so figures differ between nodes
        // and repeat every 11 nodes.
        std::string text = resultsText(2, 1, node);
        // Rank 0 and the worker on the node itself.
        for (std::size_t place = text.find("node0001"); place != std::string::npos;
             place = text.find("node0001", place + 1)) {
            // The search goes on one character further, not at the same place: for node 1 the new
            // name equals the old one, and the loop would otherwise find it forever.
            text.replace(place, 8, name);
        }
        std::ofstream(folder / composeResultsFileName(name, std::time_t{1767225600}), std::ios::binary) << text;
        // The run's folder is written relative to the folder that holds outcomes.tsv.
        outcomes << name << '\t' << name << '\t' << name << "/run-1\tok\n";
    }
    // Must come before the reader starts: lines still in this stream's buffer would be missing
    // from the file that the other process reads.
    outcomes.close();
    // The reference is made from the same outcomes the case later checks against it.
    runReader({"reference", "--outcomes", (at / "outcomes.tsv").string()}, at / "ref.json");
}

// What one child process cost. The wall time covers its start and exit too, and status is the exit
// code, or 128 plus the signal number if a signal ended it.
struct Measurement {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
    long peakKib = 0;
    int status = 0;
};

// One run of a program (the reader, or the floor) with standard output thrown away.
Measurement measureOnce(const std::string& program, const std::vector<std::string>& arguments) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        // Only standard output is thrown away; the program's error messages still reach the
        // terminal.
        dup2(null, 1);
        std::vector<char*> argv;
        // A copy of its own, because execv takes pointers to non-const characters. The copy and
        // the caller's arguments stay alive until the program is replaced.
        std::string path = program;
        argv.push_back(path.data());
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit leaves without flushing output buffers copied from
        // the parent, which would print their text twice.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children so far, so a big case would hide the smaller ones after it.
    wait4(child, &status, 0, &usage);
    Measurement measurement;
    measurement.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measurement.peakKib = usage.ru_maxrss;
    // User and system time are added, whole seconds and microseconds apart: 1 s + 900000 us of
    // user time and 200000 us of system time make 2.1 s.
    measurement.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    measurement.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return measurement;
}

// `depth` folders "d" nested one in another under `folder`, made through descriptors (their
// path is longer than any path the system takes).
void nestFolders(const fs::path& folder, int depth) {
    // The folder must exist already; if it can't be opened, the loop doesn't run.
    int parent = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && parent >= 0; ++level) {
        mkdirat(parent, "d", 0755);
        const int child = openat(parent, "d", O_RDONLY | O_DIRECTORY);
        // Closing each level once the next is open keeps at most two descriptors in use, so the
        // depth isn't bounded by the limit on open files. At two characters a level, 3000 levels
        // make a path of 6000 characters, past Linux's 4096.
        close(parent);
        parent = child;
    }
    if (parent >= 0) close(parent);
}

// Removes a tree however deep (rm walks it through descriptors).
void removeTree(const fs::path& folder) {
    // With -f a folder that doesn't exist is no error, so main can also call this before a case
    // has made anything.
    const std::string command = "rm -rf '" + folder.string() + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder.c_str());
}

// One row of the printed table. prepare builds the input under the scratch folder, then arguments
// gives the command line for that same folder. Cases are filled in by position, so one that names
// another program must spell out the expected status before it.
struct Case {
    std::string name;
    std::string what;
    std::function<void(const fs::path&)> prepare;
    std::function<std::vector<std::string>(const fs::path&)> arguments;
    int expectedStatus = 0;  // 1 for an input the reader must refuse
    std::string program = MEMBENCH_READER_PATH;  // or the floor (membench_reader_floor)
};

std::vector<Case> cases() {
    std::vector<Case> all;
    all.push_back({"summary-20x4097", "summary of 20 runs x 4097 ranks on 512 hosts",
                   [](const fs::path& at) { writeRuns(at / "runs", 20, 4097, 8); },
                   [](const fs::path& at) { return std::vector<std::string>{"summary", (at / "runs").string()}; }});
    // The reader against the least a summary must do, on the same 100 files of 4097 ranks.
    all.push_back({"summary-100x4097", "summary of 100 runs x 4097 ranks on 512 hosts",
                   [](const fs::path& at) { writeRuns(at / "runs", 100, 4097, 8); },
                   [](const fs::path& at) { return std::vector<std::string>{"summary", (at / "runs").string()}; }});
    all.push_back({"floor-100x4097", "the floor (membench_reader_floor) on the same files",
                   [](const fs::path& at) { writeRuns(at / "runs", 100, 4097, 8); },
                   [](const fs::path& at) {
                       std::vector<std::string> files;
                       // The floor takes files, not folders, so they are listed here once prepare
                       // has made them. Sorting gives every repetition the same order, which a
                       // directory listing doesn't promise.
                       for (const auto& entry : fs::directory_iterator(at / "runs")) files.push_back(entry.path().string());
                       std::sort(files.begin(), files.end());
                       return files;
                   },
                   0, MEMBENCH_FLOOR_PATH});
    all.push_back({"prometheus-20x4097", "the same summary in Prometheus's text format",
                   [](const fs::path& at) { writeRuns(at / "runs", 20, 4097, 8); },
                   [](const fs::path& at) {
                       return std::vector<std::string>{"summary", "--format", "prometheus", (at / "runs").string()};
                   }});
    all.push_back({"compare-100x4097", "compare of 2 labels x 50 runs x 4097 ranks on 512 hosts",
                   [](const fs::path& at) {
                       // Both labels are made with the same arguments, so their figures are equal.
                       writeRuns(at / "glibc", 50, 4097, 8);
                       writeRuns(at / "jemalloc", 50, 4097, 8);
                   },
                   [](const fs::path& at) {
                       return std::vector<std::string>{"compare", (at / "glibc").string(), (at / "jemalloc").string()};
                   }});
    all.push_back({"check-100x4097", "check of 100 runs x 4097 ranks on 512 hosts against their reference",
                   [](const fs::path& at) {
                       writeRuns(at / "runs", 100, 4097, 8);
                       runReader({"reference", (at / "runs").string()}, at / "ref.json");
                   },
                   [](const fs::path& at) {
                       return std::vector<std::string>{"check", "--reference", (at / "ref.json").string(),
                                                       (at / "runs").string()};
                   }});
    all.push_back({"summary-64000-hosts", "summary of one run of 64001 ranks, each worker on a host of its own",
                   [](const fs::path& at) { writeRuns(at / "runs", 1, 64001, 1); },
                   [](const fs::path& at) { return std::vector<std::string>{"summary", (at / "runs").string()}; }});
    all.push_back({"reference-of-brackets", "check against a 60 MiB reference made only of '[' (refused)",
                   [](const fs::path& at) {
                       writeRuns(at / "runs", 1, 3, 1);
                       // 60u << 20 is 62,914,560 opening brackets, none of them closed. The runs
                       // beside the file are ordinary ones, so the refusal expected here comes
                       // from the reference.
                       std::ofstream(at / "ref.json", std::ios::binary) << std::string(60u << 20, '[');
                   },
                   [](const fs::path& at) {
                       return std::vector<std::string>{"check", "--reference", (at / "ref.json").string(),
                                                       (at / "runs").string()};
                   },
                   1});
    for (int depth : {3000, 4000}) {
        // The lambdas copy the loop's variable, here and in the loops below, because main calls
        // them after the loop has ended.
        all.push_back({"nested-" + std::to_string(depth),
                       "summary of a folder holding one run and " + std::to_string(depth) +
                           " folders nested one in another (another user's, in a shared folder)",
                       [depth](const fs::path& at) {
                           writeRuns(at / "shared", 1, 2, 1);
                           nestFolders(at / "shared", depth);
                       },
                       [](const fs::path& at) { return std::vector<std::string>{"summary", (at / "shared").string()}; }});
    }
    for (int files : {2500, 5000, 10000}) {
        all.push_back({"one-folder-" + std::to_string(files),
                       "summary of " + std::to_string(files) + " results files of 2 processes in one folder",
                       [files](const fs::path& at) { writeRuns(at / "cron", files, 2, 1); },
                       [](const fs::path& at) { return std::vector<std::string>{"summary", (at / "cron").string()}; }});
    }
    // Each size doubles the one before, so a time that more than doubles from row to row shows a
    // cost that grows faster than the number of hosts.
    for (int hosts : {2000, 4000, 8000}) {
        all.push_back({"facts-csv-" + std::to_string(hosts), "facts --format csv of one run on " +
                                                                 std::to_string(hosts) + " hosts, each recorded",
                       [hosts](const fs::path& at) { writeRunWithFacts(at / "run", hosts); },
                       [](const fs::path& at) {
                           return std::vector<std::string>{"facts", "--format", "csv", (at / "run").string()};
                       }});
        all.push_back({"check-outcomes-" + std::to_string(hosts),
                       "check --outcomes of a health check of " + std::to_string(hosts) + " good nodes",
                       [hosts](const fs::path& at) { writeHealthCheck(at, hosts); },
                       [](const fs::path& at) {
                           return std::vector<std::string>{"check", "--reference", (at / "ref.json").string(),
                                                           "--outcomes", (at / "outcomes.tsv").string(), "--role",
                                                           "worker", "--format", "drain"};
                       }});
        all.push_back({"summary-" + std::to_string(hosts) + "-folders",
                       "summary of " + std::to_string(hosts) + " folders given one by one, a run in each",
                       [hosts](const fs::path& at) {
                           for (int folder = 0; folder < hosts; ++folder) {
                               writeRuns(at / "runs" / ("f" + std::to_string(folder)), 1, 2, 1);
                           }
                       },
                       [hosts](const fs::path& at) {
                           std::vector<std::string> arguments = {"summary"};
                           for (int folder = 0; folder < hosts; ++folder) {
                               // These paths must match the ones prepare makes. With 8000 folders
                               // the reader gets 8001 arguments.
                               arguments.push_back((at / "runs" / ("f" + std::to_string(folder))).string());
                           }
                           return arguments;
                       }});
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument is taken as the count even if it isn't a number: atoi then gives 0, which
    // is raised to 1. To choose cases, a count must come before their names.
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // min keeps the start within the array: without arguments both ends are argv + 1 and the list
    // is empty, which selects every case.
    std::vector<std::string> wanted(argv + std::min(argc, 2), argv + argc);
    std::printf("%-22s %10s %10s %12s  %s\n", "case", "median s", "cpu s", "peak MiB", "what");
    // CPU seconds and peak MiB of the summary of 100 x 4097 and of the floor, for their ratio.
    double summaryCpu = 0, summaryMib = 0, floorCpu = 0, floorMib = 0;
    for (const Case& c : cases()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end()) continue;
        // The process number keeps two benchmarks running at once out of each other's folder.
        const fs::path scratch = fs::temp_directory_path() / ("membench-reader-scale-" + std::to_string(getpid()));
        removeTree(scratch);
        c.prepare(scratch);
        std::vector<double> seconds, cpuSeconds;
        long peakKib = 0;
        int status = c.expectedStatus;
        for (int repetition = 0; repetition < repetitions; ++repetition) {
            // The argument list is built before measureOnce starts its clock, so listing thousands
            // of files isn't timed.
            const Measurement measurement = measureOnce(c.program, c.arguments(scratch));
            seconds.push_back(measurement.seconds);
            cpuSeconds.push_back(measurement.cpuSeconds);
            peakKib = std::max(peakKib, measurement.peakKib);
            // One repetition with another status is enough to mark the whole row as failed.
            if (measurement.status != c.expectedStatus) status = measurement.status;
        }
        removeTree(scratch);
        std::sort(seconds.begin(), seconds.end());
        std::sort(cpuSeconds.begin(), cpuSeconds.end());
        // Index size / 2 of the sorted times is the median for an odd count, and the upper of the
        // two middle values for an even one. Wall and CPU times are sorted apart, so the two
        // medians may come from different repetitions.
        std::printf("%-22s %10.3f %10.3f %12.1f  %s%s\n", c.name.c_str(), seconds[seconds.size() / 2],
                    cpuSeconds[cpuSeconds.size() / 2],
                    static_cast<double>(peakKib) / 1024.0, c.what.c_str(),
                    status == c.expectedStatus ? "" : " (the reader FAILED)");
        // Shows each row as soon as its case is done, even when the output goes to a pipe or file.
        std::fflush(stdout);
        const double cpu = cpuSeconds[cpuSeconds.size() / 2];
        const double mib = static_cast<double>(peakKib) / 1024.0;
        if (c.name == "summary-100x4097") summaryCpu = cpu, summaryMib = mib;
        if (c.name == "floor-100x4097") floorCpu = cpu, floorMib = mib;
    }
    // Both cases must have run for a comparison; a list of chosen cases may leave one out, and its
    // figures then stay 0. A floor of 10 MiB would allow the summary 2 x 10 + 16 = 36 MiB.
    if (summaryCpu > 0 && floorCpu > 0 && floorMib > 0) {
        std::printf("summary against the floor: %.2f x its CPU (goal <= 2), %.1f MiB against 2 x %.1f + 16 = %.1f MiB\n",
                    summaryCpu / floorCpu, summaryMib, floorMib, 2 * floorMib + 16);
    }
    return 0;
}
