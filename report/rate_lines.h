#pragma once

#include <ostream>

#include "report/report_channel.h"
#include "report/report_text.h"
#include "workloads/phase_figures.h"
#include "workloads/workload_facts.h"

// The line of a rate in millions per second, after the pieces that lead it, and for the
// workloads that move bytes the megabyte line under it: how every rate of the report is written
// (the baseline's, each worker's, the overall sum and the average), on one stream.
template <typename... Lead>
void writeRateLines(std::ostream& out, const WorkloadFacts& facts, double rate, const char* unit,
                    const Lead&... lead) {
    writeLine(out, lead..., millionsPerSecond(rate), unit);
    if (facts.hasBandwidthFigure()) {
        writeLine(out, kBandwidthLabel, megabytesPerSecond(rate, facts.bytesPerOperation),
                  kBandwidthUnit);
    }
}
