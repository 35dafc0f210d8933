#pragma once

#include <ostream>
#include <vector>

#include "reader/figures/node_outcomes.h"
#include "reader/figures/reference_check.h"
#include "reader/figures/summary.h"
#include "reader/input/labelled_run.h"
#include "reader/input/metrics_file.h"

// The figures in the Prometheus text exposition format, the one node_exporter's textfile
// collector reads: every metric a gauge with # HELP and # TYPE, named cluster_membench_... in
// base units (operations per second, bytes, seconds), label values escaped as the format says
// (backslash, double quote, line end; bytes that are not UTF-8 as \xNN), and no timestamps
// (the textfile collector refuses them).

// Per label, workload, role and host: median, minimum and maximum rate, spread, runs, the slow
// flag and the peak resident memory where recorded; per label the time of its newest run.
void writeSummaryMetrics(std::ostream& out, const std::vector<SummaryRow>& rows, const std::vector<LabelledRun>& runs);

// Per host, workload and role the ratio to the reference and a pass gauge (1 pass or new, 0
// fail), or for a row not measured (missing, busy) a gauge of that with its cause; the tolerance,
// the number of failing hosts and of hosts not measured. For a health check (nodes given), also
// a pass gauge per node labelled with its outcome and reason, every node included, the time each
// node was judged and the time of the check.
// With `earlier` (the samples of the file this replaces, reader/input/metrics_file.h), its
// series of every node and host this check did not judge stay, and the counts are made over
// all of them: a check of a few nodes updates the metrics of a whole cluster (the samples of
// metrics no check writes are left out: see metricNoCheckWrites).
void writeCheckMetrics(std::ostream& out, const std::vector<CheckRow>& rows, double tolerance,
                       const std::vector<NodeOutcome>& nodes = {}, double checkedAtSeconds = 0,
                       const std::vector<MetricSample>* earlier = nullptr);

// The first metric of the samples that no check writes, or none: a file that is not a check's
// metrics is not updated.
std::optional<std::string> metricNoCheckWrites(const std::vector<MetricSample>& samples);

// When a run was started, from the local date and time of its file name, as seconds since the
// epoch (the local time zone's rules of that date); none when the file was renamed.
std::optional<double> runStartSeconds(const ResultsRun& run);
