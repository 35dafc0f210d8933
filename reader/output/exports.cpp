#include "reader/output/exports.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "reader/output/formats.h"
#include "report/number_form.h"

namespace {

const char* const kColumns[] = {"file",          "date",          "time",
                                "workload",      "rank",          "processor",
                                "spent_seconds", "millions_per_second", "megabytes_per_second"};

const char* const kSummaryColumns[] = {
    "label", "workload", "processor", "role", "runs", "samples", "median_millions_per_second",
    "min_millions_per_second", "max_millions_per_second", "spread", "slow", "peak_resident_mib", "differences"};

// The host's recorded facts as an object, or null where none were recorded.
nlohmann::ordered_json factsJson(const SummaryRow& row) {
    if (!row.factsRecorded) return nullptr;
    nlohmann::ordered_json facts = nlohmann::ordered_json::object();
    for (const auto& [key, value] : row.facts) facts[key] = jsonText(value);
    return facts;
}

}  // namespace

void writeCsv(std::ostream& out, const std::vector<ResultsRun>& runs) {
    writeCsvHeader(out, kColumns);
    for (const ResultsRun& run : runs) {
        for (const ResultRow& row : run.rows) {
            out << csvField(run.file) << ',' << run.date << ',' << run.time << ',' << factsOf(row.workload).name
                << ',' << row.rank << ',' << csvField(row.processor) << ','
                << row.spentSecondsText << ',' << row.millionsPerSecondText << ','
                << row.megabytesPerSecondText << '\n';
        }
    }
}

void writeJson(std::ostream& out, const std::vector<ResultsRun>& runs) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ResultsRun& run : runs) {
        for (const ResultRow& row : run.rows) {
            rows.push_back({
                {"file", jsonText(run.file)},
                {"date", run.date},
                {"time", run.time},
                {"workload", factsOf(row.workload).name},
                {"rank", row.rank},
                {"processor", jsonText(row.processor)},
                {"spent_seconds", jsonNumber(row.spentSeconds)},
                {"millions_per_second", jsonNumber(row.millionsPerSecond)},
                {"megabytes_per_second",
                 row.megabytesPerSecond ? jsonNumber(*row.megabytesPerSecond) : nlohmann::ordered_json(nullptr)},
            });
        }
    }
    dumpJson(out, rows);
}

void writeSummaryCsv(std::ostream& out, const std::vector<SummaryRow>& rows) {
    writeCsvHeader(out, kSummaryColumns);
    for (const SummaryRow& row : rows) {
        out << csvField(row.label) << ',' << factsOf(row.workload).name << ',' << csvField(row.processor) << ','
            << roleName(row.role) << ',' << row.runs << ',' << row.samples << ','
            << generalNumber(row.medianMillionsPerSecond) << ',' << generalNumber(row.minMillionsPerSecond)
            << ',' << generalNumber(row.maxMillionsPerSecond) << ',' << generalNumber(row.spread) << ','
            << (row.slow ? "true" : "false") << ','
            << (row.peakResidentMib ? generalNumber(*row.peakResidentMib) : "") << ',' << csvField(row.differences)
            << '\n';
    }
}

void writeSummaryJson(std::ostream& out, const std::vector<SummaryRow>& rows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const SummaryRow& row : rows) {
        array.push_back({
            {"label", jsonText(row.label)},
            {"workload", factsOf(row.workload).name},
            {"processor", jsonText(row.processor)},
            {"role", roleName(row.role)},
            {"runs", row.runs},
            {"samples", row.samples},
            {"median_millions_per_second", jsonNumber(row.medianMillionsPerSecond)},
            {"min_millions_per_second", jsonNumber(row.minMillionsPerSecond)},
            {"max_millions_per_second", jsonNumber(row.maxMillionsPerSecond)},
            {"spread", jsonNumber(row.spread)},
            {"slow", row.slow},
            {"peak_resident_mib",
             row.peakResidentMib ? jsonNumber(*row.peakResidentMib) : nlohmann::ordered_json(nullptr)},
            {"facts", factsJson(row)},
            {"differences", jsonText(row.differences)},
        });
    }
    dumpJson(out, array);
}
