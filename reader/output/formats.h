#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// What every CSV and JSON writer of the reader shares.

// RFC 4180: a field with a comma, a quote or a line end is quoted, its quotes doubled.
std::string csvField(const std::string& text);

// A figure in CSV: "%g", or empty where there is none.
std::string csvNumber(const std::optional<double>& value);

// A figure in JSON: a number, or null where it is infinite, not a number, or missing.
nlohmann::ordered_json jsonNumber(const std::optional<double>& value);

// Processor names, labels and file names are bytes from hosts and folders: JSON holds them as
// UTF-8, each byte that is not UTF-8 written as "\xNN" (so two different names stay two).
std::string jsonText(const std::string& text);

// Indented by two, one line end after.
void dumpJson(std::ostream& out, const nlohmann::ordered_json& value);

template <std::size_t count>
void writeCsvHeader(std::ostream& out, const char* const (&columns)[count]) {
    for (std::size_t index = 0; index < count; ++index) out << (index == 0 ? "" : ",") << columns[index];
    out << '\n';
}

// One column of a row type, spelt once for both outputs: its name (the CSV header's and the JSON
// key), its CSV cell, and its JSON value. A column without a CSV cell is written to JSON only,
// one without a JSON value to CSV only.
template <typename Row>
struct Column {
    const char* name;
    std::string (*csv)(const Row&);
    nlohmann::ordered_json (*json)(const Row&);
};

// The header and a line per row, in the order of the columns.
template <typename Row, typename Columns>
void writeCsvTable(std::ostream& out, const Columns& columns, const std::vector<Row>& rows) {
    bool first = true;
    for (const Column<Row>& column : columns) {
        if (column.csv == nullptr) continue;
        out << (first ? "" : ",") << column.name;
        first = false;
    }
    out << '\n';
    for (const Row& row : rows) {
        first = true;
        for (const Column<Row>& column : columns) {
            if (column.csv == nullptr) continue;
            out << (first ? "" : ",") << column.csv(row);
            first = false;
        }
        out << '\n';
    }
}

// An array of an object per row, its keys in the order of the columns.
template <typename Row, typename Columns>
void writeJsonTable(std::ostream& out, const Columns& columns, const std::vector<Row>& rows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Row& row : rows) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const Column<Row>& column : columns) {
            if (column.json != nullptr) object[column.name] = column.json(row);
        }
        array.push_back(std::move(object));
    }
    dumpJson(out, array);
}
