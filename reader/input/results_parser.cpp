#include "reader/input/results_parser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "reader/input/input_file.h"
#include "reader/input/text_checks.h"

#include "report/report_text.h"
#include "workloads/phase_figures.h"
#include "workloads/workload_facts.h"


namespace {

// Hands out the lines of one file in order, reading them as they are wanted (so a file that is
// not a results file is refused at its first line), and says where a problem lies. A line
// longer than any the benchmark writes, or a file longer than any job's, ends the reading. The
// file is read in blocks, and each line is cut out of a block whole.
struct LineCursor {
    LineCursor(const std::string& fileName, std::istream& stream) : file(fileName), in(stream) {}

    const std::string& file;
    std::istream& in;
    int taken = 0;                // lines handed out so far
    bool lastHadLineEnd = true;   // whether the line last handed out ended with '\n'
    std::uint64_t bytesRead = 0;
    std::string current;
    std::vector<char> block = std::vector<char>(std::size_t{1} << 16);
    std::size_t blockAt = 0;
    std::size_t blockEnd = 0;

    int lineNumber() const { return taken; }  // of the line last taken

    [[noreturn]] void fail(const std::string& problem) const {
        throw InputError(file, lineNumber(), problem);
    }

    // Whether there is a byte left to take, reading the next block when this one is used up.
    bool fill() {
        if (blockAt < blockEnd) return true;
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (in.bad()) throw InputError(file, taken + 1, "reading failed");
        blockAt = 0;
        blockEnd = static_cast<std::size_t>(in.gcount());
        return blockEnd > 0;
    }

    [[noreturn]] void failTooLong(const std::string& line) const {
        throw InputError(file, taken + 1,
                                 "a line longer than " + std::to_string(kLongestResultsLine) +
                                     " bytes, which the benchmark never writes (\"" + lineExcerpt(line) + "\")");
    }

    [[noreturn]] void failFileTooLong() const {
        throw InputError(file, 0, "longer than any results file (more than " +
                                              std::to_string(kLargestResultsFile) + " bytes)");
    }

    // The next line without its line end (LF or CR LF), or false at the end of the file. Byte
    // by byte, the file's limit is checked before the line's.
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        bool lineEnd = false;
        while (!lineEnd && fill()) {
            any = true;
            const char* start = block.data() + blockAt;
            const std::size_t available = blockEnd - blockAt;
            const void* newline = std::memchr(start, '\n', available);
            const std::size_t length = newline ? static_cast<const char*>(newline) - start : available;
            lineEnd = newline != nullptr;
            const std::size_t taking = length + (lineEnd ? 1 : 0);
            const std::uint64_t fileRoom = kLargestResultsFile - bytesRead;
            const std::size_t lineRoom = kLongestResultsLine - line.size();
            if (taking > fileRoom && (length <= lineRoom || fileRoom <= lineRoom)) failFileTooLong();
            if (length > lineRoom) {
                line.append(start, lineRoom);
                failTooLong(line);
            }
            line.append(start, length);
            bytesRead += taking;
            blockAt += taking;
        }
        if (!any) return false;  // nothing left
        lastHadLineEnd = lineEnd;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++taken;
        return true;
    }

    // The next line; at the end of the file, a failure that says what was expected (described
    // only then, so that reading a whole file composes no message).
    template <typename Describe>
    const std::string& take(const Describe& expected) {
        if (!next(current)) {
            throw InputError(file, taken + 1, "the file ends early; expected " + expected());
        }
        return current;
    }

    void expectLine(std::string_view literal) {
        const auto quoted = [&] { return "\"" + std::string(literal) + "\""; };
        const std::string& line = take(quoted);
        if (line != literal) fail("expected " + quoted() + ", found \"" + lineExcerpt(line) + "\"");
    }

    void expectBlank() {
        const std::string& line = take([] { return std::string("a blank line"); });
        if (!line.empty()) fail("expected a blank line, found \"" + lineExcerpt(line) + "\"");
    }
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A number as "%g" writes it (including inf and nan); false for anything else.
bool readNumber(const std::string& text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // An underflow (a denormal figure, which "%g" can write) is a number; an overflow is not.
    return end == text.c_str() + text.size() && !(errno == ERANGE && std::fabs(value) > 1.0);
}

// prefix, a number, suffix: the number's text and value.
void expectFigure(LineCursor& cursor, std::string_view prefix, std::string_view suffix, std::string& text,
                  double& value) {
    const auto wanted = [&] { return "\"" + std::string(prefix) + "<number>" + std::string(suffix) + "\""; };
    const std::string& line = cursor.take(wanted);
    if (!startsWith(line, prefix) || !endsWith(line, suffix) || line.size() < prefix.size() + suffix.size()) {
        cursor.fail("expected " + wanted() + ", found \"" + lineExcerpt(line) + "\"");
    }
    text.assign(line, prefix.size(), line.size() - prefix.size() - suffix.size());
    if (!readNumber(text, value)) cursor.fail("\"" + lineExcerpt(text) + "\" is not a number");
}

void expectFigure(LineCursor& cursor, std::string_view prefix, std::string_view suffix) {
    std::string text;
    double value = 0;
    expectFigure(cursor, prefix, suffix, text, value);
}

// "Thread:<rank> @<name> <label><number><unit>": the name may hold blanks and at-signs, so it
// is what lies between " @" and the label's last occurrence.
void expectWorkerFigure(LineCursor& cursor, std::string_view prefix, std::string_view label, std::string_view unit,
                        std::string& name, std::string& text, double& value) {
    const auto wanted = [&] {
        return "\"" + std::string(prefix) + "<processor> " + std::string(label) + "<number>" + std::string(unit) + "\"";
    };
    const std::string& line = cursor.take(wanted);
    const std::string_view view(line);
    // The label's last occurrence after a blank.
    std::size_t labelAt = std::string_view::npos;
    for (std::size_t at = view.rfind(label); at != std::string_view::npos && at > 0; at = view.rfind(label, at - 1)) {
        if (view[at - 1] == ' ') {
            labelAt = at - 1;
            break;
        }
    }
    if (!startsWith(view, prefix) || !endsWith(view, unit) || labelAt == std::string_view::npos ||
        labelAt < prefix.size()) {
        cursor.fail("expected " + wanted() + ", found \"" + lineExcerpt(line) + "\"");
    }
    name.assign(line, prefix.size(), labelAt - prefix.size());
    const std::size_t numberAt = labelAt + 1 + label.size();
    if (numberAt + unit.size() > line.size()) {
        cursor.fail("expected " + wanted() + ", found \"" + lineExcerpt(line) + "\"");
    }
    text.assign(line, numberAt, line.size() - unit.size() - numberAt);
    if (!readNumber(text, value)) cursor.fail("\"" + lineExcerpt(text) + "\" is not a number");
}

// "Thread:<rank> @", the start of a worker's lines.
std::string workerPrefix(int rank) {
    return std::string(kWorkerPrefix) + std::to_string(rank) + " " + kWorkerNamePrefix;
}

std::string bandwidthText(LineCursor& cursor, double& value) {
    std::string text;
    expectFigure(cursor, kBandwidthLabel, kBandwidthUnit, text, value);
    return text;
}

// Time, millions and (where the workload has one) bandwidth lines of the baseline.
ResultRow readBaselineFigures(LineCursor& cursor, const WorkloadFacts& facts) {
    ResultRow row;
    row.workload = facts.kind;
    row.role = Role::Baseline;
    row.rank = 0;
    expectFigure(cursor, kTimeLabel, kSecondsUnit, row.spentSecondsText, row.spentSeconds);
    expectFigure(cursor, kRateLabel, facts.rateUnit, row.millionsPerSecondText, row.millionsPerSecond);
    if (facts.hasBandwidthFigure()) {
        double value = 0;
        row.megabytesPerSecondText = bandwidthText(cursor, value);
        row.megabytesPerSecond = value;
    }
    return row;
}

ResultRow readWorkerGroup(LineCursor& cursor, const WorkloadFacts& facts, int rank) {
    ResultRow row;
    row.workload = facts.kind;
    row.role = Role::Worker;
    row.rank = rank;
    std::string rateName;
    const std::string prefix = workerPrefix(rank);
    expectWorkerFigure(cursor, prefix, facts.workerSpentLabelFile, kSecondsUnit, row.host,
                       row.spentSecondsText, row.spentSeconds);
    expectWorkerFigure(cursor, prefix, kRateLabel, facts.rateUnit, rateName,
                       row.millionsPerSecondText, row.millionsPerSecond);
    if (rateName != row.host) {
        cursor.fail("processor \"" + lineExcerpt(rateName) + "\" differs from \"" +
                    lineExcerpt(row.host) + "\" on the line before");
    }
    if (facts.hasBandwidthFigure()) {
        double value = 0;
        row.megabytesPerSecondText = bandwidthText(cursor, value);
        row.megabytesPerSecond = value;
    }
    return row;
}

void readClusterSection(LineCursor& cursor, const WorkloadFacts& facts, int processes,
                        std::vector<ResultRow>& rows) {
    if (facts.has(LayoutMark::BlankBeforeSection)) cursor.expectBlank();
    cursor.expectLine(kClusterHeading);
    cursor.expectBlank();
    cursor.expectLine(facts.heading);
    for (int rank = 1; rank < processes; ++rank) rows.push_back(readWorkerGroup(cursor, facts, rank));
    cursor.expectBlank();
    expectFigure(cursor, facts.overallLabel, facts.rateUnit);
    if (facts.hasBandwidthFigure()) {
        expectFigure(cursor, kBandwidthLabel, kBandwidthUnit);
        cursor.expectBlank();
    }
    expectFigure(cursor, kImprovementLabel, kImprovementUnit);
    cursor.expectBlank();
    expectFigure(cursor, kAverageLabelFile, facts.averageUnit);
    if (facts.hasBandwidthFigure()) expectFigure(cursor, kBandwidthLabel, kBandwidthUnit);
    if (facts.has(LayoutMark::BlankAfterSection)) cursor.expectBlank();
}

// "results_memory_windows_clusters @ <processor> @ local date YYYY.MM.DD time HH.MM.SS.txt"
void readFileName(const std::string& file, ResultsRun& run) {
    const std::size_t slash = file.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string prefix = kResultsFilePrefix;
    const std::string stampStart = std::string(kResultsFileSeparator) + "local date ";
    // " @ local date 2024.03.07 time 09.05.02.txt": the stamp has a fixed length.
    const std::size_t stampLength = stampStart.size() + 10 + 6 + 8 + 4;
    if (!startsWith(name, prefix) || name.size() < prefix.size() + stampLength) return;
    const std::string stamp = name.substr(name.size() - stampLength);
    if (!startsWith(stamp, stampStart)) return;
    const std::string date = stamp.substr(stampStart.size(), 10);  // YYYY.MM.DD
    const std::string time = stamp.substr(stampStart.size() + 16, 8);  // HH.MM.SS
    auto digitsAt = [](const std::string& text, std::initializer_list<int> positions) {
        for (int at : positions) {
            if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
        }
        return true;
    };
    if (stamp.compare(stampStart.size() + 10, 6, " time ") != 0 || !endsWith(stamp, ".txt") ||
        !digitsAt(date, {0, 1, 2, 3, 5, 6, 8, 9}) || date[4] != '.' || date[7] != '.' ||
        !digitsAt(time, {0, 1, 3, 4, 6, 7}) || time[2] != '.' || time[5] != '.') {
        return;
    }
    run.host = name.substr(prefix.size(), name.size() - prefix.size() - stampLength);
    run.date = date.substr(0, 4) + "-" + date.substr(5, 2) + "-" + date.substr(8, 2);
    run.time = time.substr(0, 2) + ":" + time.substr(3, 2) + ":" + time.substr(6, 2);
}

}  // namespace

ResultsRun parseResults(const std::string& file, std::istream& in) {
    LineCursor cursor(file, in);
    ResultsRun run;
    run.file = file;
    readFileName(file, run);

    std::string first;
    if (!cursor.next(first) || first != kFileTitle) {
        throw InputError(file, 1, "not a results file of cluster-membench (its first line is not \"" +
                                              std::string(kFileTitle) + "\")");
    }
    cursor.expectBlank();
    std::string countText;
    double count = 0;
    expectFigure(cursor, kProcessCountLabel, "", countText, count);
    if (countText.find_first_not_of("0123456789") != std::string::npos || count < 1 || count > 1e9) {
        cursor.fail("\"" + lineExcerpt(countText) + "\" is not a process count");
    }
    run.processes = static_cast<int>(count);
    cursor.expectBlank();
    cursor.expectLine(kSingleProcessNote);
    cursor.expectBlank();

    std::vector<ResultRow> baseline;
    for (const WorkloadFacts& facts : kWorkloads) {
        cursor.expectLine(facts.heading);
        baseline.push_back(readBaselineFigures(cursor, facts));
        baseline.back().host = run.host;
        cursor.expectBlank();
        if (facts.has(LayoutMark::BlankAfterBaseline)) cursor.expectBlank();
    }

    std::vector<ResultRow> workers;
    // Room for the workers the file announces, within reason: the count is not trusted yet.
    const std::size_t announced = static_cast<std::size_t>(run.processes - 1) * kWorkloadCount;
    workers.reserve(std::min<std::size_t>(announced, std::size_t{1} << 16));
    if (run.processes > 1) {
        for (const WorkloadFacts& facts : kWorkloads) readClusterSection(cursor, facts, run.processes, workers);
    }
    if (!cursor.lastHadLineEnd) cursor.fail("the last line has no line end: the file is cut short");
    std::string extra;
    if (cursor.next(extra)) {
        cursor.fail("unexpected line after the end of the report: \"" + lineExcerpt(extra) + "\"");
    }

    // Workload by workload: the baseline, then the workers.
    const std::size_t perWorkload = static_cast<std::size_t>(run.processes - 1);
    run.rows.reserve(baseline.size() + workers.size());
    for (int index = 0; index < kWorkloadCount; ++index) {
        run.rows.push_back(std::move(baseline[index]));
        for (std::size_t worker = 0; worker < perWorkload; ++worker) {
            run.rows.push_back(std::move(workers[index * perWorkload + worker]));
        }
    }
    return run;
}

ResultsRun parseResults(const std::string& file, const std::string& text) {
    std::istringstream in(text);
    return parseResults(file, in);
}

ResultsRun readResultsFile(const std::string& file) {
    // Only a regular file is read: a folder, a FIFO (opened without waiting for a writer) or a
    // device (which may never end) is refused by what was opened, not by a look at its name.
    DescriptorInput source(openInputFile(file, kLargestResultsFile, "any results file", LinkAtName::Follow));
    std::istream in(&source);
    return parseResults(file, in);
}
