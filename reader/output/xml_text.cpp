/*
 * Makes any text fit for XML by decoding it character by character, escaping the five special ones
 * and dropping those that XML forbids.
 */
#include "reader/output/xml_text.h"

#include "reader/input/text_checks.h"

namespace {

// XML 1.0's Char production.
bool allowedInXml(char32_t value) {
    return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
           (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

}  // namespace

std::string xmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Moves at past the character it decodes, which is why the loop has no step of its own.
        const char32_t value = decodeCharacter(text, at);
        switch (value) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // A forbidden character leaves no replacement behind.
                if (allowedInXml(value)) appendCharacter(value, out);
        }
    }
    return out;
}
