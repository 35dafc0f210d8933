#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reader/input/reference_file.h"
#include "reader/figures/run_conditions.h"
#include "reader/input/labelled_run.h"
#include "records/outcomes.h"

// The check of runs against a reference: per host, workload and role, the median of the runs'
// figures (one per run, reader/figures/run_samples.h) against the reference's median.

constexpr double kDefaultTolerance = 0.10;

// Busy: a row that would fail, of a host whose recorded facts show it was busy during its runs
// (reader/figures/host_facts.h): its figures measure its other work, not its memory.
enum class CheckVerdict { Pass, Fail, Missing, New, Busy };

// What each verdict of a row comes to among the outcomes of every check (records/outcomes.h):
// a new row passes (the reference has nothing to hold it to); a missing row, or one of a busy
// host, was not measured.
struct CheckVerdictFacts {
    CheckVerdict verdict;
    const char* name;  // "missing": in the rows' tables, CSV and JSON
    Outcome outcome;
    std::optional<NotMeasuredCause> cause;
};

constexpr CheckVerdictFacts kCheckVerdicts[] = {
    {CheckVerdict::Pass, "pass", Outcome::Pass, std::nullopt},
    {CheckVerdict::Fail, "fail", Outcome::Fail, std::nullopt},
    {CheckVerdict::Missing, "missing", Outcome::NotMeasured, NotMeasuredCause::NoRuns},
    {CheckVerdict::New, "new", Outcome::Pass, std::nullopt},
    {CheckVerdict::Busy, "busy", Outcome::NotMeasured, NotMeasuredCause::Busy},
};

constexpr const CheckVerdictFacts& checkVerdictFacts(CheckVerdict verdict) {
    return kCheckVerdicts[static_cast<std::size_t>(verdict)];
}

constexpr bool checkVerdictsInOrder() {
    for (std::size_t index = 0; index < sizeof kCheckVerdicts / sizeof kCheckVerdicts[0]; ++index) {
        if (static_cast<std::size_t>(kCheckVerdicts[index].verdict) != index) return false;
    }
    return sizeof kCheckVerdicts / sizeof kCheckVerdicts[0] == static_cast<std::size_t>(CheckVerdict::Busy) + 1;
}
static_assert(checkVerdictsInOrder(), "kCheckVerdicts follows CheckVerdict, one entry each");

const char* checkVerdictName(CheckVerdict verdict);  // "pass", "fail", "missing", "new", "busy"

struct CheckRow {
    std::string host;
    WorkloadKind workload = WorkloadKind::AllocateAndFree;
    Role role = Role::Worker;
    std::optional<double> reference;  // million operations per second; none for a new row
    std::optional<double> median;     // of the runs; none for a missing row
    std::optional<double> ratio;      // median / reference
    int runs = 0;
    double referenceSpread = 0;
    CheckVerdict verdict = CheckVerdict::Pass;
    // For a row that fails or is missing: how the host's recorded facts differ from the other
    // hosts' (reader/figures/host_facts.h); empty otherwise.
    std::string differences = "";
};

// A reference made from runs (their labels pooled): per host, workload and role the median of
// the per-run figures, their number and spread. Throws InputError naming the first run
// that has no figures (every rate infinite, not a number or 0).
Reference makeReference(const std::vector<LabelledRun>& runs, const std::string& programVersion,
                        const std::string& made);

// The most a reference's runs may scatter: a row whose spread (the robust relative spread of
// its per-run figures) is above the check's default tolerance would fail healthy nodes on noise
// alone. (Between half of it and it, check warns that the tolerance is tighter than the
// reference supports.)
constexpr double kDefaultMostSpread = kDefaultTolerance;

// What a reference's runs must keep to, to be held against later runs: each row's spread, and
// the CPUs other processes took on each host beside each run (reader/figures/run_conditions.h).
struct ReferenceLimits {
    double mostSpread = kDefaultMostSpread;
    double mostOtherCpus = kDefaultMostOtherCpus;
};

// Why the runs are too noisy for a reference made of them, worst first within each kind: "spread
// 0.12 of node07 FillArray worker, above 0.1"; "other processes took 1.9 CPUs on node03 beside
// its run, above 0.5". Empty when they keep the limits.
std::vector<std::string> noisyReferenceFindings(const Reference& made, const std::vector<LabelledRun>& runs,
                                                const ReferenceLimits& limits);

// Every row of the reference (pass, fail below (1 - tolerance) x its median, or missing from
// the runs), then the rows of the runs that the reference has not (new).
std::vector<CheckRow> checkRuns(const Reference& reference, const std::vector<LabelledRun>& runs, double tolerance);

// The rows of these hosts (all when none are given) and of this role ("worker", "baseline", or
// empty for both).
std::vector<CheckRow> onlyRows(const std::vector<CheckRow>& rows, const std::vector<std::string>& hosts,
                               std::optional<Role> role);

// Names, for every row that fails or is missing, how its host differs from the other hosts of
// the runs.
void addDifferences(std::vector<CheckRow>& rows, const std::vector<LabelledRun>& runs);

// Turns each failing row of a host that was busy during its runs into a busy row, naming how:
// `busyHosts` maps a host to "load 6.2 on 2 CPUs" (reader/figures/host_facts.h).
void markBusyRows(std::vector<CheckRow>& rows, const std::map<std::string, std::string>& busyHosts);

// The tolerance the reference's own scatter supports: twice its largest spread (two robust
// standard deviations of a single run), rounded up to hundredths. Below it, healthy rows may
// fail on noise alone.
double supportedTolerance(const Reference& reference);

// The rows of the reference whose own runs scatter more than half the tolerance: with them, the
// tolerance is tighter than the reference supports.
std::vector<ReferenceRow> noisyRows(const Reference& reference, double tolerance);

// Whether the row is one to act on and explain: it fails or is missing.
bool rowFails(const CheckRow& row);

// The worst outcome of the rows: fail when any row fails, not measured when any is missing or
// busy, else pass.
Outcome checkOutcome(const std::vector<CheckRow>& rows);
