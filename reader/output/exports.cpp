/*
 * Turns the rows of the runs' files and the rows of the summary into CSV and JSON, and a summary
 * row into a sentence. Two tables of columns say what each output shows, and the shared templates
 * in formats.h walk them in order, so one entry fixes a column's place in CSV and JSON alike. The
 * runs first go through fileRows, which pairs each row with its figures as written; summary rows
 * go to the templates as they are. summaryColumns lends the summary's table to other writers.
 */
#include "reader/output/exports.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

#include "reader/figures/host_facts.h"
#include "reader/figures/statistics.h"
#include "reader/output/facts_reports.h"
#include "reader/output/formats.h"
#include "report/number_form.h"

namespace {

// A row of a run's file, with the run it belongs to and its figures as written.
struct FileRow {
    // The three pointers borrow from the vector of runs given to the writer, so a FileRow must not
    // outlive that vector or see it changed.
    const ResultsRun* run;
    const ResultRow* row;
    const WrittenFigures* written;
};

// CSV takes the figures' text from WrittenFigures and does not format a number anew, while JSON
// takes them as numbers. File and processor go through csvField because a comma or quote in them
// would break the line: the table writer quotes nothing itself.
const Column<FileRow> kRowColumns[] = {
    {"file", [](const FileRow& r) { return csvField(r.run->file); },
     [](const FileRow& r) -> nlohmann::ordered_json { return jsonText(r.run->file); }},
    {"date", [](const FileRow& r) { return r.run->date; },
     [](const FileRow& r) -> nlohmann::ordered_json { return r.run->date; }},
    {"time", [](const FileRow& r) { return r.run->time; },
     [](const FileRow& r) -> nlohmann::ordered_json { return r.run->time; }},
    {"workload", [](const FileRow& r) { return std::string(workloadFacts(r.row->workload).name); },
     [](const FileRow& r) -> nlohmann::ordered_json { return workloadFacts(r.row->workload).name; }},
    {"rank", [](const FileRow& r) { return std::to_string(r.row->rank); },
     [](const FileRow& r) -> nlohmann::ordered_json { return r.row->rank; }},
    {"processor", [](const FileRow& r) { return csvField(r.run->hostOf(*r.row)); },
     [](const FileRow& r) -> nlohmann::ordered_json { return jsonText(r.run->hostOf(*r.row)); }},
    {"spent_seconds", [](const FileRow& r) { return r.written->spentSecondsText; },
     [](const FileRow& r) { return jsonNumber(r.written->spentSeconds); }},
    {"millions_per_second", [](const FileRow& r) { return r.written->millionsPerSecondText; },
     [](const FileRow& r) { return jsonNumber(r.row->millionsPerSecond); }},
    {"megabytes_per_second", [](const FileRow& r) { return r.written->megabytesPerSecondText; },
     [](const FileRow& r) {
         // A missing figure has to be caught before the dereference; it becomes null, as
         // jsonNumber also makes an infinite one.
         return r.written->megabytesPerSecond ? jsonNumber(*r.written->megabytesPerSecond)
                                              : nlohmann::ordered_json(nullptr);
     }},
};

// The host's recorded facts as an object (the known ones), or null where none were recorded.
nlohmann::ordered_json summaryFactsJson(const SummaryRow& row) {
    // An unknown fact has no key at all here, so a reader of the summary must look for the key
    // before its value.
    return factsObject(row.factsRecorded, row.facts, UnknownFacts::LeftOut);
}

// Takes a column's millions per second to operations per second: 33.5 becomes 33500000.
constexpr double kMillion = 1e6;
// Takes a column's MiB to bytes: 652 becomes 683671552.
constexpr double kMebibyte = 1048576.0;

// The Prometheus families of the summary's figure columns, in base units.
const MetricFamily<SummaryRow> kMedianMetric{
    "cluster_membench_rate_median_operations_per_second",
    "Median rate of the host's processes over the runs (rank 0 alone for role baseline).", kMillion};
const MetricFamily<SummaryRow> kMinimumMetric{"cluster_membench_rate_min_operations_per_second",
                                              "Lowest rate of the host's processes.", kMillion};
const MetricFamily<SummaryRow> kMaximumMetric{"cluster_membench_rate_max_operations_per_second",
                                              "Highest rate of the host's processes.", kMillion};
// A ratio has no unit, so the factor keeps its default of 1.
const MetricFamily<SummaryRow> kSpreadMetric{
    "cluster_membench_rate_spread_ratio",
    "Robust relative spread of the rates: 1.4826 x median absolute deviation / median."};
const MetricFamily<SummaryRow> kRunsMetric{"cluster_membench_runs", "Results files that gave figures to the row."};
// The baseline is never judged slow: only the workers have the gauge.
const MetricFamily<SummaryRow> kSlowMetric{
    "cluster_membench_host_slow",
    "1 when the host is more than " + slowMargins() + " below the median of its label's hosts.", 1,
    [](const SummaryRow& r) { return r.role == Role::Worker; }};
// A process's memory is the same for every workload: once, with the first, without a workload.
const MetricFamily<SummaryRow> kMemoryMetric{
    "cluster_membench_peak_resident_memory_bytes",
    "Median peak resident memory of the host's processes, where the runs recorded it.", kMebibyte,
    [](const SummaryRow& r) { return r.peakResidentMib.has_value() && r.workload == kWorkloadOrder[0]; },
    {"workload"}};

// Adds a plain "s" for every count but one: 0 gives "0 runs", 1 gives "1 run". A word with another
// plural does not fit.
std::string plural(std::size_t count, const char* one) {
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

// Entries are positional: name, CSV cell, JSON value, number, text cell, heading, metric label,
// metric family, phrase, with nullptr holding an unused place before a used one. Rates, spread and
// memory leave cell and value null, and csvCell and jsonValue make both from the number. Where a
// column has a cell and a number, as slow does, CSV and JSON show "true" and the number 1 is left
// for the metric. Facts have neither CSV cell nor number, so CSV leaves them out.
const std::vector<Column<SummaryRow>> kSummaryColumns = {
    {"label", [](const SummaryRow& r) { return csvField(r.label); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return jsonText(r.label); }, nullptr,
     [](const SummaryRow& r) { return r.label; }, "label", "label"},
    {"workload", [](const SummaryRow& r) { return std::string(workloadFacts(r.workload).name); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return workloadFacts(r.workload).name; }, nullptr,
     [](const SummaryRow& r) { return std::string(workloadFacts(r.workload).name); }, "workload", "workload"},
    {"processor", [](const SummaryRow& r) { return csvField(r.host); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return jsonText(r.host); }, nullptr,
     [](const SummaryRow& r) { return r.host; }, "host", "host"},
    {"role", [](const SummaryRow& r) { return std::string(roleName(r.role)); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return roleName(r.role); }, nullptr,
     [](const SummaryRow& r) { return std::string(roleName(r.role)); }, "role", "role"},
    {"runs", [](const SummaryRow& r) { return std::to_string(r.runs); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return r.runs; },
     [](const SummaryRow& r) -> std::optional<double> { return r.runs; }, nullptr, nullptr, nullptr, &kRunsMetric,
     [](const SummaryRow& r) { return ", " + plural(r.runs, "run"); }},
    {"samples", [](const SummaryRow& r) { return std::to_string(r.samples); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return r.samples; }, nullptr, nullptr, nullptr, nullptr,
     nullptr, [](const SummaryRow& r) { return ", " + plural(r.samples, "figure"); }},
    {"median_millions_per_second", nullptr, nullptr,
     [](const SummaryRow& r) -> std::optional<double> { return r.medianMillionsPerSecond; }, nullptr, nullptr,
     nullptr, &kMedianMetric,
     [](const SummaryRow& r) { return ", median " + generalNumber(r.medianMillionsPerSecond) + " million/s"; }},
    {"min_millions_per_second", nullptr, nullptr,
     [](const SummaryRow& r) -> std::optional<double> { return r.minMillionsPerSecond; }, nullptr, nullptr, nullptr,
     &kMinimumMetric, [](const SummaryRow& r) { return ", min " + generalNumber(r.minMillionsPerSecond); }},
    {"max_millions_per_second", nullptr, nullptr,
     [](const SummaryRow& r) -> std::optional<double> { return r.maxMillionsPerSecond; }, nullptr, nullptr, nullptr,
     &kMaximumMetric, [](const SummaryRow& r) { return ", max " + generalNumber(r.maxMillionsPerSecond); }},
    {"spread", nullptr, nullptr, [](const SummaryRow& r) -> std::optional<double> { return r.spread; }, nullptr,
     nullptr, nullptr, &kSpreadMetric, [](const SummaryRow& r) { return ", spread " + generalNumber(r.spread); }},
    {"slow", [](const SummaryRow& r) { return std::string(r.slow ? "true" : "false"); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return r.slow; },
     [](const SummaryRow& r) -> std::optional<double> { return r.slow ? 1.0 : 0.0; }, nullptr, nullptr, nullptr,
     &kSlowMetric,
     [](const SummaryRow& r) {
         // Empty for a row that is not slow, so the sentence passes over it. The phrase brings its
         // own separator because rowSentence adds none.
         return r.slow ? "; slow: more than " + slowMargins() + " below the hosts' median" : std::string();
     }},
    {"peak_resident_mib", nullptr, nullptr,
     [](const SummaryRow& r) { return r.peakResidentMib; }, nullptr, nullptr, nullptr, &kMemoryMetric,
     [](const SummaryRow& r) {
         // The optional is read only when it holds a value; a row without one adds nothing to the
         // sentence.
         return r.peakResidentMib ? "; peak resident " + generalNumber(*r.peakResidentMib) + " MiB" : std::string();
     }},
    {"facts", nullptr, summaryFactsJson, nullptr, nullptr, nullptr, nullptr, nullptr,
     [](const SummaryRow& r) { return r.factsRecorded ? "; facts: " + factSummary(r.facts) : std::string(); }},
    {"differences", [](const SummaryRow& r) { return csvField(r.differences); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return jsonText(r.differences); }, nullptr, nullptr,
     nullptr, nullptr, nullptr,
     [](const SummaryRow& r) {
         return r.differences.empty() ? std::string() : "; differs from the others: " + r.differences;
     }},
};

// Every row of the runs, which were read with their figures as written (Figures::AsWritten).
std::vector<FileRow> fileRows(const std::vector<ResultsRun>& runs) {
    std::vector<FileRow> rows;
    // The loop variable must stay a reference: the addresses taken below are then those of the
    // caller's runs, still valid after the loop.
    for (const ResultsRun& run : runs) {
        // Rows and written figures are paired by index, so a run with fewer figures than rows
        // would be read past its end. The check runs before the table writer is entered, so a
        // mismatch throws with nothing written by that call.
        if (run.written.size() != run.rows.size()) {
            throw std::logic_error(run.file + " was read without its figures as written");
        }
        for (std::size_t index = 0; index < run.rows.size(); ++index) {
            rows.push_back({&run, &run.rows[index], &run.written[index]});
        }
    }
    return rows;
}

}  // namespace

const std::vector<Column<SummaryRow>>& summaryColumns() { return kSummaryColumns; }

// The first four columns have no phrase, so the text starts at runs: ", 3 runs" and ", 12 figures"
// are joined, and rowSentence then drops the leading comma and space.
std::string summarySentence(const SummaryRow& row) { return rowSentence(kSummaryColumns, row); }

void writeCsv(std::ostream& out, const std::vector<ResultsRun>& runs) { writeCsvTable(out, kRowColumns, fileRows(runs)); }

void writeJson(std::ostream& out, const std::vector<ResultsRun>& runs) { writeJsonTable(out, kRowColumns, fileRows(runs)); }

void writeSummaryCsv(std::ostream& out, const std::vector<SummaryRow>& rows) { writeCsvTable(out, kSummaryColumns, rows); }

void writeSummaryJson(std::ostream& out, const std::vector<SummaryRow>& rows) {
    writeJsonTable(out, kSummaryColumns, rows);
}
