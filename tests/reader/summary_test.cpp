/*
 * Builds results text for invented runs, passes it through parseResults and checks what summarise
 * makes of it: which figures share a row, how the rows are ordered, and their medians, spread,
 * peak memory and slow flag. The last test sends such rows on to the CSV and JSON writers. Because
 * the figures travel through text, expected rates are worked out from the process times and
 * compared within a small tolerance.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "reader/output/exports.h"
#include "reader/input/results_parser.h"
#include "reader/figures/summary.h"
#include "reader/input/run_finder.h"
#include "results_fixture.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// A run of rank 0 on "head" and four workers, two on each of "a" and "b", whose AllocateAndFree
// times are given; the other workloads take the same times.
ResultsRun run(double root, double a1, double a2, double b1, double b2) {
    // The empty name is only a placeholder: every process gets its host name below, before
    // resultsText reads it.
    const auto times = [](double t) { return FixtureProcess{"", {t, t, t}}; };
    std::vector<FixtureProcess> workers = {times(a1), times(a2), times(b1), times(b2)};
    workers[0].name = workers[1].name = "a";
    workers[2].name = workers[3].name = "b";
    FixtureProcess head = times(root);
    head.name = "head";
    return parseResults(resultsFileName("head"), resultsText(head, workers));
}

// Turns a process time into the rate its row should show: 0.5 seconds gives 33.554432, 4 seconds
// gives 4.194304.
double millions(double seconds) { return 16.777216 / seconds; }

// Returns a reference into rows, so the vector must outlive the result. A missing row throws with
// the full key in the message, which fails the test at once.
const SummaryRow& rowOf(const std::vector<SummaryRow>& rows, const std::string& label, const std::string& workload,
                        const std::string& role, const std::string& processor) {
    for (const SummaryRow& row : rows) {
        if (row.label == label && workloadFacts(row.workload).name == workload && roleName(row.role) == role &&
            row.host == processor) {
            return row;
        }
    }
    throw std::runtime_error("no row " + label + "/" + workload + "/" + role + "/" + processor);
}

}  // namespace

TEST(Summary, PoolsRanksPerHostAndRunsPerLabelAndKeepsTheBaselineApart) {
    // The map in each entry goes from rank to peak memory in KiB; 1024 for rank 0 is expected as
    // 1.0 MiB below. The second glibc run has none, so it adds speed figures but no memory.
    const std::vector<SummaryRow> rows = summarise({
        {"glibc", run(1.0, 1.0, 2.0, 4.0, 4.0), {{0, 1024.0}, {1, 2048.0}, {2, 4096.0}, {3, 512.0}}},
        {"glibc", run(0.5, 1.0, 1.0, 4.0, 8.0), {}},
        {"jemalloc", run(0.25, 0.5, 0.5, 0.5, 0.5), {}},
    });
    // Two labels x every workload x (baseline + hosts a and b).
    ASSERT_EQ(rows.size(), 2u * kWorkloadCount * 3);
    // Rows are nested by label, then workload, then baseline before hosts, so indexes 0 to 2 are
    // the three rows of one workload.
    EXPECT_EQ(rows[0].label, "glibc");
    EXPECT_EQ(rows[0].workload, WorkloadKind::AllocateAndFree);
    EXPECT_EQ(rows[0].role, Role::Baseline);
    EXPECT_EQ(rows[1].host, "a");
    EXPECT_EQ(rows[2].host, "b");
    EXPECT_EQ(rows.back().label, "jemalloc");
    EXPECT_EQ(rows.back().workload, WorkloadKind::FillArray);

    const SummaryRow& baseline = rowOf(rows, "glibc", "AllocateAndFree", "baseline", "head");
    EXPECT_EQ(baseline.runs, 2);
    EXPECT_EQ(baseline.samples, 2);
    // An even number of figures takes the mean of the middle two: 16.777 and 33.554 give about
    // 25.166.
    EXPECT_NEAR(baseline.medianMillionsPerSecond, (millions(1.0) + millions(0.5)) / 2, 1e-3);
    EXPECT_FALSE(baseline.slow);
    // ASSERT rather than EXPECT, so that the test stops before an empty optional is dereferenced.
    ASSERT_TRUE(baseline.peakResidentMib.has_value());
    EXPECT_DOUBLE_EQ(*baseline.peakResidentMib, 1.0);

    // Host a: ranks 1 and 2 of two runs, four figures.
    const SummaryRow& a = rowOf(rows, "glibc", "AllocateAndKeep", "worker", "a");
    EXPECT_EQ(a.runs, 2);
    EXPECT_EQ(a.samples, 4);
    EXPECT_NEAR(a.minMillionsPerSecond, millions(2.0), 1e-4);
    EXPECT_NEAR(a.maxMillionsPerSecond, millions(1.0), 1e-4);
    EXPECT_NEAR(a.medianMillionsPerSecond, millions(1.0), 1e-4);
    // The rates are 16.78, 8.39, 16.78 and 16.78, so their distances from the median are 0, 8.39,
    // 0 and 0, and the median distance is 0.
    EXPECT_NEAR(a.spread, 0.0, 1e-12) << "three of four figures agree";
    // Memory only where a run recorded it: the median of ranks 1 and 2, 2 and 4 MiB.
    ASSERT_TRUE(a.peakResidentMib.has_value());
    EXPECT_DOUBLE_EQ(*a.peakResidentMib, 3.0);

    const SummaryRow& b = rowOf(rows, "glibc", "FillArray", "worker", "b");
    EXPECT_NEAR(b.medianMillionsPerSecond, millions(4.0), 1e-4);
    EXPECT_NEAR(b.spread, 1.4826 * 0 / millions(4.0), 1e-12);
    EXPECT_FALSE(b.slow) << "two hosts are too few to tell";

    const SummaryRow& fast = rowOf(rows, "jemalloc", "AllocateAndFree", "worker", "b");
    EXPECT_EQ(fast.runs, 1);
    EXPECT_EQ(fast.samples, 2);
    EXPECT_FALSE(fast.peakResidentMib.has_value());
}

TEST(Summary, FlagsTheSlowHostOfALabelWithTheSharedRule) {
    std::vector<FixtureProcess> workers;
    for (const char* host : {"n1", "n2", "n3", "n4"}) {
        // The conversion to std::string makes this compare characters; two const char pointers
        // would compare addresses.
        const double t = std::string(host) == "n3" ? 2.0 : 0.5;
        workers.push_back({host, {t, t, t}});
    }
    const std::vector<SummaryRow> rows = summarise(
        {{"x", parseResults(resultsFileName("h"), resultsText({"h", {0.5, 0.5, 0.5}}, workers)), {}}});
    // The loop also covers the baseline rows of host h, which must stay unflagged. Only n3, at a
    // quarter of the others' rate, may be slow.
    for (const SummaryRow& row : rows) {
        EXPECT_EQ(row.slow, row.host == "n3") << workloadFacts(row.workload).name << " " << row.host;
    }
}

TEST(SummaryExport, CsvAndJsonHaveTheDocumentedColumns) {
    // The comma in the label forces the CSV writer to quote it; only rank 0 has memory, 1536 KiB
    // or 1.5 MiB.
    const std::vector<SummaryRow> rows = summarise({{"a,b", run(1, 1, 1, 1, 1), {{0, 1536.0}}}});
    std::ostringstream csv;
    writeSummaryCsv(csv, rows);
    std::istringstream lines(csv.str());
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_EQ(header, "label,workload,processor,role,runs,samples,median_millions_per_second,"
                      "min_millions_per_second,max_millions_per_second,spread,slow,peak_resident_mib,differences");
    // The closing comma leaves the differences column empty, so the row still has as many fields
    // as the header.
    EXPECT_EQ(first, "\"a,b\",AllocateAndFree,head,baseline,1,1,16.7772,16.7772,16.7772,0,false,1.5,");

    std::ostringstream json;
    writeSummaryJson(json, rows);
    const nlohmann::json parsed = nlohmann::json::parse(json.str());
    ASSERT_EQ(parsed.size(), rows.size());
    EXPECT_EQ(parsed[0]["role"], "baseline");
    EXPECT_EQ(parsed[0]["peak_resident_mib"], 1.5);
    // Row 1 is host a, which has no memory figure: JSON keeps the key and gives it null.
    EXPECT_TRUE(parsed[1]["peak_resident_mib"].is_null());
    EXPECT_EQ(parsed[1]["slow"], false);
}
