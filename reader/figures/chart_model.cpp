#include "reader/figures/chart_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "reader/input/group_key.h"
#include "reader/figures/host_facts.h"
#include "reader/figures/run_samples.h"
#include "reader/figures/statistics.h"
#include "report/number_form.h"

namespace {

double finiteOr(double value, double otherwise) { return std::isfinite(value) ? value : otherwise; }

std::size_t labelOf(const std::vector<std::string>& labels, const std::string& label) {
    return static_cast<std::size_t>(std::find(labels.begin(), labels.end(), label) - labels.begin());
}

ChartTooltip tooltip(const SummaryRow& row, bool showLabel) {
    return {(row.role == Role::Baseline ? "rank 0 alone on " : "") + row.host +
                (showLabel && !row.label.empty() ? " \xC2\xB7 " + row.label : ""),
            row};
}

ChartMark markOf(const SummaryRow& row, std::size_t label, bool showLabel) {
    ChartMark mark;
    mark.label = label;
    mark.median = row.medianMillionsPerSecond;
    mark.minimum = row.minMillionsPerSecond;
    mark.maximum = row.maxMillionsPerSecond;
    mark.slow = row.slow;
    mark.tooltip = tooltip(row, showLabel);
    return mark;
}

// The rows of one workload, per place: rank 0's baseline (the first row of each label: rank 0
// may have stood on other hosts in other runs) and each worker host, in the order first seen.
struct GatheredPlace {
    std::string host;
    std::vector<const SummaryRow*> byLabel;  // nullptr where a label has no figures here
    double orderKey = 0;
};

// Fastest first by the first label that has the host, so slow hosts gather at the end.
void orderFastestFirst(std::vector<GatheredPlace>& hosts) {
    for (GatheredPlace& place : hosts) {
        place.orderKey = -std::numeric_limits<double>::infinity();
        for (const SummaryRow* row : place.byLabel) {
            if (row != nullptr) {
                place.orderKey = finiteOr(row->medianMillionsPerSecond, std::numeric_limits<double>::max());
                break;
            }
        }
    }
    std::stable_sort(hosts.begin(), hosts.end(),
                     [](const GatheredPlace& a, const GatheredPlace& b) { return a.orderKey > b.orderKey; });
}

ChartPlace placeOf(const GatheredPlace& gathered, bool baseline, std::size_t labelCount) {
    ChartPlace place;
    place.host = gathered.host;
    place.baseline = baseline;
    place.named = true;
    place.name = baseline ? "rank 0: " + gathered.host : gathered.host;
    for (std::size_t label = 0; label < gathered.byLabel.size(); ++label) {
        const SummaryRow* row = gathered.byLabel[label];
        if (row == nullptr) continue;
        place.marks.push_back(markOf(*row, label, labelCount > 1));
        place.slow = place.slow || row->slow;
    }
    return place;
}

// Past kMostPlacesNamedEach hosts: each label's host medians counted into bands, the slow hosts
// set apart (slowest first), and the hosts' places given up, so that the panel's size stays the
// same however many hosts there are. The baseline keeps its place.
void drawAsHistograms(ChartPanel& panel, std::size_t labelCount) {
    panel.histograms = true;
    std::vector<std::vector<std::size_t>> bands(labelCount);
    for (const ChartPlace& place : panel.places) {
        if (place.baseline) continue;
        for (const ChartMark& mark : place.marks) {
            std::vector<std::size_t>& counts = bands[mark.label];
            if (counts.empty()) counts.assign(kHistogramBands, 0);
            // Figures beyond the axis (an infinite rate) fall in the top band, none below 0.
            const double share = std::isnan(mark.median) ? 0.0 : mark.median / panel.axis.top;
            const double band = std::floor(std::max(0.0, std::min(share, 1.0)) * kHistogramBands);
            ++counts[std::min(kHistogramBands - 1, static_cast<std::size_t>(band))];
            if (mark.slow) panel.outliers.push_back({place.host, mark.label, mark.median, mark.tooltip});
        }
    }
    for (std::size_t label = 0; label < labelCount; ++label) {
        if (bands[label].empty()) continue;
        for (std::size_t count : bands[label]) panel.mostHostsInABand = std::max(panel.mostHostsInABand, count);
        panel.histogramByLabel.push_back({label, std::move(bands[label])});
    }
    std::stable_sort(panel.outliers.begin(), panel.outliers.end(),
                     [](const ChartOutlier& a, const ChartOutlier& b) { return a.median < b.median; });
    panel.slowHosts = panel.outliers.size();
    if (panel.outliers.size() > kMostNamedSlowHosts) panel.outliers.resize(kMostNamedSlowHosts);
    panel.places.erase(std::remove_if(panel.places.begin(), panel.places.end(),
                                      [](const ChartPlace& place) { return !place.baseline; }),
                       panel.places.end());
}

// Three significant digits, for the short comparison of labels.
std::string shortFigure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// Each label's median over the worker hosts (or of the baseline where there are no workers).
std::vector<double> labelMedians(const ChartPanel& panel, std::size_t labelCount, bool workers) {
    std::vector<std::vector<double>> values(labelCount);
    for (const ChartPlace& place : panel.places) {
        if (place.baseline == workers) continue;
        for (const ChartMark& mark : place.marks) values[mark.label].push_back(mark.median);
    }
    std::vector<double> medians(labelCount, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t label = 0; label < labelCount; ++label) {
        if (!values[label].empty()) medians[label] = median(values[label]);
    }
    return medians;
}

// The per-run figures of each label for a panel (its workers', or rank 0's where it has no
// workers), by label index: the samples of the panel's verdicts.
using LabelSamples = std::vector<std::vector<double>>;

LabelSamples panelSamples(const std::vector<SampleSet>& sets, const std::vector<std::string>& labels,
                          WorkloadKind workload, Role role) {
    LabelSamples samples(labels.size());
    for (const SampleSet& set : sets) {
        if (set.key.workload != workload || set.key.role != role) continue;
        const std::size_t label = labelOf(labels, set.key.label);
        if (label < labels.size()) samples[label] = set.perRun;
    }
    return samples;
}

// " (0.50x, p=0.008)", " (0.98x ~)", " (0.98x, too few runs)": a label against the highest.
std::string againstHighest(double ratio, const ComparisonRow& verdict) {
    char text[64];
    if (verdict.verdict == Verdict::TooFewRuns) {
        std::snprintf(text, sizeof text, " (%.2fx, too few runs)", ratio);
    } else if (verdict.verdict == Verdict::NoDifference) {
        std::snprintf(text, sizeof text, " (%.2fx ~)", ratio);
    } else {
        std::snprintf(text, sizeof text, " (%.2fx, p=%.3f)", ratio, verdict.p);
    }
    return text;
}

// "Medians: jemalloc 166 (fastest) · glibc 83.1 (0.50x, p=0.008)": each label against the one
// of the highest median; that one is called fastest only when every other is significantly
// slower, and "highest" otherwise.
std::string comparison(const ChartPanel& panel, const std::vector<std::string>& labels, const LabelSamples& samples) {
    bool workers = false;
    for (const ChartPlace& place : panel.places) workers = workers || !place.baseline;
    const std::vector<double> medians = labelMedians(panel, labels.size(), workers);
    std::size_t top = labels.size();
    for (std::size_t label = 0; label < labels.size(); ++label) {
        if (std::isfinite(medians[label]) && (top == labels.size() || medians[label] > medians[top])) top = label;
    }
    std::vector<std::string> marks(labels.size());
    bool allSlower = true;
    for (std::size_t label = 0; label < labels.size() && top < labels.size() && labels.size() > 1; ++label) {
        if (label == top || !std::isfinite(medians[label]) || !(medians[top] > 0)) continue;
        const ComparisonRow verdict = compareSamples(samples[top], samples[label], kDefaultAlpha);
        allSlower = allSlower && verdict.verdict == Verdict::Slower;
        marks[label] = againstHighest(medians[label] / medians[top], verdict);
    }
    if (top < labels.size() && labels.size() > 1 && medians[top] > 0) marks[top] = allSlower ? " (fastest)" : " (highest)";
    std::string text = workers ? "Medians: " : "Rank 0 alone: ";
    bool first = true;
    for (std::size_t label = 0; label < labels.size(); ++label) {
        if (std::isnan(medians[label])) continue;
        if (!first) text += " \xC2\xB7 ";  // a middle dot
        first = false;
        text += (labels.size() > 1 ? labels[label] + " " : "") + shortFigure(medians[label]) + marks[label];
    }
    return text;
}

std::string panelNote(const ChartPanel& panel, const std::vector<std::string>& labels, const std::vector<SampleSet>& sets,
                      bool histograms) {
    std::size_t hosts = 0;
    for (const ChartPlace& place : panel.places) hosts += place.baseline ? 0 : 1;
    const LabelSamples samples = panelSamples(sets, labels, panel.workload, hosts > 0 ? Role::Worker : Role::Baseline);
    const char* order = histograms ? ", counted by their medians" : hosts > 1 ? ", fastest first" : "";
    return std::to_string(hosts) + " host" + (hosts == 1 ? "" : "s") + order + ". " + comparison(panel, labels, samples);
}

ChartPanel panelFor(const WorkloadFacts& facts, const std::vector<SummaryRow>& rows,
                    const std::vector<std::string>& labels, const std::vector<SampleSet>& sets) {
    ChartPanel panel;
    panel.workload = facts.kind;
    panel.title = facts.chartTitle;
    GatheredPlace baseline;
    baseline.byLabel.assign(labels.size(), nullptr);
    NameOrder hostOrder;  // a host's place in `hosts`
    std::vector<GatheredPlace> hosts;
    double highest = 0;
    for (const SummaryRow& row : rows) {
        if (row.workload != facts.kind) continue;
        const std::size_t label = labelOf(labels, row.label);
        for (double figure : {row.medianMillionsPerSecond, row.maxMillionsPerSecond}) {
            if (std::isfinite(figure)) highest = std::max(highest, figure);
        }
        if (row.role == Role::Baseline) {
            if (baseline.byLabel[label] == nullptr) baseline.byLabel[label] = &row;
            if (baseline.host.empty()) baseline.host = row.host;
            continue;
        }
        const std::size_t place = positionOf(hostOrder, row.host);
        if (place == hosts.size()) hosts.push_back(GatheredPlace{row.host, std::vector<const SummaryRow*>(labels.size()), 0});
        hosts[place].byLabel[label] = &row;
    }
    orderFastestFirst(hosts);
    const bool anyBaseline = std::any_of(baseline.byLabel.begin(), baseline.byLabel.end(),
                                         [](const SummaryRow* row) { return row != nullptr; });
    if (anyBaseline) panel.places.push_back(placeOf(baseline, true, labels.size()));
    for (const GatheredPlace& host : hosts) panel.places.push_back(placeOf(host, false, labels.size()));
    panel.axis = chartAxisFor(highest);
    const bool histograms = hosts.size() > kMostPlacesNamedEach;
    panel.note = panelNote(panel, labels, sets, histograms);
    if (histograms) drawAsHistograms(panel, labels.size());
    return panel;
}

std::vector<LegendEntry> legendFor(const std::vector<std::string>& labels) {
    std::vector<LegendEntry> legend;
    if (labels.size() > 1) {
        for (std::size_t label = 0; label < labels.size(); ++label) {
            legend.push_back({LegendKind::Label, label, labels[label]});
        }
    } else {
        legend.push_back({LegendKind::Hosts, 0, "host: median (dot), min to max (line)"});
    }
    legend.push_back({LegendKind::Baseline, 0, "rank 0 alone (baseline)"});
    legend.push_back({LegendKind::SlowHost, 0, "slow host: over " + slowMargins() + " below the hosts' median"});
    return legend;
}

}  // namespace

ChartAxis chartAxisFor(double highest) {
    ChartAxis axis;
    if (!std::isfinite(highest) || !(highest > 0)) return axis;
    // About five round steps: 1, 2, 2.5 or 5 times a power of ten.
    const double rough = highest / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 0;
    if (std::isfinite(magnitude) && magnitude > 0) {
        for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
            step = factor * magnitude;
            if (step >= rough) break;
        }
    }
    double steps = step > 0 ? std::ceil(highest / step) : 0;
    if (!(steps >= 1 && steps <= 10) || !std::isfinite(step * steps)) {
        // Figures at the edge of what a double holds (or below its smallest normal value): an
        // axis of five equal steps up to the highest figure itself.
        steps = 5;
        step = highest / 5;
        if (!(step > 0)) {
            steps = 1;
            step = highest;
        }
        axis.top = highest;
    } else {
        axis.top = step * steps;
    }
    axis.step = step;
    axis.steps = static_cast<int>(steps);
    return axis;
}

std::string summaryTitle(const std::vector<LabelledRun>& runs) {
    std::string labels;
    for (const std::string& label : labelsOf(runs)) labels += (labels.empty() ? "" : ", ") + label;
    return "cluster-membench summary of " + std::to_string(runs.size()) + " run" + (runs.size() == 1 ? "" : "s") +
           ": " + labels;
}

namespace {

ChartModel chartModel(const std::vector<SummaryRow>& rows, const std::string& title, const std::vector<SampleSet>& sets) {
    ChartModel model;
    model.title = title;
    NameOrder labels;
    for (const SummaryRow& row : rows) positionOf(labels, row.label);
    model.labels = labels.names;
    if (model.labels.empty()) model.labels.push_back("");
    model.legend = legendFor(model.labels);
    for (const WorkloadFacts& facts : kWorkloads) model.panels.push_back(panelFor(facts, rows, model.labels, sets));
    // Hosts counted in bands are drawn as bars; the legend says what a bar's length is.
    const bool anyHistograms = std::any_of(model.panels.begin(), model.panels.end(),
                                           [](const ChartPanel& panel) { return panel.histograms; });
    for (LegendEntry& entry : model.legend) {
        if (anyHistograms && entry.kind == LegendKind::Hosts) {
            entry = {LegendKind::HostBands, 0, "hosts: a bar's length counts the hosts whose median lies in its band"};
        }
    }
    return model;
}

}  // namespace

ChartModel summaryChartModel(const std::vector<SummaryRow>& rows, const std::vector<LabelledRun>& runs) {
    return summaryChartModel(rows, runs, runSamples(runs, SampleScope::WholeRun, false));
}

ChartModel summaryChartModel(const std::vector<SummaryRow>& rows, const std::vector<LabelledRun>& runs,
                             const std::vector<SampleSet>& wholeRunSamples) {
    return chartModel(rows, summaryTitle(runs), wholeRunSamples);
}

ChartModel runChartModel(const ResultsRun& run) {
    const std::vector<SummaryRow> rows = summarise({LabelledRun{"", run, {}}});
    std::string title = "cluster-membench run";
    if (!run.date.empty()) title += " of " + run.date + " " + run.time;
    if (!run.host.empty()) title += " on " + run.host;
    title += ", " + std::to_string(run.processes) + " process" + (run.processes == 1 ? "" : "es");
    return chartModel(rows, title, {});
}
