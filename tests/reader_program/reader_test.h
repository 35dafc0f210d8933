#pragma once

// A test of cluster-membench-results as a program: a scratch folder of its own, in which the
// reader runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_files.h"

class ReaderTest : public testing::Test {
protected:
    testfiles::ScratchFolder scratch;

    // The reader with these arguments, started in the scratch folder.
    testfiles::ProgramResult reader(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), MEMBENCH_READER_PATH);
        return testfiles::runProgram(arguments, scratch.path);
    }
};
