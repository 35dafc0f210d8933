#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a mistyped word on a command line most likely meant.

// The edits (insertions, deletions, changes of one character) between two words.
std::size_t editsBetween(const std::string& first, const std::string& second);

// The word of `known` nearest to `word` (a third of its letters changed at most, and at least
// two), or empty.
std::string nearestWord(const std::string& word, const std::vector<std::string>& known);
