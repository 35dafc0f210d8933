#pragma once

// What the tests of the guides' tables read from a guide.

#include <string>

// The text between "<!-- MARK" and "<!-- /MARK -->" of a guide, or empty.
inline std::string markedPart(const std::string& text, const std::string& mark) {
    const std::size_t start = text.find("<!-- " + mark);
    const std::size_t end = text.find("<!-- /" + mark + " -->");
    if (start == std::string::npos || end == std::string::npos || end < start) return "";
    return text.substr(start, end - start);
}
