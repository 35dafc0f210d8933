/*
 * Checks the arithmetic from two clock readings to a rate, and from there to millions and
 * megabytes per second and the printed number.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "report/report_channel.h"
#include "workloads/phase_figures.h"

TEST(PhaseFigures, RateIsOperationsOverSpentTime) {
    const PhaseFigures oneSecond = figuresFromReadings(10.0, 11.0);
    EXPECT_EQ(oneSecond.startTime, 10.0);
    EXPECT_EQ(oneSecond.endTime, 11.0);
    EXPECT_EQ(oneSecond.spentSeconds, 1.0);
    EXPECT_EQ(oneSecond.operationsPerSecond, 16777216.0);
    EXPECT_EQ(millionsPerSecond(oneSecond.operationsPerSecond), 16.777216);

    // Half a second doubles the rate: 16777216 / 0.5 = 33554432. Printed with six significant
    // digits, 33.554432 becomes 33.5544.
    const PhaseFigures half = figuresFromReadings(2.0, 2.5);
    EXPECT_EQ(half.operationsPerSecond, 33554432.0);
    EXPECT_EQ(generalNumber(millionsPerSecond(half.operationsPerSecond)), "33.5544");
}

TEST(PhaseFigures, NoSpentTimeGivesAnInfiniteRate) {
    // Equal readings are a valid input: the infinite rate passes through the conversion and is
    // printed as inf.
    const PhaseFigures instant = figuresFromReadings(3.0, 3.0);
    EXPECT_EQ(instant.spentSeconds, 0.0);
    EXPECT_TRUE(std::isinf(instant.operationsPerSecond));
    EXPECT_EQ(generalNumber(millionsPerSecond(instant.operationsPerSecond)), "inf");
}

// Which workloads have megabyte lines, and at how many bytes per operation, shows in the
// report's lines (baseline_report_test and cluster_report_test); here only the arithmetic.
TEST(PhaseFigures, MegabytesAreBytesPerSecondOverTwoToTheTwenty) {
    EXPECT_EQ(megabytesPerSecond(1048576.0, 16.0), 16.0);
    // 33554432 x 8 = 268435456 bytes, and divided by 1048576 that is 256.
    EXPECT_EQ(megabytesPerSecond(33554432.0, 8.0), 256.0);
    EXPECT_EQ(megabytesPerSecond(1.0, 1.0), 1.0 / 1048576.0);
}
