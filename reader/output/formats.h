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

template <typename Row>
struct MetricFamily;

// One column of a row type, spelt once for every format of its output: its name (the CSV
// header's and the JSON key), and how each format shows it.
// - CSV and JSON: its cell and value; a figure column gives its `number` instead ("%g", empty
//   where there is none, in CSV; a number, null where none or not finite, in JSON). A column
//   without either is left out of that format.
// - A text table: its cell under its heading (a heading may name the table's labels as {base}
//   and {label}); a column without a text cell is left out of text tables.
// - Prometheus's format: a label every sample of the row carries (named `metricLabel`, its text
//   cell the value), or a family of samples of its own (its number times the family's unit).
// - A sentence about one row (a chart's tooltip): its phrase, the value with the words around it,
//   led by its separator from the phrase before (", " or "; "), empty where the row has nothing
//   of it to say; a column without a phrase is left out of sentences.
template <typename Row>
struct Column {
    const char* name;
    std::string (*csv)(const Row&);
    nlohmann::ordered_json (*json)(const Row&);
    std::optional<double> (*number)(const Row&) = nullptr;
    std::string (*text)(const Row&) = nullptr;
    const char* heading = nullptr;
    const char* metricLabel = nullptr;
    const MetricFamily<Row>* metric = nullptr;
    std::string (*phrase)(const Row&) = nullptr;

    bool inCsv() const { return csv != nullptr || number != nullptr; }
    bool inJson() const { return json != nullptr || number != nullptr; }
    std::string csvCell(const Row& row) const { return csv != nullptr ? csv(row) : csvNumber(number(row)); }
    nlohmann::ordered_json jsonValue(const Row& row) const {
        return json != nullptr ? json(row) : jsonNumber(number(row));
    }
};

// A family of Prometheus samples a figure column makes: its name and help, the factor from the
// column's unit to the family's base unit, which rows have a sample (all where none is given),
// and the label columns its samples leave out.
template <typename Row>
struct MetricFamily {
    const char* name;
    std::string help;
    double toBaseUnit = 1;
    bool (*sampled)(const Row&) = nullptr;
    std::vector<std::string> labelsLeftOut = {};
};

// The header and a line per row, in the order of the columns.
template <typename Row, typename Columns>
void writeCsvTable(std::ostream& out, const Columns& columns, const std::vector<Row>& rows) {
    bool first = true;
    for (const Column<Row>& column : columns) {
        if (!column.inCsv()) continue;
        out << (first ? "" : ",") << column.name;
        first = false;
    }
    out << '\n';
    for (const Row& row : rows) {
        first = true;
        for (const Column<Row>& column : columns) {
            if (!column.inCsv()) continue;
            out << (first ? "" : ",") << column.csvCell(row);
            first = false;
        }
        out << '\n';
    }
}

// The phrases of the row's columns in their order, the first one's separator left out.
template <typename Row, typename Columns>
std::string rowSentence(const Columns& columns, const Row& row) {
    std::string sentence;
    for (const Column<Row>& column : columns) {
        if (column.phrase != nullptr) sentence += column.phrase(row);
    }
    if (sentence.rfind(", ", 0) == 0 || sentence.rfind("; ", 0) == 0) sentence.erase(0, 2);
    return sentence;
}

// An array of an object per row, its keys in the order of the columns.
template <typename Row, typename Columns>
void writeJsonTable(std::ostream& out, const Columns& columns, const std::vector<Row>& rows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Row& row : rows) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const Column<Row>& column : columns) {
            if (column.inJson()) object[column.name] = column.jsonValue(row);
        }
        array.push_back(std::move(object));
    }
    dumpJson(out, array);
}

// A text table of the rows: the headings, then a line of cells per row, of the columns that have
// a text cell and are `shown`; `heading` fills in a heading's {base} and {label}.
template <typename Row, typename Columns, typename Shown, typename Heading>
std::vector<std::vector<std::string>> textTable(const Columns& columns, const std::vector<const Row*>& rows,
                                                const Shown& shown, const Heading& heading) {
    std::vector<std::vector<std::string>> table(1);
    for (const Column<Row>& column : columns) {
        if (column.text != nullptr && shown(column)) table[0].push_back(heading(column.heading));
    }
    for (const Row* row : rows) {
        std::vector<std::string> cells;
        for (const Column<Row>& column : columns) {
            if (column.text != nullptr && shown(column)) cells.push_back(column.text(*row));
        }
        table.push_back(std::move(cells));
    }
    return table;
}
