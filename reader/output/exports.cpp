#include "reader/output/exports.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

#include "reader/output/facts_reports.h"
#include "reader/output/formats.h"
#include "report/number_form.h"

namespace {

// A row of a run's file, with the run it belongs to and its figures as written.
struct FileRow {
    const ResultsRun* run;
    const ResultRow* row;
    const WrittenFigures* written;
};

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
         return r.written->megabytesPerSecond ? jsonNumber(*r.written->megabytesPerSecond)
                                              : nlohmann::ordered_json(nullptr);
     }},
};

// The host's recorded facts as an object (the known ones), or null where none were recorded.
nlohmann::ordered_json summaryFactsJson(const SummaryRow& row) {
    return factsObject(row.factsRecorded, row.facts, UnknownFacts::LeftOut);
}

const Column<SummaryRow> kSummaryColumns[] = {
    {"label", [](const SummaryRow& r) { return csvField(r.label); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return jsonText(r.label); }},
    {"workload", [](const SummaryRow& r) { return std::string(workloadFacts(r.workload).name); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return workloadFacts(r.workload).name; }},
    {"processor", [](const SummaryRow& r) { return csvField(r.host); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return jsonText(r.host); }},
    {"role", [](const SummaryRow& r) { return std::string(roleName(r.role)); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return roleName(r.role); }},
    {"runs", [](const SummaryRow& r) { return std::to_string(r.runs); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return r.runs; }},
    {"samples", [](const SummaryRow& r) { return std::to_string(r.samples); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return r.samples; }},
    {"median_millions_per_second", [](const SummaryRow& r) { return generalNumber(r.medianMillionsPerSecond); },
     [](const SummaryRow& r) { return jsonNumber(r.medianMillionsPerSecond); }},
    {"min_millions_per_second", [](const SummaryRow& r) { return generalNumber(r.minMillionsPerSecond); },
     [](const SummaryRow& r) { return jsonNumber(r.minMillionsPerSecond); }},
    {"max_millions_per_second", [](const SummaryRow& r) { return generalNumber(r.maxMillionsPerSecond); },
     [](const SummaryRow& r) { return jsonNumber(r.maxMillionsPerSecond); }},
    {"spread", [](const SummaryRow& r) { return generalNumber(r.spread); },
     [](const SummaryRow& r) { return jsonNumber(r.spread); }},
    {"slow", [](const SummaryRow& r) { return std::string(r.slow ? "true" : "false"); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return r.slow; }},
    {"peak_resident_mib",
     [](const SummaryRow& r) { return r.peakResidentMib ? generalNumber(*r.peakResidentMib) : std::string(); },
     [](const SummaryRow& r) {
         return r.peakResidentMib ? jsonNumber(*r.peakResidentMib) : nlohmann::ordered_json(nullptr);
     }},
    {"facts", nullptr, summaryFactsJson},
    {"differences", [](const SummaryRow& r) { return csvField(r.differences); },
     [](const SummaryRow& r) -> nlohmann::ordered_json { return jsonText(r.differences); }},
};

// Every row of the runs, which were read with their figures as written (Figures::AsWritten).
std::vector<FileRow> fileRows(const std::vector<ResultsRun>& runs) {
    std::vector<FileRow> rows;
    for (const ResultsRun& run : runs) {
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

void writeCsv(std::ostream& out, const std::vector<ResultsRun>& runs) { writeCsvTable(out, kRowColumns, fileRows(runs)); }

void writeJson(std::ostream& out, const std::vector<ResultsRun>& runs) { writeJsonTable(out, kRowColumns, fileRows(runs)); }

void writeSummaryCsv(std::ostream& out, const std::vector<SummaryRow>& rows) { writeCsvTable(out, kSummaryColumns, rows); }

void writeSummaryJson(std::ostream& out, const std::vector<SummaryRow>& rows) {
    writeJsonTable(out, kSummaryColumns, rows);
}
