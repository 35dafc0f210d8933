#pragma once

#include <string>

// Character data for XML 1.0: valid UTF-8, the characters XML does not allow (control
// characters, U+FFFE, U+FFFF) dropped, and & < > " ' escaped.
std::string xmlText(const std::string& text);
