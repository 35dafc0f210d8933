#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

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
