// Counts heap allocations made through operator new, for the frame-rate log and the benchmarks:
// a steady frame should add none.
#pragma once

#include <cstdint>

namespace engine {
uint64_t AllocationCount();
}
