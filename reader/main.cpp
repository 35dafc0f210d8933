// cluster-membench-results: the program's process around runResultsReader.

#include <iostream>
#include <string>
#include <vector>

#include "reader/results_reader.h"

int main(int argc, char** argv) {
    return runResultsReader(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
