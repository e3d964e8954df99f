// Library code pages given back to the page cache (see code_pages.h); Linux's /proc and madvise.
#include "engine/platform/code_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace engine {

#if defined(__linux__)
namespace {

struct Range {
    uintptr_t start = 0, end = 0;
};

// A line of /proc/self/maps, "start-end perms offset dev inode   path": the range when the mapping
// is private, executable and not writable, and its path names the library.
bool Candidate(const char* line, const char* library, Range& r) {
    char* p = nullptr;
    r.start = std::strtoull(line, &p, 16);
    if (p == line || *p != '-') return false;
    const char* q = p + 1;
    r.end = std::strtoull(q, &p, 16);
    if (p == q || *p != ' ' || r.end <= r.start) return false;
    const char* perms = p + 1;
    if (std::strncmp(perms, "r-xp ", 5) != 0) return false;
    // The path follows the fifth field; a mapping without one is anonymous.
    const char* path = perms;
    for (int field = 0; field < 4 && path; ++field) {
        path = std::strchr(path, ' ');
        if (path) ++path;
    }
    while (path && *path == ' ') ++path;
    return path && *path == '/' && std::strstr(path, library);
}

// The resident pages of a range, or 0 when any of them is the mapping's own (copied on write:
// a debugger's breakpoint, say), which dropping would lose. /proc/self/pagemap has a word per page:
// bit 63 present, bit 61 a page of the file (or shared), bit 62 swapped out.
size_t ResidentFilePages(int pagemap, const Range& r, size_t pageSize) {
    constexpr size_t kBatch = 512;
    uint64_t words[kBatch];
    size_t present = 0;
    for (uintptr_t page = r.start / pageSize, last = r.end / pageSize; page < last;) {
        size_t n = std::min<size_t>(kBatch, last - page);
        ssize_t got = pread(pagemap, words, n * sizeof(uint64_t), off_t(page * sizeof(uint64_t)));
        if (got <= 0) return 0;
        size_t read = size_t(got) / sizeof(uint64_t);
        for (size_t i = 0; i < read; ++i) {
            uint64_t w = words[i];
            if (w & (1ull << 62)) return 0;
            if (!(w & (1ull << 63))) continue;
            if (!(w & (1ull << 61))) return 0;
            ++present;
        }
        page += read;
    }
    return present;
}

}  // namespace

size_t ReleaseLibraryCode(const char* library) {
    if (!library || !*library) return 0;
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return 0;
    // A library has a handful of mappings; the executable one is usually alone.
    constexpr int kMaxRanges = 16;
    Range ranges[kMaxRanges];
    int count = 0;
    char buffer[8192];
    char line[4352];
    size_t used = 0;
    bool overlong = false;
    for (;;) {
        ssize_t got = read(maps, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            char c = buffer[i];
            if (c != '\n') {
                if (used + 1 < sizeof line) line[used++] = c;
                else overlong = true;  // a path past the buffer: not a mapping to touch
                continue;
            }
            line[used] = '\0';
            Range r;
            if (!overlong && count < kMaxRanges && Candidate(line, library, r)) ranges[count++] = r;
            used = 0;
            overlong = false;
        }
    }
    close(maps);
    if (count == 0) return 0;
    int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return 0;
    const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    size_t released = 0;
    for (int i = 0; i < count; ++i) {
        const Range& r = ranges[i];
        size_t pages = ResidentFilePages(pagemap, r, pageSize);
        if (pages == 0) continue;
        // Private file pages never written are dropped, to be read again from the file on use.
        if (madvise(reinterpret_cast<void*>(r.start), r.end - r.start, MADV_DONTNEED) == 0)
            released += pages * pageSize;
    }
    close(pagemap);
    return released;
}

size_t FileResidentBytes() {
    // /proc/self/statm: size resident shared text lib data dt, in pages; "shared" is the file-backed
    // and shared-memory part of the resident set.
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    char* p = text;
    std::strtoull(p, &p, 10);
    std::strtoull(p, &p, 10);
    unsigned long long shared = std::strtoull(p, &p, 10);
    return size_t(shared) * size_t(sysconf(_SC_PAGESIZE));
}
#else
size_t ReleaseLibraryCode(const char*) { return 0; }
size_t FileResidentBytes() { return 0; }
#endif

}  // namespace engine
