#pragma once

#include <cstddef>
#include <string>

#include "records/utf8_text.h"

// Texts from results files are bytes from a host: a processor name may hold anything. These
// read them as UTF-8 and make them safe to show: valid UTF-8, shortened at character
// boundaries, quoted in part in messages.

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
