// Proves that every timed operation really happens in the optimised build: every replaceable
// global allocation and release function of this test binary is replaced by one that counts its
// own calls, and the workloads run with a clock that switches the counting on at its first
// reading and off at its second. So only what happens inside the timed bracket is counted, and
// a workload that used any other form, or made one call more or less, fails with the form named.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <malloc.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "workloads/phase_figures.h"
#include "workloads/workload_facts.h"
#include "workloads/workloads.h"

namespace {

// Every global allocation and release function a program may replace (C++17), each counted on
// its own: a workload that obtained or gave back memory through any of them is seen, whichever.
enum class Form {
    New, NewAligned, NewNothrow, NewAlignedNothrow,
    NewArray, NewArrayAligned, NewArrayNothrow, NewArrayAlignedNothrow,
    Delete, DeleteAligned, DeleteSized, DeleteSizedAligned, DeleteNothrow, DeleteAlignedNothrow,
    DeleteArray, DeleteArrayAligned, DeleteArraySized, DeleteArraySizedAligned, DeleteArrayNothrow,
    DeleteArrayAlignedNothrow,
};

constexpr const char* kFormNames[] = {
    "operator new(size_t)", "operator new(size_t, align_val_t)", "operator new(size_t, nothrow_t)",
    "operator new(size_t, align_val_t, nothrow_t)",
    "operator new[](size_t)", "operator new[](size_t, align_val_t)", "operator new[](size_t, nothrow_t)",
    "operator new[](size_t, align_val_t, nothrow_t)",
    "operator delete(void*)", "operator delete(void*, align_val_t)", "operator delete(void*, size_t)",
    "operator delete(void*, size_t, align_val_t)", "operator delete(void*, nothrow_t)",
    "operator delete(void*, align_val_t, nothrow_t)",
    "operator delete[](void*)", "operator delete[](void*, align_val_t)", "operator delete[](void*, size_t)",
    "operator delete[](void*, size_t, align_val_t)", "operator delete[](void*, nothrow_t)",
    "operator delete[](void*, align_val_t, nothrow_t)",
};
constexpr std::size_t kFormCount = sizeof kFormNames / sizeof kFormNames[0];
static_assert(static_cast<std::size_t>(Form::DeleteArrayAlignedNothrow) + 1 == kFormCount,
              "every replaceable allocation function has its name");

struct AllocationLog {
    bool counting = false;
    std::size_t calls[kFormCount] = {};
    std::size_t bytesOtherThanEight = 0;  // single allocations of any other size
    std::size_t arrayBytes = 0;
    void* array = nullptr;
    void** blocks = nullptr;  // addresses of single allocations, when recorded
    std::size_t blockCapacity = 0;
    int clockReadings = 0;
    bool failArrays = false;
};

AllocationLog log;

void count(Form form) {
    if (log.counting) ++log.calls[static_cast<std::size_t>(form)];
}

void* allocate(std::size_t bytes) {
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

// Aligned memory as the platform gives it (Windows's C runtime has no aligned_alloc), released
// by its own function.
void* alignedMemory(std::size_t bytes, std::align_val_t alignment) noexcept {
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t size = bytes == 0 ? align : (bytes + align - 1) / align * align;
#ifdef _WIN32
    return _aligned_malloc(size, align);
#else
    return std::aligned_alloc(align, size);
#endif
}

void releaseAligned(void* memory) noexcept {
#ifdef _WIN32
    _aligned_free(memory);
#else
    std::free(memory);
#endif
}

void* allocateAligned(std::size_t bytes, std::align_val_t alignment) {
    void* memory = alignedMemory(bytes, alignment);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

double countingClock() {
    ++log.clockReadings;
    log.counting = !log.counting;
    return static_cast<double>(log.clockReadings);
}

void resetLog() {
    void** blocks = log.blocks;
    const std::size_t capacity = log.blockCapacity;
    log = AllocationLog{};
    log.blocks = blocks;
    log.blockCapacity = capacity;
}

}  // namespace

void* operator new(std::size_t bytes) {
    void* memory = allocate(bytes);
    if (log.counting) {
        const std::size_t made = log.calls[static_cast<std::size_t>(Form::New)];
        if (log.blocks != nullptr && made < log.blockCapacity) log.blocks[made] = memory;
        if (bytes != 8) ++log.bytesOtherThanEight;
    }
    count(Form::New);
    return memory;
}

void* operator new[](std::size_t bytes) {
    if (log.counting && log.failArrays) throw std::bad_alloc();
    void* memory = allocate(bytes);
    if (log.counting) {
        log.arrayBytes += bytes;
        log.array = memory;
    }
    count(Form::NewArray);
    return memory;
}

void* operator new(std::size_t bytes, std::align_val_t alignment) {
    count(Form::NewAligned);
    return allocateAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    count(Form::NewArrayAligned);
    return allocateAligned(bytes, alignment);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    count(Form::NewNothrow);
    return std::malloc(bytes == 0 ? 1 : bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    count(Form::NewArrayNothrow);
    return std::malloc(bytes == 0 ? 1 : bytes);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    count(Form::NewAlignedNothrow);
    return alignedMemory(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    count(Form::NewArrayAlignedNothrow);
    return alignedMemory(bytes, alignment);
}

void operator delete(void* memory) noexcept {
    count(Form::Delete);
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    count(Form::DeleteSized);
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    count(Form::DeleteAligned);
    releaseAligned(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    count(Form::DeleteSizedAligned);
    releaseAligned(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    count(Form::DeleteNothrow);
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    count(Form::DeleteAlignedNothrow);
    releaseAligned(memory);
}
void operator delete[](void* memory) noexcept {
    count(Form::DeleteArray);
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    count(Form::DeleteArraySized);
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    count(Form::DeleteArrayAligned);
    releaseAligned(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    count(Form::DeleteArraySizedAligned);
    releaseAligned(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    count(Form::DeleteArrayNothrow);
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    count(Form::DeleteArrayAlignedNothrow);
    releaseAligned(memory);
}

namespace {

// What each workload must do inside its timed bracket: its calls and no others, and what it
// leaves behind. One row per workload of the table (a workload added without its row fails to
// build).
enum class Kept { Nothing, BlocksHoldingTheirCounter, ArrayOfIndices };

struct ExpectedRun {
    std::vector<std::pair<Form, std::size_t>> calls;
    Kept kept = Kept::Nothing;
};

const PerWorkload<ExpectedRun> kExpectedRuns{
    ExpectedRun{{{Form::New, kOperationsPerRun}, {Form::Delete, kOperationsPerRun}}, Kept::Nothing},  // AllocateAndFree
    ExpectedRun{{{Form::New, kOperationsPerRun}}, Kept::BlocksHoldingTheirCounter},                 // AllocateAndKeep
    ExpectedRun{{{Form::NewArray, 1}}, Kept::ArrayOfIndices},                                       // FillArray
};

// Each form whose count differs from what the workload must call: "operator new(size_t): 3, not 4".
std::vector<std::string> unexpectedCalls(WorkloadKind kind) {
    std::size_t expected[kFormCount] = {};
    for (const auto& [form, calls] : kExpectedRuns[kind].calls) expected[static_cast<std::size_t>(form)] = calls;
    std::vector<std::string> differences;
    for (std::size_t form = 0; form < kFormCount; ++form) {
        if (log.calls[form] != expected[form]) {
            differences.push_back(std::string(kFormNames[form]) + ": " + std::to_string(log.calls[form]) + ", not " +
                                  std::to_string(expected[form]));
        }
    }
    return differences;
}

// How many of what the workload kept are wrong: blocks not holding their counter, or elements
// not holding their index.
std::size_t wrongKept(Kept kept) {
    std::size_t wrong = 0;
    if (kept == Kept::BlocksHoldingTheirCounter) {
        for (std::uint64_t counter = 0; counter < kOperationsPerRun; ++counter) {
            if (*static_cast<std::uint64_t*>(log.blocks[counter]) != counter) ++wrong;
        }
    }
    if (kept == Kept::ArrayOfIndices) {
        if (log.arrayBytes != kFillArrayBytes || log.array == nullptr) return kOperationsPerRun;
        const auto* elements = static_cast<const std::uint64_t*>(log.array);
        for (std::uint64_t index = 0; index < kOperationsPerRun; ++index) {
            if (elements[index] != index) ++wrong;
        }
    }
    return wrong;
}

// The program keeps its memory until it ends; the test gives it back, so that a leak checker
// sees no leak of its own.
void releaseKept(Kept kept) {
    if (kept == Kept::BlocksHoldingTheirCounter) {
        for (std::uint64_t counter = 0; counter < kOperationsPerRun; ++counter) std::free(log.blocks[counter]);
    }
    if (kept == Kept::ArrayOfIndices) std::free(log.array);
}

}  // namespace

class WorkloadAllocations : public testing::Test {
protected:
    void SetUp() override { resetLog(); }
};

// Every workload of the table, inside its bracket: exactly its calls, of the forms it must use,
// every single block 8 bytes, and what it keeps written as it must be.
TEST_F(WorkloadAllocations, EachWorkloadMakesExactlyItsCallsAndKeepsWhatItWrote) {
    void** blocks = static_cast<void**>(std::malloc(kOperationsPerRun * sizeof(void*)));
    ASSERT_NE(blocks, nullptr);
    for (WorkloadKind kind : kWorkloadOrder) {
        SCOPED_TRACE(workloadFacts(kind).name);
        resetLog();
        log.blocks = blocks;
        log.blockCapacity = kOperationsPerRun;
        const PhaseFigures figures = runWorkload(kind, countingClock);
        const Kept kept = kExpectedRuns[kind].kept;
        EXPECT_EQ(log.clockReadings, 2);
        EXPECT_EQ(unexpectedCalls(kind), std::vector<std::string>{});
        EXPECT_EQ(log.bytesOtherThanEight, 0u);
        EXPECT_EQ(wrongKept(kept), 0u);
        EXPECT_EQ(figures.spentSeconds, 1.0);  // the clock's readings 1 and 2
        EXPECT_EQ(figures.operationsPerSecond, static_cast<double>(kOperationsPerRun));
        if (unexpectedCalls(kind).empty()) releaseKept(kept);
    }
    std::free(blocks);
    log.blocks = nullptr;
    log.blockCapacity = 0;
}

TEST_F(WorkloadAllocations, AllocationFailureLeavesTheRunAsStdBadAlloc) {
    log.failArrays = true;
    EXPECT_THROW(runWorkload(WorkloadKind::FillArray, countingClock), std::bad_alloc);
    log.counting = false;
}
