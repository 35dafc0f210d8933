/*
 * Replaces arguments whose last part holds `*` or `?` by the matching names of their folder.
 * expandWildcards lists the folder and puts each name to wildcardMatches, which needs no
 * recursion. The first pattern without a match ends the expansion with an error, so callers must
 * look at the error before using the arguments.
 */
#include "reader/input/wildcards.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Folds ASCII letters only; the bytes of other characters must match exactly.
char folded(char character, bool ignoreCase) {
    return ignoreCase && character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

// The end of the folder part: one past the last separator, or 0.
std::size_t lastPartStart(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

bool wildcardMatches(const std::string& pattern, const std::string& name, bool ignoreCase) {
    // Greedy matching with one point to return to: the last `*` and where its match ended.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string::npos, resume = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, or a `*` in the name would use up the pattern's
        // `*` as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || folded(pattern[p], ignoreCase) == folded(name[n], ignoreCase))) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            // The last `*` takes one more character and the rest is tried again: for `*ab` on
            // `aab`, `b` fails at the second `a`, resume goes from 0 to 1, and `ab` then matches.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

WildcardExpansion expandWildcards(const std::vector<std::string>& arguments, bool ignoreCase) {
    WildcardExpansion expansion;
    for (const std::string& argument : arguments) {
        const std::size_t start = lastPartStart(argument);
        const std::string lastPart = argument.substr(start);
        if (argument.empty() || argument[0] == '-' || lastPart.find_first_of("*?") == std::string::npos) {
            expansion.arguments.push_back(argument);
            continue;
        }
        const std::string folder = argument.substr(0, start);
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end;
             !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (name[0] == '.' && lastPart[0] != '.') continue;
            if (wildcardMatches(lastPart, name, ignoreCase)) names.push_back(name);
        }
        if (names.empty()) {
            expansion.error = argument + ": no file matches";
            return expansion;
        }
        // Directory order is unspecified, so sorting makes the result repeatable.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) expansion.arguments.push_back(folder + name);
    }
    return expansion;
}
