#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "reader/figures/health_check.h"

// What HPC Pack's diagnostics take from a diagnostic test's PostStep, written into the test
// run's folder: PostStepResult.xml, the run's result as StepResult XML, and Report.html, the
// page HPC Cluster Manager shows for the run.

// <StepResult NodeName="Summary">: Result Success when every node passes, Failure when a node
// fails or is broken, Warning when none does but a node was not measured; Message the count of
// the nodes and which are taken offline (or why none is); FailedNodes the nodes that fail or are
// broken, so that the run's result leads to them.
void writeStepResult(std::ostream& out, const std::vector<NodeOutcome>& nodes, const DrainPlan& plan);

// A page of its own: the count of the nodes, a table of every node's outcome and reason (with a
// record of runs), and the check's text as --format text gives it, every name and reason
// escaped; well-formed XML as well as HTML.
void writeCheckHtml(std::ostream& out, const std::vector<NodeOutcome>& nodes, const DrainPlan& plan,
                    const std::string& text);
