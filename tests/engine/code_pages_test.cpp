// Giving back library code pages: only executable, read-only mappings of the named file that still
// read from it lose their resident pages, what they hold reads the same afterwards, and a mapping
// with pages of its own (written, then made executable) or a writable one keeps everything.
#include "engine/platform/code_pages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t kPages = 64;

// A file of distinct bytes, named so no other mapping of the process matches its marker.
struct CodeFile {
    std::string path;
    size_t size = 0;
    int fd = -1;
    explicit CodeFile(const std::string& marker) {
        path = (std::filesystem::temp_directory_path() / (marker + "_" + std::to_string(getpid()))).string();
        size = kPages * size_t(sysconf(_SC_PAGESIZE));
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 4096);
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0 && write(fd, bytes.data(), size) != ssize_t(size)) {
            close(fd);
            fd = -1;
        }
    }
    ~CodeFile() {
        if (fd >= 0) close(fd);
        unlink(path.c_str());
    }
    static uint8_t Expected(size_t i) { return uint8_t(i * 7 + i / 4096); }
};

// Every page read, so each is resident; returns whether all bytes are the file's.
bool ReadsAsFile(const uint8_t* p, size_t size, size_t except = SIZE_MAX) {
    bool same = true;
    for (size_t i = 0; i < size; ++i)
        if (i != except && p[i] != CodeFile::Expected(i)) same = false;
    return same;
}

}  // namespace

TEST(CodePages, OnlyUntouchedExecutableMappingsOfTheLibraryAreGivenBack) {
    struct Case {
        const char* what;
        int protection;   // what the mapping ends as
        bool written;     // a byte written (copied on write) before it ends so
        bool released;    // its pages go
    };
    const Case cases[] = {
        {"executable, read from the file", PROT_READ | PROT_EXEC, false, true},
        {"executable with a page of its own", PROT_READ | PROT_EXEC, true, false},
        {"read-only data", PROT_READ, false, false},
        {"writable", PROT_READ | PROT_WRITE, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeFile file("karvelo_code_pages_case");
        ASSERT_GE(file.fd, 0);
        void* m = mmap(nullptr, file.size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.fd, 0);
        ASSERT_NE(m, MAP_FAILED);
        auto* p = static_cast<uint8_t*>(m);
        const size_t poked = file.size / 2 + 5;
        if (c.written) p[poked] = uint8_t(~CodeFile::Expected(poked));
        if (mprotect(m, file.size, c.protection) != 0) {
            munmap(m, file.size);
            GTEST_SKIP() << "this system maps no executable pages from " << file.path;
        }
        ASSERT_TRUE(ReadsAsFile(p, file.size, c.written ? poked : SIZE_MAX));

        size_t given = engine::ReleaseLibraryCode("karvelo_code_pages_case");
        if (c.released) {
            EXPECT_GE(given, file.size);
            // Nothing is left resident to give, until the pages are read again.
            EXPECT_EQ(engine::ReleaseLibraryCode("karvelo_code_pages_case"), 0u);
            EXPECT_TRUE(ReadsAsFile(p, file.size));
            EXPECT_GE(engine::ReleaseLibraryCode("karvelo_code_pages_case"), file.size);
        } else {
            EXPECT_EQ(given, 0u);
        }
        EXPECT_TRUE(ReadsAsFile(p, file.size, c.written ? poked : SIZE_MAX));
        if (c.written) {
            EXPECT_EQ(p[poked], uint8_t(~CodeFile::Expected(poked)));
        }
        munmap(m, file.size);
    }
}

TEST(CodePages, OtherNamesAndNoNameTouchNothing) {
    CodeFile file("karvelo_code_pages_named");
    ASSERT_GE(file.fd, 0);
    void* m = mmap(nullptr, file.size, PROT_READ | PROT_EXEC, MAP_PRIVATE, file.fd, 0);
    if (m == MAP_FAILED) GTEST_SKIP() << "this system maps no executable pages from " << file.path;
    auto* p = static_cast<const uint8_t*>(m);
    ASSERT_TRUE(ReadsAsFile(p, file.size));
    EXPECT_EQ(engine::ReleaseLibraryCode("karvelo_code_pages_other"), 0u);
    EXPECT_EQ(engine::ReleaseLibraryCode(""), 0u);
    EXPECT_EQ(engine::ReleaseLibraryCode(nullptr), 0u);
    // Still resident: the one meant for it finds every page.
    EXPECT_GE(engine::ReleaseLibraryCode("karvelo_code_pages_named"), file.size);
    EXPECT_TRUE(ReadsAsFile(p, file.size));
    munmap(m, file.size);
}

TEST(CodePages, FileResidentCountFollowsPagesReadAndGivenBack) {
    CodeFile file("karvelo_code_pages_count");
    ASSERT_GE(file.fd, 0);
    void* m = mmap(nullptr, file.size, PROT_READ | PROT_EXEC, MAP_PRIVATE, file.fd, 0);
    if (m == MAP_FAILED) GTEST_SKIP() << "this system maps no executable pages from " << file.path;
    auto* p = static_cast<const uint8_t*>(m);
    const size_t before = engine::FileResidentBytes();
    ASSERT_GT(before, 0u);
    ASSERT_TRUE(ReadsAsFile(p, file.size));
    const size_t read = engine::FileResidentBytes();
    // Other threads of the test may map or drop pages meanwhile: a margin of half the file.
    EXPECT_GE(read + file.size / 2, before + file.size);
    ASSERT_GE(engine::ReleaseLibraryCode("karvelo_code_pages_count"), file.size);
    EXPECT_LE(engine::FileResidentBytes(), read - file.size / 2);
    munmap(m, file.size);
}
