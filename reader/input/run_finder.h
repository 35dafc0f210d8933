#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reader/input/labelled_run.h"

// What the verbs over several runs read: results files and folders, every verb the same way.
//
// A folder stands for every results file under it (at any depth) and its name is their label,
// so DIR/jemalloc is labelled "jemalloc"; a file given by itself takes the name of the folder it
// is in. Two different folders of the same name are never merged: each is labelled with the
// shortest end of its path that tells it apart (x/glibc and y/glibc). Each file counts once,
// by its identity (device and inode), whatever paths reach it: a link beside its target, or a
// file given together with its folder.
//
// Beside a results file, the files "peak-rss.rank-<r>.txt" (kibibytes) and
// "facts.rank-<r>.json" (the facts of the rank's host and process), as scripts/with_allocator.sh
// records them, belong to its ranks when the file is the only results file of its folder (a
// campaign's layout: one run per folder); in a folder of several runs they cannot be told apart,
// and are left out with a note. A record of facts that cannot be read is named in a note, and
// the rank's facts are unknown.

// A results file to read, with its label and the folder it is in (an index into
// FoundRuns::folders).
struct RunSource {
    std::string label;
    std::string file;
    std::size_t folder = 0;
};

// A folder that holds results files: how many (each counted once) and its memory files by rank.
struct RunFolder {
    std::string path;  // canonical
    std::size_t resultsFiles = 0;
    std::map<int, std::string> memoryFiles;
    std::map<int, std::string> factsFiles = {};
};

struct FoundRuns {
    std::vector<RunSource> sources;  // in the order of the paths; a folder's files in name order
    std::vector<RunFolder> folders;
    std::vector<std::string> foldersWithoutRuns;  // with EmptyFolders::Keep: as given
    // Lines for standard error: what was left unread (folders below the depth limit).
    std::vector<std::string> notes = {};
};

// How deep below a folder given the walk goes: folders nested deeper (another user's thousands
// of nested folders in a shared folder, say) are left unread, and said once per folder given.
// Every layout the tools make is three deep or less.
constexpr int kDeepestFolder = 32;

// What a folder that holds no results file is: input that cannot be read (most verbs), or a
// folder of runs that were never made (check: its rows are not measured).
enum class EmptyFolders { Refuse, Keep };

// Finds the results files of the paths, each folder read once, down to kDeepestFolder levels
// below each folder given (in time and memory linear in the entries, whatever their depth).
// Throws InputError for a path that does not exist or cannot be read, and for a folder that
// holds no results file unless such folders are kept (named in foldersWithoutRuns).
FoundRuns findRuns(const std::vector<std::string>& paths, EmptyFolders emptyFolders = EmptyFolders::Refuse);

struct ReadRuns {
    std::vector<LabelledRun> runs;
    // Lines for standard error: files skipped and why ("FILE:LINE: problem"), memory left out.
    std::vector<std::string> notes;
};

// What a verb does with each run as soon as it is read, before the next: it may gather what it
// needs of the run's rows, which are then let go (RunRows::LetGo) or kept (RunRows::Keep).
using RunVisitor = std::function<void(const LabelledRun&)>;
enum class RunRows { Keep, LetGo };

// Reads every run found, in the order found, a few files at a time. A file that cannot be read
// or does not follow the layout ends the reading (InputError), unless skipInvalid: then it is
// left out with a note. Throws InputError, when skipping, if no file could be read at all.
ReadRuns readRuns(const FoundRuns& found, bool skipInvalid, const RunVisitor& visit = {},
                  RunRows keep = RunRows::Keep);
