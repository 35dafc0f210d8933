#pragma once

#include <cstddef>
#include <string>

// Text as UTF-8, for everything the programs write or read that came from a host (host names,
// facts, file names): strict decoding (no overlong forms, surrogates or values beyond U+10FFFF),
// and the one escape of a byte that is not UTF-8, "\xNN", used by the facts recorder and by the
// reader alike, so that what one writes the other reads whole.

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the character at `at` and moves `at` past it; on a sequence that is not UTF-8 gives
// U+FFFD and moves one byte.
char32_t decodeCharacter(const std::string& text, std::size_t& at);

// Appends the character's UTF-8 bytes.
void appendCharacter(char32_t value, std::string& out);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);

// Appends "\xNN" for the byte.
void appendByteEscape(unsigned char byte, std::string& out);

// Copies the text, giving each character (or byte that is not UTF-8) to `keep`: kept as it is,
// or written as "\xNN" per byte.
template <typename Keep>
std::string escapedWhere(const std::string& text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t value = decodeCharacter(text, at);
        const bool invalid = value == kReplacementCharacter && text.compare(start, 3, "\xEF\xBF\xBD") != 0;
        if (!invalid && keep(value)) {
            out.append(text, start, at - start);
        } else {
            for (std::size_t index = start; index < at; ++index) {
                appendByteEscape(static_cast<unsigned char>(text[index]), out);
            }
        }
    }
    return out;
}

// The text with every byte that is not part of a UTF-8 character written as "\xNN": valid UTF-8
// whatever the bytes, valid texts unchanged, and two different texts never made one (as U+FFFD
// would make "\xff-a" and "\xfe-a"), but for a valid text that holds such an escape itself.
std::string escapedUtf8(const std::string& text);

// Appends the text as a JSON string: quoted, its bytes that are not UTF-8 as "\xNN" first (see
// escapedUtf8), then quotes, backslashes and control characters escaped as JSON says.
void appendJsonString(std::string& out, const std::string& text);
