#include "reader/input/results_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>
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
// file is read in blocks; a line that lies whole in a block is handed out where it lies, and
// only a line across two blocks is copied. A line handed out is valid until the next is taken.
struct LineCursor {
    LineCursor(const std::string& fileName, std::istream& stream) : file(fileName), in(stream) {}

    const std::string& file;
    std::istream& in;
    int taken = 0;                // lines handed out so far
    bool lastHadLineEnd = true;   // whether the line last handed out ended with '\n'
    std::uint64_t bytesRead = 0;
    std::string joined;           // a line that lies across blocks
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
    bool next(std::string_view& line) {
        joined.clear();
        bool any = false;
        bool lineEnd = false;
        bool inBlock = false;  // the whole line lies in the block, at `line`
        while (!lineEnd && fill()) {
            any = true;
            const char* start = block.data() + blockAt;
            const std::size_t available = blockEnd - blockAt;
            const void* newline = std::memchr(start, '\n', available);
            const std::size_t length = newline ? static_cast<const char*>(newline) - start : available;
            lineEnd = newline != nullptr;
            const std::size_t taking = length + (lineEnd ? 1 : 0);
            const std::uint64_t fileRoom = kLargestResultsFile - bytesRead;
            const std::size_t lineRoom = kLongestResultsLine - joined.size();
            if (taking > fileRoom && (length <= lineRoom || fileRoom <= lineRoom)) failFileTooLong();
            if (length > lineRoom) {
                joined.append(start, lineRoom);
                failTooLong(joined);
            }
            bytesRead += taking;
            blockAt += taking;
            if (lineEnd && joined.empty()) {
                line = std::string_view(start, length);
                inBlock = true;
            } else {
                joined.append(start, length);
            }
        }
        if (!any) return false;  // nothing left
        if (!inBlock) line = joined;
        lastHadLineEnd = lineEnd;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++taken;
        return true;
    }

    // The next line; at the end of the file, a failure that says what was expected (described
    // only then, so that reading a whole file composes no message).
    template <typename Describe>
    std::string_view take(const Describe& expected) {
        std::string_view line;
        if (!next(line)) {
            throw InputError(file, taken + 1, "the file ends early; expected " + expected());
        }
        return line;
    }

    [[noreturn]] void failFound(const std::string& expected, std::string_view line) const {
        fail("expected " + expected + ", found \"" + lineExcerpt(std::string(line)) + "\"");
    }

    void expectLine(std::string_view literal) {
        const auto quoted = [&] { return "\"" + std::string(literal) + "\""; };
        const std::string_view line = take(quoted);
        if (line != literal) failFound(quoted(), line);
    }

    void expectBlank() {
        const std::string_view line = take([] { return std::string("a blank line"); });
        if (!line.empty()) failFound("a blank line", line);
    }
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A number as "%g" writes it (including inf and nan); false for anything else. Read with
// from_chars; what it does not take whole (a hexadecimal figure, a figure out of range) is read
// as strtod reads it, so that both ways take the same texts.
bool readNumber(std::string_view text, double& value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || text[0] == '+') {
        return false;
    }
    const char* last = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), last, value);
    if (read.ec == std::errc() && read.ptr == last) return true;
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtod(terminated.c_str(), &end);
    // An underflow (a denormal figure, which "%g" can write) is a number; an overflow is not.
    return end == terminated.c_str() + terminated.size() && !(errno == ERANGE && std::fabs(value) > 1.0);
}

// prefix, a number, suffix: the number's text and value.
std::string_view expectFigure(LineCursor& cursor, std::string_view prefix, std::string_view suffix, double& value) {
    const auto wanted = [&] { return "\"" + std::string(prefix) + "<number>" + std::string(suffix) + "\""; };
    const std::string_view line = cursor.take(wanted);
    if (!startsWith(line, prefix) || !endsWith(line, suffix) || line.size() < prefix.size() + suffix.size()) {
        cursor.failFound(wanted(), line);
    }
    const std::string_view text = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    if (!readNumber(text, value)) cursor.fail("\"" + lineExcerpt(std::string(text)) + "\" is not a number");
    return text;
}

void expectFigure(LineCursor& cursor, std::string_view prefix, std::string_view suffix) {
    double value = 0;
    expectFigure(cursor, prefix, suffix, value);
}

// Where the label of "<prefix><name> <label><number><unit>" starts: its last occurrence after a
// blank, since the name may hold blanks, at-signs and the label itself; npos where there is none.
std::size_t labelStart(std::string_view line, std::string_view label, std::string_view unit) {
    // The usual line: the number holds no blank, so the label ends at the last blank before the
    // unit. Anything else is searched for from the end.
    if (line.size() >= unit.size() && !label.empty() && label.back() == ' ') {
        const std::size_t blank = line.rfind(' ', line.size() - unit.size() - 1);
        if (blank != std::string_view::npos && blank + 1 >= label.size() + 1) {
            const std::size_t at = blank + 1 - label.size();
            if (line.compare(at, label.size(), label) == 0 && line[at - 1] == ' ') return at - 1;
        }
    }
    for (std::size_t at = line.rfind(label); at != std::string_view::npos && at > 0; at = line.rfind(label, at - 1)) {
        if (line[at - 1] == ' ') return at - 1;
    }
    return std::string_view::npos;
}

// "Thread:<rank> @<name> <label><number><unit>": the name and the number's text and value.
struct WorkerFigure {
    std::string_view name;
    std::string_view text;
    double value = 0;
};

WorkerFigure expectWorkerFigure(LineCursor& cursor, std::string_view prefix, std::string_view label,
                                std::string_view unit) {
    const auto wanted = [&] {
        return "\"" + std::string(prefix) + "<processor> " + std::string(label) + "<number>" + std::string(unit) + "\"";
    };
    const std::string_view line = cursor.take(wanted);
    const std::size_t labelAt = startsWith(line, prefix) && endsWith(line, unit)
                                    ? labelStart(line, label, unit)
                                    : std::string_view::npos;
    if (labelAt == std::string_view::npos || labelAt < prefix.size()) cursor.failFound(wanted(), line);
    WorkerFigure figure;
    figure.name = line.substr(prefix.size(), labelAt - prefix.size());
    const std::size_t numberAt = labelAt + 1 + label.size();
    if (numberAt + unit.size() > line.size()) cursor.failFound(wanted(), line);
    figure.text = line.substr(numberAt, line.size() - unit.size() - numberAt);
    if (!readNumber(figure.text, figure.value)) {
        cursor.fail("\"" + lineExcerpt(std::string(figure.text)) + "\" is not a number");
    }
    return figure;
}

// "Thread:<rank> @", the start of a worker's lines, written into `buffer`.
std::string_view workerPrefix(int rank, char (&buffer)[32]) {
    const std::string_view start = kWorkerPrefix;
    const std::string_view name = kWorkerNamePrefix;
    char* at = std::copy(start.begin(), start.end(), buffer);
    at = std::to_chars(at, buffer + sizeof buffer - 1 - name.size(), rank).ptr;
    *at++ = ' ';
    at = std::copy(name.begin(), name.end(), at);
    return std::string_view(buffer, static_cast<std::size_t>(at - buffer));
}

// What is gathered while a file is read: the run, each host's index found by its name, and
// the workers' rows of every section (put in place after the baseline's when the file ends).
struct Reading {
    ResultsRun& run;
    bool keepWritten;
    std::unordered_map<std::string, std::uint32_t> hostIndex;
    std::uint32_t lastHost = 0;
    std::string name;  // the worker line's processor name, kept across its lines
    std::vector<ResultRow> workers;
    std::vector<WrittenFigures> workersWritten;

    // The index of a name, added when first seen. Ranks of a host stand together, so the name of
    // the row before is tried first.
    std::uint32_t hostNamed(const std::string& host) {
        if (run.hosts[lastHost] == host) return lastHost;
        const auto found = hostIndex.emplace(host, static_cast<std::uint32_t>(run.hosts.size()));
        if (found.second) run.hosts.push_back(host);
        lastHost = found.first->second;
        return lastHost;
    }
};

// Time, millions and (where the workload has one) bandwidth lines of the baseline. A line's
// texts are copied before the next line is taken.
void readBaselineFigures(LineCursor& cursor, const WorkloadFacts& facts, Reading& reading) {
    ResultRow row;
    row.workload = facts.kind;
    row.role = Role::Baseline;
    row.rank = 0;
    row.host = 0;
    WrittenFigures written;
    const std::string_view spent = expectFigure(cursor, kTimeLabel, kSecondsUnit, written.spentSeconds);
    if (reading.keepWritten) written.spentSecondsText.assign(spent);
    const std::string_view rate = expectFigure(cursor, kRateLabel, facts.rateUnit, row.millionsPerSecond);
    if (reading.keepWritten) written.millionsPerSecondText.assign(rate);
    if (facts.hasBandwidthFigure()) {
        double value = 0;
        const std::string_view text = expectFigure(cursor, kBandwidthLabel, kBandwidthUnit, value);
        written.megabytesPerSecondText.assign(text);
        written.megabytesPerSecond = value;
    }
    reading.run.rows.push_back(row);
    if (reading.keepWritten) reading.run.written.push_back(std::move(written));
}

void readWorkerGroup(LineCursor& cursor, const WorkloadFacts& facts, int rank, Reading& reading) {
    char prefixBuffer[32];
    const std::string_view prefix = workerPrefix(rank, prefixBuffer);
    ResultRow row;
    row.workload = facts.kind;
    row.role = Role::Worker;
    row.rank = rank;
    WrittenFigures written;
    const WorkerFigure spent = expectWorkerFigure(cursor, prefix, facts.workerSpentLabelFile, kSecondsUnit);
    reading.name.assign(spent.name);
    if (reading.keepWritten) {
        written.spentSecondsText.assign(spent.text);
        written.spentSeconds = spent.value;
    }
    const WorkerFigure rate = expectWorkerFigure(cursor, prefix, kRateLabel, facts.rateUnit);
    if (rate.name != reading.name) {
        cursor.fail("processor \"" + lineExcerpt(std::string(rate.name)) + "\" differs from \"" +
                    lineExcerpt(reading.name) + "\" on the line before");
    }
    row.millionsPerSecond = rate.value;
    if (reading.keepWritten) written.millionsPerSecondText.assign(rate.text);
    if (facts.hasBandwidthFigure()) {
        double value = 0;
        const std::string_view text = expectFigure(cursor, kBandwidthLabel, kBandwidthUnit, value);
        if (reading.keepWritten) {
            written.megabytesPerSecondText.assign(text);
            written.megabytesPerSecond = value;
        }
    }
    row.host = reading.hostNamed(reading.name);
    std::vector<std::uint32_t>& hostOfRank = reading.run.hostOfRank;
    if (static_cast<std::size_t>(rank) == hostOfRank.size()) hostOfRank.push_back(row.host);
    reading.workers.push_back(row);
    if (reading.keepWritten) reading.workersWritten.push_back(std::move(written));
}

void readClusterSection(LineCursor& cursor, const WorkloadFacts& facts, int processes, Reading& reading) {
    if (facts.has(LayoutMark::BlankBeforeSection)) cursor.expectBlank();
    cursor.expectLine(kClusterHeading);
    cursor.expectBlank();
    cursor.expectLine(facts.heading);
    for (int rank = 1; rank < processes; ++rank) readWorkerGroup(cursor, facts, rank, reading);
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

ResultsRun parseResults(const std::string& file, std::istream& in, Figures figures) {
    LineCursor cursor(file, in);
    ResultsRun run;
    run.file = file;
    readFileName(file, run);
    run.hosts.push_back(run.host);
    run.hostOfRank.push_back(0);
    Reading reading{run, figures == Figures::AsWritten, {{run.host, 0}}, 0, {}, {}, {}};

    std::string_view first;
    if (!cursor.next(first) || first != kFileTitle) {
        throw InputError(file, 1, "not a results file of cluster-membench (its first line is not \"" +
                                              std::string(kFileTitle) + "\")");
    }
    cursor.expectBlank();
    double count = 0;
    const std::string_view countText = expectFigure(cursor, kProcessCountLabel, "", count);
    if (countText.find_first_not_of("0123456789") != std::string_view::npos || count < 1 || count > 1e9) {
        cursor.fail("\"" + lineExcerpt(std::string(countText)) + "\" is not a process count");
    }
    run.processes = static_cast<int>(count);
    cursor.expectBlank();
    cursor.expectLine(kSingleProcessNote);
    cursor.expectBlank();

    for (const WorkloadFacts& facts : kWorkloads) {
        cursor.expectLine(facts.heading);
        readBaselineFigures(cursor, facts, reading);
        cursor.expectBlank();
        if (facts.has(LayoutMark::BlankAfterBaseline)) cursor.expectBlank();
    }

    // Room for the workers the file announces, within reason: the count is not trusted yet.
    const std::size_t announced = static_cast<std::size_t>(run.processes - 1) * kWorkloadCount;
    reading.workers.reserve(std::min<std::size_t>(announced, std::size_t{1} << 16));
    if (run.processes > 1) {
        for (const WorkloadFacts& facts : kWorkloads) readClusterSection(cursor, facts, run.processes, reading);
    }
    if (!cursor.lastHadLineEnd) cursor.fail("the last line has no line end: the file is cut short");
    std::string_view extra;
    if (cursor.next(extra)) {
        cursor.fail("unexpected line after the end of the report: \"" + lineExcerpt(std::string(extra)) + "\"");
    }

    // Workload by workload: the baseline, then the workers.
    const std::size_t perWorkload = static_cast<std::size_t>(run.processes - 1);
    std::vector<ResultRow> baseline = std::move(run.rows);
    std::vector<WrittenFigures> baselineWritten = std::move(run.written);
    run.rows.clear();
    run.rows.reserve(baseline.size() + reading.workers.size());
    run.written.clear();
    if (reading.keepWritten) run.written.reserve(run.rows.capacity());
    for (std::size_t index = 0; index < kWorkloadCount; ++index) {
        run.rows.push_back(baseline[index]);
        run.rows.insert(run.rows.end(), reading.workers.begin() + static_cast<std::ptrdiff_t>(index * perWorkload),
                        reading.workers.begin() + static_cast<std::ptrdiff_t>((index + 1) * perWorkload));
        if (!reading.keepWritten) continue;
        run.written.push_back(std::move(baselineWritten[index]));
        for (std::size_t worker = 0; worker < perWorkload; ++worker) {
            run.written.push_back(std::move(reading.workersWritten[index * perWorkload + worker]));
        }
    }
    return run;
}

ResultsRun parseResults(const std::string& file, const std::string& text, Figures figures) {
    std::istringstream in(text);
    return parseResults(file, in, figures);
}

ResultsRun readResultsFile(const std::string& file, Figures figures) {
    // Only a regular file is read: a folder, a FIFO (opened without waiting for a writer) or a
    // device (which may never end) is refused by what was opened, not by a look at its name.
    DescriptorInput source(openInputFile(file, kLargestResultsFile, "any results file", LinkAtName::Follow));
    std::istream in(&source);
    return parseResults(file, in, figures);
}
