#include "reader/output/file_output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

bool writeFileWhole(const std::string& program, const std::string& what, const std::string& path,
                    const std::function<void(std::ostream&)>& write) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << program << ": cannot write " << partial << "\n";
            return false;
        }
        write(out);
        out.close();
        if (!out) {
            std::cerr << program << ": writing " << partial << " failed\n";
            std::remove(partial.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::cerr << program << ": cannot move " << what << " to " << path << ": " << error.message() << "\n";
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

bool finishStandardOutput(const std::string& program) {
    std::cout.flush();
    if (std::cout) return true;
    std::cerr << program << ": writing to standard output failed\n";
    return false;
}
