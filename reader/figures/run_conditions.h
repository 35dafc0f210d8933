#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reader/input/labelled_run.h"

// What ran beside a run, from what its ranks' recorder took before and after it
// (records/host_facts_record.h, RunConditions): the CPU time other processes took on each host,
// as the number of CPUs they kept busy on average. A figure made beside a load measures the
// load as much as the memory, and is no reference and no evidence of a change.

// The limit above which the other processes of a host were a load beside the run: half a CPU.
constexpr double kDefaultMostOtherCpus = 0.5;

// Per host of the run: (the host's CPU time over the run, the largest any of its ranks saw, less
// the CPU time of all its ranks of the run) over the longest of its ranks' run times. Only the
// hosts whose every rank recorded it; never below 0.
std::map<std::string, double> otherCpusByHost(const LabelledRun& run);

// The heaviest load beside any run of the runs given: where it was and how much.
struct LoadBeside {
    double otherCpus = 0;
    std::string host;
    std::string file;  // the run's results file
};
std::optional<LoadBeside> heaviestLoadBeside(const std::vector<const LabelledRun*>& runs);

// "other processes took 1.9 CPUs on node07 beside its run": the load as a person reads it.
std::string loadBesideText(const LoadBeside& load);
