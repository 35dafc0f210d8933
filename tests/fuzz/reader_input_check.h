#pragma once

#include <string>

// Runs one input, as a results file on disk, through every verb of cluster-membench-results in
// every format its --help lists (the verb table's own lists: a verb or format added is fuzzed
// too), with a reference made of the same file, and through both charts; says what is wrong with
// the outcome, whatever the input: JSON that does not parse back, XML (JUnit, charts) that is not
// well formed, a chart not bounded in size. Empty when all is well (an input that is not a
// results file is refused, which is well).
//
// The input is a file's text, or the processor name of rank 0 (for the file's name), a zero
// byte, and the file's text.
std::string checkReaderInput(const std::string& input);
