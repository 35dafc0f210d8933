#pragma once

#include <cstddef>
#include <string>

// Texts from results files are bytes from a host: a processor name may hold anything. These
// read them as UTF-8 and make them safe to show: valid UTF-8, shortened at character
// boundaries, quoted in part in messages.

// Decodes the character at `at` and moves `at` past it; on a sequence that is not UTF-8 gives
// U+FFFD and moves one byte.
char32_t decodeCharacter(const std::string& text, std::size_t& at);

// Appends the character's UTF-8 bytes.
void appendCharacter(char32_t value, std::string& out);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);

// The text with every byte that is not part of a UTF-8 character written as "\xNN": valid UTF-8
// whatever the bytes, valid texts unchanged, and two different texts never made one (as U+FFFD
// would make "\xff-a" and "\xfe-a"), but for a valid text that holds such an escape itself.
std::string escapedUtf8(const std::string& text);

// The text as a message may show it on a terminal: control characters (C0, DEL, C1) and bytes
// that are not UTF-8 written as "\xNN", so that bytes from a file cannot act on the terminal.
std::string visibleText(const std::string& text);

// At most `longest` characters (not bytes) of valid UTF-8; a shortened text ends in "...",
// which counts towards `longest`.
std::string shortenText(const std::string& text, std::size_t longest);

// The number of characters of a valid UTF-8 text.
std::size_t characterCount(const std::string& text);

// At most the first `longestBytes` bytes of a line, cut at a character boundary, with "..."
// after a cut: how an error message quotes a line.
std::string lineExcerpt(const std::string& line, std::size_t longestBytes = 80);
