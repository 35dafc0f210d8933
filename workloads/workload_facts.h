#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The three workloads and every fact of the report that varies between them, in one table: what
// the report writers, the reader of results files and its chart look up. Nothing else in the
// program switches on a workload; the order of the runs, the count and every lookup are derived
// from the table, and the checks at its end fail the build when a row is missing or half filled.

// The three workloads, in the order in which every process runs them.
enum class WorkloadKind { AllocateAndFree, AllocateAndKeep, FillArray };

// Where a workload's lines stand in the report, as named marks combined with |.
enum class LayoutMark : unsigned {
    None = 0,
    // The baseline heading goes out before the run (so it stands while the run goes on)
    // rather than together with the figures after it.
    HeadingBeforeRun = 1u << 0,
    // One more blank line after the baseline block, closing the baseline report.
    BlankAfterBaseline = 1u << 1,
    // A blank line before the cluster section, and one after it.
    BlankBeforeSection = 1u << 2,
    BlankAfterSection = 1u << 3,
};

constexpr LayoutMark operator|(LayoutMark a, LayoutMark b) {
    return static_cast<LayoutMark>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

struct WorkloadFacts {
    WorkloadKind kind = WorkloadKind::AllocateAndFree;
    // The enumerator's name, for messages meant for people and for machine-readable exports.
    const char* name = "";
    // Heading of its baseline block and of its cluster section.
    const char* heading = "";
    // Unit after every rate of the workload, and after the average of its cluster section.
    const char* rateUnit = "";
    const char* averageUnit = "";
    // Label before a worker's spent time in the cluster section, per stream.
    const char* workerSpentLabelConsole = "";
    const char* workerSpentLabelFile = "";
    // Label of the sum of the workers' rates.
    const char* overallLabel = "";
    // Bytes one operation counts as moving in the megabyte figures; 0 where there are none.
    double bytesPerOperation = 0;
    LayoutMark layout = LayoutMark::None;
    // Title of its panel in the reader's chart.
    const char* chartTitle = "";

    // Whether its rates are followed by a megabyte line.
    constexpr bool hasBandwidthFigure() const { return bytesPerOperation > 0; }
    constexpr bool has(LayoutMark mark) const {
        return (static_cast<unsigned>(layout) & static_cast<unsigned>(mark)) != 0;
    }
};

// Each row with every field named where it is set. The texts are byte-exact, as
// report/report_text.h says of all the report's fixed texts.
constexpr WorkloadFacts allocateAndFreeFacts() {
    WorkloadFacts facts;
    facts.kind = WorkloadKind::AllocateAndFree;
    facts.name = "AllocateAndFree";
    facts.heading = "Power of Memory Allocation.";
    facts.rateUnit = " Millions Allocations/sec.";
    facts.averageUnit = " Millions Allocations/sec.";
    facts.workerSpentLabelConsole = "This thread spent: ";
    facts.workerSpentLabelFile = "This thread spent: ";
    facts.overallLabel = "Overall, it was: ";
    facts.bytesPerOperation = 0.0;
    facts.layout = LayoutMark::HeadingBeforeRun | LayoutMark::BlankAfterSection;
    facts.chartTitle = "AllocateAndFree: millions of allocations per second";
    return facts;
}

constexpr WorkloadFacts allocateAndKeepFacts() {
    WorkloadFacts facts;
    facts.kind = WorkloadKind::AllocateAndKeep;
    facts.name = "AllocateAndKeep";
    facts.heading = "Low speeds:";
    facts.rateUnit = " Millions Executions/sec.";
    facts.averageUnit = " Millions Millions Executions/sec.";
    facts.workerSpentLabelConsole = "The system spent: ";
    facts.workerSpentLabelFile = "The spent: ";
    facts.overallLabel = "Overall, It was: ";
    facts.bytesPerOperation = 16.0;
    facts.layout = LayoutMark::BlankBeforeSection | LayoutMark::BlankAfterSection;
    facts.chartTitle = "AllocateAndKeep: millions of executions per second";
    return facts;
}

constexpr WorkloadFacts fillArrayFacts() {
    WorkloadFacts facts;
    facts.kind = WorkloadKind::FillArray;
    facts.name = "FillArray";
    facts.heading = "High speeds:";
    facts.rateUnit = " Millions Executions/sec.";
    facts.averageUnit = " Millions Millions Executions/sec.";
    facts.workerSpentLabelConsole = "The system spent: ";
    facts.workerSpentLabelFile = "The system spent: ";
    facts.overallLabel = "Overall, It was: ";
    facts.bytesPerOperation = 8.0;
    facts.layout = LayoutMark::BlankAfterBaseline | LayoutMark::BlankBeforeSection;
    facts.chartTitle = "FillArray: millions of executions per second";
    return facts;
}

// The table, in run order.
constexpr WorkloadFacts kWorkloads[] = {allocateAndFreeFacts(), allocateAndKeepFacts(), fillArrayFacts()};

constexpr int kWorkloadCount = static_cast<int>(sizeof kWorkloads / sizeof kWorkloads[0]);

// Position of a workload in kWorkloads, which is also the order of the runs.
constexpr int workloadIndex(WorkloadKind kind) { return static_cast<int>(kind); }

constexpr const WorkloadFacts& workloadFacts(WorkloadKind kind) { return kWorkloads[workloadIndex(kind)]; }

// One value per workload, looked up by kind: made from exactly one value per row of the table, in
// run order. Fewer values (which an array would fill with zeros) or more fail to build.
template <typename T>
struct PerWorkload {
    template <typename... Values>
    constexpr PerWorkload(Values... given) : values{static_cast<T>(given)...} {  // NOLINT: a list of values
        static_assert(sizeof...(Values) == static_cast<std::size_t>(kWorkloadCount),
                      "give one value per workload of kWorkloads, in run order");
    }
    constexpr const T& operator[](WorkloadKind kind) const { return values[workloadIndex(kind)]; }
    constexpr T& operator[](WorkloadKind kind) { return values[workloadIndex(kind)]; }
    T values[kWorkloadCount];
};

// The workloads in run order, for range-for loops.
constexpr std::array<WorkloadKind, kWorkloadCount> workloadOrder() {
    std::array<WorkloadKind, kWorkloadCount> order{};
    for (int index = 0; index < kWorkloadCount; ++index) order[static_cast<std::size_t>(index)] = kWorkloads[index].kind;
    return order;
}
constexpr std::array<WorkloadKind, kWorkloadCount> kWorkloadOrder = workloadOrder();

namespace workload_table_checks {

constexpr bool filled(const char* text) { return text != nullptr && text[0] != '\0'; }

// Every row at the position of its kind, every text filled and every name its own.
constexpr bool everyRowComplete() {
    for (int index = 0; index < kWorkloadCount; ++index) {
        const WorkloadFacts& row = kWorkloads[index];
        if (workloadIndex(row.kind) != index) return false;
        if (!filled(row.name) || !filled(row.heading) || !filled(row.rateUnit) || !filled(row.averageUnit) ||
            !filled(row.workerSpentLabelConsole) || !filled(row.workerSpentLabelFile) || !filled(row.overallLabel) ||
            !filled(row.chartTitle) || row.bytesPerOperation < 0) {
            return false;
        }
        for (int other = 0; other < index; ++other) {
            if (std::string_view(kWorkloads[other].name) == row.name) return false;
        }
    }
    return true;
}

// The number of kinds the enumeration holds. A kind added to the enumeration and not listed
// here is a compiler warning (an error in every build of the tests); once listed, it is counted,
// and the count must match the table's rows.
constexpr int kindsInEnumeration() {
    int count = 0;
    for (int value = 0; value < 64; ++value) {
        switch (static_cast<WorkloadKind>(value)) {
            case WorkloadKind::AllocateAndFree:
            case WorkloadKind::AllocateAndKeep:
            case WorkloadKind::FillArray:
                ++count;
        }
    }
    return count;
}

}  // namespace workload_table_checks

static_assert(workload_table_checks::everyRowComplete(),
              "every workload has one complete row, at the position of its kind");
static_assert(workload_table_checks::kindsInEnumeration() == kWorkloadCount,
              "every workload kind has a row in the table");

// The facts of a workload named as the table names it, or nullptr.
constexpr const WorkloadFacts* findWorkload(std::string_view name) {
    for (const WorkloadFacts& facts : kWorkloads) {
        if (name == facts.name) return &facts;
    }
    return nullptr;
}
