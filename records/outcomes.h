#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The outcomes every verdict of the tools comes to, and the causes of the one that measured
// nothing: one closed list, so that the reader's check, the health check's record, the metrics,
// the drain reasons, the exit statuses and the guide's table all speak of the same things.
// A node or row that nothing measured is never taken to pass.

enum class Outcome { Pass, Fail, Broken, NotMeasured };

struct OutcomeFacts {
    Outcome outcome;
    const char* name;         // "not measured": in text lines, CSV and JSON
    const char* word;         // "NOT MEASURED": leads a line a person acts on
    const char* metricLabel;  // "not_measured": the outcome label of the metrics
    int exitStatus;           // of a check whose worst outcome this is
    const char* meaning;      // for the guide
};

constexpr OutcomeFacts kOutcomes[] = {
    {Outcome::Pass, "pass", "PASS", "pass", 0, "measured, and every workload at or above (1 - tolerance) x its reference"},
    {Outcome::Fail, "fail", "FAIL", "fail", 4, "measured, and a workload below (1 - tolerance) x its reference"},
    {Outcome::Broken, "broken", "BROKEN", "broken", 4,
     "a run did not end well: it crashed, stopped answering, ran out of memory or could not start"},
    {Outcome::NotMeasured, "not measured", "NOT MEASURED", "not_measured", 5,
     "nothing measured it, for the cause named: never a pass, and never drained for it by a check"},
};

constexpr std::size_t kOutcomeCount = sizeof kOutcomes / sizeof kOutcomes[0];

constexpr const OutcomeFacts& outcomeFacts(Outcome outcome) { return kOutcomes[static_cast<std::size_t>(outcome)]; }

// Why a node or row was not measured.
enum class NotMeasuredCause { OtherJob, Busy, Held, Cancelled, TimeLimit, NoFigures, NoRuns };

struct CauseFacts {
    NotMeasuredCause cause;
    const char* text;     // "time limit": after "not measured: " in reasons, records and lines
    const char* meaning;  // for the guide
};

constexpr CauseFacts kNotMeasuredCauses[] = {
    {NotMeasuredCause::OtherJob, "another job on the node",
     "another job held the node, so the check's own job could not run on it"},
    {NotMeasuredCause::Busy, "busy",
     "the node was busy during its runs (load above its CPUs, or CPU steal), and again when measured once more"},
    {NotMeasuredCause::Held, "held", "the check's job never started on the node (Slurm held it), and was cancelled"},
    {NotMeasuredCause::Cancelled, "cancelled", "the check's job was cancelled before the node's runs ended"},
    {NotMeasuredCause::TimeLimit, "time limit", "the check's job reached its time limit before the node's runs ended"},
    {NotMeasuredCause::NoFigures, "no figures", "the check's job ended without a verdict on the node"},
    {NotMeasuredCause::NoRuns, "no runs", "no results file of the node or host was found"},
};

constexpr std::size_t kNotMeasuredCauseCount = sizeof kNotMeasuredCauses / sizeof kNotMeasuredCauses[0];

constexpr const CauseFacts& causeFacts(NotMeasuredCause cause) {
    return kNotMeasuredCauses[static_cast<std::size_t>(cause)];
}

constexpr bool outcomeListsInOrder() {
    for (std::size_t index = 0; index < kOutcomeCount; ++index) {
        if (static_cast<std::size_t>(kOutcomes[index].outcome) != index) return false;
    }
    for (std::size_t index = 0; index < kNotMeasuredCauseCount; ++index) {
        if (static_cast<std::size_t>(kNotMeasuredCauses[index].cause) != index) return false;
    }
    return true;
}

// How many enumerators each enumeration has, counted by switches without a default: an
// enumerator added anywhere (the last place included) without its case here fails to build
// (-Wswitch), and with its case, without its entry in the list, fails the checks below.
namespace outcome_list_checks {

constexpr std::size_t outcomesInEnumeration() {
    std::size_t count = 0;
    for (int value = 0; value < 64; ++value) {
        switch (static_cast<Outcome>(value)) {
            case Outcome::Pass:
            case Outcome::Fail:
            case Outcome::Broken:
            case Outcome::NotMeasured:
                ++count;
        }
    }
    return count;
}

constexpr std::size_t causesInEnumeration() {
    std::size_t count = 0;
    for (int value = 0; value < 64; ++value) {
        switch (static_cast<NotMeasuredCause>(value)) {
            case NotMeasuredCause::OtherJob:
            case NotMeasuredCause::Busy:
            case NotMeasuredCause::Held:
            case NotMeasuredCause::Cancelled:
            case NotMeasuredCause::TimeLimit:
            case NotMeasuredCause::NoFigures:
            case NotMeasuredCause::NoRuns:
                ++count;
        }
    }
    return count;
}

}  // namespace outcome_list_checks

static_assert(outcomeListsInOrder(), "kOutcomes and kNotMeasuredCauses follow their enumerations, one entry each");
static_assert(kOutcomeCount == outcome_list_checks::outcomesInEnumeration(), "an outcome without its entry");
static_assert(kNotMeasuredCauseCount == outcome_list_checks::causesInEnumeration(), "a cause without its entry");

// Every reason a node is given (after "cluster-membench: ", as the batch system's reason and the
// metrics' reason label): what happened, its outcome, and its form, whose placeholders in
// angle brackets reasonText fills in order. The guide's table of reasons is this list.
enum class Reason {
    OutOfMemory, Crashed, ExitedWithStatus, NoAnswer, CouldNotStart, ForeignFigures, BelowReference,
    WorkloadWithoutFigures, NotMeasured,
};

struct ReasonFacts {
    Reason reason;
    Outcome outcome;
    const char* form;     // "crashed (signal <N>)"
    const char* example;  // "crashed (signal 11)": for the guide
    const char* happened;
};

constexpr ReasonFacts kReasons[] = {
    {Reason::OutOfMemory, Outcome::Broken, "out of memory in <WORKLOAD>", "out of memory in AllocateAndKeep",
     "an allocation was refused"},
    {Reason::Crashed, Outcome::Broken, "crashed (signal <N>)", "crashed (signal 11)", "a process was killed by a signal"},
    {Reason::ExitedWithStatus, Outcome::Broken, "exited with status <N>", "exited with status 1",
     "a process ended with a status of its own"},
    {Reason::NoAnswer, Outcome::Broken, "no answer within <N> s", "no answer within 120 s",
     "rank 0 got no figures within the wait limit, or the step did not end within its limit"},
    {Reason::CouldNotStart, Outcome::Broken, "could not start (status <N>)", "could not start (status 127)",
     "the program could not be started (missing, not executable)"},
    {Reason::ForeignFigures, Outcome::Broken, "figures name another host", "figures name another host",
     "the figures of the node's run name another host than the node"},
    {Reason::BelowReference, Outcome::Fail, "<WORKLOAD> <RATIO>x reference", "AllocateAndKeep 0.49x reference",
     "slower than the reference (the lowest ratio)"},
    {Reason::WorkloadWithoutFigures, Outcome::Fail, "<WORKLOAD> no figures", "FillArray no figures",
     "a run ended well but left no figures of a workload"},
    {Reason::NotMeasured, Outcome::NotMeasured, "not measured: <CAUSE>", "not measured: time limit",
     "nothing measured the node, for the cause named (see the causes)"},
};

constexpr std::size_t kReasonCount = sizeof kReasons / sizeof kReasons[0];

constexpr const ReasonFacts& reasonFacts(Reason reason) { return kReasons[static_cast<std::size_t>(reason)]; }

constexpr bool reasonsInOrder() {
    for (std::size_t index = 0; index < kReasonCount; ++index) {
        if (static_cast<std::size_t>(kReasons[index].reason) != index) return false;
    }
    return true;
}
static_assert(reasonsInOrder(), "kReasons follows Reason, one entry each");

namespace outcome_list_checks {

// Counted as outcomesInEnumeration counts: a reason added without its case fails to build.
constexpr std::size_t reasonsInEnumeration() {
    std::size_t count = 0;
    for (int value = 0; value < 64; ++value) {
        switch (static_cast<Reason>(value)) {
            case Reason::OutOfMemory:
            case Reason::Crashed:
            case Reason::ExitedWithStatus:
            case Reason::NoAnswer:
            case Reason::CouldNotStart:
            case Reason::ForeignFigures:
            case Reason::BelowReference:
            case Reason::WorkloadWithoutFigures:
            case Reason::NotMeasured:
                ++count;
        }
    }
    return count;
}

}  // namespace outcome_list_checks

static_assert(kReasonCount == outcome_list_checks::reasonsInEnumeration(), "a reason without its entry in kReasons");

// The reason's words: its form with each placeholder replaced by the next value, in order.
std::string reasonText(Reason reason, const std::vector<std::string>& values = {});

// "not measured: " and the cause: how a reason, a record and a line name it.
constexpr const char* kNotMeasuredPrefix = "not measured: ";
std::string notMeasuredText(NotMeasuredCause cause);

// The cause a text names after "not measured: " ("time limit"), or none.
std::optional<NotMeasuredCause> notMeasuredCauseOf(const std::string& text);

// The worse of two outcomes, as a node or a whole check comes to one: a failure or a broken
// run outranks a node not measured, which outranks a pass.
Outcome worseOutcome(Outcome first, Outcome second);

// The exit statuses of a check, beside the outcomes' own.
constexpr int kUnreadableInputStatus = 1;
constexpr int kWrongCommandLineStatus = 2;

// Every exit status of check, of the health check and of the re-check, with what it means: the
// guide's table of statuses is this list.
struct StatusFacts {
    int status;
    const char* meaning;
};

constexpr StatusFacts kCheckStatuses[] = {
    {outcomeFacts(Outcome::Pass).exitStatus, "every row and node passes"},
    {kUnreadableInputStatus, "input that cannot be read: a results file, a reference, a record of runs"},
    {kWrongCommandLineStatus, "a wrong command line, or a check that cannot run (every node failing its first run "
                              "the same way, a setting or program missing): nothing is drained"},
    {outcomeFacts(Outcome::Fail).exitStatus, "a row or node fails, or a node is broken"},
    {outcomeFacts(Outcome::NotMeasured).exitStatus, "none fails, but a row or node was not measured"},
};
static_assert(outcomeFacts(Outcome::Fail).exitStatus == outcomeFacts(Outcome::Broken).exitStatus,
              "a broken node and a failing one end a check alike");
