#pragma once

#include <ctime>
#include <ostream>
#include <vector>

#include "reader/figures/node_outcomes.h"
#include "reader/figures/reference_check.h"

// A check's verdicts as JUnit XML, the report format CI servers read (Jenkins's junit step,
// GitLab's artifacts:reports:junit): one test suite, one test case per host or node and
// workload. A failure is a <failure>, a broken node an <error>, and what was not measured is
// <skipped> with its cause; a pass is a bare test case.
//
// Without nodes, a case per row: class name the host, name the workload and role. With a
// health check's nodes, a case per node and workload: class name the node, name the workload;
// a broken node's cases are errors and a node not measured has its cases skipped, each with the
// node's reason; a failing node's cases fail where a row of its host does.
void writeCheckJunit(std::ostream& out, const std::vector<CheckRow>& rows, const std::vector<NodeOutcome>& nodes,
                     double tolerance, std::time_t now);
