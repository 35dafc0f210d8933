/*
 * Writes one workload's cluster section to the console and the results file as the workers'
 * figures come in. The caller keeps one ClusterTotals per workload: writeWorkerGroup adds to it,
 * and writeClusterTotals derives the overall, improvement and average lines from it, so it must
 * run after the last worker. The workload's facts decide the labels, units and optional blank
 * lines.
 */
#include "report/cluster_report.h"

#include "report/rate_lines.h"
#include "report/report_text.h"

void writeClusterOpening(ReportChannel& channel, WorkloadKind kind) {
    const WorkloadFacts& facts = workloadFacts(kind);
    if (facts.has(LayoutMark::BlankBeforeSection)) blankOnBoth(channel);
    lineOnBoth(channel, kClusterHeading);
    blankOnBoth(channel);
    lineOnBoth(channel, facts.heading);
}

namespace {

void writeGroupLines(std::ostream& out, const WorkloadFacts& facts, const char* spentLabel,
                     const CollectedFigures& worker) {
    // The label is a parameter because the console and the file each have their own wording for
    // this line.
    writeLine(out, kWorkerPrefix, worker.rankNumber, " ", kWorkerNamePrefix, worker.processorName,
              " ", spentLabel, worker.spentSeconds, kSecondsUnit);
    // The pieces after the unit lead the rate line only; a megabyte line under it carries no
    // worker name, so nothing may be written between the two.
    writeRateLines(out, facts, worker.operationsPerSecond, facts.rateUnit, kWorkerPrefix,
                   worker.rankNumber, " ", kWorkerNamePrefix, worker.processorName, " ",
                   kRateLabel);
}

// Blank line, overall line and (where the workload has one) its megabyte line and a blank.
void writeOverallLines(std::ostream& out, const WorkloadFacts& facts, double rateSum) {
    writeLine(out);
    writeRateLines(out, facts, rateSum, facts.rateUnit, facts.overallLabel);
    if (facts.hasBandwidthFigure()) writeLine(out);
}

// Blank line, average line and (where the workload has one) its megabyte line.
void writeAverageLines(std::ostream& out, const WorkloadFacts& facts, const char* averageLabel,
                       double average) {
    writeLine(out);
    writeRateLines(out, facts, average, facts.averageUnit, averageLabel);
}

}  // namespace

void writeWorkerGroup(ReportChannel& channel, WorkloadKind kind, ClusterTotals& totals,
                      const CollectedFigures& worker) {
    const WorkloadFacts& facts = workloadFacts(kind);
    // Added once per worker, apart from the two stream writes, so that a worker is not counted
    // twice.
    totals.rateSum += worker.operationsPerSecond;
    writeGroupLines(*channel.console, facts, facts.workerSpentLabelConsole, worker);
    writeGroupLines(*channel.file, facts, facts.workerSpentLabelFile, worker);
}

void writeClusterTotals(ReportChannel& channel, WorkloadKind kind, const ClusterTotals& totals,
                        double baselineRate, int workerCount) {
    const WorkloadFacts& facts = workloadFacts(kind);
    writeOverallLines(*channel.console, facts, totals.rateSum);
    writeOverallLines(*channel.file, facts, totals.rateSum);
    // With worker rates of 300 and 500 and a baseline of 200, the sum is 800, the improvement 4
    // and the average 400.
    lineOnBoth(channel, kImprovementLabel, totals.rateSum / baselineRate, kImprovementUnit);
    // The average is per worker process: the root's own baseline is not part of the sum.
    const double average = totals.rateSum / static_cast<double>(workerCount);
    writeAverageLines(*channel.console, facts, kAverageLabelConsole, average);
    writeAverageLines(*channel.file, facts, kAverageLabelFile, average);
    if (facts.has(LayoutMark::BlankAfterSection)) blankOnBoth(channel);
}
