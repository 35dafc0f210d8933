/*
 * Feeds parseResults with texts that the fixture makes from chosen times, and checks the rows,
 * host names and figures that come back. The fixture supplies well-formed input; lineOf then finds
 * a line by its exact text and replaceLine swaps it, so a test can spoil one spot and know which
 * line number the error should carry. Good texts are judged by the values read, bad ones by the
 * file, line and message of the InputError thrown. Several tests spell out lines holding the times
 * in kRoot and kWorkers, so those times and the expected lines have to change together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "reader/input/results_parser.h"
#include "results_fixture.h"

namespace {

// The times are powers of two, so their short decimal form is exact and can be compared with ==
// after reading back. Within a workload the three processes took different times (0.5, 0.25 and
// 1.0 s in the first), so a row given to the wrong rank shows up.
const FixtureProcess kRoot{"head.node", {0.5, 1.0, 0.25}};
const std::vector<FixtureProcess> kWorkers = {
    {"worker-one.with.a.long.name", {0.25, 0.5, 0.125}},
    {"n 2, \"quoted\" @ x", {1.0, 2.0, 0.5}},
};

// Line numbers count from 1, as in InputError. getline strips the line end and one is put back, so
// the result ends in a newline even where the text did not. A number outside the text changes
// nothing.
std::string replaceLine(const std::string& text, int lineNumber, const std::string& line) {
    std::istringstream in(text);
    std::string result, current;
    for (int number = 1; std::getline(in, current); ++number) {
        result += (number == lineNumber ? line : current) + "\n";
    }
    return result;
}

// Gives the first line that matches in full, trailing blank included, or -1. Callers assert a
// result above 0, because replaceLine would take -1 without complaint and leave the text good.
int lineOf(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    std::string current;
    for (int number = 1; std::getline(in, current); ++number) {
        if (current == line) return number;
    }
    return -1;
}

}  // namespace

TEST(ResultsParser, ReadsEveryProcessOfEveryWorkload) {
    const std::string text = resultsText(kRoot, kWorkers);
    // resultsText does not write the root's name, so head.node can reach the run just through the
    // file name, here behind a folder that has to be cut off first.
    const ResultsRun run = parseResults("some/folder/" + resultsFileName("head.node"), text, Figures::AsWritten);
    EXPECT_EQ(run.host, "head.node");
    EXPECT_EQ(run.date, "2024-03-07");
    EXPECT_EQ(run.time, "09:05:02");
    EXPECT_EQ(run.processes, 3);
    ASSERT_EQ(run.rows.size(), static_cast<std::size_t>(kWorkloadCount) * 3);
    ASSERT_EQ(run.written.size(), run.rows.size());

    const std::string names[] = {"head.node", kWorkers[0].name, kWorkers[1].name};
    for (int workload = 0; workload < kWorkloadCount; ++workload) {
        for (int rank = 0; rank < 3; ++rank) {
            // Rows go workload by workload with the ranks in order inside each: with three
            // processes, workload 1, rank 2 sits at 1 * 3 + 2 = 5. The written figures share that
            // index.
            const ResultRow& row = run.rows[workload * 3 + rank];
            const WrittenFigures& written = run.written[workload * 3 + rank];
            SCOPED_TRACE(std::string(kWorkloads[workload].name) + " rank " + std::to_string(rank));
            EXPECT_EQ(row.workload, kWorkloadOrder[workload]);
            EXPECT_EQ(row.role, rank == 0 ? Role::Baseline : Role::Worker);
            EXPECT_EQ(row.rank, rank);
            EXPECT_EQ(run.hostOf(row), names[rank]);
            EXPECT_EQ(run.hosts[run.hostOfRank[rank]], names[rank]);
            const WorkloadKind kind = kWorkloadOrder[workload];
            const double spent = rank == 0 ? kRoot.spentSeconds[kind] : kWorkers[rank - 1].spentSeconds[kind];
            EXPECT_EQ(written.spentSeconds, spent);
            // The tolerance is relative because the rate was rounded to six significant digits
            // when written: 16.777216 / 0.5 = 33.554432 becomes 33.5544, about 1e-6 off. Such
            // rounding can reach 5e-6 of the value, still inside 1e-5.
            EXPECT_NEAR(row.millionsPerSecond, 16.777216 / spent, 1e-5 * 16.777216 / spent);
            EXPECT_EQ(written.megabytesPerSecond.has_value(), kWorkloads[workload].hasBandwidthFigure());
        }
    }
    // Index 4 is workload 1, rank 1: the first worker, which took 0.5 s there.
    EXPECT_EQ(run.written[4].millionsPerSecondText, "33.5544");
    EXPECT_EQ(run.written[4].megabytesPerSecondText, "512");
    // Only the rates unless the figures as written are asked for.
    EXPECT_TRUE(parseResults(resultsFileName("head.node"), text).written.empty());
}

// Each processor name is held once per run, whichever ranks and workloads name it; a name may
// hold blanks, at-signs and the very labels that follow it on the line.
TEST(ResultsParser, HoldsEachNameOnceWhateverItHolds) {
    const std::string tricky = "x It was: 9 This thread spent: 1 @ y";
    const std::vector<FixtureProcess> workers = {
        {"twin", {0.25, 0.5, 0.125}}, {tricky, {0.25, 0.5, 0.125}}, {"twin", {0.5, 1.0, 0.25}}};
    // The file name gives rank 0 the same name that ranks 1 and 3 carry in the text, so these
    // three share host 0, and rank 2 gets host 1 as the next new name.
    const ResultsRun run = parseResults(resultsFileName("twin"), resultsText({"twin", {1, 1, 1}}, workers));
    ASSERT_EQ(run.hosts, (std::vector<std::string>{"twin", tricky}));
    EXPECT_EQ(run.hostOfRank, (std::vector<std::uint32_t>{0, 0, 1, 0}));
    for (const ResultRow& row : run.rows) EXPECT_EQ(row.host, row.rank == 2 ? 1u : 0u) << row.rank;
    EXPECT_NEAR(run.rows[2].millionsPerSecond, 16.777216 / 0.25, 1e-3);
}

// Figures are read as "%g" writes them, and whatever else strtod reads whole is still a figure:
// the fast path and the careful one take the same texts.
TEST(ResultsParser, ReadsFiguresAsStrtodDoes) {
    const std::string good = resultsText(kRoot, {});
    const int spentLine = lineOf(good, "The system spent: 0.5 Secs. ");
    ASSERT_GT(spentLine, 0);
    // A value too small for a double is accepted, 1e-400 as 0, while the overflowing 1e999 in the
    // list further down is refused even though a plain inf is a figure.
    const struct {
        const char* text;
        double value;  // NaN for a NaN
    } figures[] = {
        {"0.5", 0.5}, {"1e-310", 1e-310}, {"1e-400", 0.0}, {"0x1p-1", 0.5}, {"inf", HUGE_VAL},
        {"-nan", std::nan("")}, {"12345678901234567890", 12345678901234567890.0},
    };
    for (const auto& figure : figures) {
        SCOPED_TRACE(figure.text);
        const ResultsRun run = parseResults(
            "x.txt", replaceLine(good, spentLine, std::string("The system spent: ") + figure.text + " Secs. "),
            Figures::AsWritten);
        EXPECT_EQ(run.written[0].spentSecondsText, figure.text);
        // A NaN compares unequal even to itself, so EXPECT_EQ would fail on a correct reading.
        if (std::isnan(figure.value)) {
            EXPECT_TRUE(std::isnan(run.written[0].spentSeconds));
        } else {
            EXPECT_EQ(run.written[0].spentSeconds, figure.value);
        }
    }
    // strtod by itself would skip the blank of " 1" and take the sign of "+1"; the parser refuses
    // both, as it does text left over after the number.
    for (const char* notFigure : {"1e999", "+1", " 1", "1 ", "1,5", ""}) {
        SCOPED_TRACE(notFigure);
        EXPECT_THROW(parseResults("x.txt", replaceLine(good, spentLine, std::string("The system spent: ") + notFigure +
                                                                            " Secs. ")),
                     InputError);
    }
}

TEST(ResultsParser, ReadsOneProcessAndWindowsLineEnds) {
    const std::string text = resultsText(kRoot, {});
    const std::string crlf = std::regex_replace(text, std::regex("\n"), "\r\n");
    for (const std::string& variant : {text, crlf}) {
        const ResultsRun run = parseResults(resultsFileName("head.node"), variant, Figures::AsWritten);
        EXPECT_EQ(run.processes, 1);
        ASSERT_EQ(run.rows.size(), 3u);
        EXPECT_EQ(run.rows[2].workload, WorkloadKind::FillArray);
        EXPECT_EQ(run.written[2].spentSecondsText, "0.25");
    }
}

TEST(ResultsParser, RenamedFileLeavesProcessorDateAndTimeEmpty) {
    // The second name has the usual frame but lacks the leading zeros in 2024.3.7 and 9.5.2. A
    // name that does not fit as a whole gives none of the three fields, not even the processor.
    for (const char* name : {"node7-run1.txt", "results_memory_windows_clusters @ n @ local date 2024.3.7 time 9.5.2.txt"}) {
        const ResultsRun run = parseResults(name, resultsText(kRoot, {}));
        EXPECT_EQ(run.host, "") << name;
        EXPECT_EQ(run.date, "") << name;
        EXPECT_EQ(run.time, "") << name;
    }
    // A processor name that itself holds " @ " is taken whole.
    const ResultsRun odd = parseResults(resultsFileName("a @ b"), resultsText(kRoot, {}));
    EXPECT_EQ(odd.host, "a @ b");
}

TEST(ResultsParser, RejectsWhatTheBenchmarkDoesNotWrite) {
    const std::string good = resultsText(kRoot, kWorkers);
    const int lines = static_cast<int>(std::count(good.begin(), good.end(), '\n'));
    const int firstWorker = lineOf(good, "Thread:1 @worker-one.with.a.long.name This thread spent: 0.25 Secs. ");
    const int keepSpent = lineOf(good, "Thread:1 @worker-one.with.a.long.name The spent: 0.5 Secs. ");
    ASSERT_GT(firstWorker, 0);
    ASSERT_GT(keepSpent, 0);
    // The line is where the parser has to notice the fault. Cutting before the last line leaves
    // lines - 1 of them, and the error names the absent one. A changed name on a group's first
    // line is reported one line later, because the first line sets the name that the next must
    // repeat.
    const struct {
        const char* what;
        std::string text;
        int line;
        const char* problem;
    } cases[] = {
        {"empty file", "", 1, "not a results file"},
        {"another file", "hello\nworld\n", 1, "not a results file"},
        {"cut short between lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1), lines, "ends early"},
        {"cut short inside a line", good.substr(0, good.size() - 5), lines, ""},
        {"last line end missing", good.substr(0, good.size() - 1), lines, "no line end"},
        {"line after the end", good + "more\n", lines + 1, "unexpected line after the end"},
        {"process count not a number", replaceLine(good, 3, "Thread(s): three"), 3, "\"three\" is not a number"},
        {"process count of zero", replaceLine(good, 3, "Thread(s): 0"), 3, "is not a process count"},
        {"figure not a number", replaceLine(good, 8, "The system spent: fast Secs. "), 8, "\"fast\" is not a number"},
        {"console label in the file", replaceLine(good, keepSpent, "Thread:1 @worker-one.with.a.long.name The system spent: 0.5 Secs. "), keepSpent, "expected"},
        {"workers out of order", replaceLine(good, firstWorker, "Thread:2 @worker-one.with.a.long.name This thread spent: 0.25 Secs. "), firstWorker, "expected"},
        {"names differ within a group", replaceLine(good, firstWorker, "Thread:1 @other This thread spent: 0.25 Secs. "), firstWorker + 1, "differs"},
        {"missing blank line", replaceLine(good, 2, "x"), 2, "expected a blank line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            parseResults("bad.txt", c.text);
            // This failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const InputError& error) {
            EXPECT_EQ(error.file, "bad.txt");
            EXPECT_EQ(error.line, c.line) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.problem), std::string::npos) << error.what();
            // Searching backwards from position 0 can match at the start alone, so the message has
            // to open with file and line, as in "bad.txt:8: ".
            EXPECT_EQ(std::string(error.what()).rfind("bad.txt:" + std::to_string(c.line) + ": ", 0), 0u)
                << error.what();
        }
    }
}
