#pragma once

#include <string>

// Calls `take(line)` for every line of a run's record (its errors.txt), in order, until it
// returns true: how the program's own failure lines and the launchers' reports are found in it.
template <typename Take>
void eachLine(const std::string& record, Take take) {
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string::npos) end = record.size();
        if (take(record.substr(start, end - start))) return;
        start = end + 1;
    }
}
