// The guides' tables that name what the code makes: the metrics the reader writes (as its pinned
// outputs hold them), the alerts of the rules file, the commands of the build's one list. A name
// added to the code and not to its table, or one the table keeps after the code dropped it,
// fails here, naming it.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "guide_text.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = MEMBENCH_SOURCE_DIR;

// Every match of the first group of a pattern in a text.
std::set<std::string> matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    const std::regex expression(pattern);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), expression); match != std::sregex_iterator();
         ++match) {
        found.insert((*match)[1].str());
    }
    return found;
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
}

// What one set holds and the other not, both ways, as one line each (empty when the same).
std::string difference(const std::set<std::string>& code, const std::set<std::string>& guide) {
    std::set<std::string> onlyCode, onlyGuide;
    for (const std::string& name : code) {
        if (!guide.count(name)) onlyCode.insert(name);
    }
    for (const std::string& name : guide) {
        if (!code.count(name)) onlyGuide.insert(name);
    }
    std::string said;
    if (!onlyCode.empty()) said += "not in the guide's table:" + joined(onlyCode) + "\n";
    if (!onlyGuide.empty()) said += "in the guide's table, not in the code:" + joined(onlyGuide) + "\n";
    return said;
}

}  // namespace

TEST(GuideTables, TheMetricsTableNamesEveryMetricTheReaderWritesAndNoOther) {
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(kSource / "tests" / "golden" / "expected" / "cases")) {
        if (entry.path().filename().string().find("prometheus") == std::string::npos) continue;
        const std::set<std::string> names = matches(testfiles::readFile(entry.path()), "# TYPE (cluster_membench_[a-z_]+) gauge");
        written.insert(names.begin(), names.end());
    }
    ASSERT_GE(written.size(), 10u) << "the pinned Prometheus outputs were not found";
    const std::string table = markedPart(testfiles::readFile(kSource / "docs" / "checking-nodes.md"), "metrics");
    ASSERT_FALSE(table.empty()) << "docs/checking-nodes.md has no <!-- metrics --> part";
    EXPECT_EQ(difference(written, matches(table, "`(cluster_membench_[a-z_]+)`")), "");
}

TEST(GuideTables, TheAlertsTableNamesEveryAlertOfTheRulesFileAndNoOther) {
    const std::set<std::string> rules =
        matches(testfiles::readFile(kSource / "packaging" / "prometheus" / "cluster-membench-rules.yml"), "- alert: ([A-Za-z]+)");
    ASSERT_FALSE(rules.empty());
    const std::string table = markedPart(testfiles::readFile(kSource / "docs" / "installing.md"), "alerts");
    ASSERT_FALSE(table.empty()) << "docs/installing.md has no <!-- alerts --> part";
    EXPECT_EQ(difference(rules, matches(table, "\n\\| `([A-Za-z]+)`")), "");
}

TEST(GuideTables, TheInstalledTreeNamesEveryCommandWhereItIsInstalled) {
    const std::string list = testfiles::readFile(kSource / "cmake" / "commands.cmake");
    const std::set<std::string> bin = matches(list, "\n  \"([^|\"]+)\\|[^|]+\\|bin\\|");
    const std::set<std::string> sbin = matches(list, "\n  \"([^|\"]+)\\|[^|]+\\|sbin\\|");
    ASSERT_FALSE(bin.empty());
    ASSERT_FALSE(sbin.empty());
    // The row of the commands: "`bin/`: NAMES; `sbin/` (for root): NAMES | ...".
    const std::string guide = testfiles::readFile(kSource / "docs" / "installing.md");
    const std::size_t row = guide.find("\n| the commands | ");
    ASSERT_NE(row, std::string::npos) << "docs/installing.md has no row of the commands";
    const std::string line = guide.substr(row + 1, guide.find('\n', row + 1) - row - 1);
    const std::size_t sbinStart = line.find("`sbin/`");
    const std::size_t cellEnd = line.find(" | ", std::string("| the commands | ").size());
    ASSERT_NE(sbinStart, std::string::npos) << line;
    ASSERT_LT(sbinStart, cellEnd) << line;
    const std::string binPart = line.substr(0, sbinStart), sbinPart = line.substr(sbinStart, cellEnd - sbinStart);
    EXPECT_EQ(difference(bin, matches(binPart, "`([a-z_.-]+[a-z])`")), "") << "bin/";
    EXPECT_EQ(difference(sbin, matches(sbinPart, "`([a-z_.-]+[a-z])`")), "") << "sbin/";
}

// The README's table of programs, the first page a newcomer reads, names every command of the
// build's one list in its first column, and nothing else there.
TEST(GuideTables, TheReadmeNamesEveryCommand) {
    const std::string list = testfiles::readFile(kSource / "cmake" / "commands.cmake");
    const std::set<std::string> commands = matches(list, "\n  \"([^|\"]+)\\|");
    ASSERT_GE(commands.size(), 10u);
    const std::string readme = testfiles::readFile(kSource / "README.md");
    const std::size_t start = readme.find("\n## The programs\n");
    ASSERT_NE(start, std::string::npos) << "README.md has no section of the programs";
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    std::string firstColumns;
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) == 0) firstColumns += line.substr(0, line.find(" | ", 2)) + "\n";
    }
    EXPECT_EQ(difference(commands, matches(firstColumns, "`([a-z_.-]+[a-z])`")), "");
}
