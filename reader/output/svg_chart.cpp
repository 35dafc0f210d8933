/*
 * Draws a chart as one SVG picture: title, legend, then the panels one below the other. The height
 * has to stand in the first element, so writeChartSvg lays out the legend into a buffer and adds
 * up the panel heights before it writes anything. Each panel then draws its heading, the grid and
 * either a mark per place and label or histograms with the slow hosts named below, all placed
 * through one Scale. Measuring and drawing share outlierSpots and the same fixed offsets, so a
 * change on one side must be made on the other.
 */
#include "reader/output/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "reader/input/text_checks.h"
#include "reader/output/exports.h"
#include "reader/output/xml_text.h"
#include "report/number_form.h"

namespace {

// Lengths are in the picture's own units. The left margin holds the figures of the vertical scale,
// which end 6 before the plot, and 1000 - 72 - 24 leaves the plot 904 wide.
constexpr double kWidth = 1000;
constexpr double kLeft = 72;
constexpr double kRight = 24;
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = 220;
constexpr double kPanelGap = 34;
// Rough advance of one character, as a share of the font size (DejaVu Sans, mixed text).
constexpr double kCharacterShare = 0.62;
// Host names longer than this are shortened under the axis (whole in the tooltips).
constexpr std::size_t kLongestHostLabel = 24;

const char* const kLabelColours[] = {"#3a6fb0", "#2ca02c", "#9467bd", "#8c564b",
                                     "#17becf", "#bcbd22", "#e377c2", "#7f7f7f"};
constexpr const char* kBaselineColour = "#e08a1e";
constexpr const char* kSlowColour = "#d62728";

// A coordinate or length: one decimal, and never anything but a finite number.
std::string coordinate(double value) {
    // nan and inf are no SVG numbers, so they become 0. The limits also keep the text short: the
    // longest, -10000000.0, has 11 characters.
    if (!std::isfinite(value)) value = 0;
    value = std::max(-1e7, std::min(value, 1e7));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "node07 Â· glibc: 3 runs, 12 figures, median 33.5 million/s, ...": the summary's columns in words.
std::string tooltipText(const ChartTooltip& tooltip) { return tooltip.subject + ": " + summarySentence(tooltip.row); }

// The colours repeat after the eighth label: label 8 looks like label 0.
const char* labelColour(std::size_t label) {
    return kLabelColours[label % (sizeof kLabelColours / sizeof kLabelColours[0])];
}

// The colour of a label's marks at a place: the baseline has a colour of its own in a chart of
// one label.
const char* markColour(const ChartModel& chart, const ChartPlace& place, std::size_t label) {
    // With several labels the baseline keeps each label's colour, as one common colour would no
    // longer tell them apart.
    return place.baseline && chart.labels.size() == 1 ? kBaselineColour : labelColour(label);
}

// How many characters of a font size fit in a width.
std::size_t charactersIn(double width, double fontSize) {
    // Rounds down: the 904 of the plot hold 81 characters of size 18 or 132 of size 11. The
    // minimum of 4 also keeps a negative width from being converted to an unsigned number.
    return static_cast<std::size_t>(std::max(4.0, width / (fontSize * kCharacterShare)));
}

// Where the slow hosts named under a panel of histograms stand: entries "host figure" in rows
// across the plot's width, row by row.
struct OutlierSpot {
    double x = 0;
    int row = 0;
};
constexpr double kOutlierRowHeight = 15;

// outlierSpots measures this text and writeOutliers draws it; both must use the same one, or names
// could overlap.
std::string outlierText(const ChartModel& chart, const ChartOutlier& outlier) {
    const std::string label = chart.labels.size() > 1 ? " (" + chart.labels[outlier.label] + ")" : "";
    return shortenText(outlier.host, kLongestHostLabel) + label + " " + generalNumber(outlier.median);
}

// Each entry takes 16 plus 6.82 per character. Entries of 20 characters are 152.4 wide, so five
// fit in a row: the sixth would start at 834 and end at 986.4, past the right edge at 976, and
// opens row 1.
std::vector<OutlierSpot> outlierSpots(const ChartModel& chart, const ChartPanel& panel) {
    std::vector<OutlierSpot> spots;
    double x = kLeft;
    int row = 0;
    for (const ChartOutlier& outlier : panel.outliers) {
        const double width = 16 + static_cast<double>(characterCount(validUtf8(outlierText(chart, outlier)))) * 11 *
                                      kCharacterShare;
        // The second condition lets an entry wider than the plot stay alone at the start of a row
        // instead of leaving an empty row above it.
        if (x + width > kLeft + kPlotWidth && x > kLeft) {
            x = kLeft;
            ++row;
        }
        spots.push_back({x, row});
        x += width;
    }
    return spots;
}

// The height the turned names under a panel's axis take (or, with histograms, the slow hosts).
double nameHeight(const ChartModel& chart, const ChartPanel& panel) {
    if (panel.histograms) {
        const std::vector<OutlierSpot> spots = outlierSpots(chart, panel);
        // Row numbers only grow, so the last spot has the highest. Two rows give 40 + 30 = 70, and
        // writeOutliers draws the second 64 below the axis.
        return 40 + (spots.empty() ? 0 : kOutlierRowHeight * (spots.back().row + 1));
    }
    std::size_t longest = 0;
    for (const ChartPlace& place : panel.places) {
        // Capped because writePlaceName shortens to the same length. A longest name of 24
        // characters takes 22 + 142.4 = 164.4; without named places 22 remain.
        if (place.named) longest = std::max(longest, std::min(characterCount(validUtf8(place.name)), kLongestHostLabel));
    }
    // Names turned 60 degrees: 11-pixel characters take about 0.87 of their advance downwards.
    return 22 + 11 * kCharacterShare * 0.87 * static_cast<double>(longest);
}

// One legend entry at (x, y), moving on; a new row when the entry does not fit.
void legendEntry(std::ostream& out, double& x, double& y, const std::string& colour, const LegendEntry& entry) {
    // The symbol and its gap take 20, the text 7.44 per character, and 6 separate it from the next
    // entry. x and y belong to the caller, which uses the last y to place the first panel.
    const double width = 26 + static_cast<double>(characterCount(validUtf8(entry.text))) * 12 * kCharacterShare;
    if (x + width > kWidth - kRight && x > kLeft) {
        x = kLeft;
        y += 18;
    }
    // The symbols repeat what the panels draw: a dashed level, a bar, a ring, and otherwise a
    // mark's line with its dot.
    if (entry.kind == LegendKind::Baseline) {
        out << "<line x1=\"" << coordinate(x) << "\" y1=\"" << coordinate(y - 4) << "\" x2=\""
            << coordinate(x + 16) << "\" y2=\"" << coordinate(y - 4) << "\" stroke=\"" << colour
            << "\" stroke-width=\"2\" stroke-dasharray=\"5 3\"/>";
    } else if (entry.kind == LegendKind::HostBands) {
        out << "<rect x=\"" << coordinate(x) << "\" y=\"" << coordinate(y - 9) << "\" width=\"16\" height=\"10\" fill=\""
            << colour << "\" fill-opacity=\"0.7\"/>";
    } else if (entry.kind == LegendKind::SlowHost) {
        out << "<circle cx=\"" << coordinate(x + 7) << "\" cy=\"" << coordinate(y - 4)
            << "\" r=\"6\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\"/>";
    } else {
        out << "<line x1=\"" << coordinate(x + 7) << "\" y1=\"" << coordinate(y - 11) << "\" x2=\""
            << coordinate(x + 7) << "\" y2=\"" << coordinate(y + 3) << "\" stroke=\"" << colour
            << "\" stroke-width=\"2\"/><circle cx=\"" << coordinate(x + 7) << "\" cy=\""
            << coordinate(y - 4) << "\" r=\"4\" fill=\"" << colour << "\"/>";
    }
    out << "<text x=\"" << coordinate(x + 20) << "\" y=\"" << coordinate(y) << "\" fill=\"#333\">"
        << xmlText(entry.text) << "</text>\n";
    x += width;
}

std::string legendColour(const ChartModel& chart, const LegendEntry& entry) {
    switch (entry.kind) {
        case LegendKind::Label: return labelColour(entry.label);
        case LegendKind::Hosts:
        case LegendKind::HostBands: return labelColour(0);
        // Several labels have a level each in their own colour, so the entry is grey and stands
        // for the dash pattern alone.
        case LegendKind::Baseline: return chart.labels.size() > 1 ? "#555" : kBaselineColour;
        case LegendKind::SlowHost: return kSlowColour;
    }
    return "#555";
}

// The vertical scale of a panel whose plot starts at plotTop.
struct Scale {
    // Its top must be above 0, as yOf divides by it.
    ChartAxis axis;
    // The y of value 0; y grows downwards in SVG, so yOf subtracts from it.
    double baseY = 0;
    // Values are held between 0 and the axis top so that no mark leaves the plot; positive
    // infinity lands at the top, NaN and negative infinity at 0. With a top of 40, a value of 30
    // lies 165 above baseY.
    double yOf(double value) const {
        const double shown =
            std::isfinite(value) ? std::max(0.0, std::min(value, axis.top)) : (value > 0 ? axis.top : 0);
        return baseY - kPlotHeight * (shown / axis.top);
    }
};

// Where the places of a panel stand across the plot.
struct Slots {
    double width = 0;  // per place
    double sub = 0;    // per label within a place
    double radius = 0;
    double stroke = 0;
};

Slots slotsOf(const ChartModel& chart, const ChartPanel& panel) {
    Slots slots;
    // Counts of 0 are taken as 1 to avoid dividing by 0. Ten places with two labels get slots of
    // 90.4 and 45.2 and the largest marks; 200 places with one label get 4.52 each and a radius of
    // about 1.6.
    slots.width = kPlotWidth / static_cast<double>(std::max<std::size_t>(panel.places.size(), 1));
    slots.sub = slots.width / static_cast<double>(std::max<std::size_t>(chart.labels.size(), 1));
    slots.radius = std::max(1.5, std::min(5.0, slots.sub * 0.35));
    slots.stroke = std::max(0.8, std::min(3.0, slots.sub * 0.3));
    return slots;
}

void writePanelHeading(std::ostream& out, const ChartPanel& panel, double top) {
    // Opens the group that writePanel closes on both of its ways out.
    out << "<g class=\"panel\" data-workload=\"" << workloadFacts(panel.workload).name << "\">\n";
    out << "<text x=\"" << coordinate(kLeft) << "\" y=\"" << coordinate(top + 14)
        << "\" font-size=\"14\" font-weight=\"bold\">" << xmlText(panel.title) << "</text>\n";
    out << "<text class=\"comparison\" x=\"" << coordinate(kLeft) << "\" y=\"" << coordinate(top + 31)
        << "\" font-size=\"11\" fill=\"#444\">" << xmlText(shortenText(panel.note, charactersIn(kPlotWidth, 11)))
        << "<title>" << xmlText(panel.note) << "</title></text>\n";
}

void writeGrid(std::ostream& out, const Scale& scale) {
    for (int step = 0; step <= scale.axis.steps; ++step) {
        // Multiplied rather than added up, so rounding errors do not gather from line to line.
        const double value = scale.axis.step * step;
        const double y = scale.yOf(value);
        out << "<line x1=\"" << coordinate(kLeft) << "\" y1=\"" << coordinate(y) << "\" x2=\""
            << coordinate(kLeft + kPlotWidth) << "\" y2=\"" << coordinate(y) << "\" stroke=\"#ddd\"/>"
            << "<text x=\"" << coordinate(kLeft - 6) << "\" y=\"" << coordinate(y + 4)
            << "\" text-anchor=\"end\" fill=\"#444\">" << xmlText(generalNumber(value)) << "</text>\n";
    }
}

void writeMark(std::ostream& out, const ChartModel& chart, const ChartPlace& place, const ChartMark& mark,
               double x, const Scale& scale, const Slots& slots) {
    const std::string colour = markColour(chart, place, mark.label);
    // The title belongs to the whole group, so one tooltip covers line, dot and ring. mark.label
    // must be an index into chart.labels.
    out << "<g data-label=\"" << xmlText(chart.labels[mark.label]) << "\"><title>" << xmlText(tooltipText(mark.tooltip))
        << "</title>"
        << "<line x1=\"" << coordinate(x) << "\" y1=\"" << coordinate(scale.yOf(mark.minimum)) << "\" x2=\""
        << coordinate(x) << "\" y2=\"" << coordinate(scale.yOf(mark.maximum)) << "\" stroke=\"" << colour
        << "\" stroke-width=\"" << coordinate(slots.stroke) << "\"/>"
        << "<circle cx=\"" << coordinate(x) << "\" cy=\"" << coordinate(scale.yOf(mark.median)) << "\" r=\""
        << coordinate(slots.radius) << "\" fill=\"" << colour << "\"/>";
    // Drawn around the dot, 3 further out, so the dot keeps the colour of its label: a radius of 5
    // gets a ring of 8.
    if (mark.slow) {
        out << "<circle cx=\"" << coordinate(x) << "\" cy=\"" << coordinate(scale.yOf(mark.median)) << "\" r=\""
            << coordinate(slots.radius + 3) << "\" fill=\"none\" stroke=\"" << kSlowColour
            << "\" stroke-width=\"2\"/>";
    }
    out << "</g>";
}

// The place's name turned 60 degrees under the axis; it reaches half its length to the left, no
// further than the picture's edge.
void writePlaceName(std::ostream& out, const ChartPlace& place, double x, double baseY) {
    // At 60 degrees a character of size 11 reaches 3.41 to the left. With 40 places the first
    // stands at 83.3, which leaves 79.3 / 3.41, so 23 characters instead of 24.
    const auto roomLeft = static_cast<std::size_t>(std::max(4.0, (x - 4) / (11 * kCharacterShare * 0.5)));
    // The text ends at the point it is turned around, so the name runs down and to the left from
    // its place; the anchor and the centre of rotation must stay equal.
    out << "<text x=\"" << coordinate(x) << "\" y=\"" << coordinate(baseY + 12)
        << "\" text-anchor=\"end\" font-size=\"11\" fill=\"" << (place.slow ? kSlowColour : "#222")
        << "\" transform=\"rotate(-60 " << coordinate(x) << ' ' << coordinate(baseY + 12) << ")\">"
        << xmlText(shortenText(place.name, std::min(kLongestHostLabel, roomLeft))) << "</text>";
}

// The dashed level of rank 0's median, per label, across the plot.
void writeBaselineLevels(std::ostream& out, const ChartModel& chart, const ChartPlace& place, const Scale& scale) {
    for (const ChartMark& mark : place.marks) {
        const double y = scale.yOf(mark.median);
        out << "<line class=\"baseline-level\" x1=\"" << coordinate(kLeft) << "\" y1=\"" << coordinate(y)
            << "\" x2=\"" << coordinate(kLeft + kPlotWidth) << "\" y2=\"" << coordinate(y) << "\" stroke=\""
            << markColour(chart, place, mark.label) << "\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"/>\n";
    }
}

void writePlace(std::ostream& out, const ChartModel& chart, const ChartPlace& place, double slotLeft,
                const Scale& scale, const Slots& slots) {
    out << "<g class=\"" << (place.baseline ? "baseline" : place.slow ? "host slow" : "host") << "\" data-host=\""
        << xmlText(place.host) << "\">";
    for (const ChartMark& mark : place.marks) {
        // Placed by the label's index, not by the mark's position in the list, so a label without
        // a mark here leaves its gap and the others stay aligned. In a slot of 90.4 with two
        // labels the marks stand at 22.6 and 67.8.
        const double x = slotLeft + slots.sub * (static_cast<double>(mark.label) + 0.5);
        writeMark(out, chart, place, mark, x, scale, slots);
    }
    if (place.named) writePlaceName(out, place, slotLeft + slots.width / 2, scale.baseY);
    out << "</g>\n";
    // After the group is closed, because the levels span the whole plot and not just this place.
    if (place.baseline) writeBaselineLevels(out, chart, place, scale);
}

// Each label's bands as bars from the axis, their length the hosts counted in the band (labels
// side by side within a band), each with its count for the pointer.
void writeHistograms(std::ostream& out, const ChartModel& chart, const ChartPanel& panel, const Scale& scale) {
    // Bands share the plot's height equally and the labels share each band. The bars of all labels
    // are measured against the same longest one, so their lengths can be compared.
    const double bandHeight = kPlotHeight / static_cast<double>(kHistogramBands);
    const double barHeight = bandHeight / static_cast<double>(std::max<std::size_t>(panel.histogramByLabel.size(), 1));
    const double longest = static_cast<double>(std::max<std::size_t>(panel.mostHostsInABand, 1));
    const double bandStep = panel.axis.top / static_cast<double>(kHistogramBands);
    for (std::size_t index = 0; index < panel.histogramByLabel.size(); ++index) {
        const ChartHistogram& histogram = panel.histogramByLabel[index];
        out << "<g class=\"hosts\" data-label=\"" << xmlText(chart.labels[histogram.label]) << "\" fill=\""
            << labelColour(histogram.label) << "\" fill-opacity=\"0.7\">";
        for (std::size_t band = 0; band < histogram.hostsPerBand.size(); ++band) {
            const std::size_t hosts = histogram.hostsPerBand[band];
            // Skipped, or the minimum length below would give an empty band a bar.
            if (hosts == 0) continue;
            // The top edge of a band is the y of its upper value; each further label starts one
            // bar lower.
            const double bandTop = scale.yOf(bandStep * static_cast<double>(band + 1));
            const bool last = band + 1 == histogram.hostsPerBand.size();
            // With 50 hosts in the fullest band, 5 hosts give a bar of 90.4. The minimum of 1
            // keeps a single host visible: against 2000 it would get only about 0.5.
            out << "<rect x=\"" << coordinate(kLeft) << "\" y=\""
                << coordinate(bandTop + barHeight * static_cast<double>(index)) << "\" width=\""
                << coordinate(std::max(1.0, kPlotWidth * static_cast<double>(hosts) / longest)) << "\" height=\""
                << coordinate(barHeight) << "\"><title>"
                << xmlText((chart.labels.size() > 1 ? chart.labels[histogram.label] + ": " : std::string()) +
                           std::to_string(hosts) + " host" + (hosts == 1 ? "" : "s") + " from " +
                           generalNumber(bandStep * static_cast<double>(band)) +
                           (last ? " up" : " to " + generalNumber(bandStep * static_cast<double>(band + 1))))
                << "</title></rect>";
        }
        out << "</g>\n";
    }
    // Serves as the horizontal scale, which has no axis of its own: a bar of this many hosts spans
    // the plot.
    out << "<text x=\"" << coordinate(kLeft + kPlotWidth) << "\" y=\"" << coordinate(scale.baseY + 14)
        << "\" text-anchor=\"end\" font-size=\"11\" fill=\"#444\">longest bar: "
        << panel.mostHostsInABand << " host" << (panel.mostHostsInABand == 1 ? "" : "s") << "</text>\n";
}

// The slow hosts: a ring at each one's median on the axis, and its name and figure under the
// plot, slowest first; how many more there are when not all are named.
void writeOutliers(std::ostream& out, const ChartModel& chart, const ChartPanel& panel, const Scale& scale) {
    if (panel.slowHosts == 0) return;
    const std::vector<OutlierSpot> spots = outlierSpots(chart, panel);
    const double namesTop = scale.baseY + 34;
    out << "<text x=\"" << coordinate(kLeft) << "\" y=\"" << coordinate(namesTop) << "\" font-size=\"11\" fill=\""
        << kSlowColour << "\">" << panel.slowHosts << " slow host" << (panel.slowHosts == 1 ? "" : "s")
        << (panel.slowHosts > panel.outliers.size()
                ? ", the slowest " + std::to_string(panel.outliers.size()) + " named"
                : std::string())
        << ":</text>\n";
    for (std::size_t index = 0; index < panel.outliers.size(); ++index) {
        const ChartOutlier& outlier = panel.outliers[index];
        // Row 0 stands one row below the heading, 49 under the axis, and row 1 at 64.
        const double y = namesTop + kOutlierRowHeight * (spots[index].row + 1);
        out << "<g class=\"host slow\" data-host=\"" << xmlText(outlier.host) << "\"><title>"
            << xmlText(tooltipText(outlier.tooltip)) << "</title><circle cx=\"" << coordinate(kLeft) << "\" cy=\""
            << coordinate(scale.yOf(outlier.median)) << "\" r=\"5\" fill=\"none\" stroke=\"" << kSlowColour
            << "\" stroke-width=\"1.5\"/><text x=\"" << coordinate(spots[index].x) << "\" y=\"" << coordinate(y)
            << "\" font-size=\"11\" fill=\"" << kSlowColour << "\">" << xmlText(outlierText(chart, outlier))
            << "</text></g>\n";
    }
}

void writePanel(std::ostream& out, const ChartModel& chart, const ChartPanel& panel, double top) {
    // The 42 for the heading is counted again in writeChartSvg's sum of heights; both must change
    // together.
    const Scale scale{panel.axis, top + 42 + kPlotHeight};
    writePanelHeading(out, panel, top);
    // SVG paints in the order of writing, so the grid comes first to lie behind the data and the
    // axis line last to stay on top.
    writeGrid(out, scale);
    if (panel.histograms) {
        writeHistograms(out, chart, panel, scale);
        // Here the places are drawn as levels across the bars, not as slots. Each name stands 4
        // above its first mark's level; without marks it stands just above 0 and is its own
        // tooltip.
        for (const ChartPlace& place : panel.places) {
            writeBaselineLevels(out, chart, place, scale);
            out << "<text class=\"baseline\" x=\"" << coordinate(kLeft + kPlotWidth) << "\" y=\""
                << coordinate(scale.yOf(place.marks.empty() ? 0 : place.marks.front().median) - 4)
                << "\" text-anchor=\"end\" font-size=\"11\" fill=\"#444\">" << xmlText(place.name) << "<title>"
                << xmlText(place.marks.empty() ? place.name : tooltipText(place.marks.front().tooltip)) << "</title></text>\n";
        }
        writeOutliers(out, chart, panel, scale);
        out << "<line x1=\"" << coordinate(kLeft) << "\" y1=\"" << coordinate(scale.baseY) << "\" x2=\""
            << coordinate(kLeft + kPlotWidth) << "\" y2=\"" << coordinate(scale.baseY) << "\" stroke=\"#222\"/>\n";
        out << "</g>\n";
        return;
    }
    const Slots slots = slotsOf(chart, panel);
    for (std::size_t index = 0; index < panel.places.size(); ++index) {
        writePlace(out, chart, panel.places[index], kLeft + slots.width * static_cast<double>(index), scale, slots);
    }
    out << "<line x1=\"" << coordinate(kLeft) << "\" y1=\"" << coordinate(scale.baseY) << "\" x2=\""
        << coordinate(kLeft + kPlotWidth) << "\" y2=\"" << coordinate(scale.baseY) << "\" stroke=\"#222\"/>\n";
    out << "</g>\n";
}

}  // namespace

void writeChartSvg(std::ostream& out, const ChartModel& chart) {
    // The legend, laid out first so the panels know where to start.
    std::ostringstream legend;
    double x = kLeft;
    double y = 54;
    for (const LegendEntry& entry : chart.legend) legendEntry(legend, x, y, legendColour(chart, entry), entry);

    double height = y + 24;
    std::vector<double> tops;
    for (const ChartPanel& panel : chart.panels) {
        tops.push_back(height);
        // With one legend row the first panel starts at 54 + 24 = 78. Names of 24 characters make
        // it 42 + 220 + 164.4 + 34 = 460.4 high, so the next one starts at 538.4.
        height += 42 + kPlotHeight + nameHeight(chart, panel) + kPanelGap;
    }

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << coordinate(kWidth) << "\" height=\""
        << coordinate(height) << "\" viewBox=\"0 0 " << coordinate(kWidth) << ' ' << coordinate(height)
        << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out << "<text class=\"title\" x=\"" << coordinate(kLeft) << "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">"
        << xmlText(shortenText(chart.title, charactersIn(kWidth - kLeft - kRight, 18))) << "<title>"
        << xmlText(chart.title) << "</title></text>\n";
    out << legend.str();
    for (std::size_t index = 0; index < chart.panels.size(); ++index) {
        // tops has one entry per panel in the same order, from the loop that added up the heights.
        writePanel(out, chart, chart.panels[index], tops[index]);
    }
    out << "</svg>\n";
}
