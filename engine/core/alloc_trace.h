// Where heap allocations come from: while a trace is on, every operator new records its call stack
// into a fixed table (the recording itself takes no heap), so a run can name whoever allocates in
// frames that should not. The game turns it on in races with KARVELO_ALLOC_STACKS=N (see the README).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

constexpr int kAllocStackDepth = 20;

struct AllocationSite {
    uint64_t count = 0;  // allocations made from this stack
    uint64_t bytes = 0;
    int depth = 0;
    void* frames[kAllocStackDepth] = {};
};

// Starts recording (clearing what was recorded before) and stops it. Only the thread that started
// the trace is recorded: the software renderer's and the sound device's threads are not the frame's.
void StartAllocationTrace();
void StopAllocationTrace();
bool AllocationTraceOn();
// Forgets the recorded stacks; the trace keeps running.
void ClearAllocationTrace();
// Copies up to max recorded stacks into out, most allocations first; returns how many.
size_t AllocationSites(AllocationSite* out, size_t max);
// Allocations the table had no room for (their stacks are lost; the count is not).
uint64_t AllocationTraceOverflow();
// Every allocation the trace saw since it started or was cleared (the tracing thread's only).
uint64_t AllocationTraceTotal();
// The frames of a site as readable lines, "function at file:line" where the debugger tools can
// tell (addr2line), else "module+0xoffset". Allocates: call with the trace stopped or paused.
std::string DescribeAllocationSite(const AllocationSite& site, int skipFrames = 0);
// N of KARVELO_ALLOC_STACKS=N (how many stacks a report names), 0 when unset or not a number.
int AllocationStacksAsked();
// Logs the top stacks recorded since the last report as ALLOC| lines, then forgets them.
void LogAllocationSites(int top, const char* what);

}  // namespace engine
