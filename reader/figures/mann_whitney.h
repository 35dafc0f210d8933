#pragma once

#include <cstddef>
#include <vector>

// The two-sided Mann-Whitney U test (Wilcoxon rank-sum test) of two groups of figures: whether
// one group tends to be larger than the other, without assuming how the figures scatter. Ties
// take mid-ranks.
//
// For groups of together at most kLargestExactTest figures the p-value is exact: the share of
// all ways to split the pooled (mid-)ranks into groups of these sizes whose rank sum lies at
// least as far from its expectation as the one observed, counted by a recursion over the ranks,
// ties included. Beyond that, the normal approximation with the tie correction of the variance
// and a continuity correction of one half.
constexpr std::size_t kLargestExactTest = 40;

struct UTest {
    double u = 0;          // U of the first group: pairs (x, y) with x > y, ties counting one half
    double p = 1;          // two-sided p-value
    bool exact = true;     // exact distribution, or the normal approximation
    // Whether the second group's figures tend to be larger (its mean rank is higher).
    bool secondLarger = false;
};

// Needs at least one figure in each group; figures that are not numbers (NaN) are left out.
UTest mannWhitneyU(const std::vector<double>& first, const std::vector<double>& second);

// The smallest two-sided p-value groups of these sizes can give at all: two of the equally
// likely splits, the two complete separations, out of C(n + m, n).
double smallestPValue(std::size_t firstCount, std::size_t secondCount);

// The fewest runs in each of two equal groups for which a complete separation reaches p below
// alpha (4 for alpha 0.05).
std::size_t runsNeededEach(double alpha);
