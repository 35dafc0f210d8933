// The one list of outcomes, causes, reasons and statuses: each reason's form makes its
// example, and the guide's tables of them are the lists themselves, so that a reason or status
// added to the code and not to the guide (or the other way round) fails here, printing the
// table the guide should hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "guide_text.h"
#include "records/outcomes.h"
#include "support/test_files.h"

namespace {

// Read from the source tree when the test runs, so an edit to the guide is seen without a rebuild.
std::string guide() { return testfiles::readFile(std::filesystem::path(MEMBENCH_SOURCE_DIR) / "docs" / "checking-nodes.md"); }

// The heading, the separator row and the spacing must match the guide byte for byte, and the rows
// follow the order of kOutcomes.
std::string outcomeTable() {
    std::string table = "| Outcome | Exit status | What it means |\n|---|---|---|\n";
    for (const OutcomeFacts& outcome : kOutcomes) {
        table += std::string("| ") + outcome.name + " | " + std::to_string(outcome.exitStatus) + " | " + outcome.meaning +
                 " |\n";
    }
    return table;
}

std::string reasonTable() {
    std::string table = "| What happened | Outcome | Reason |\n|---|---|---|\n";
    for (const ReasonFacts& reason : kReasons) {
        // The outcome's name is looked up through outcomeFacts, so a renamed outcome changes this
        // table together with the outcome table.
        table += std::string("| ") + reason.happened + " | " + outcomeFacts(reason.outcome).name + " | `cluster-membench: " +
                 reason.example + "` |\n";
    }
    return table;
}

std::string causeTable() {
    std::string table = "| Cause | What it means |\n|---|---|\n";
    for (const CauseFacts& cause : kNotMeasuredCauses) {
        table += std::string("| ") + cause.text + " | " + cause.meaning + " |\n";
    }
    return table;
}

std::string statusTable() {
    std::string table = "| Exit status | What it means |\n|---|---|\n";
    for (const StatusFacts& status : kCheckStatuses) {
        table += "| " + std::to_string(status.status) + " | " + status.meaning + " |\n";
    }
    return table;
}

}  // namespace

TEST(Reasons, EachFormFilledInMakesItsExample) {
    const std::map<Reason, std::vector<std::string>> values = {
        {Reason::OutOfMemory, {"AllocateAndKeep"}},
        {Reason::Crashed, {"11"}},
        {Reason::ExitedWithStatus, {"1"}},
        {Reason::NoAnswer, {"120"}},
        {Reason::CouldNotStart, {"127"}},
        {Reason::ForeignFigures, {}},
        {Reason::BelowReference, {"AllocateAndKeep", "0.49"}},
        {Reason::WorkloadWithoutFigures, {"FillArray"}},
        {Reason::NotMeasured, {"time limit"}},
    };
    // Stops the test before the loop, where values.at would throw std::out_of_range for a reason
    // that has no entry in the map.
    ASSERT_EQ(values.size(), kReasonCount) << "a reason without its values here";
    for (const ReasonFacts& reason : kReasons) {
        EXPECT_EQ(reasonText(reason.reason, values.at(reason.reason)), reason.example) << reason.form;
        // The prefix takes 18 of the 60 characters, which leaves 42 for the longest example.
        EXPECT_LE(std::string("cluster-membench: ").size() + std::string(reason.example).size(), 60u)
            << "fits sinfo -R -o %60E";
    }
    EXPECT_EQ(notMeasuredText(NotMeasuredCause::OtherJob), "not measured: another job on the node");
    // Each cause's text must lead back to the same cause, so two causes cannot share one text.
    for (const CauseFacts& cause : kNotMeasuredCauses) {
        EXPECT_EQ(notMeasuredCauseOf(cause.text), cause.cause) << cause.text;
    }
    // A text outside the list gives no cause at all rather than a default one.
    EXPECT_EQ(notMeasuredCauseOf("tired"), std::nullopt);
}

// From best to worst the order is Pass, NotMeasured, Fail, Broken. Fail and NotMeasured are tried
// both ways round, because the result must not depend on which argument comes first.
TEST(Outcomes, AFailureOutranksWhatWasNotMeasuredWhichOutranksAPass) {
    EXPECT_EQ(worseOutcome(Outcome::Pass, Outcome::NotMeasured), Outcome::NotMeasured);
    EXPECT_EQ(worseOutcome(Outcome::NotMeasured, Outcome::Fail), Outcome::Fail);
    EXPECT_EQ(worseOutcome(Outcome::Fail, Outcome::NotMeasured), Outcome::Fail);
    EXPECT_EQ(worseOutcome(Outcome::Broken, Outcome::Fail), Outcome::Broken);
    EXPECT_EQ(worseOutcome(Outcome::Pass, Outcome::Pass), Outcome::Pass);
}

// The outcome, reason and cause tables are all sought in the part marked "outcomes"; the status
// table has a part of its own. An empty part ends the test, since every search in it would only
// fail again.
TEST(GuideTables, TheGuidesOutcomesReasonsCausesAndStatusesAreTheCodesLists) {
    const std::string text = guide();
    const std::string outcomes = markedPart(text, "outcomes");
    ASSERT_FALSE(outcomes.empty()) << "docs/checking-nodes.md has no <!-- outcomes --> part";
    // The whole table is sought as one string, so a changed cell or a different row order breaks
    // the match, while other prose in the marked part does not.
    EXPECT_NE(outcomes.find(outcomeTable()), std::string::npos) << "the guide's table should be:\n" << outcomeTable();
    EXPECT_NE(outcomes.find(reasonTable()), std::string::npos) << "the guide's table should be:\n" << reasonTable();
    EXPECT_NE(outcomes.find(causeTable()), std::string::npos) << "the guide's table should be:\n" << causeTable();
    const std::string statuses = markedPart(text, "statuses");
    ASSERT_FALSE(statuses.empty()) << "docs/checking-nodes.md has no <!-- statuses --> part";
    EXPECT_NE(statuses.find(statusTable()), std::string::npos) << "the guide's table should be:\n" << statusTable();
}
