/*
 * Composes the two lines that end a job and finds them again in a run's record. Writers and
 * readers build on the same text pieces, so the wording lives in one place. The readers go through
 * the record line by line and pass over a line that is cut short or does not parse, as if it were
 * not there.
 */
#include "records/failure_lines.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "records/record_lines.h"

namespace {

constexpr const char* kAllocationFailureStart = "cluster-membench: out of memory in workload ";
constexpr const char* kAllocationFailureRank = " on rank ";
constexpr const char* kMissingFiguresStart = "cluster-membench: no figures from rank ";
constexpr const char* kMissingFiguresWithin = " within ";
constexpr const char* kMissingFiguresEnd = " s; ending the job";

}  // namespace

void formatAllocationFailure(char* buffer, std::size_t capacity, WorkloadKind kind, int rank,
                             const char* processorName) {
    // snprintf cuts the line to `capacity` and needs no string of its own, so a long processor
    // name shortens the text but cannot overrun the buffer.
    std::snprintf(buffer, capacity, "%s%s%s%d (%s); ending the job", kAllocationFailureStart, workloadFacts(kind).name,
                  kAllocationFailureRank, rank, processorName);
}

std::string missingFiguresFailure(int rank, const std::string& host, WorkloadKind kind, long waitSeconds) {
    return kMissingFiguresStart + std::to_string(rank) + " (" + (host.empty() ? std::string("host unknown") : host) +
           ") for " + workloadFacts(kind).name + kMissingFiguresWithin + std::to_string(waitSeconds) + kMissingFiguresEnd;
}

std::optional<WorkloadKind> allocationFailureIn(const std::string& record) {
    std::optional<WorkloadKind> found;
    eachLine(record, [&](const std::string& line) {
        // Searched anywhere in the line, so text put in front of the message does not hide it.
        const std::size_t start = line.find(kAllocationFailureStart);
        if (start == std::string::npos) return false;
        const std::size_t name = start + std::char_traits<char>::length(kAllocationFailureStart);
        const std::size_t end = line.find(kAllocationFailureRank, name);
        if (end == std::string::npos) return false;
        // A name that is no known workload leaves `found` empty, and the line counts as no match.
        if (const WorkloadFacts* facts = findWorkload(std::string_view(line).substr(name, end - name))) {
            found = facts->kind;
        }
        return found.has_value();
    });
    return found;
}

std::optional<long> missingFiguresWaitIn(const std::string& record) {
    std::optional<long> found;
    eachLine(record, [&](const std::string& line) {
        if (line.find(kMissingFiguresStart) == std::string::npos) return false;
        // Both marks are sought from the right, so a host name that held " within " would not be
        // taken for the wait. From "within 120 s; ending the job" the digits are "120".
        const std::size_t end = line.rfind(kMissingFiguresEnd);
        const std::size_t within = end == std::string::npos ? end : line.rfind(kMissingFiguresWithin, end);
        // Covers a missing end as well, since that npos was passed on to `within`.
        if (within == std::string::npos) return false;
        const std::string digits =
            line.substr(within + std::char_traits<char>::length(kMissingFiguresWithin),
                        end - within - std::char_traits<char>::length(kMissingFiguresWithin));
        // Seven digits, at most 9999999, fit a long even of 32 bits, so stol below cannot throw.
        if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        found = std::stol(digits);
        return true;
    });
    return found;
}
