// The verdicts on made-up runs: compare's samples and verdicts, and check's rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "reader/figures/reference_check.h"
#include "reader/figures/verdicts.h"
#include "reader/input/results_parser.h"
#include "reader/output/verdict_reports.h"
#include "records/utf8_text.h"
#include "results_fixture.h"
#include "support/test_files.h"

namespace {

// A run of rank 0 on "head" and one worker on each host, every process taking `seconds` for
// every workload (16.777216 / seconds million operations per second), a host's own time where
// one is given.
LabelledRun run(const std::string& label, double seconds, const std::vector<std::string>& hosts = {"a", "b", "c"},
                const std::map<std::string, double>& hostSeconds = {}) {
    std::vector<FixtureProcess> workers;
    for (const std::string& host : hosts) {
        const auto own = hostSeconds.find(host);
        const double t = own == hostSeconds.end() ? seconds : own->second;
        workers.push_back({host, {t, t, t}});
    }
    return {label, parseResults(resultsFileName("head"), resultsText({"head", {seconds, seconds, seconds}}, workers)), {}};
}

std::vector<LabelledRun> runsOf(const std::string& label, const std::vector<double>& seconds) {
    std::vector<LabelledRun> runs;
    for (double t : seconds) runs.push_back(run(label, t));
    return runs;
}

std::vector<LabelledRun> joined(std::vector<LabelledRun> a, const std::vector<LabelledRun>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const ComparisonRow& rowOf(const std::vector<ComparisonRow>& rows, const std::string& label, WorkloadKind workload,
                           Role role, const std::string& host = "") {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const ComparisonRow& row) {
        return row.label == label && row.workload == workload && row.role == role && row.host == host;
    });
    if (found == rows.end()) throw std::runtime_error("no row " + label);
    return *found;
}

}  // namespace

TEST(Compare, GivesEachLabelItsVerdictAgainstTheFirst) {
    const std::vector<double> base = {1.00, 1.02, 0.98, 1.01, 0.99};
    const std::vector<LabelledRun> runs =
        joined(joined(joined(runsOf("base", base), runsOf("twice", {0.50, 0.51, 0.49, 0.505, 0.495})),
                      runsOf("half", {2.0, 2.02, 1.98, 2.01, 1.99})),
               runsOf("same", {1.005, 0.985, 1.015, 0.995, 1.0}));
    const std::vector<ComparisonRow> rows = compareLabels(runs, 0.05, false);
    ASSERT_EQ(rows.size(), 3u * kWorkloadCount * 2) << "three labels, every workload, two roles";
    const ComparisonRow& twice = rowOf(rows, "twice", WorkloadKind::AllocateAndKeep, Role::Worker);
    EXPECT_EQ(twice.verdict, Verdict::Faster);
    EXPECT_NEAR(twice.p, 2.0 / 252, 1e-12);
    EXPECT_EQ(twice.baseRuns, 5u);
    EXPECT_EQ(twice.runs, 5u);
    EXPECT_NEAR(twice.ratio, 2.0, 1e-3);
    EXPECT_EQ(rowOf(rows, "half", WorkloadKind::FillArray, Role::Baseline).verdict, Verdict::Slower);
    const ComparisonRow& same = rowOf(rows, "same", WorkloadKind::AllocateAndFree, Role::Worker);
    EXPECT_EQ(same.verdict, Verdict::NoDifference);
    EXPECT_GT(same.p, 0.5);
}

TEST(Compare, CountsRunsNotRanksAndSaysWhenTheyAreTooFew) {
    // Three runs each of 64 workers, far apart: 192 ranks per label, but three samples.
    std::vector<std::string> hosts;
    for (int rank = 0; rank < 64; ++rank) hosts.push_back("n" + std::to_string(rank));
    std::vector<LabelledRun> runs;
    for (double t : {1.0, 1.01, 0.99}) runs.push_back(run("base", t, hosts));
    for (double t : {0.5, 0.51, 0.49}) runs.push_back(run("fast", t, hosts));
    const std::vector<ComparisonRow> rows = compareLabels(runs, 0.05, false);
    const ComparisonRow& row = rowOf(rows, "fast", WorkloadKind::AllocateAndFree, Role::Worker);
    EXPECT_EQ(row.baseRuns, 3u);
    EXPECT_EQ(row.verdict, Verdict::TooFewRuns);
    EXPECT_DOUBLE_EQ(row.smallestP, 0.1);
    EXPECT_EQ(row.runsNeeded, 4u);
}

TEST(Compare, PerHostAddsTheRowsOfTheHostsBothLabelsHave) {
    std::vector<LabelledRun> runs;
    for (double t : {1.0, 1.01, 0.99, 1.02, 0.98}) runs.push_back(run("base", t, {"a", "b"}));
    // On host b the other label is twice as fast; host a is the same; host c only it has.
    for (double t : {1.0, 1.01, 0.99, 1.02, 0.98}) runs.push_back(run("other", t, {"a", "b", "c"}, {{"b", t / 2}}));
    const std::vector<ComparisonRow> rows = compareLabels(runs, 0.05, true);
    EXPECT_EQ(rowOf(rows, "other", WorkloadKind::AllocateAndKeep, Role::Worker, "b").verdict, Verdict::Faster);
    EXPECT_EQ(rowOf(rows, "other", WorkloadKind::AllocateAndKeep, Role::Worker, "a").verdict, Verdict::NoDifference);
    EXPECT_EQ(rowOf(rows, "other", WorkloadKind::AllocateAndKeep, Role::Baseline, "head").verdict,
              Verdict::NoDifference);
    EXPECT_THROW(rowOf(rows, "other", WorkloadKind::AllocateAndKeep, Role::Worker, "c"), std::runtime_error);
    // The row of the whole run comes first, then its hosts.
    EXPECT_EQ(rows[0].host, "");
    EXPECT_EQ(rows[1].host, "head");
}

TEST(Check, PassesFailsAndNamesWhatIsMissingOrNew) {
    std::vector<LabelledRun> good;
    for (double t : {1.0, 1.01, 0.99}) good.push_back(run("good", t));
    const Reference reference = makeReference(good, "9.9", "2026-12-12T09:30:00Z");
    EXPECT_EQ(reference.labels, (std::vector<std::string>{"good"}));
    ASSERT_EQ(reference.rows.size(), kWorkloadCount * (1u + 3)) << "per workload: rank 0's host and three worker hosts";
    EXPECT_NEAR(reference.rows[1].medianMillionsPerSecond, 16.7772, 1e-4);
    EXPECT_EQ(reference.rows[1].runs, 3);

    EXPECT_EQ(checkOutcome(checkRuns(reference, good, 0.10)), Outcome::Pass) << "runs pass against their own reference";

    // Host a at 0.91 of its reference passes, host b at half fails, host c is gone, d is new.
    std::vector<LabelledRun> later;
    for (double t : {1.0, 1.01, 0.99}) later.push_back(run("later", t, {"a", "b", "d"}, {{"a", t / 0.91}, {"b", 2 * t}}));
    const std::vector<CheckRow> rows = checkRuns(reference, later, 0.10);
    const auto verdictOf = [&](const std::string& host, WorkloadKind workload) {
        for (const CheckRow& row : rows) {
            if (row.host == host && row.workload == workload && row.role == Role::Worker) return row.verdict;
        }
        throw std::runtime_error("no row " + host);
    };
    EXPECT_EQ(verdictOf("a", WorkloadKind::FillArray), CheckVerdict::Pass);
    EXPECT_EQ(verdictOf("b", WorkloadKind::AllocateAndKeep), CheckVerdict::Fail);
    EXPECT_EQ(verdictOf("c", WorkloadKind::AllocateAndFree), CheckVerdict::Missing);
    EXPECT_EQ(verdictOf("d", WorkloadKind::AllocateAndFree), CheckVerdict::New);
    EXPECT_NE(checkOutcome(rows), Outcome::Pass);
    EXPECT_EQ(checkRuns(reference, later, 0.10).back().verdict, CheckVerdict::New) << "new rows come last";

    // The tolerance decides: 0.91 fails below 0.95.
    for (const CheckRow& row : checkRuns(reference, later, 0.05)) {
        if (row.host == "a" && row.role == Role::Worker) {
            EXPECT_EQ(row.verdict, CheckVerdict::Fail);
        }
    }
}

// A host whose runs give no median (one run infinitely fast, one infinitely slow, in damaged
// files: the median is not a number) has not passed: it fails, as no comparison with a number
// that is none can say it passed.
TEST(Check, AHostWhoseMedianIsNoNumberFails) {
    std::vector<LabelledRun> good = runsOf("good", {1.0, 1.01, 0.99});
    const Reference reference = makeReference(good, "9.9", "2026-12-12T09:30:00Z");
    std::vector<LabelledRun> damaged = runsOf("damaged", {1.0, 1.0});
    for (std::size_t index = 0; index < damaged.size(); ++index) {
        for (ResultRow& row : damaged[index].run.rows) {
            if (damaged[index].run.hostOf(row) == "b") row.millionsPerSecond = (index == 0 ? 1 : -1) * std::numeric_limits<double>::infinity();
        }
    }
    const std::vector<CheckRow> rows = checkRuns(reference, damaged, 0.10);
    bool seen = false;
    for (const CheckRow& row : rows) {
        if (row.host != "b" || row.role != Role::Worker || !row.median) continue;
        seen = true;
        EXPECT_TRUE(std::isnan(*row.median));
        EXPECT_EQ(row.verdict, CheckVerdict::Fail) << workloadFacts(row.workload).name;
    }
    EXPECT_TRUE(seen);
    EXPECT_NE(checkOutcome(rows), Outcome::Pass);
}

TEST(Check, ARunWithoutFiguresMakesNoReference) {
    std::vector<LabelledRun> runs = {run("x", 1.0)};
    for (ResultRow& row : runs[0].run.rows) row.millionsPerSecond = std::numeric_limits<double>::infinity();
    EXPECT_THROW(makeReference(runs, "9.9", "now"), InputError);
}

// What `reference` writes, `check` reads back as it was made: every row, host names with quotes,
// blanks and bytes that are not UTF-8 among them, a host of one run (no spread), the labels,
// the version and the time.
TEST(Reference, WhatIsWrittenIsReadBackAsItWasMade) {
    std::vector<LabelledRun> runs = runsOf("after \"maintenance\"", {1.0, 1.01, 0.99});
    runs.push_back(run("after \"maintenance\"", 1.0, {"node \"7\" a", "n\xe9-utf8", "d"}));
    const Reference made = makeReference(runs, "9.9", "2026-12-12T09:30:00Z");
    testfiles::ScratchFolder scratch;
    const std::filesystem::path file = scratch.path / "ref.json";
    std::ostringstream written;
    writeReferenceJson(written, made);
    testfiles::writeFile(file, written.str());
    const Reference read = readReferenceFile(file.string());
    EXPECT_EQ(read.programVersion, made.programVersion);
    EXPECT_EQ(read.made, made.made);
    EXPECT_EQ(read.labels, made.labels);
    ASSERT_EQ(read.rows.size(), made.rows.size());
    for (std::size_t index = 0; index < made.rows.size(); ++index) {
        const ReferenceRow& a = made.rows[index];
        const ReferenceRow& b = read.rows[index];
        SCOPED_TRACE(a.host);
        EXPECT_EQ(b.host, escapedUtf8(a.host)) << "a file holds names as UTF-8, other bytes as \\xNN";
        EXPECT_EQ(b.workload, a.workload);
        EXPECT_EQ(b.role, a.role);
        EXPECT_DOUBLE_EQ(b.medianMillionsPerSecond, a.medianMillionsPerSecond);
        EXPECT_EQ(b.runs, a.runs);
        EXPECT_DOUBLE_EQ(b.spread, a.spread);
    }
    // And the runs it was made of pass against it, each row found again, the odd names too.
    const std::vector<CheckRow> rows = checkRuns(read, runs, 0.10);
    EXPECT_EQ(rows.size(), read.rows.size());
    for (const CheckRow& row : rows) EXPECT_EQ(row.verdict, CheckVerdict::Pass) << row.host;
}
