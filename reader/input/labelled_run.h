#pragma once

#include <map>
#include <string>
#include <vector>

#include "reader/input/facts_file.h"
#include "reader/input/results_data.h"

// What the figures are worked out from: the runs as read (reader/input/run_finder.h finds and
// reads them), each with its label and what was recorded beside it.

// One run of one label, with the peak resident memory of its ranks where the run recorded it,
// and the facts of their hosts.
struct LabelledRun {
    std::string label;
    ResultsRun run;
    std::map<int, double> peakResidentKib;  // by rank
    std::map<int, RankFacts> factsByRank = {};
};

// The labels in the order they first appear.
std::vector<std::string> labelsOf(const std::vector<LabelledRun>& runs);
