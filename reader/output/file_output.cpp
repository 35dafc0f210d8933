#include "reader/output/file_output.h"

#include <iostream>
#include <sstream>

#include "report/descriptor_output.h"

bool writeFileWhole(const std::string& program, const std::string& what, const std::string& path,
                    const std::function<void(std::ostream&)>& write) {
    std::ostringstream text;
    write(text);
    const std::string problem = writeWholeFile(path, text.str());
    if (problem.empty()) return true;
    std::cerr << program << ": " << what << ": " << problem << "\n";
    return false;
}

bool finishStandardOutput(const std::string& program) {
    std::cout.flush();
    if (std::cout) return true;
    std::cerr << program << ": writing to standard output failed\n";
    return false;
}
