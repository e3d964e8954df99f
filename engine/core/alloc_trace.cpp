// The allocation trace: a fixed open-addressed table of call stacks filled from operator new, and
// its report, which names the frames through addr2line when it is installed.
#include "engine/core/alloc_trace.h"

#include <dlfcn.h>
#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "engine/core/alloc_trace_hook.h"
#include "engine/core/log.h"

namespace engine {
namespace detail {
std::atomic<bool> allocTraceOn{false};
}

namespace {
constexpr size_t kSlots = 4096;  // a power of two
AllocationSite gSites[kSlots];
size_t gUsed = 0;
uint64_t gOverflow = 0;
pthread_t gThread{};
thread_local bool tRecording = false;  // backtrace itself may reach operator new

uint64_t HashFrames(void* const* frames, int depth) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < depth; ++i) {
        h ^= reinterpret_cast<uintptr_t>(frames[i]);
        h *= 1099511628211ull;
    }
    return h;
}
}  // namespace

namespace detail {
void RecordAllocation(size_t bytes) noexcept {
    if (tRecording || !pthread_equal(pthread_self(), gThread)) return;
    tRecording = true;
    void* frames[kAllocStackDepth];
    int depth = backtrace(frames, kAllocStackDepth);
    if (depth > 0) {  // the first frame is this function's own
        std::copy(frames + 1, frames + depth, frames);
        --depth;
    }
    uint64_t h = HashFrames(frames, depth);
    for (size_t probe = 0; probe < kSlots; ++probe) {
        AllocationSite& s = gSites[(h + probe) & (kSlots - 1)];
        if (s.count == 0) {
            if (gUsed * 4 >= kSlots * 3) break;  // keep probes short; count the rest as lost
            ++gUsed;
            s.depth = depth;
            std::copy_n(frames, depth, s.frames);
        } else if (s.depth != depth || !std::equal(frames, frames + depth, s.frames)) {
            continue;
        }
        ++s.count;
        s.bytes += bytes;
        tRecording = false;
        return;
    }
    ++gOverflow;
    tRecording = false;
}
}  // namespace detail

void StartAllocationTrace() {
    void* warm[4];
    backtrace(warm, 4);  // the first call loads the unwinder; let that happen outside the trace
    gThread = pthread_self();
    ClearAllocationTrace();
    detail::allocTraceOn.store(true, std::memory_order_relaxed);
}

void StopAllocationTrace() { detail::allocTraceOn.store(false, std::memory_order_relaxed); }

bool AllocationTraceOn() { return detail::allocTraceOn.load(std::memory_order_relaxed); }

void ClearAllocationTrace() {
    for (AllocationSite& s : gSites) s = AllocationSite{};
    gUsed = 0;
    gOverflow = 0;
}

uint64_t AllocationTraceOverflow() { return gOverflow; }

uint64_t AllocationTraceTotal() {
    uint64_t total = gOverflow;
    for (const AllocationSite& s : gSites) total += s.count;
    return total;
}

size_t AllocationSites(AllocationSite* out, size_t max) {
    // A partial sort over indices, so the table is only read.
    static size_t order[kSlots];
    size_t n = 0;
    for (size_t i = 0; i < kSlots; ++i)
        if (gSites[i].count) order[n++] = i;
    size_t k = std::min(n, max);
    std::partial_sort(order, order + k, order + n,
                      [](size_t a, size_t b) { return gSites[a].count > gSites[b].count; });
    for (size_t i = 0; i < k; ++i) out[i] = gSites[order[i]];
    return k;
}

namespace {
// Frame address -> readable lines (an inlined call adds lines), resolved one module at a time.
using Names = std::map<void*, std::vector<std::string>>;

// "module+0xoffset", with the library's own name for the function when it exports one.
std::string Raw(void* addr) {
    Dl_info info{};
    if (!dladdr(addr, &info) || !info.dli_fname) return fmt::format("{}", addr);
    const char* base = std::strrchr(info.dli_fname, '/');
    std::string out = fmt::format("{}+{:#x}", base ? base + 1 : info.dli_fname,
                                  reinterpret_cast<uintptr_t>(addr) - reinterpret_cast<uintptr_t>(info.dli_fbase));
    if (info.dli_sname) {
        int status = 0;
        char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        out += std::string(" ") + (status == 0 && plain ? plain : info.dli_sname);
        std::free(plain);
    }
    return out;
}

std::string ProgramPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

void Resolve(const std::vector<void*>& addrs, Names& names) {
    std::map<std::string, std::vector<void*>> byModule;
    for (void* a : addrs) {
        Dl_info info{};
        if (!dladdr(a, &info) || !info.dli_fname) continue;
        // The program itself is named as it was started, maybe by a relative path or not at all.
        std::string module = info.dli_fname[0] == '/' ? info.dli_fname : ProgramPath();
        if (!module.empty()) byModule[module].push_back(a);
    }
    for (auto& [module, list] : byModule) {
        if (module.find('\'') != std::string::npos) continue;
        Dl_info info{};
        dladdr(list[0], &info);
        // A return address points after its call: ask for the byte before, the call's own line.
        std::string cmd = "addr2line -Cfpie '" + module + "'";
        for (void* a : list)
            cmd += fmt::format(" {:#x}", reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1);
        cmd += " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return;
        char line[1024];
        size_t at = 0;
        std::vector<std::string> cur;
        while (std::fgets(line, sizeof line, p)) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            bool inlined = s.rfind(" (inlined by) ", 0) == 0;
            if (!inlined && !cur.empty()) {
                if (at < list.size()) names[list[at++]] = std::move(cur);
                cur.clear();
            }
            cur.push_back(inlined ? s.substr(1) : s);
        }
        if (!cur.empty() && at < list.size()) names[list[at]] = std::move(cur);
        pclose(p);
    }
}

bool IsAllocatorFrame(const std::string& name) {
    return name.find("operator new") != std::string::npos || name.find("RecordAllocation") != std::string::npos ||
           name.find("alloc_count.cpp") != std::string::npos || name.find("alloc_trace.cpp") != std::string::npos;
}

// "function (folder/file:line)" from addr2line's "function(args) at /path/folder/file:line", or "" for
// what only the standard library's headers and the C start-up add.
std::string Compact(std::string line) {
    if (line.rfind("(inlined by) ", 0) == 0) line.erase(0, 13);
    if (line.find("/usr/include/c++/") != std::string::npos || line.find("__libc_start") != std::string::npos ||
        line.rfind("_start at", 0) == 0)
        return "";
    size_t at = line.rfind(" at ");
    std::string fn = at == std::string::npos ? line : line.substr(0, at);
    std::string where = at == std::string::npos ? "" : line.substr(at + 4);
    if (!fn.empty() && fn.back() == ')') {  // drop the argument list: the line number says enough
        int depth = 0;
        for (size_t i = fn.size(); i-- > 0;) {
            if (fn[i] == ')') ++depth;
            if (fn[i] == '(' && --depth == 0) {
                fn.resize(i);
                break;
            }
        }
    }
    if (size_t d = where.find(" (discriminator"); d != std::string::npos) where.resize(d);
    size_t slash = where.rfind('/');
    if (slash != std::string::npos && slash > 0) slash = where.rfind('/', slash - 1);
    if (slash != std::string::npos) where = where.substr(slash + 1);
    return where.empty() || where.rfind("??", 0) == 0 ? fn : fn + " (" + where + ")";
}

std::string Describe(const AllocationSite& site, int skip, const Names& names) {
    std::string out;
    bool leading = true;
    for (int i = std::max(skip, 0); i < site.depth; ++i) {
        auto it = names.find(site.frames[i]);
        if (it == names.end() || it->second.empty() || it->second.back().rfind("??", 0) == 0) {
            out += "    " + Raw(site.frames[i]) + "\n";
            continue;
        }
        if (leading && IsAllocatorFrame(it->second.back())) continue;
        leading = false;
        for (const std::string& l : it->second)
            if (std::string c = Compact(l); !c.empty()) out += "    " + c + "\n";
    }
    return out;
}

struct Pause {  // the report's own allocations stay out of the table
    bool was = AllocationTraceOn();
    Pause() { StopAllocationTrace(); }
    ~Pause() {
        if (was) detail::allocTraceOn.store(true, std::memory_order_relaxed);
    }
};
}  // namespace

std::string DescribeAllocationSite(const AllocationSite& site, int skipFrames) {
    Pause pause;
    Names names;
    Resolve(std::vector<void*>(site.frames, site.frames + site.depth), names);
    return Describe(site, skipFrames, names);
}

int AllocationStacksAsked() {
    const char* v = std::getenv("KARVELO_ALLOC_STACKS");
    if (!v || !*v) return 0;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end || n < 0) {
        Log::Warn("ALLOC|KARVELO_ALLOC_STACKS={} is no count of stacks; no trace", v);
        return 0;
    }
    return int(std::min(n, 100L));
}

void LogAllocationSites(int top, const char* what) {
    Pause pause;
    std::vector<AllocationSite> sites(size_t(std::max(top, 0)));
    size_t n = AllocationSites(sites.data(), sites.size());
    uint64_t total = 0, stacks = 0;
    for (const AllocationSite& s : gSites)
        if (s.count) total += s.count, ++stacks;
    Log::Info("ALLOC|{} allocations={} stacks={} lost={}", what, total + gOverflow, stacks, gOverflow);
    std::vector<void*> addrs;
    for (size_t i = 0; i < n; ++i) addrs.insert(addrs.end(), sites[i].frames, sites[i].frames + sites[i].depth);
    Names names;
    Resolve(addrs, names);
    for (size_t i = 0; i < n; ++i)
        Log::Info("ALLOC|#{} count={} bytes={}\n{}", i + 1, sites[i].count, sites[i].bytes, Describe(sites[i], 0, names));
    ClearAllocationTrace();
}

}  // namespace engine
