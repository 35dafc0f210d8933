#pragma once

#include <ctime>
#include <ostream>
#include <string>

#include "records/descriptor_output.h"

// The results file: created by the root process in its current folder, named from its
// processor name and the local time, written line by line while the run goes on, through the
// descriptor that created it (never opened again by name).
struct ResultsFile {
    DescriptorBuffer output;
    std::ostream stream{&output};  // writes nowhere until opened; failed if the file could not be created
    std::string fileName;
    // The folder of the run's own the file was made in, when every name tried in the start
    // folder was taken (relative to it); empty when the file stands in the start folder.
    std::string ownFolder;
    // Error number of the first thing that went wrong with the file (its creation, a write, a
    // flush or its closing); 0 while every line has reached it. Set by closeResultsFile.
    int error = 0;
};

// "results_memory_windows_clusters @ <processor name> @ local date YYYY.MM.DD time HH.MM.SS.txt"
std::string composeResultsFileName(const std::string& processorName, std::time_t now);

// How many seconds a results file may be named for: its own and the ones after it.
constexpr int kResultsFileSecondsTried = 60;

// Names and creates the file, always as a new file: never over a file that is there, which may
// be the results of another job started in the same second on this host in this folder. When
// the name is taken, the name of the next second is tried, up to kResultsFileSecondsTried
// seconds (the name keeps its form, so everything that reads names keeps working). When all of
// them are taken (another user may make the names of the coming minute in a shared folder), the
// file is made under the first name in a new folder of the run's own,
// "membench-results.XXXXXX" (mode 0700, where no one else can make a name): a run cannot be
// stopped by names others make. A file that cannot be created leaves the stream failed: its
// lines are dropped while the console report goes on, and `error` says why.
void openResultsFile(ResultsFile& results, const std::string& processorName, std::time_t now);

// The prefix of the folder of a run's own.
constexpr const char* kOwnResultsFolderPrefix = "membench-results.";

// Flushes and closes the file. Afterwards `error` is 0 only if the file was created and every
// line written to it, and its closing, succeeded.
void closeResultsFile(ResultsFile& results);
