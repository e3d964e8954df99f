// Giving back the resident pages of library code that is idle for long stretches: the software
// renderer's shader compiler (some 50 MB of LLVM) is needed while shader variants are built at a
// race's load and hardly ever after, yet every page it touched stays counted in the process's memory.
#pragma once

#include <cstddef>

namespace engine {

// Drops from this process's resident set the executable pages of every loaded file whose path
// contains `library`. Only mappings that are executable, not writable, private and hold no page of
// their own (nothing copied on write: all of them still read from the file) are touched, so nothing
// is lost: a page used again comes back from the page cache at the cost of a minor fault. Returns
// the bytes given back (0 where the system has no such thing). Takes no heap; about a millisecond.
size_t ReleaseLibraryCode(const char* library);

// The process's resident pages that are files' (library code among them, the compiler's too) and
// shared memory's, in bytes: a counter the kernel keeps, cheap enough to read every frame, so a
// caller can tell when the compiler has run since its last ReleaseLibraryCode. 0 where unknown.
size_t FileResidentBytes();

}  // namespace engine
