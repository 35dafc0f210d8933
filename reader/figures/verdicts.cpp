/*
 * Compares the samples of each later label with those of the first, the base, and gives every pair
 * a verdict. compareSamples decides from the runs' figures alone, by a Mann-Whitney test against
 * alpha. compareLabels pairs the sets by workload, role and host, and turns a faster or slower
 * verdict into noisy when noiseOf finds that the runs scatter too much or ran beside a load. The
 * loads are gathered per label before any pair is judged, since noiseOf looks them up by label.
 */
#include "reader/figures/verdicts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "reader/figures/mann_whitney.h"
#include "reader/figures/run_samples.h"
#include "reader/figures/statistics.h"

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Faster: return "faster";
        case Verdict::Slower: return "slower";
        case Verdict::NoDifference: return "no difference";
        case Verdict::TooFewRuns: return "too few runs";
        case Verdict::Noisy: return "noisy";
    }
    return "no difference";
}

ComparisonRow compareSamples(const std::vector<double>& base, const std::vector<double>& other, double alpha) {
    ComparisonRow row;
    row.baseRuns = base.size();
    row.runs = other.size();
    row.baseMedian = median(base);
    row.median = median(other);
    // Above 1 the other side has the higher rate: medians of 100 and 110 give 1.1.
    row.ratio = row.median / row.baseMedian;
    const UTest test = mannWhitneyU(base, other);
    row.p = test.p;
    row.exact = test.exact;
    row.smallestP = smallestPValue(base.size(), other.size());
    // Checked before p itself: with so few runs even the clearest separation could not get below
    // alpha, so "no difference" would claim too much. A smallestP of 0.1 with alpha 0.05 ends here
    // whatever p is.
    if (row.smallestP >= alpha) {
        row.verdict = Verdict::TooFewRuns;
        row.runsNeeded = runsNeededEach(alpha);
    } else if (test.p >= alpha) {
        row.verdict = Verdict::NoDifference;
    } else {
        // The medians can be equal although the test finds a difference; the direction then comes
        // from the test.
        const bool faster = row.median != row.baseMedian ? row.median > row.baseMedian : test.secondLarger;
        row.verdict = faster ? Verdict::Faster : Verdict::Slower;
    }
    return row;
}

namespace {

ComparisonRow rowOf(const SampleSet& base, const SampleSet& other, double alpha) {
    ComparisonRow row = compareSamples(base.perRun, other.perRun, alpha);
    // The row is named after the other side; the base's label does not appear in it.
    row.label = other.key.label;
    row.workload = other.key.workload;
    row.role = other.key.role;
    row.host = other.key.host;
    return row;
}

// The base label's set of the same workload, role and host, or nullptr.
const SampleSet* baseOf(const std::vector<SampleSet>& base, const SampleSet& other) {
    // sameRow ignores the label, so `base` must hold the sets of one label only, as setsOfLabel
    // provides; otherwise the first match could belong to another label.
    const auto found = std::find_if(base.begin(), base.end(), [&](const SampleSet& set) { return sameRow(set.key, other.key); });
    return found == base.end() ? nullptr : &*found;
}

std::vector<SampleSet> setsOfLabel(const std::vector<SampleSet>& sets, const std::string& label) {
    std::vector<SampleSet> of;
    for (const SampleSet& set : sets) {
        if (set.key.label == label) of.push_back(set);
    }
    return of;
}

}  // namespace

namespace {

std::string twoDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

// Why a difference between these runs says nothing, or empty: a side whose figures scatter more
// than kNoisySpread, by as much as a third of the change or more, else a side made beside a load.
std::string noiseOf(const SampleSet& base, const SampleSet& other, double ratio,
                    const std::map<std::string, std::optional<LoadBeside>>& loads) {
    // The other side is looked at first, so it is the one named when both scatter too much.
    for (const SampleSet* side : {&other, &base}) {
        const double spread = relativeSpread(side->perRun);
        // Both conditions are needed: a change that is large against the spread stands even when
        // the runs scatter, and a spread up to kNoisySpread is never held against a small change.
        if (spread > kNoisySpread && std::abs(ratio - 1) < kNoisyChange * spread) {
            return "runs of " + side->key.label + " spread " + twoDigits(spread);
        }
    }
    for (const SampleSet* side : {&other, &base}) {
        const auto load = loads.find(side->key.label);
        // A label whose hosts gave no usable conditions has an empty optional here and counts as
        // having no known load. A load of exactly the limit still passes.
        if (load != loads.end() && load->second && load->second->otherCpus > kDefaultMostOtherCpus) {
            return loadBesideText(*load->second) + " of " + side->key.label;
        }
    }
    return "";
}

}  // namespace

std::vector<ComparisonRow> compareLabels(const std::vector<LabelledRun>& runs, double alpha, bool perHost) {
    // Without perHost the list of host sets is empty, and only whole-run rows come out.
    return compareLabels(runs, runSamples(runs, SampleScope::WholeRun, false),
                         perHost ? runSamples(runs, SampleScope::PerHost, false) : std::vector<SampleSet>{}, alpha);
}

std::vector<ComparisonRow> compareLabels(const std::vector<LabelledRun>& runs, const std::vector<SampleSet>& whole,
                                         const std::vector<SampleSet>& hosts, double alpha) {
    const std::vector<std::string> labels = labelsOf(runs);
    std::vector<ComparisonRow> rows;
    // labels[0] is read next, so an empty list must return here.
    if (labels.empty()) return rows;
    const std::vector<SampleSet> baseWhole = setsOfLabel(whole, labels[0]);
    const std::vector<SampleSet> baseHosts = setsOfLabel(hosts, labels[0]);
    // The heaviest load beside each label's runs.
    std::map<std::string, std::vector<const LabelledRun*>> runsOfLabel;
    // The pointers refer to the caller's `runs`, which outlives this map.
    for (const LabelledRun& run : runs) runsOfLabel[run.label].push_back(&run);
    std::map<std::string, std::optional<LoadBeside>> loads;
    for (const auto& [label, ofLabel] : runsOfLabel) loads[label] = heaviestLoadBeside(ofLabel);
    const auto judged = [&](const SampleSet& base, const SampleSet& other) {
        ComparisonRow row = rowOf(base, other, alpha);
        // Only a claimed change can be called noisy; "no difference" and "too few runs" stand as
        // they are. The row keeps its ratio and p beside the noisy verdict.
        if (row.verdict == Verdict::Faster || row.verdict == Verdict::Slower) {
            row.noise = noiseOf(base, other, row.ratio, loads);
            if (!row.noise.empty()) row.verdict = Verdict::Noisy;
        }
        return row;
    };
    // Starts at 1 because label 0 is the base, so a single label gives no rows.
    for (std::size_t label = 1; label < labels.size(); ++label) {
        const std::vector<SampleSet> otherHosts = setsOfLabel(hosts, labels[label]);
        for (const SampleSet& other : setsOfLabel(whole, labels[label])) {
            // A set the base label lacks is left out rather than compared with nothing.
            if (const SampleSet* base = baseOf(baseWhole, other)) rows.push_back(judged(*base, other));
            // Then the hosts of the same workload and role.
            for (const SampleSet& host : otherHosts) {
                // Whole-run sets have an empty host, so the host rows are matched to them by
                // workload and role alone, and each whole-run row is followed directly by its
                // hosts.
                if (host.key.workload != other.key.workload || host.key.role != other.key.role) continue;
                // Only hosts that both labels used can be compared: with the base on node1 and the
                // other label on node1 and node2, node2 gives no row.
                if (const SampleSet* base = baseOf(baseHosts, host)) rows.push_back(judged(*base, host));
            }
        }
    }
    return rows;
}
