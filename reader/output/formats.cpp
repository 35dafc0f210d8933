/*
 * Turns single values into CSV or JSON form for the table templates.
 */
#include "reader/output/formats.h"

#include <cmath>

#include "reader/input/text_checks.h"
#include "report/number_form.h"

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char character : text) {
        // Each inner quote is written twice: a"b,c becomes "a""b,c".
        if (character == '"') quoted += '"';
        quoted += character;
    }
    return quoted + "\"";
}

std::string csvNumber(const std::optional<double>& value) { return value ? generalNumber(*value) : ""; }

nlohmann::ordered_json jsonNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

std::string jsonText(const std::string& text) { return escapedUtf8(text); }

void dumpJson(std::ostream& out, const nlohmann::ordered_json& value) {
    // Non-ASCII text stays as UTF-8, and the replace handler keeps dump from throwing on a string
    // with invalid bytes.
    out << value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}
