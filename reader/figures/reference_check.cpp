/*
 * Turns runs into a reference of medians, and holds later runs against such a reference row by
 * row. Making and checking draw their figures through the same sampling call, one set per host,
 * workload and role, so both sides compare like with like. The rows a check yields can then be
 * filtered, explained from the hosts' facts, excused where a host was busy, and reduced to one
 * outcome. The functions share no state: rows and references pass between them as arguments, and
 * explaining has to come before excusing.
 */
#include "reader/figures/reference_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "reader/input/group_key.h"
#include "reader/figures/host_facts.h"
#include "reader/figures/run_samples.h"
#include "reader/figures/statistics.h"
#include "reader/input/results_parser.h"
#include "reader/input/text_checks.h"

const char* checkVerdictName(CheckVerdict verdict) { return checkVerdictFacts(verdict).name; }

namespace {

// One usable row is enough, and a run with no rows has none. Infinity is above 0, so the
// finiteness test is needed beside the comparison.
bool hasFigures(const ResultsRun& run) {
    return std::any_of(run.rows.begin(), run.rows.end(), [](const ResultRow& row) {
        return std::isfinite(row.millionsPerSecond) && row.millionsPerSecond > 0;
    });
}

// A row's host, workload and role as the reader's grouping key. A reference holds host names as
// JSON does, bytes that are not UTF-8 written as \xNN; the runs' names are compared in that form.
GroupKey keyOf(const std::string& host, WorkloadKind workload, Role role) {
    return GroupKey{"", workload, role, escapedUtf8(host)};
}

}  // namespace

Reference makeReference(const std::vector<LabelledRun>& runs, const std::string& programVersion,
                        const std::string& made) {
    // Checked before anything is built, so one run without figures among ten refuses the whole
    // reference.
    for (const LabelledRun& run : runs) {
        if (!hasFigures(run.run)) throw InputError(run.run.file, 0, "a run without figures makes no reference");
    }
    Reference reference;
    reference.programVersion = programVersion;
    reference.made = made;
    reference.labels = labelsOf(runs);
    for (const SampleSet& set : runSamples(runs, SampleScope::PerHost, true)) {
        ReferenceRow row;
        row.host = set.key.host;
        row.workload = set.key.workload;
        row.role = set.key.role;
        row.medianMillionsPerSecond = median(set.perRun);
        row.runs = static_cast<int>(set.perRun.size());
        row.spread = relativeSpread(set.perRun);
        // A median that is zero or not finite is left out, because checks later divide by it.
        if (std::isfinite(row.medianMillionsPerSecond) && row.medianMillionsPerSecond > 0) reference.rows.push_back(row);
    }
    return reference;
}

namespace {

// Two significant digits, not two decimals: 0.123 gives "0.12" and 1.94 gives "1.9".
std::string twoDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

}  // namespace

std::vector<std::string> noisyReferenceFindings(const Reference& made, const std::vector<LabelledRun>& runs,
                                                const ReferenceLimits& limits) {
    // Sorted as a copy, so the rows of the reference keep their order. Equal spreads stay in
    // reference order because the sort is stable.
    std::vector<ReferenceRow> scattered;
    for (const ReferenceRow& row : made.rows) {
        if (row.spread > limits.mostSpread) scattered.push_back(row);
    }
    std::stable_sort(scattered.begin(), scattered.end(),
                     [](const ReferenceRow& a, const ReferenceRow& b) { return a.spread > b.spread; });
    std::vector<std::string> findings;
    for (const ReferenceRow& row : scattered) {
        findings.push_back("spread " + twoDigits(row.spread) + " of " + row.host + " " + workloadFacts(row.workload).name +
                           " " + roleName(row.role) + ", above " + twoDigits(limits.mostSpread));
    }
    std::vector<LoadBeside> loads;
    for (const LabelledRun& run : runs) {
        for (const auto& [host, cpus] : otherCpusByHost(run)) {
            if (cpus > limits.mostOtherCpus) loads.push_back(LoadBeside{cpus, host, run.run.file});
        }
    }
    std::stable_sort(loads.begin(), loads.end(),
                     [](const LoadBeside& a, const LoadBeside& b) { return a.otherCpus > b.otherCpus; });
    for (const LoadBeside& load : loads) {
        findings.push_back(loadBesideText(load) + ", above " + twoDigits(limits.mostOtherCpus));
    }
    return findings;
}

std::vector<CheckRow> checkRuns(const Reference& reference, const std::vector<LabelledRun>& runs, double tolerance) {
    const std::vector<SampleSet> sets = runSamples(runs, SampleScope::PerHost, true);
    GroupIndex byKey;
    // Runs parallel to the positions the index hands out: an entry is added exactly when a key is
    // new, so a position found later leads straight to its set.
    std::vector<std::size_t> setOf;  // per key, the first set under it
    for (std::size_t index = 0; index < sets.size(); ++index) {
        bool added = false;
        positionOf(byKey, keyOf(sets[index].key.host, sets[index].key.workload, sets[index].key.role), &added);
        if (added) setOf.push_back(index);
    }
    std::vector<bool> inReference(sets.size(), false);
    std::vector<CheckRow> rows;
    for (const ReferenceRow& expected : reference.rows) {
        // Starts as missing with no median or ratio, and stays so unless the runs hold a set under
        // the same key.
        CheckRow row{expected.host, expected.workload, expected.role, expected.medianMillionsPerSecond,
                     std::nullopt, std::nullopt, 0, expected.spread, CheckVerdict::Missing};
        if (const std::optional<std::size_t> key = findPosition(byKey, keyOf(expected.host, expected.workload, expected.role))) {
            inReference[setOf[*key]] = true;
            const std::vector<double>& figures = sets[setOf[*key]].perRun;
            row.median = median(figures);
            // With a reference of 100 and a tolerance of 0.10, a median of 95 gives ratio 0.95 and
            // passes, while 89 gives 0.89 and fails.
            row.ratio = *row.median / expected.medianMillionsPerSecond;
            row.runs = static_cast<int>(figures.size());
            // Below (1 - tolerance) of the reference fails; so does a figure that is no number.
            row.verdict = *row.median >= (1 - tolerance) * expected.medianMillionsPerSecond ? CheckVerdict::Pass
                                                                                            : CheckVerdict::Fail;
        }
        rows.push_back(row);
    }
    // Sets that no reference row claimed follow in sampling order, without reference or ratio.
    for (std::size_t index = 0; index < sets.size(); ++index) {
        if (inReference[index]) continue;
        const SampleSet& set = sets[index];
        rows.push_back(CheckRow{set.key.host, set.key.workload, set.key.role, std::nullopt, median(set.perRun),
                                std::nullopt, static_cast<int>(set.perRun.size()), 0, CheckVerdict::New});
    }
    return rows;
}

std::vector<CheckRow> onlyRows(const std::vector<CheckRow>& rows, const std::vector<std::string>& hosts,
                               std::optional<Role> role) {
    const std::unordered_set<std::string> wanted(hosts.begin(), hosts.end());
    std::vector<CheckRow> kept;
    for (const CheckRow& row : rows) {
        // A host may be asked for by its raw name or its escaped form, since reference rows carry
        // the escaped one.
        if (!wanted.empty() && wanted.count(row.host) == 0 && wanted.count(escapedUtf8(row.host)) == 0) continue;
        if (role && *role != row.role) continue;
        kept.push_back(row);
    }
    return kept;
}

// Call this before markBusyRows: a row already turned busy no longer counts as failing and would
// get no differences.
void addDifferences(std::vector<CheckRow>& rows, const std::vector<LabelledRun>& runs) {
    const HostFactTable facts = hostFactTable(hostFacts(runs, true));
    for (CheckRow& row : rows) {
        if (rowFails(row)) row.differences = factDifferences(facts, "", row.host);
    }
}

void markBusyRows(std::vector<CheckRow>& rows, const std::map<std::string, std::string>& busyHosts) {
    for (CheckRow& row : rows) {
        const auto busy = busyHosts.find(row.host);
        // A missing row stays missing even on a busy host, as it has no figures to excuse. A
        // second call changes nothing, for the rows are no longer failing.
        if (row.verdict != CheckVerdict::Fail || busy == busyHosts.end()) continue;
        row.verdict = CheckVerdict::Busy;
        row.differences = "busy during its runs (" + busy->second + ")" +
                          (row.differences.empty() ? "" : "; " + row.differences);
    }
}

double supportedTolerance(const Reference& reference) {
    double largest = 0;
    for (const ReferenceRow& row : reference.rows) largest = std::max(largest, row.spread);
    // A largest spread of 0.034 gives 6.8 hundredths, rounded up to 0.07. The small subtraction
    // absorbs floating-point error: 0.07 doubled comes out a hair above 14 hundredths and would
    // otherwise become 0.15. A reference without rows gives zero.
    return std::ceil(2 * largest * 100 - 1e-9) / 100;
}

std::vector<ReferenceRow> noisyRows(const Reference& reference, double tolerance) {
    std::vector<ReferenceRow> noisy;
    for (const ReferenceRow& row : reference.rows) {
        // At a tolerance of 0.10 a spread of 0.06 is noisy; one of 0.05 sits on the limit and is
        // not, the tiny allowance keeping rounding from tipping it over.
        if (2 * row.spread > tolerance + 1e-12) noisy.push_back(row);
    }
    std::sort(noisy.begin(), noisy.end(), [](const ReferenceRow& a, const ReferenceRow& b) { return a.spread > b.spread; });
    return noisy;
}

bool rowFails(const CheckRow& row) { return row.verdict == CheckVerdict::Fail || row.verdict == CheckVerdict::Missing; }

// No rows at all come to a pass. A missing row counts here as not measured, although rowFails
// picks it out for explanation.
Outcome checkOutcome(const std::vector<CheckRow>& rows) {
    Outcome worst = Outcome::Pass;
    for (const CheckRow& row : rows) worst = worseOutcome(worst, checkVerdictFacts(row.verdict).outcome);
    return worst;
}
