/*
 * Checks the report section for one workload run on several workers, using made-up figures in
 * place of received ones. A section is built in three steps that share one ClusterTotals: the
 * opening, a group of lines for each worker, which also adds that worker's rate to the sum, and
 * the closing totals derived from the sum. The journal keeps the console and file lines in the
 * order they were written, so wording, blank lines and interleaving can all be compared.
 */
#include <gtest/gtest.h>

#include <limits>

#include "report/cluster_report.h"
#include "stream_journal.h"

namespace {

// Derives the rate from a fixed 16777216 operations, so 0.25 s gives 67108864 a second. A time of
// 0.0 gives an infinite rate in IEEE arithmetic, which one test below relies on.
CollectedFigures worker(int rank, const std::string& name, double spentSeconds) {
    return {rank, name, spentSeconds, 16777216.0 / spentSeconds};
}

// A section written from a fixed list of workers, as if they had arrived over the network.
void writeSection(StreamJournal& journal, WorkloadKind kind, double baselineRate,
                  const std::vector<CollectedFigures>& workers, ClusterTotals* totalsOut = nullptr) {
    // Starts afresh for each section, so no rate carries over from an earlier one.
    ClusterTotals totals;
    writeClusterOpening(journal.channel, kind);
    for (const auto& figures : workers) writeWorkerGroup(journal.channel, kind, totals, figures);
    // Must follow the loop, because the sum is complete only after the last worker. The worker
    // count is what the average is divided by.
    writeClusterTotals(journal.channel, kind, totals, baselineRate, static_cast<int>(workers.size()));
    if (totalsOut) *totalsOut = totals;
}

}  // namespace

TEST(ClusterSection, AllocateAndKeepOfTwoWorkers) {
    ClusterTotals totals;
    StreamJournal journal;
    // The baseline took 0.2 s, a rate of about 83.886 millions. The workers' 67.1089 and 33.5544
    // millions add up to 100.663, which is 1.2 times that, and half of the sum is the average of
    // 50.3316. The MB lines follow the same way: 1024 + 512 = 1536, and 768 on average.
    writeSection(journal, WorkloadKind::AllocateAndKeep, 16777216.0 / 0.2,
                {worker(1, "node-a", 0.25), worker(2, "node-b", 0.5)}, &totals);
    // Both streams are spelled out in full because their wording differs: the workers' time lines
    // and the average line are not the same in the file as on the console.
    const std::vector<JournalLine> expected = {
        {'C', ""},
        {'F', ""},
        {'C', "Multi-Thread Enabled:"},
        {'F', "Multi-Thread Enabled:"},
        {'C', ""},
        {'F', ""},
        {'C', "Low speeds:"},
        {'F', "Low speeds:"},
        {'C', "Thread:1 @node-a The system spent: 0.25 Secs. "},
        {'C', "Thread:1 @node-a It was: 67.1089 Millions Executions/sec."},
        {'C', "Conventionally, it was: 1024 MB/sec."},
        {'F', "Thread:1 @node-a The spent: 0.25 Secs. "},
        {'F', "Thread:1 @node-a It was: 67.1089 Millions Executions/sec."},
        {'F', "Conventionally, it was: 1024 MB/sec."},
        {'C', "Thread:2 @node-b The system spent: 0.5 Secs. "},
        {'C', "Thread:2 @node-b It was: 33.5544 Millions Executions/sec."},
        {'C', "Conventionally, it was: 512 MB/sec."},
        {'F', "Thread:2 @node-b The spent: 0.5 Secs. "},
        {'F', "Thread:2 @node-b It was: 33.5544 Millions Executions/sec."},
        {'F', "Conventionally, it was: 512 MB/sec."},
        {'C', ""},
        {'C', "Overall, It was: 100.663 Millions Executions/sec."},
        {'C', "Conventionally, it was: 1536 MB/sec."},
        {'C', ""},
        {'F', ""},
        {'F', "Overall, It was: 100.663 Millions Executions/sec."},
        {'F', "Conventionally, it was: 1536 MB/sec."},
        {'F', ""},
        {'C', "Multi-Thread Improvements: 1.2 times."},
        {'F', "Multi-Thread Improvements: 1.2 times."},
        {'C', ""},
        {'C', "Among all nodes, the average per thread was: 50.3316 Millions Millions Executions/sec."},
        {'C', "Conventionally, it was: 768 MB/sec."},
        {'F', ""},
        {'F', "Among all nodes, the average per thread  was: 50.3316 Millions Millions Executions/sec."},
        {'F', "Conventionally, it was: 768 MB/sec."},
        {'C', ""},
        {'F', ""},
    };
    EXPECT_EQ(journal.lines, expected);
    EXPECT_EQ(journal.errors, "");
    // Exact equality is sound here, since both rates are powers of two and their sum has an exact
    // double.
    EXPECT_EQ(totals.rateSum, 67108864.0 + 33554432.0);
}

TEST(ClusterSection, AllocateAndFreeHasNoLeadingBlankAndNoMegabyteLines) {
    StreamJournal journal;
    // The name holds a space and a dot and must be printed unchanged. A single worker at the
    // baseline's rate gives an improvement of 1, and its rate is also the sum and the average.
    writeSection(journal, WorkloadKind::AllocateAndFree, 16777216.0, {worker(1, "n 1.b", 1.0)});
    const std::vector<std::string> console = {
        "Multi-Thread Enabled:",
        "",
        "Power of Memory Allocation.",
        "Thread:1 @n 1.b This thread spent: 1 Secs. ",
        "Thread:1 @n 1.b It was: 16.7772 Millions Allocations/sec.",
        "",
        "Overall, it was: 16.7772 Millions Allocations/sec.",
        "Multi-Thread Improvements: 1 times.",
        "",
        "Among all nodes, the average per thread was: 16.7772 Millions Allocations/sec.",
        "",
    };
    EXPECT_EQ(journal.of('C'), console);
    std::vector<std::string> file = console;
    // Index 9 is the average line, the only one where the file differs from the console for this
    // workload.
    file[9] = "Among all nodes, the average per thread  was: 16.7772 Millions Allocations/sec.";
    EXPECT_EQ(journal.of('F'), file);
}

TEST(ClusterSection, FillArrayEndsWithItsAverageMegabyteLine) {
    StreamJournal journal;
    writeSection(journal, WorkloadKind::FillArray, 16777216.0 / 0.5,
                {worker(1, "a", 0.5), worker(2, "b", 0.5), worker(3, "c", 0.5)});
    const std::vector<std::string> file = journal.of('F');
    // Four opening lines, three workers with three lines each, and eight closing lines make 21. An
    // ASSERT is used because the indexes below would run past the end of a shorter vector.
    ASSERT_EQ(file.size(), 21u);
    EXPECT_EQ(file[0], "");
    EXPECT_EQ(file[4], "Thread:1 @a The system spent: 0.5 Secs. ");
    EXPECT_EQ(file[14], "Overall, It was: 100.663 Millions Executions/sec.");
    // Each worker's 33554432 operations a second count as 256 MB at 8 bytes apiece, and three of
    // them make 768.
    EXPECT_EQ(file[15], "Conventionally, it was: 768 MB/sec.");
    // The root's own rate is in neither sum nor average: three equal workers make three times
    // the baseline, and their average is one worker's rate.
    EXPECT_EQ(file[17], "Multi-Thread Improvements: 3 times.");
    EXPECT_EQ(file[19], "Among all nodes, the average per thread  was: 33.5544 Millions Millions Executions/sec.");
    // The average MB line is the last of the section, with no blank line after it, unlike in the
    // AllocateAndKeep section above.
    EXPECT_EQ(file.back(), "Conventionally, it was: 256 MB/sec.");
}

TEST(ClusterSection, InfiniteWorkerRateMakesTheTotalsInfinite) {
    StreamJournal journal;
    // Worker b's time of 0.0 makes its rate infinite. Adding worker a's finite rate, dividing by
    // the baseline and dividing by two workers all leave it infinite, so each derived line prints
    // inf.
    writeSection(journal, WorkloadKind::AllocateAndFree, 16777216.0, {worker(1, "a", 1.0), worker(2, "b", 0.0)});
    const std::vector<std::string> console = journal.of('C');
    EXPECT_EQ(console[6], "Thread:2 @b It was: inf Millions Allocations/sec.");
    EXPECT_EQ(console[8], "Overall, it was: inf Millions Allocations/sec.");
    EXPECT_EQ(console[9], "Multi-Thread Improvements: inf times.");
    EXPECT_EQ(console[11], "Among all nodes, the average per thread was: inf Millions Allocations/sec.");
}

TEST(ClusterSection, WorkerGroupAddsItsRateToTheSumOfItsWorkload) {
    StreamJournal journal;
    ClusterTotals totals;
    // Called without an opening or closing, to show that the group itself does the adding. The
    // ranks 5 and 6 also show that the sum does not depend on ranks starting at 1.
    writeWorkerGroup(journal.channel, WorkloadKind::FillArray, totals, worker(5, "x", 2.0));
    writeWorkerGroup(journal.channel, WorkloadKind::FillArray, totals, worker(6, "y", 4.0));
    // 16777216 / 2 and 16777216 / 4, again exact in a double.
    EXPECT_EQ(totals.rateSum, 8388608.0 + 4194304.0);
    // The whole group goes to the console before any of it goes to the file.
    const std::string order = [&] {
        std::string streams;
        for (const auto& line : journal.lines) streams += line.stream;
        return streams;
    }();
    // Three lines to a group: time, rate and MB.
    EXPECT_EQ(order, "CCCFFFCCCFFF");
}
