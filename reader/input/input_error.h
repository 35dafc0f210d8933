#pragma once

#include <stdexcept>
#include <string>

// Thrown for any input the reader cannot take: a results file, a reference, a facts record, an
// outcomes file or a folder that does not follow its layout, or that cannot be read. Says where:
// the file, and the line when one line is at fault.
struct InputError : std::runtime_error {
    InputError(const std::string& file, int line, const std::string& problem);
    std::string file;
    int line;             // 1-based; 0 when the problem is the file as a whole
    std::string message;  // "FILE:LINE: problem" (lines quoted in part only), as what() says
};
