#pragma once

// Runs a program as a child process (POSIX) and collects its exit status and both output
// streams, for tests of the programs that need no MPI launcher.

#include <filesystem>
#include <string>
#include <vector>

namespace testfiles {

struct ProgramResult {
    int exitStatus = -1;  // 128 + the signal when a signal ended it
    std::string out;
    std::string err;
};

// `command` (its first word a path) started in `workDir`, standard input from /dev/null,
// `environment` (NAME=VALUE) added to this process's own. A program still running after
// `seconds` is killed, and the result says so in `err`.
ProgramResult runProgram(const std::vector<std::string>& command, const std::filesystem::path& workDir,
                         const std::vector<std::string>& environment = {}, int seconds = 120);

}  // namespace testfiles
