#include "engine/core/alloc_count.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/core/alloc_trace_hook.h"

namespace {
std::atomic<uint64_t> gAllocations{0};

void Count(std::size_t n) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (engine::detail::allocTraceOn.load(std::memory_order_relaxed)) engine::detail::RecordAllocation(n);
}

void* AllocateOrNull(std::size_t n) noexcept {
    Count(n);
    return std::malloc(n == 0 ? 1 : n);
}

void* AllocateAlignedOrNull(std::size_t n, std::align_val_t al) noexcept {
    Count(n);
    std::size_t a = static_cast<std::size_t>(al);
    if (n > SIZE_MAX - a) return nullptr;  // rounding up would wrap to a tiny block
    std::size_t size = (n + a - 1) / a * a;
    return std::aligned_alloc(a, size == 0 ? a : size);
}

void* Allocate(std::size_t n) {
    if (void* p = AllocateOrNull(n)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t n, std::align_val_t al) {
    if (void* p = AllocateAlignedOrNull(n, al)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Every form is replaced, the nothrow ones too (std::stable_sort's buffer uses them): a form left to
// the library would pair its own allocator with our free, which AddressSanitizer rightly reports.
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t al) { return AllocateAligned(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return AllocateAligned(n, al); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    return AllocateAlignedOrNull(n, al);
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    return AllocateAlignedOrNull(n, al);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace engine {
uint64_t AllocationCount() { return gAllocations.load(std::memory_order_relaxed); }
}  // namespace engine

#if defined(KARVELO_SANITIZE)
// LeakSanitizer's built-in suppressions for the sanitizer build: what Mesa's software GL driver leaves
// behind at exit (a few hundred bytes a process). The offscreen back end keeps the driver loaded so
// its frames are named; no allocation of ours comes from there.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libgallium\n";
}
#endif
