#pragma once

#include <ostream>
#include <vector>

#include "reader/figures/summary.h"
#include "reader/output/formats.h"
#include "reader/input/results_data.h"

// One header line, then one row per file, workload and process.
void writeCsv(std::ostream& out, const std::vector<ResultsRun>& runs);

// The same rows as an array of JSON objects with the CSV's column names (figures as numbers;
// an infinite or undefined figure as null).
void writeJson(std::ostream& out, const std::vector<ResultsRun>& runs);

// The summary's columns, in every format's order: CSV, JSON, Prometheus (reader/output/prometheus.h)
// and the chart's tooltips (reader/output/svg_chart.h) take them from here.
const std::vector<Column<SummaryRow>>& summaryColumns();

// The row's figures in words, from its columns' phrases: "3 runs, 12 figures, median 33.5
// million/s, min 30.1, max 35, spread 0.0123; peak resident 652 MiB".
std::string summarySentence(const SummaryRow& row);

// The summary: one row per label, workload, role and host. Figures are in "%g" form in CSV
// (peak_resident_mib empty where not recorded), numbers (or null) in JSON.
void writeSummaryCsv(std::ostream& out, const std::vector<SummaryRow>& rows);
void writeSummaryJson(std::ostream& out, const std::vector<SummaryRow>& rows);
