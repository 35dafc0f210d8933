/*
 * Finds the closest known word by counting edits, for a word that matched none exactly.
 */
#include "records/nearest_word.h"

#include <algorithm>

std::size_t editsBetween(const std::string& first, const std::string& second) {
    // One row of the edit table is enough: it holds the line above until each column is
    // overwritten, and `diagonal` keeps the value just lost.
    std::vector<std::size_t> row(second.size() + 1);
    for (std::size_t column = 0; column <= second.size(); ++column) row[column] = column;
    for (std::size_t line = 1; line <= first.size(); ++line) {
        std::size_t diagonal = row[0];
        row[0] = line;
        for (std::size_t column = 1; column <= second.size(); ++column) {
            const std::size_t above = row[column];
            row[column] = std::min({row[column] + 1, row[column - 1] + 1,
                                    diagonal + (first[line - 1] == second[column - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[second.size()];
}

std::string nearestWord(const std::string& word, const std::vector<std::string>& known) {
    std::string nearest;
    // One more than the edits allowed, as the test below is strict: a word of 4 letters allows 2,
    // one of 12 allows 4. Among equals the first in `known` stays.
    std::size_t fewest = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string& candidate : known) {
        const std::size_t edits = editsBetween(word, candidate);
        if (edits < fewest) {
            fewest = edits;
            nearest = candidate;
        }
    }
    return nearest;
}
