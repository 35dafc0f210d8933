// Stands in for HPC Pack's commands and MS-MPI's launcher in the tests of the node check in HPC
// Pack's diagnostics, copied under their names (node.exe, job.exe, mpiexec.exe): it writes its
// name and arguments, one line, to the file HPC_DOUBLE_RECORD names, and ends with the status
// a real one would:
//   node offline NODE   1 when NODE is HPC_DOUBLE_OFFLINE_ALREADY (HPC Pack refuses a node that
//                       is offline already), else 0
//   mpiexec PROGRAM     HPC_DOUBLE_STATUS (0 when unset), after a line on each stream
//   anything else       0

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string name = argv[0];
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".exe") == 0 || name.compare(name.size() - 4, 4, ".EXE") == 0)) {
        name.erase(name.size() - 4);
    }
    std::string line = name;
    for (int index = 1; index < argc; ++index) line += std::string(" ") + argv[index];
    if (const char* record = std::getenv("HPC_DOUBLE_RECORD")) {
        if (std::FILE* file = std::fopen(record, "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }
    if (name == "node" && argc == 3 && std::strcmp(argv[1], "offline") == 0) {
        const char* already = std::getenv("HPC_DOUBLE_OFFLINE_ALREADY");
        return already != nullptr && std::strcmp(already, argv[2]) == 0 ? 1 : 0;
    }
    if (name == "mpiexec") {
        std::printf("%s\n", line.c_str());
        std::fprintf(stderr, "the launcher's own line\n");
        const char* status = std::getenv("HPC_DOUBLE_STATUS");
        return status != nullptr ? std::atoi(status) : 0;
    }
    return 0;
}
