#include "reader/figures/mann_whitney.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Twice the mid-rank of every figure of the pooled groups (so that ranks are whole numbers), in
// the order first group then second, and the tie term sum(t^3 - t) over groups of equal figures.
struct Ranks {
    std::vector<long> doubled;
    double tieTerm = 0;
};

Ranks doubledMidRanks(const std::vector<double>& pooled) {
    std::vector<std::size_t> order(pooled.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pooled[a] < pooled[b]; });
    Ranks ranks;
    ranks.doubled.assign(pooled.size(), 0);
    for (std::size_t first = 0; first < order.size();) {
        std::size_t last = first;
        while (last + 1 < order.size() && pooled[order[last + 1]] == pooled[order[first]]) ++last;
        // Ranks first+1 .. last+1 share their mean; doubled: first + last + 2.
        for (std::size_t index = first; index <= last; ++index) ranks.doubled[order[index]] = static_cast<long>(first + last + 2);
        const double tied = static_cast<double>(last - first + 1);
        ranks.tieTerm += tied * tied * tied - tied;
        first = last + 1;
    }
    return ranks;
}

// The exact two-sided p-value: among all C(N, n) ways to choose n of the doubled ranks, the
// share whose sum lies at least as far from its expectation as the observed (doubled) sum. counts[k][s]
// is the number of ways to choose k ranks among those seen so far with doubled sum s.
double exactPValue(const std::vector<long>& doubled, std::size_t firstCount, long observedSum) {
    long total = 0;
    for (long rank : doubled) total += rank;
    std::vector<std::vector<double>> counts(firstCount + 1, std::vector<double>(static_cast<std::size_t>(total) + 1, 0.0));
    counts[0][0] = 1;
    long seen = 0;  // the sum of the ranks taken into the counts so far: no sum can exceed it
    for (long rank : doubled) {
        seen += rank;
        for (std::size_t taken = firstCount; taken >= 1; --taken) {
            for (long sum = seen; sum >= rank; --sum) counts[taken][sum] += counts[taken - 1][sum - rank];
        }
    }
    // The expectation of the doubled sum: 2 n (N + 1) / 2, a whole number.
    const long expected = static_cast<long>(firstCount) * static_cast<long>(doubled.size() + 1);
    const long observedDistance = std::labs(observedSum - expected);
    double extreme = 0, all = 0;
    for (long sum = 0; sum <= total; ++sum) {
        const double ways = counts[firstCount][sum];
        all += ways;
        if (std::labs(sum - expected) >= observedDistance) extreme += ways;
    }
    return std::min(1.0, extreme / all);
}

double normalPValue(double u, double firstCount, double secondCount, double tieTerm) {
    const double pooled = firstCount + secondCount;
    const double mean = firstCount * secondCount / 2;
    const double variance = firstCount * secondCount / 12 * ((pooled + 1) - tieTerm / (pooled * (pooled - 1)));
    if (!(variance > 0)) return 1.0;  // every figure the same
    const double z = std::max(0.0, std::fabs(u - mean) - 0.5) / std::sqrt(variance);
    return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
}

std::vector<double> numbersOf(const std::vector<double>& values) {
    std::vector<double> numbers;
    for (double value : values) {
        if (!std::isnan(value)) numbers.push_back(value);
    }
    return numbers;
}

}  // namespace

UTest mannWhitneyU(const std::vector<double>& firstGroup, const std::vector<double>& secondGroup) {
    const std::vector<double> first = numbersOf(firstGroup);
    const std::vector<double> second = numbersOf(secondGroup);
    UTest test;
    if (first.empty() || second.empty()) return test;
    std::vector<double> pooled = first;
    pooled.insert(pooled.end(), second.begin(), second.end());
    const Ranks ranks = doubledMidRanks(pooled);
    long firstSum = 0;
    for (std::size_t index = 0; index < first.size(); ++index) firstSum += ranks.doubled[index];
    const double n = static_cast<double>(first.size());
    const double m = static_cast<double>(second.size());
    test.u = static_cast<double>(firstSum) / 2 - n * (n + 1) / 2;
    test.secondLarger = test.u < n * m / 2;
    test.exact = pooled.size() <= kLargestExactTest;
    test.p = test.exact ? exactPValue(ranks.doubled, first.size(), firstSum)
                        : normalPValue(test.u, n, m, ranks.tieTerm);
    return test;
}

double smallestPValue(std::size_t firstCount, std::size_t secondCount) {
    if (firstCount == 0 || secondCount == 0) return 1.0;
    // C(n + m, n), as a double: large counts only make the p-value tiny.
    double ways = 1;
    for (std::size_t index = 1; index <= firstCount; ++index) {
        ways = ways * static_cast<double>(secondCount + index) / static_cast<double>(index);
    }
    return std::min(1.0, 2 / ways);
}

std::size_t runsNeededEach(double alpha) {
    std::size_t runs = 1;
    while (smallestPValue(runs, runs) >= alpha && runs < 1000) ++runs;
    return runs;
}
