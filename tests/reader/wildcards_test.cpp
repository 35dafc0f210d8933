/*
 * Checks the wildcard code at two levels: wildcardMatches on single names, and expandWildcards on
 * whole argument lists against real files in a scratch folder. Expansion either gives the new
 * argument list or reports an error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/input/wildcards.h"
#include "support/test_files.h"

// Some cases need a star to give characters back: in r*s*.txt the last star must run past the dots
// of the date and time to reach the final .txt. A question mark needs exactly one character, while
// stars may match nothing.
TEST(Wildcards, MatchStarsAndQuestionMarksAsAShellDoes) {
    const struct {
        const char* pattern;
        const char* name;
        bool ignoreCase;
        bool matches;
    } cases[] = {
        {"*", "anything at all.txt", false, true},
        {"*.txt", "a.txt", false, true},
        {"*.txt", "a.txt.bak", false, false},
        {"r*s*.txt", "results_memory_windows_clusters @ n1 @ local date 2026.12.14 time 01.02.03.txt", false, true},
        {"a?c", "abc", false, true},
        {"a?c", "ac", false, false},
        {"a*b*c", "aXbYbZc", false, true},
        {"a*b*c", "aXbYbZ", false, false},
        {"**", "", false, true},
        {"RESULTS*", "results_x", true, true},   // Windows names ignore case
        {"RESULTS*", "results_x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcardMatches(c.pattern, c.name, c.ignoreCase), c.matches) << c.pattern << " ~ " << c.name;
    }
}

TEST(Wildcards, ExpandTheLastPartOfAPathIntoSortedNamesAndNameAPatternThatMatchesNothing) {
    testfiles::ScratchFolder scratch;
    const std::string folder = scratch.path.string();
    // The n2 file is listed and written before n1, so the expected order, names[1] then names[0],
    // shows that expansion sorts.
    const std::vector<std::string> names = {
        "results_memory_windows_clusters @ n2 @ local date 2026.12.14 time 01.02.04.txt",
        "results_memory_windows_clusters @ n1 @ local date 2026.12.14 time 01.02.03.txt", "console.txt",
        ".results_memory_windows_clusters hidden.txt"};
    for (const std::string& name : names) testfiles::writeFile(scratch.path / name, "x");

    const WildcardExpansion both =
        expandWildcards({"summary", "--format", "csv", folder + "/results_memory_windows_clusters*.txt"}, true);
    EXPECT_EQ(both.error, "");
    EXPECT_EQ(both.arguments,
              (std::vector<std::string>{"summary", "--format", "csv", folder + "/" + names[1], folder + "/" + names[0]}));

    // Options stay as they are; a dot-name is matched only by a pattern that begins with a dot.
    const WildcardExpansion one = expandWildcards({"-*", folder + "/c?nsole.*", folder + "/.r*"}, true);
    EXPECT_EQ(one.error, "");
    EXPECT_EQ(one.arguments, (std::vector<std::string>{"-*", folder + "/console.txt", folder + "/" + names[3]}));

    // A pattern without a match is an error that quotes the pattern; it is not passed on as a
    // literal path.
    const WildcardExpansion none = expandWildcards({"summary", folder + "/*.json"}, true);
    EXPECT_EQ(none.error, folder + "/*.json: no file matches");
}
