// cluster-membench-results: the program's process around runResultsReader. On Windows it first
// expands the wildcards of its arguments, which no Windows shell does for it.

#include <iostream>
#include <string>
#include <vector>

#include "reader/input/wildcards.h"
#include "reader/results_reader.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef _WIN32
    WildcardExpansion expansion = expandWildcards(arguments, true);
    if (!expansion.error.empty()) {
        std::cerr << "cluster-membench-results: " << expansion.error << "\n";
        return 1;
    }
    arguments = std::move(expansion.arguments);
#endif
    return runResultsReader(arguments, std::cout, std::cerr);
}
