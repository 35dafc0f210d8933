#include "reader/input/input_error.h"

namespace {

std::string located(const std::string& file, int line, const std::string& problem) {
    return file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + problem;
}

}  // namespace

InputError::InputError(const std::string& fileName, int lineNumber, const std::string& problem)
    : std::runtime_error(located(fileName, lineNumber, problem)),
      file(fileName),
      line(lineNumber),
      message(located(fileName, lineNumber, problem)) {}
