/*
 * Pins the wording of the lines the program prints when a run cannot go on as planned, and checks
 * the code that reads two of those lines back. The formatting functions get plain values such as a
 * rank, a host and a workload, and return or fill in one line. allocationFailureIn and
 * missingFiguresWaitIn then recover the workload and the waiting time from a whole job record. A
 * change of wording therefore has to be made on the writing and the reading side together. The
 * last test covers the setting from which the waiting time is parsed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "driver/failure_messages.h"
#include "driver/wait_limit.h"

TEST(AllocationFailure, MessageNamesWorkloadRankAndProcessor) {
    // The line is written into a buffer of the caller, whose size is passed along, instead of
    // being returned as a string like the other messages.
    char message[512];
    formatAllocationFailure(message, sizeof message, WorkloadKind::FillArray, 7, "node 7.b");
    EXPECT_STREQ(message,
                 "cluster-membench: out of memory in workload FillArray on rank 7 (node 7.b); ending "
                 "the job");
    // A longest processor name still leaves a whole, terminated line.
    const std::string longest(255, 'n');
    // With 255 letters of host name the line comes to 346 characters, which fits the 512 bytes
    // with its terminating zero.
    formatAllocationFailure(message, sizeof message, WorkloadKind::AllocateAndKeep, 4095, longest.c_str());
    EXPECT_EQ(std::string(message), "cluster-membench: out of memory in workload AllocateAndKeep on rank 4095 (" +
                                        longest + "); ending the job");
}

TEST(ResultsFileFailure, NamesTheFileAndTheReason) {
    // The words after the colon are the C library's text for ENOSPC, so this expectation also
    // depends on the library's wording.
    EXPECT_EQ(resultsFileFailure("/scratch/results @ n @ x.txt", ENOSPC),
              "cluster-membench: the results file \"/scratch/results @ n @ x.txt\" could not be "
              "written completely: No space left on device");
}

TEST(ResultsFileFailure, BeforeMeasuringNamesTheFolderAndWhyNothingIsMeasured) {
    // The argument already starts with the folder's path and gives the reason; the function puts
    // the words before it and adds what follows from it.
    EXPECT_EQ(untrustedStartFolderFailure("/scratch/x is not safe for root: /scratch/x is owned by nobody (uid 65534)"),
              "cluster-membench: the start folder /scratch/x is not safe for root: /scratch/x is owned by nobody (uid "
              "65534); nothing is measured");
    EXPECT_EQ(resultsNamesTakenNote(std::string("/tmp"), "membench-results.Ab12Cd"),
              "cluster-membench: the results file names of this second and of the 59 after it are all taken in /tmp: "
              "the results go into a folder of this run's own, membench-results.Ab12Cd");
    // Without a folder the note says "the start folder" in place of a path.
    EXPECT_NE(resultsNamesTakenNote(std::nullopt, "r").find(" all taken in the start folder: "), std::string::npos);
}

TEST(MissingFigures, NamesRankHostWorkloadAndTheLimit) {
    EXPECT_EQ(missingFiguresFailure(3, "node02", WorkloadKind::AllocateAndKeep, 120),
              "cluster-membench: no figures from rank 3 (node02) for AllocateAndKeep within 120 s; ending the job");
    // Before any message of the worker has arrived, its host is not known to rank 0.
    EXPECT_EQ(missingFiguresFailure(1, "", WorkloadKind::AllocateAndFree, 5),
              "cluster-membench: no figures from rank 1 (host unknown) for AllocateAndFree within 5 s; ending the job");
    // Figures that came in a form the compact exchange does not read (a peer started otherwise).
    EXPECT_EQ(unreadableFiguresFailure(2, WorkloadKind::FillArray),
              "cluster-membench: rank 2 sent its FillArray figures in a form --exchange compact does not read (were "
              "all processes started with the same --exchange?); ending the job");
}

TEST(FailureLines, WhatTheProgramWritesTheHealthCheckReadsBack) {
    // Every workload's out-of-memory line, and a missing-figures line for each, read back from a
    // record where launcher lines stand around them; a host name that looks like another line's
    // words does not mislead the reading.
    for (const WorkloadFacts& facts : kWorkloads) {
        char line[512];
        // The host name here imitates the end of a missing-figures line. If the reader of waiting
        // times took it for one, it would return 9 and not the 45 of the real line.
        formatAllocationFailure(line, sizeof line, facts.kind, 3, "node within 9 s; ending the job");
        const std::string record = std::string("srun: error: node02: task 3: Exited with exit code 1\n") + line +
                                   "\n" + missingFiguresFailure(2, "n (x) within 7 s", facts.kind, 45) + "\n";
        // Both readers search the same record, so each also has to pass over the other's line. The
        // second host name contains "within 7 s" ahead of the real "within 45 s", so taking the
        // first such words would give 7.
        EXPECT_EQ(allocationFailureIn(record), facts.kind) << facts.name;
        EXPECT_EQ(missingFiguresWaitIn(record), 45L) << facts.name;
    }
    // Lines that only resemble them are not taken for them.
    for (const char* record : {"", "cluster-membench: out of memory in workload Unknown on rank 1 (n); ending the job\n",
                               "cluster-membench: no figures from rank 1 (n) for FillArray within 99999999 s; ending "
                               "the job\n",
                               "no figures from rank 1 (n) for FillArray within s; ending the job"}) {
        // Each record goes through both readers. The near misses are an empty record, a workload
        // name that is not in the table, a waiting time far above the 2678400 s the setting
        // allows, and a line with neither the program's name nor a number.
        EXPECT_EQ(allocationFailureIn(record), std::nullopt) << record;
        EXPECT_EQ(missingFiguresWaitIn(record), std::nullopt) << record;
    }
}

TEST(WaitLimit, WholeSecondsFromOneToAMonthOtherwiseOneLineNamingTheSetting) {
    const struct {
        const char* text;
        std::optional<long> seconds;
        // Kept apart from seconds because an unset or empty setting has no seconds and yet is no
        // error. The upper limit is 31 days: 31 x 86400 = 2678400, and one second more is refused.
        bool valid;
    } cases[] = {
        {nullptr, std::nullopt, true},  {"", std::nullopt, true},     {"1", 1, true},
        {"120", 120, true},             {"2678400", 2678400, true},   {"0", std::nullopt, false},
        {"2678401", std::nullopt, false}, {"-5", std::nullopt, false}, {"5s", std::nullopt, false},
        {" 5", std::nullopt, false},    {"1.5", std::nullopt, false}, {"99999999999999999999999", std::nullopt, false},
        {"x[$(touch /tmp/owned)]", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const WaitLimitSetting setting = parseWaitLimit(c.text);
        // A null text cannot be streamed or made into a std::string, so the unset case gets a
        // label for the failure output.
        const std::string shown = c.text ? c.text : "(unset)";
        EXPECT_EQ(setting.seconds, c.seconds) << shown;
        EXPECT_EQ(setting.error.empty(), c.valid) << shown;
        // The refused text is quoted back unchanged, whatever it holds. Every invalid row has a
        // text, so c.text is not null here. The long row of nines does not fit a 64-bit integer
        // and must be refused, not wrapped into the range.
        if (!c.valid) {
            EXPECT_EQ(setting.error, std::string("cluster-membench: MEMBENCH_WAIT_LIMIT must be a whole number of "
                                                 "seconds from 1 to 2678400, not \"") + c.text + "\"");
        }
    }
}
