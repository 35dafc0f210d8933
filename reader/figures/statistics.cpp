/*
 * Gives the robust statistics that the other figures rest on: median, scaled median absolute
 * deviation, relative spread and the slow-host rule. Each builds on the ones before it, and
 * finiteOnly drops infinities as well as NaN where a centre and a scatter are taken from the same
 * figures.
 */
#include "reader/figures/statistics.h"

#include <algorithm>
#include <cmath>

#include "report/number_form.h"

namespace {

std::vector<double> finiteOnly(const std::vector<double>& values) {
    std::vector<double> finite;
    for (double value : values) {
        if (std::isfinite(value)) finite.push_back(value);
    }
    return finite;
}

}  // namespace

double median(std::vector<double> values) {
    // A figure that is not a number has no place in an order (and would break the sort).
    values.erase(std::remove_if(values.begin(), values.end(), [](double value) { return std::isnan(value); }),
                 values.end());
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Halving before adding keeps two very large figures from overflowing. For 1, 2, 4, 10 the
    // middle is 2, giving 2 / 2 + 4 / 2 = 3.
    return values.size() % 2 ? values[middle] : values[middle - 1] / 2 + values[middle] / 2;
}

double scaledMad(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    const double middle = median(values);
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double value : values) deviations.push_back(std::fabs(value - middle));
    // For 1, 2, 3, 4, 100 the median is 3 and the deviations 2, 1, 0, 1, 97 have the median 1, so
    // the result is 1.4826 despite the outlier.
    return 1.4826 * median(deviations);
}

double relativeSpread(const std::vector<double>& values) {
    const std::vector<double> finite = finiteOnly(values);
    if (finite.size() < 2) return 0.0;
    const double middle = median(finite);
    if (middle == 0.0) return 0.0;
    return scaledMad(finite) / std::fabs(middle);
}

std::vector<bool> slowHosts(const std::vector<double>& hostMedians) {
    std::vector<bool> slow(hostMedians.size(), false);
    const std::vector<double> finite = finiteOnly(hostMedians);
    if (finite.size() < kFewestHostsToJudge) return slow;
    const double middle = median(finite);
    const double mad = scaledMad(finite);
    for (std::size_t index = 0; index < hostMedians.size(); ++index) {
        const double value = hostMedians[index];
        // Skipped hosts keep their false, so the result stays aligned with the input by index.
        if (!std::isfinite(value)) continue;
        const double below = middle - value;
        // For 100, 100, 98, 80 the median is 99 and the scaled MAD 1.4826: the last host lies 19
        // below, over both 9.9 and about 4.4, and is slow.
        slow[index] = below > kSlowFloor * std::fabs(middle) && below > kSlowDeviations * mad;
    }
    return slow;
}

std::string slowMargins() {
    return generalNumber(kSlowFloor * 100) + " % and " + generalNumber(kSlowDeviations) + " scaled MADs";
}
