#pragma once

#include <cstddef>
#include <string>

#include "reader/input/input_file.h"

// Limits of the JSON files the reader takes in (references, facts records), checked on the text
// before it is parsed, so that a hostile file is refused in time and memory proportional to its
// size: a JSON library builds every nested array it is given, and a file of 60 MiB of "[" would
// take it gigabytes.

// The deepest nesting of arrays and objects any of these files needs (a reference: its object,
// the rows, a row), with room to spare.
constexpr int kDeepestJsonNesting = 16;

// Whether arrays and objects in the text nest deeper than `deepest` (brackets inside strings
// do not count).
bool nestsDeeperThan(const std::string& text, int deepest);

// The whole file as text, when it is a regular file of at most `largest` bytes (read as
// readInputFile does); throws InputError otherwise (`what` names what the file should be: "any
// reference").
std::string readJsonText(const std::string& path, std::size_t largest, const std::string& what,
                         LinkAtName links = LinkAtName::Follow);
