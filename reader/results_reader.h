#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

// cluster-membench-results as a function: its command line's arguments (without the program's
// own name), its standard output and error, and the clock it reads for "now" (when a reference
// is made, when a check ran). Returns the exit status; every failure is one line on `err`.
// main() only hands it the process's own; the tests, their streams and a fixed clock.
int runResultsReader(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                     std::time_t (*now)(std::time_t*) = std::time);
