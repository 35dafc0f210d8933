#include "reader/input/json_limits.h"

#include <filesystem>
#include <fstream>

#include "reader/input/results_parser.h"

bool nestsDeeperThan(const std::string& text, int deepest) {
    int depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char character = text[at];
        if (inString) {
            if (character == '\\') {
                ++at;  // the escaped character, whatever it is
            } else if (character == '"') {
                inString = false;
            }
        } else if (character == '"') {
            inString = true;
        } else if (character == '[' || character == '{') {
            if (++depth > deepest) return true;
        } else if (character == ']' || character == '}') {
            --depth;
        }
    }
    return false;
}

std::string readJsonText(const std::string& path, std::size_t largest, const std::string& what) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw InputError(path, 0, "not a regular file");
    if (std::filesystem::file_size(path, error) > largest) throw InputError(path, 0, "far larger than " + what);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path, 0, "cannot be read");
    // At most one byte past the limit is read: a file that grew after its size was taken is
    // refused all the same, and what is held stays bounded.
    std::string text(static_cast<std::size_t>(std::filesystem::file_size(path, error)) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > largest) throw InputError(path, 0, "far larger than " + what);
    return text;
}
