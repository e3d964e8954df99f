// The allocation trace's entry from operator new (alloc_count.cpp): one relaxed load when off.
#pragma once

#include <atomic>
#include <cstddef>

namespace engine::detail {
extern std::atomic<bool> allocTraceOn;
[[gnu::noinline]] void RecordAllocation(size_t bytes) noexcept;
}  // namespace engine::detail
