#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/host_facts_record.h"

#include "records/outcomes.h"

// How each run of a health check ended on each node, as the health-check job records it: one
// line per run, four fields separated by tabs,
//   NODE  HOST  FOLDER  END
// NODE is the node's name in the batch system (the only names ever given to it), HOST the host
// name the batch system knows it by (used when the node gave no figures to name its host by),
// FOLDER the run's folder relative to the file's own, and END one of "ok", "status N" (the
// launcher's exit status), "timeout N" (no answer within N seconds; the step was ended) or
// "not measured: CAUSE" (the run was cut before it ended, or never made: "time limit",
// "cancelled", records/outcomes.h has them all). Each run's folder holds what the step wrote to
// standard error as "errors.txt".

enum class StepEnd { Completed, ExitStatus, TimedOut, NotMeasured };

struct NodeRun {
    std::string node;
    std::string host;
    std::string folder;  // inside the outcomes file's folder (resolved), no link on the way
    StepEnd end = StepEnd::Completed;
    int exitStatus = 0;        // ExitStatus: the launcher's status
    int stepLimitSeconds = 0;  // TimedOut: the seconds the step was given
    NotMeasuredCause cause = NotMeasuredCause::NoFigures;  // NotMeasured: why
    bool wroteResults = false;  // for a run that did not end well: whether it left a results file
    std::string errors;  // the end of the step's standard error (at most kErrorsKept bytes)
};

constexpr std::size_t kErrorsKept = 64 * 1024;

// Reads an outcomes file; anything that does not follow the layout throws InputError
// naming the file and line.
std::vector<NodeRun> readOutcomesFile(const std::string& path);

// The facts its ranks recorded in a run's folder (facts.rank-<r>.json), whatever the run's end:
// the facts of a broken node are what its repair needs first. A record that cannot be read is
// a note ("FILE: problem"); the rank's facts are unknown.
std::map<int, HostFacts> factsInRunFolder(const std::string& folder, std::vector<std::string>& notes);

// Every node's outcome as a check wrote it (check --format nodes, the health check's nodes.tsv:
// "NODE<tab>OUTCOME<tab>REASON"): by node, the outcome; none when there is no file. Anything
// that does not follow the layout throws InputError naming the file and line.
std::optional<std::map<std::string, Outcome>> readNodeList(const std::string& path);
