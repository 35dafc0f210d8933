#pragma once

#include <ostream>
#include <vector>

#include "reader/figures/node_outcomes.h"
#include "reader/figures/reference_check.h"
#include "reader/figures/verdicts.h"
#include "reader/input/reference_file.h"

// The verdicts as people and programs read them: an aligned text table, CSV and JSON.

// compare: per other label a table in the manner of benchstat: base median, other median, the
// change in percent and (p=... n=base+other), or "~" where the runs show no difference.
void writeComparisonText(std::ostream& out, const std::vector<ComparisonRow>& rows, const std::string& baseLabel,
                         double alpha);
// Columns label, workload, role, processor, base_runs, runs, base_median_millions_per_second,
// median_millions_per_second, ratio, p_value, verdict.
void writeComparisonCsv(std::ostream& out, const std::vector<ComparisonRow>& rows);
void writeComparisonJson(std::ostream& out, const std::vector<ComparisonRow>& rows);

void writeReferenceJson(std::ostream& out, const Reference& reference);
// One line of what a reference holds: "ref.json: a reference of 6 rows from 2 hosts, made
// 2026-12-13T07:00:00Z by cluster-membench 1.0".
std::string describeReference(const std::string& file, const Reference& reference);

// check: first one line per failing or missing row that a person can act on (after a host's
// first, how it differs from the others), then the tolerance, then every row.
void writeCheckText(std::ostream& out, const std::vector<CheckRow>& rows, const Reference& reference, double tolerance);
// Columns processor, workload, role, reference_millions_per_second, millions_per_second, ratio,
// runs, verdict, differences.
// A health check's verdict per node, before the rows: a line for each node that fails or is
// broken ("BROKEN node02 (host node02): cluster-membench: crashed (signal 11)"), then how many
// nodes pass, fail and are broken, and which are drained or why none is.
void writeNodeOutcomesText(std::ostream& out, const std::vector<NodeOutcome>& outcomes, const DrainPlan& plan);

// The nodes to drain, one line each: the node's name, a tab, the reason.
void writeDrainList(std::ostream& out, const DrainPlan& plan);

void writeCheckCsv(std::ostream& out, const std::vector<CheckRow>& rows);
void writeCheckJson(std::ostream& out, const std::vector<CheckRow>& rows);
