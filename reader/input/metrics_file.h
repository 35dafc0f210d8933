#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A file of metrics in Prometheus's text format, as the reader itself writes them for
// node_exporter's textfile collector, read back so that a check of some nodes can update the
// file in place of the rest (check --update).

struct MetricSample {
    std::string name;
    std::vector<std::pair<std::string, std::string>> labels;  // values unescaped
    std::string value;                                        // as written
};

// The samples of the file, in its order; none when there is no file at that path. Comment lines
// (# HELP, # TYPE) are skipped. Throws InputError naming the file and line for anything that
// is not a sample of the text format (a timestamp included, which this program never writes),
// for a file that is no regular file or larger than any metrics of a cluster.
std::optional<std::vector<MetricSample>> readMetricsFile(const std::string& path);

// The value of a sample's label, or none.
std::optional<std::string> labelOf(const MetricSample& sample, const std::string& label);
