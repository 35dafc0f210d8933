#pragma once

#include <string>
#include <vector>

// Windows shells hand a native program its patterns as they were typed, so on Windows the reader
// expands them itself, as a POSIX shell would have: `*` (any characters) and `?` (one) in the
// last part of a path, the folder part taken as it stands (either separator), matches sorted by
// name, a name beginning with a dot matched only by a pattern that begins with one. Names with
// blanks or `@` are names like any other. An argument that begins with `-` (an option) or holds no
// wildcard is kept as it is; a pattern that matches nothing is an error naming it.
struct WildcardExpansion {
    std::vector<std::string> arguments;
    std::string error;  // "PATTERN: no file matches"
};

WildcardExpansion expandWildcards(const std::vector<std::string>& arguments, bool ignoreCase);

// Whether a name matches a pattern of `*` and `?` (no folder part).
bool wildcardMatches(const std::string& pattern, const std::string& name, bool ignoreCase);
