#pragma once

#include <ostream>
#include <vector>

#include "reader/figures/node_outcomes.h"
#include "reader/figures/reference_check.h"
#include "reader/figures/verdicts.h"
#include "reader/input/reference_file.h"
#include "reader/output/formats.h"

// The verdicts as people and programs read them: an aligned text table, CSV and JSON.

// compare: per other label a table in the manner of benchstat: base median, other median, the
// change in percent and (p=... n=base+other), or "~" where the runs show no difference.
void writeComparisonText(std::ostream& out, const std::vector<ComparisonRow>& rows, const std::string& baseLabel,
                         double alpha);
// Columns label, workload, role, processor, base_runs, runs, base_median_millions_per_second,
// median_millions_per_second, ratio, p_value, verdict, noise.
void writeComparisonCsv(std::ostream& out, const std::vector<ComparisonRow>& rows);
void writeComparisonJson(std::ostream& out, const std::vector<ComparisonRow>& rows);

void writeReferenceJson(std::ostream& out, const Reference& reference);
// One line of what a reference holds: "ref.json: a reference of 6 rows from 2 hosts, made
// 2026-12-13T07:00:00Z by cluster-membench 1.0".
std::string describeReference(const std::string& file, const Reference& reference);

// The line of a row to act on: "FAIL node07 AllocateAndKeep worker: 18.2 M/s, reference 36.9
// (0.49x, below 0.90)", "MISSING node08 FillArray worker: no runs, reference 244"; a row of a
// busy host says "BUSY".
std::string actionLine(const CheckRow& row, double tolerance);

// check: first one line per failing or missing row that a person can act on (after a host's
// first, how it differs from the others), then the tolerance, then every row.
void writeCheckText(std::ostream& out, const std::vector<CheckRow>& rows, const Reference& reference, double tolerance);
// Columns processor, workload, role, reference_millions_per_second, millions_per_second, ratio,
// runs, verdict, differences.
// A health check's verdict per node, before the rows: a line for each node that does not pass
// ("BROKEN node02 (host node02): cluster-membench: crashed (signal 11)", "NOT MEASURED node03
// (host node03): cluster-membench: not measured: busy (load 6.2 on 2 CPUs)"), then how many
// nodes pass, fail, are broken and were not measured, and which are drained or why none is.
void writeNodeOutcomesText(std::ostream& out, const std::vector<NodeOutcome>& outcomes, const DrainPlan& plan);

// The count of that text: "Nodes: 62 pass, 1 fail, 1 broken, of 64. To drain: node02, node07."
std::string nodeCountLine(const std::vector<NodeOutcome>& outcomes, const DrainPlan& plan);

// Every node's outcome, one line each: the node's name, its outcome ("not measured") and its
// reason (empty for a pass), separated by tabs. What the re-check reads back.
void writeNodeList(std::ostream& out, const std::vector<NodeOutcome>& outcomes);

// The nodes to drain, one line each: the node's name, a tab, the reason.
void writeDrainList(std::ostream& out, const DrainPlan& plan);

// The check rows' columns, in every format's order: CSV, JSON, the text table and the Prometheus
// rows (reader/output/prometheus.h) take them from here.
const std::vector<Column<CheckRow>>& checkColumns();

void writeCheckCsv(std::ostream& out, const std::vector<CheckRow>& rows);
void writeCheckJson(std::ostream& out, const std::vector<CheckRow>& rows);
