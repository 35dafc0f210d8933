/*
 * Makes texts of unknown bytes fit to show, by escaping them or by cutting them: shortenText
 * counts characters after validUtf8, while lineExcerpt counts bytes and leaves the rest as it was.
 */
#include "reader/input/text_checks.h"

std::string visibleText(const std::string& text) {
    return escapedWhere(text, [](char32_t value) {
        return !(value < 0x20 || value == 0x7F || (value >= 0x80 && value <= 0x9F));
    });
}

std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    // decodeCharacter moves `at` forward itself, so `count` gains one per character.
    for (std::size_t at = 0; at < text.size(); ++count) decodeCharacter(text, at);
    return count;
}

std::string shortenText(const std::string& text, std::size_t longest) {
    const std::string valid = validUtf8(text);
    if (characterCount(valid) <= longest) return valid;
    // With longest 10, 7 characters stay before the dots; with 2, none stay and the dots become
    // "..".
    const std::size_t kept = longest > 3 ? longest - 3 : 0;
    std::string out;
    std::size_t at = 0;
    for (std::size_t count = 0; count < kept && at < valid.size(); ++count) {
        appendCharacter(decodeCharacter(valid, at), out);
    }
    return out + std::string("...").substr(0, longest - kept);
}

std::string lineExcerpt(const std::string& line, std::size_t longestBytes) {
    if (line.size() <= longestBytes) return line;
    std::size_t end = longestBytes;
    // Step back over continuation bytes, so no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    return line.substr(0, end) + "...";
}
