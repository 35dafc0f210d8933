// The U test against values published or computed independently of this code; each case says
// where its value comes from.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "reader/figures/mann_whitney.h"

namespace {

// Both ends are included: range(0, 58, 2) gives 30 values. Adding the step over and over stays
// exact here because the callers use small whole numbers, which a double holds without rounding.
// The step must be positive, or the loop would not end.
std::vector<double> range(double from, double to, double step = 1) {
    std::vector<double> values;
    for (double value = from; value <= to; value += step) values.push_back(value);
    return values;
}

}  // namespace

TEST(MannWhitney, GivesKnownPValues) {
    const struct {
        std::string source;
        std::vector<double> first, second;
        double u, p;
        bool exact;
    } cases[] = {
        {"R's wilcox.test help page example (Hollander and Wolfe, 1973, p. 69): W = 35, two-sided p 0.2544",
         {0.80, 0.83, 1.89, 1.04, 1.45, 1.38, 1.91, 1.64, 0.73, 1.46}, {1.15, 0.88, 0.90, 0.74, 1.21}, 35, 0.2544123, true},
        {"complete separation of 3 and 3: the 2 extreme splits of C(6, 3) = 20", {1, 2, 3}, {4, 5, 6}, 0, 0.1, true},
        {"complete separation of 5 and 5: 2 of C(10, 5) = 252", range(1, 5), range(6, 10), 0, 2.0 / 252, true},
        {"complete separation of 10 and 10: 2 of C(20, 10) = 184756", range(11, 20), range(1, 10), 100, 2.0 / 184756,
         true},
        {"complete separation of 20 and 20, exactly the largest exact test: 2 of C(40, 20) = 137846528820",
         range(21, 40), range(1, 20), 400, 2.0 / 137846528820.0, true},
        {"complete separation of 20 and 21, one past it: z = (210 - 0.5) / sqrt(1470), erfc (Python math)",
         range(1, 20), range(21, 41), 0, 4.650395086620366e-08, false},
        {"ties, by hand: ranks 1, 2.5, 2.5, 4; of the 6 splits the 4 with sums 3.5 or 6.5 are as far from 5",
         {1, 2}, {2, 3}, 0.5, 4.0 / 6, true},
        {"ties, all C(11, 5) = 462 splits enumerated (Python itertools): 62 as far from the mean",
         {1, 2, 2, 3, 5}, {2, 3, 4, 4, 6, 7}, 6.5, 62.0 / 462, true},
        {"tied blocks fully apart: ranks 2, 2, 2 against 5, 5, 5 still give 2 of 20", {1, 1, 1}, {2, 2, 2}, 0, 0.1, true},
        {"normal approximation, interleaved 30 and 30: z = (|435 - 450| - 0.5) / sqrt(9150), erfc (Python math)",
         range(0, 58, 2), range(1, 59, 2), 435, 0.8302553, false},
        {"normal approximation with ties, 30 and 30, tie term 462: erfc (Python math)",
         {1, 1, 2, 2, 2, 3, 3, 4, 5, 5, 5, 5, 6, 7, 8, 8, 9, 9, 9, 10, 11, 12, 12, 13, 14, 15, 15, 16, 17, 18},
         {5, 6, 6, 7, 8, 9, 10, 10, 11, 11, 12, 13, 13, 14, 15, 16, 17, 17, 18, 19, 20, 20, 21, 22, 23, 24, 24, 25, 26, 27},
         175.5, 5.0112085e-05, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const UTest test = mannWhitneyU(c.first, c.second);
        EXPECT_DOUBLE_EQ(test.u, c.u);
        // The relative part allows 2.5e-7 on p = 0.2544123, in keeping with its seven printed
        // digits. For 2 / C(40, 20), about 1.45e-11, it shrinks to nearly nothing and the fixed
        // 1e-12 is the margin.
        EXPECT_NEAR(test.p, c.p, 1e-6 * c.p + 1e-12);
        EXPECT_EQ(test.exact, c.exact);
        // The expected direction is derived from U, whose mean is half the number of pairs. In the
        // first case 10 * 5 / 2.0 = 25 and U is 35, so the second group is not the larger.
        // Dividing by 2.0 keeps the half of an odd product, as 4.5 for 3 and 3.
        EXPECT_EQ(test.secondLarger, c.u < c.first.size() * c.second.size() / 2.0);
    }
}

TEST(MannWhitney, EqualGroupsGiveOneAndEmptyGroupsDecideNothing) {
    EXPECT_DOUBLE_EQ(mannWhitneyU({5, 5, 5}, {5, 5, 5}).p, 1.0);
    EXPECT_DOUBLE_EQ(mannWhitneyU(range(1, 40), range(1, 40)).p, 1.0) << "normal approximation, all ranks shared";
    EXPECT_DOUBLE_EQ(mannWhitneyU({}, {1, 2}).p, 1.0);
    // Without the NaN the groups are 3 and 3, fully apart, so p is 2 / 20. Counted as a fourth run
    // it would change the number of splits to C(7, 3) = 35.
    EXPECT_DOUBLE_EQ(mannWhitneyU({1, 2, 3, std::nan("")}, {4, 5, 6}).p, 0.1) << "a figure that is no number is left out";
}

// The smallest p comes from complete separation, 2 / C(n + m, n), and runsNeededEach finds the
// first equal group size that reaches the level. For 0.05, 3 runs each give 0.1 and 4 give 2 / 70
// = 0.029; for 0.01, 5 give 2 / 252 = 0.0079.
TEST(MannWhitney, SaysWhatRunCountsCanShowAtAll) {
    EXPECT_DOUBLE_EQ(smallestPValue(3, 3), 0.1);
    EXPECT_DOUBLE_EQ(smallestPValue(4, 4), 2.0 / 70);
    EXPECT_DOUBLE_EQ(smallestPValue(5, 2), 2.0 / 21);
    EXPECT_DOUBLE_EQ(smallestPValue(0, 5), 1.0);
    EXPECT_EQ(runsNeededEach(0.05), 4u);
    EXPECT_EQ(runsNeededEach(0.01), 5u);
    EXPECT_EQ(runsNeededEach(0.001), 7u) << "2 / C(14, 7) = 0.00058";
}
