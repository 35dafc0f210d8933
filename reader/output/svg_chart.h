#pragma once

#include <ostream>

#include "reader/figures/chart_model.h"

// Draws a chart model (reader/figures/chart_model.h) as SVG: panels one under the other, each
// with its grid, its places side by side (a dot at the median and a line from minimum to
// maximum per label, the slow ones ringed in red), the baseline's level dashed across, and the
// named hosts turned under the axis.
//
// Whatever the figures and names, the picture is bounded (a few elements per place and label,
// at most a dozen grid lines), every coordinate is finite, and every text is valid XML 1.0.
void writeChartSvg(std::ostream& out, const ChartModel& chart);
