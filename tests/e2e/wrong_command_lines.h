#pragma once

// Wrong command lines of every program and script that takes one, with what each must say: one
// line on standard error naming the word (and, where one is near, the word meant), nothing on
// standard output, status 2. One table, run against the build's programs and the repository's
// scripts, and against the commands the Debian package installs, by their bare names.

#include <string>
#include <vector>

namespace e2e {

struct WrongCommandLine {
    std::string command;                 // its name, as installed (or as in scripts/)
    std::vector<std::string> arguments;  // the wrong words given
    std::string said;                    // standard error, exactly, without its line end
};

extern const std::vector<WrongCommandLine> kWrongCommandLines;

}  // namespace e2e
