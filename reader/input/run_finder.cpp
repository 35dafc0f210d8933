#include "reader/input/run_finder.h"

#include "reader/input/group_key.h"
#include "records/host_facts_record.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "reader/input/input_file.h"
#include "reader/input/results_parser.h"
#include "report/report_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kLargestMemoryFile = 64;  // "123456\n" with room to spare

bool isResultsFileName(const fs::path& file) {
    return file.filename().string().rfind(kResultsFilePrefix, 0) == 0;
}

// The rank of "<prefix><r><suffix>" ("peak-rss.rank-3.txt"), or -1 for any other name.
int rankFileRank(const std::string& name, const std::string& prefix, const std::string& suffix) {
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return -1;
    }
    const std::string rankText = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (rankText.size() > 9 || rankText.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(rankText.c_str());
}

// The same text for every path that reaches the same file: device and inode (the path itself
// where the file cannot be reached, so that it stays a run of its own and is reported).
std::string fileIdentity(const fs::path& file) {
#if defined(_WIN32)
    std::error_code error;
    const fs::path canonical = fs::canonical(file, error);
    return error ? "?" + fs::absolute(file).lexically_normal().string() : canonical.string();
#else
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) return "?" + fs::absolute(file).lexically_normal().string();
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
#endif
}

std::string canonicalFolder(const fs::path& folder) {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder.empty() ? fs::path(".") : folder, error);
    fs::path canonical = fs::weakly_canonical(absolute, error);
    if (!canonical.has_filename() && canonical.has_relative_path()) canonical = canonical.parent_path();
    return canonical.string();
}

// What is gathered while the paths are walked.
struct Walk {
    std::vector<RunFolder> folders;
    std::unordered_map<std::string, std::size_t> folderIndex;  // by canonical path
    std::unordered_map<std::string, std::string> canonicalOf;  // folder as reached -> canonical
    std::vector<std::set<std::string>> folderFiles;            // identities of each folder's results files
    std::set<std::string> scanned;                             // canonical folders read whole
    std::vector<std::string> notes;                            // what was left unread
};

std::size_t folderOf(Walk& walk, const fs::path& reached) {
    const std::string key = reached.string();
    auto known = walk.canonicalOf.find(key);
    if (known == walk.canonicalOf.end()) known = walk.canonicalOf.emplace(key, canonicalFolder(reached)).first;
    const auto found = walk.folderIndex.emplace(known->second, walk.folders.size());
    if (found.second) {
        walk.folders.push_back(RunFolder{known->second, 0, {}});
        walk.folderFiles.emplace_back();
    }
    return found.first->second;
}

// One entry of a folder: a results file (its identity counted in its folder) or a memory file.
void noteEntry(Walk& walk, std::size_t folder, const fs::path& entry) {
    const std::string name = entry.filename().string();
    if (isResultsFileName(name)) {
        walk.folderFiles[folder].insert(fileIdentity(entry));
        return;
    }
    std::error_code error;
    const int memoryRank = rankFileRank(name, "peak-rss.rank-", ".txt");
    if (memoryRank >= 0 && fs::is_regular_file(entry, error)) walk.folders[folder].memoryFiles[memoryRank] = entry.string();
    const int factsRank = rankFileRank(name, kFactsFilePrefix, kFactsFileSuffix);
    if (factsRank >= 0 && fs::is_regular_file(entry, error)) walk.folders[folder].factsFiles[factsRank] = entry.string();
}

// The folder of a file given by itself, read once (not into its subfolders).
void scanFolderOf(Walk& walk, const fs::path& file, std::size_t folder) {
    if (!walk.scanned.insert(walk.folders[folder].path).second) return;
    std::error_code error;
    const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    for (fs::directory_iterator entry(parent, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        noteEntry(walk, folder, entry->path());
    }
}

// Every results file under a folder, at any depth, in name order; each folder it passes is
// read once, as it passes.
std::vector<std::pair<std::string, std::size_t>> walkFolder(Walk& walk, const std::string& path,
                                                            EmptyFolders emptyFolders) {
    std::vector<std::pair<std::string, std::size_t>> files;
    std::error_code error;
    std::size_t leftOut = 0;
    fs::recursive_directory_iterator entry(path, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        std::error_code typeError;
        if (entry->is_directory(typeError)) {
            // Nothing below the depth limit is opened: the walk's cost stays linear in the entries.
            if (entry.depth() + 1 >= kDeepestFolder) {
                entry.disable_recursion_pending();
                ++leftOut;
            }
            continue;
        }
        const std::size_t folder = folderOf(walk, entry->path().parent_path());
        walk.scanned.insert(walk.folders[folder].path);
        noteEntry(walk, folder, entry->path());
        if (isResultsFileName(entry->path())) files.emplace_back(entry->path().string(), folder);
    }
    if (error) throw InputError(path, 0, "cannot be read: " + error.message());
    if (leftOut != 0) {
        walk.notes.push_back(path + ": " + std::to_string(leftOut) + (leftOut == 1 ? " folder" : " folders") + " " +
                             std::to_string(kDeepestFolder) + " levels below it left unread (the walk goes no deeper)");
    }
    if (files.empty() && emptyFolders == EmptyFolders::Refuse) {
        throw InputError(path, 0, "no results file of cluster-membench in this folder");
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The last `count` components of a canonical path, joined by '/'.
std::string pathEnd(const fs::path& path, std::size_t count) {
    std::vector<std::string> parts;
    for (const fs::path& part : path) {
        if (!part.empty() && part != "/" && part.string() != path.root_name().string()) parts.push_back(part.string());
    }
    if (parts.empty()) return path.string();
    count = std::min(count, parts.size());
    std::string end;
    for (std::size_t index = parts.size() - count; index < parts.size(); ++index) {
        end += (end.empty() ? "" : "/") + parts[index];
    }
    return end;
}

// A label per labelling folder: its name, or where folders of one name differ, the shortest end
// of its path that no other such folder shares. Ends are counted per length, not compared pair
// by pair: a folder whose end of one length is its own keeps it, and its longer ends are its own
// too, so only the folders that still share an end go on to the next length.
std::unordered_map<std::string, std::string> labelsFor(const std::vector<std::string>& folders) {
    std::unordered_map<std::string, std::string> labels;
    std::vector<std::string> pending = folders;
    for (std::size_t count = 1; !pending.empty(); ++count) {
        std::vector<std::string> ends;
        ends.reserve(pending.size());
        std::unordered_map<std::string, std::size_t> sharing;
        for (const std::string& folder : pending) {
            ends.push_back(pathEnd(folder, count));
            ++sharing[ends.back()];
        }
        std::vector<std::string> still;
        for (std::size_t index = 0; index < pending.size(); ++index) {
            if (sharing[ends[index]] == 1 || ends[index] == pathEnd(pending[index], count + 1)) {
                labels[pending[index]] = ends[index];
            } else {
                still.push_back(pending[index]);
            }
        }
        pending.swap(still);
    }
    return labels;
}

// Keeps the first path of each file, or the first that is not a symbolic link: the file's own
// name says its run's host and time.
std::vector<RunSource> countedOnce(const std::vector<RunSource>& sources) {
    std::vector<RunSource> kept;
    std::unordered_map<std::string, std::size_t> byIdentity;
    for (const RunSource& source : sources) {
        const auto found = byIdentity.emplace(fileIdentity(source.file), kept.size());
        if (found.second) {
            kept.push_back(source);
            continue;
        }
        std::error_code error;
        RunSource& first = kept[found.first->second];
        if (fs::is_symlink(first.file, error) && !fs::is_symlink(source.file, error)) {
            first.file = source.file;
            first.folder = source.folder;
        }
    }
    return kept;
}

std::map<int, double> memoryOf(const RunFolder& folder, int processes) {
    std::map<int, double> kib;
    for (const auto& [rank, file] : folder.memoryFiles) {
        if (rank >= processes) continue;
        // A figure of a few digits: read as every input is, never through a link, at most a line.
        std::string text;
        try {
            text = readInputFile(file, kLargestMemoryFile, "a figure of memory", LinkAtName::Refuse);
        } catch (const InputError&) {
            continue;
        }
        std::istringstream in(text);
        double value = 0;
        if (in >> value && value >= 0 && value < 1e15) kib[rank] = value;
    }
    return kib;
}

std::map<int, RankFacts> rankFactsOf(const RunFolder& folder, int processes, std::vector<std::string>& notes) {
    std::map<int, RankFacts> facts;
    for (const auto& [rank, file] : folder.factsFiles) {
        if (rank >= processes) continue;
        try {
            facts[rank] = readFactsFile(file);
        } catch (const InputError& error) {
            notes.push_back(error.what());
        }
    }
    return facts;
}

}  // namespace

FoundRuns findRuns(const std::vector<std::string>& paths, EmptyFolders emptyFolders) {
    Walk walk;
    std::vector<std::string> foldersWithoutRuns;
    std::vector<RunSource> sources;
    std::vector<std::string> labelFolders;  // per source, canonical
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        std::error_code linkError;
        // A dangling link is a file that cannot be read, reported (or skipped) as such.
        if (error && !fs::is_symlink(fs::symlink_status(path, linkError))) {
            throw InputError(path, 0, "cannot be read: " + error.message());
        }
        if (fs::is_directory(status)) {
            const std::string labelFolder = canonicalFolder(path);
            const auto files = walkFolder(walk, path, emptyFolders);
            if (files.empty()) foldersWithoutRuns.push_back(path);
            for (const auto& [file, folder] : files) {
                sources.push_back(RunSource{"", file, folder});
                labelFolders.push_back(labelFolder);
            }
            continue;
        }
        const fs::path parent = fs::path(path).parent_path();
        const std::size_t folder = folderOf(walk, parent);
        scanFolderOf(walk, path, folder);
        sources.push_back(RunSource{"", path, folder});
        labelFolders.push_back(walk.folders[folder].path);
    }
    std::vector<std::string> distinct = labelFolders;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const auto labels = labelsFor(distinct);
    for (std::size_t index = 0; index < sources.size(); ++index) sources[index].label = labels.at(labelFolders[index]);

    FoundRuns found;
    found.sources = countedOnce(sources);
    for (std::size_t index = 0; index < walk.folders.size(); ++index) {
        walk.folders[index].resultsFiles = walk.folderFiles[index].size();
    }
    found.folders = std::move(walk.folders);
    found.foldersWithoutRuns = std::move(foldersWithoutRuns);
    found.notes = std::move(walk.notes);
    return found;
}

namespace {

// Each file read and parsed, or what went wrong with it.
struct ParsedFile {
    ResultsRun run;
    std::exception_ptr failure;
};

// The files parsed on as many threads as the machine has cores (files are independent) and
// handed out in their order. The threads parse at most a window of files ahead of the one taken
// last, so that only a few runs' rows are held at once, however many files there are.
struct ParsingAhead {
    explicit ParsingAhead(const std::vector<RunSource>& files)
        : sources(files),
          threads(std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8,
                                          std::max<std::size_t>(files.size(), 1)})),
          window(threads * 4),
          slots(window),
          ready(window, false) {
        for (std::size_t thread = 0; thread < threads; ++thread) workers.emplace_back([this] { parse(); });
    }

    ~ParsingAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& worker : workers) worker.join();
    }

    // The next file's run, or its failure, in the files' order.
    ParsedFile take() {
        std::unique_lock<std::mutex> lock(mutex);
        const std::size_t slot = taken % window;
        changed.wait(lock, [&] { return ready[slot]; });
        ParsedFile file = std::move(slots[slot]);
        ready[slot] = false;
        ++taken;
        lock.unlock();
        changed.notify_all();
        return file;
    }

    void parse() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stopping || next >= sources.size() || next < taken + window; });
            if (stopping || next >= sources.size()) return;
            const std::size_t index = next++;
            lock.unlock();
            ParsedFile file;
            try {
                file.run = readResultsFile(sources[index].file);
            } catch (...) {
                file.failure = std::current_exception();
            }
            lock.lock();
            slots[index % window] = std::move(file);
            ready[index % window] = true;
            lock.unlock();
            changed.notify_all();
        }
    }

    const std::vector<RunSource>& sources;
    const std::size_t threads;
    const std::size_t window;
    std::vector<ParsedFile> slots;  // file i in slot i % window
    std::vector<bool> ready;
    std::size_t next = 0;   // the next file to parse
    std::size_t taken = 0;  // files handed out
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread> workers;
};

}  // namespace

ReadRuns readRuns(const FoundRuns& found, bool skipInvalid, const RunVisitor& visit, RunRows keep) {
    ReadRuns read;
    read.notes = found.notes;
    std::set<std::size_t> noted;
    ParsingAhead parsing(found.sources);
    for (std::size_t index = 0; index < found.sources.size(); ++index) {
        const RunSource& source = found.sources[index];
        ParsedFile file = parsing.take();
        LabelledRun labelled{source.label, {}, {}};
        try {
            if (file.failure) std::rethrow_exception(file.failure);
            labelled.run = std::move(file.run);
        } catch (const InputError& error) {
            if (!skipInvalid) throw;
            read.notes.push_back(std::string("skipping ") + error.what());
            continue;
        }
        const RunFolder& folder = found.folders[source.folder];
        if (folder.resultsFiles <= 1) {
            labelled.peakResidentKib = memoryOf(folder, labelled.run.processes);
            labelled.factsByRank = rankFactsOf(folder, labelled.run.processes, read.notes);
        } else if ((!folder.memoryFiles.empty() || !folder.factsFiles.empty()) && noted.insert(source.folder).second) {
            read.notes.push_back("peak memory and host facts left out for the " +
                                 std::to_string(folder.resultsFiles) + " runs of " + folder.path +
                                 ": the folder holds several results files, and its peak-rss.rank-*.txt and "
                                 "facts.rank-*.json files cannot be told apart between them (one run per folder "
                                 "keeps them)");
        }
        if (visit) visit(labelled);
        if (keep == RunRows::LetGo) {
            // Assigned empty vectors, not cleared: their memory goes back.
            labelled.run.rows = std::vector<ResultRow>();
            labelled.run.written = std::vector<WrittenFigures>();
        }
        read.runs.push_back(std::move(labelled));
    }
    if (read.runs.empty() && !found.sources.empty()) {
        throw InputError(found.sources.front().file, 0, "no results file could be read (all skipped)");
    }
    return read;
}

std::vector<std::string> labelsOf(const std::vector<LabelledRun>& runs) {
    NameOrder labels;
    for (const LabelledRun& run : runs) positionOf(labels, run.label);
    return labels.names;
}
