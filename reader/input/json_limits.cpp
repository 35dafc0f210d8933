/*
 * Measures the nesting of JSON text in a single pass without parsing it, and leaves the reading of
 * files to readInputFile.
 */
#include "reader/input/json_limits.h"


bool nestsDeeperThan(const std::string& text, int deepest) {
    int depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char character = text[at];
        if (inString) {
            if (character == '\\') {
                // Skipping it keeps an escaped quote from ending the string, so the bracket in
                // "\"[" is not counted.
                ++at;  // the escaped character, whatever it is
            } else if (character == '"') {
                inString = false;
            }
        } else if (character == '"') {
            inString = true;
        } else if (character == '[' || character == '{') {
            // With a limit of 16, the seventeenth bracket open at once ends the scan.
            if (++depth > deepest) return true;
        } else if (character == ']' || character == '}') {
            --depth;
        }
    }
    return false;
}

std::string readJsonText(const std::string& path, std::size_t largest, const std::string& what, LinkAtName links) {
    return readInputFile(path, largest, what, links);
}
