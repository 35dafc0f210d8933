/*
 * Feeds one pair of parsed runs to the CSV and JSON writers and checks their output as text and as
 * parsed JSON. Both tests rely on the same row order: file, then workload, then rank.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <sstream>

#include "reader/output/exports.h"
#include "reader/input/results_parser.h"
#include "results_fixture.h"

namespace {

// The comma and the quotes in the processor names force CSV escaping. The second file name carries
// no date, time or root processor, so those columns come out empty although the text is given "r".
std::vector<ResultsRun> twoRuns() {
    return {parseResults(resultsFileName("root,1"), resultsText({"root,1", {0.5, 1, 0.25}}, {{"w \"1\"", {1, 2, 0.5}}}),
                         Figures::AsWritten),
            parseResults("plain.txt", resultsText({"r", {1, 1, 1}}, {}), Figures::AsWritten)};
}

}  // namespace

TEST(CsvExport, OneRowPerFileWorkloadAndProcessQuotedWhereNeeded) {
    std::ostringstream out;
    writeCsv(out, twoRuns());
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The header, then three workloads for two processes (6) and for one (3).
    ASSERT_EQ(lines.size(), 1u + 6 + 3);
    EXPECT_EQ(lines[0], "file,date,time,workload,rank,processor,spent_seconds,millions_per_second,megabytes_per_second");
    const std::string file = "\"results_memory_windows_clusters @ root,1 @ local date 2024.03.07 time 09.05.02.txt\"";
    // The rate is 16.7772 divided by the seconds: 16.7772 / 0.5 = 33.5544. AllocateAndFree has no
    // megabytes figure, hence the trailing comma.
    EXPECT_EQ(lines[1], file + ",2024-03-07,09:05:02,AllocateAndFree,0,\"root,1\",0.5,33.5544,");
    EXPECT_EQ(lines[2], file + ",2024-03-07,09:05:02,AllocateAndFree,1,\"w \"\"1\"\"\",1,16.7772,");
    EXPECT_EQ(lines[3], file + ",2024-03-07,09:05:02,AllocateAndKeep,0,\"root,1\",1,16.7772,256");
    EXPECT_EQ(lines[9], "plain.txt,,,FillArray,0,,1,16.7772,128");
}

TEST(JsonExport, SameRowsAsNumbersWithNullWhereThereIsNoFigure) {
    std::vector<ResultsRun> runs = twoRuns();
    // Set after parsing, on the second run's first row, which follows the first run's six and so
    // is rows[6] below.
    runs[1].rows[0].millionsPerSecond = std::numeric_limits<double>::infinity();
    std::ostringstream out;
    writeJson(out, runs);
    const nlohmann::json rows = nlohmann::json::parse(out.str());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kWorkloadCount) * 3);
    EXPECT_EQ(rows[1]["processor"], "w \"1\"");
    EXPECT_EQ(rows[1]["rank"], 1);
    EXPECT_EQ(rows[1]["workload"], "AllocateAndFree");
    EXPECT_EQ(rows[1]["spent_seconds"], 1.0);
    EXPECT_DOUBLE_EQ(rows[1]["millions_per_second"].get<double>(), 16.7772);
    EXPECT_TRUE(rows[1]["megabytes_per_second"].is_null());
    EXPECT_EQ(rows[2]["megabytes_per_second"], 256.0);
    EXPECT_EQ(rows[0]["date"], "2024-03-07");
    EXPECT_TRUE(rows[6]["millions_per_second"].is_null()) << "infinity has no JSON number";
}
