#include "reader/figures/end_reports.h"

#include <regex>
#include <vector>

#include "records/record_lines.h"

namespace {

constexpr int kFirstSignalStatus = 128;  // a shell or launcher reports signal N as 128 + N
constexpr int kLastSignal = 64;
constexpr int kLargestStatus = 255;

// What a report's number is: a signal, or an exit status (which may stand for a signal).
enum class Figure { Signal, Status };

// The reports, one line each, their figure the first group. Numbers of more than three digits
// are never read as a signal or status (nor can they overflow a parse).
struct EndReport {
    std::regex pattern;
    Figure figure;
};

const std::regex kSrunTaskEnd(R"(^srun: error: [^:]*: tasks? [0-9,\-]+: (.*)$)");
const std::regex kSrunExitText(R"(^Exited with exit code (\d{1,3})\s*$)");

const std::vector<EndReport>& libraryReports() {
    static const std::vector<EndReport> reports = {
        {std::regex(R"(\] Signal: [^(]*\((\d{1,3})\)\s*$)"), Figure::Signal},     // Open MPI's handler
        {std::regex(R"(exited on signal (\d{1,3})\b)"), Figure::Signal},             // Open MPI's mpirun
        {std::regex(R"(^\s*Exit code:\s+(\d{1,3})\s*$)"), Figure::Status},          // Open MPI's mpirun
        {std::regex(R"(KILLED BY SIGNAL: (\d{1,3})\b)"), Figure::Signal},            // MPICH
        {std::regex(R"(EXIT STRING: .*\(signal (\d{1,3})\)\s*$)"), Figure::Signal},  // MPICH
        {std::regex(R"(^=\s+EXIT CODE: (\d{1,3})\s*$)"), Figure::Status},           // MPICH
        {std::regex(R"(Caught signal (\d{1,3}) \()"), Figure::Signal},               // UCX
    };
    return reports;
}

// The signals' texts as the C library describes them (strsignal), which srun writes.
constexpr struct {
    int number;
    const char* text;
} kSignalTexts[] = {
    {1, "Hangup"},          {2, "Interrupt"},       {3, "Quit"},
    {4, "Illegal instruction"}, {5, "Trace/breakpoint trap"}, {6, "Aborted"},
    {7, "Bus error"},       {8, "Floating point exception"}, {9, "Killed"},
    {10, "User defined signal 1"}, {11, "Segmentation fault"}, {12, "User defined signal 2"},
    {13, "Broken pipe"},    {14, "Alarm clock"},    {15, "Terminated"},
    {24, "CPU time limit exceeded"}, {25, "File size limit exceeded"}, {31, "Bad system call"},
};

std::optional<int> signalOfText(const std::string& text) {
    for (const auto& signal : kSignalTexts) {
        if (text.rfind(signal.text, 0) == 0) return signal.number;
    }
    return std::nullopt;
}

// The report a line makes: its figure and number (at most three digits, so never out of range).
std::optional<std::pair<Figure, int>> reportOf(const std::string& line) {
    std::smatch match;
    if (std::regex_search(line, match, kSrunTaskEnd)) {
        const std::string text = match[1].str();
        if (std::regex_search(text, match, kSrunExitText)) return std::make_pair(Figure::Status, std::stoi(match[1]));
        if (const std::optional<int> signal = signalOfText(text)) return std::make_pair(Figure::Signal, *signal);
        return std::nullopt;
    }
    for (const EndReport& report : libraryReports()) {
        if (std::regex_search(line, match, report.pattern)) return std::make_pair(report.figure, std::stoi(match[1]));
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> signalOfStatus(int status) {
    if (status > kFirstSignalStatus && status <= kFirstSignalStatus + kLastSignal) return status - kFirstSignalStatus;
    return std::nullopt;
}

std::optional<int> crashSignal(const std::string& record) {
    std::optional<int> crash;
    eachLine(record, [&](const std::string& line) {
        const auto report = reportOf(line);
        if (!report) return false;
        const std::optional<int> signal =
            report->first == Figure::Signal ? std::optional<int>(report->second) : signalOfStatus(report->second);
        // SIGKILL and SIGTERM are what launchers send the other processes once one has failed.
        if (!signal || *signal < 1 || *signal > kLastSignal || *signal == 9 || *signal == 15) return false;
        crash = signal;
        return true;
    });
    return crash;
}

std::optional<int> taskExitStatus(const std::string& record) {
    std::optional<int> status;
    eachLine(record, [&](const std::string& line) {
        std::smatch task, exit;
        if (!std::regex_search(line, task, kSrunTaskEnd)) return false;
        const std::string text = task[1].str();
        if (!std::regex_search(text, exit, kSrunExitText)) return false;
        const int value = std::stoi(exit[1]);
        if (value > kLargestStatus || signalOfStatus(value)) return false;
        status = value;
        return true;
    });
    return status;
}
