// The allocation trace: it counts each stack's allocations on the tracing thread only, names the
// function that allocated, and records nothing while off.
#include "engine/core/alloc_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "engine/core/alloc_count.h"

namespace {
void* gSink[64];

// Called directly, operator new cannot be left out by the optimiser as a new-expression can.
[[gnu::noinline]] void MarkerAllocates(int n, size_t bytes) {
    for (int i = 0; i < n; ++i) gSink[i] = ::operator new(bytes);
    asm volatile("" ::: "memory");
}

void FreeSink(int n) {
    for (int i = 0; i < n; ++i) ::operator delete(gSink[i]);
}

// The recorded site whose stack holds the marker's frames: the one with exactly `count` allocations
// of `bytes` each (nothing else in the test allocates that pattern).
const engine::AllocationSite* FindSite(const std::vector<engine::AllocationSite>& sites, uint64_t count,
                                       uint64_t bytes) {
    for (const engine::AllocationSite& s : sites)
        if (s.count == count && s.bytes == count * bytes) return &s;
    return nullptr;
}

std::vector<engine::AllocationSite> Sites() {
    std::vector<engine::AllocationSite> sites(256);
    sites.resize(engine::AllocationSites(sites.data(), sites.size()));
    return sites;
}
}  // namespace

TEST(AllocTrace, CountsOneStackAndNamesItsFunction) {
    engine::StartAllocationTrace();
    MarkerAllocates(37, 4321);
    engine::StopAllocationTrace();
    FreeSink(37);
    std::vector<engine::AllocationSite> sites = Sites();
    const engine::AllocationSite* site = FindSite(sites, 37, 4321);
    ASSERT_NE(site, nullptr) << "the marker's 37 allocations were not recorded as one stack";
    EXPECT_GE(engine::AllocationTraceTotal(), 37u);
    EXPECT_GT(site->depth, 1);
    // The sites come out most allocations first.
    for (size_t i = 1; i < sites.size(); ++i) EXPECT_GE(sites[i - 1].count, sites[i].count);
    if (std::system("command -v addr2line > /dev/null 2>&1") != 0) GTEST_SKIP() << "no addr2line to name frames";
    std::string text = engine::DescribeAllocationSite(*site);
    EXPECT_NE(text.find("MarkerAllocates"), std::string::npos) << text;
    EXPECT_EQ(text.find("operator new"), std::string::npos) << "the allocator's own frames lead:\n" << text;
    engine::ClearAllocationTrace();
}

TEST(AllocTrace, RecordsNothingWhileOffNorFromOtherThreads) {
    engine::StartAllocationTrace();
    std::thread other([] { MarkerAllocates(23, 1234); });  // the thread's own start allocates too
    other.join();
    FreeSink(23);
    engine::StopAllocationTrace();
    MarkerAllocates(19, 999);  // off: counted, not traced
    FreeSink(19);
    std::vector<engine::AllocationSite> sites = Sites();
    EXPECT_EQ(FindSite(sites, 23, 1234), nullptr) << "another thread's allocations were traced";
    EXPECT_EQ(FindSite(sites, 19, 999), nullptr) << "allocations after the stop were traced";
    EXPECT_FALSE(engine::AllocationTraceOn());

    // Clearing forgets the stacks and a new start records afresh.
    engine::StartAllocationTrace();
    MarkerAllocates(11, 777);
    FreeSink(11);
    engine::ClearAllocationTrace();
    MarkerAllocates(5, 777);
    FreeSink(5);
    engine::StopAllocationTrace();
    sites = Sites();
    EXPECT_EQ(FindSite(sites, 11, 777), nullptr);
    EXPECT_NE(FindSite(sites, 5, 777), nullptr);
    engine::ClearAllocationTrace();
}

TEST(AllocTrace, StacksAskedReadsTheEnvironment) {
    struct Case {
        const char* value;
        int want;
    };
    for (Case c : {Case{nullptr, 0}, Case{"", 0}, Case{"8", 8}, Case{"0", 0}, Case{"-3", 0}, Case{"many", 0},
                   Case{"12x", 0}, Case{"100000", 100}}) {
        if (c.value)
            setenv("KARVELO_ALLOC_STACKS", c.value, 1);
        else
            unsetenv("KARVELO_ALLOC_STACKS");
        EXPECT_EQ(engine::AllocationStacksAsked(), c.want) << (c.value ? c.value : "(unset)");
    }
    unsetenv("KARVELO_ALLOC_STACKS");
}
