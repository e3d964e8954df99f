// The preference store: typed values, persistence across reopen and kill -9, recovery from damaged
// files and behaviour when the disk refuses writes.
#include "engine/core/prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;
using engine::LogLevel;
using engine::Prefs;

// A fresh folder per test; ctest runs tests in parallel processes, so the pid is part of the name.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            fmt::format("karvelo-prefs-{}-{}-{}", getpid(), ++counter, info ? info->name() : "x");
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = fs::temp_directory_path() / name;
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(std::string_view name) const { return (path_ / name).string(); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Counts what the store logs while it lives.
class LogCapture {
public:
    LogCapture() {
        id_ = engine::Log::AddHook([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Warning) ++warnings;
            if (level == LogLevel::Error) ++errors;
            lines += std::string(line) + "\n";
        });
    }
    ~LogCapture() { engine::Log::RemoveHook(id_); }
    int warnings = 0;
    int errors = 0;
    std::string lines;

private:
    int id_ = 0;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Entries of dir whose names start with prefix.
std::vector<std::string> StartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void Sql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Runs body in a forked child (as uid when given and we are root) and returns what it reported:
// "" means every check in the child passed. Keeps gtest machinery out of the child.
std::string InChild(const std::function<std::string()>& body, uid_t uid = 0) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string report;
        if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) report = "setuid failed";
        if (report.empty()) report = body();
        if (report.empty()) report = "ok";
        ssize_t n = write(fds[1], report.data(), report.size());
        (void)n;
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child died: " + report;
    return report == "ok" ? "" : report;
}

// Collects failed checks inside a child.
struct Checks {
    std::string failed;
    void operator()(bool ok, std::string_view what) {
        if (!ok) failed += std::string(what) + "\n";
    }
};

// --- Values ---------------------------------------------------------------------------------------

const std::string kNasty = "a'); DROP TABLE prefs; --";

struct Sample {
    std::vector<std::pair<std::string, int>> ints{
        {"zero", 0}, {"one", 1}, {"minus", -1}, {"max", INT_MAX}, {"min", INT_MIN}};
    std::vector<std::pair<std::string, float>> floats{{"tenth", 0.1f},
                                                      {"negzero", -0.0f},
                                                      {"inf", std::numeric_limits<float>::infinity()},
                                                      {"neginf", -std::numeric_limits<float>::infinity()},
                                                      {"denormal", std::numeric_limits<float>::denorm_min()},
                                                      {"big", FLT_MAX}};
    std::vector<std::pair<std::string, std::string>> strings{{"empty", ""},
                                                             {"plain", "hello"},
                                                             {"nul", std::string("a\0b", 3)},
                                                             {"utf8", "Grüße, 東京"},
                                                             {"sql", kNasty},
                                                             {"long", std::string(200000, 'x')}};

    void Write(Prefs& p) const {
        for (auto& [k, v] : ints) p.SetInt(k, v);
        for (auto& [k, v] : floats) p.SetFloat(k, v);
        for (auto& [k, v] : strings) p.SetString(k, v);
        p.SetString("view", std::string_view());  // a default string_view may carry a null pointer
    }
    void Expect(const Prefs& p, const char* stage) const {
        SCOPED_TRACE(stage);
        for (auto& [k, v] : ints) EXPECT_EQ(p.GetInt(k, 42), v) << k;
        for (auto& [k, v] : floats) EXPECT_EQ(Bits(p.GetFloat(k, 42)), Bits(v)) << k;
        for (auto& [k, v] : strings) EXPECT_EQ(p.GetString(k, "default"), v) << k;
        EXPECT_TRUE(p.Has("view"));
        EXPECT_EQ(p.GetString("view", "default"), "");
    }
};

// Pending values are served from memory, flushed ones from SQLite and reopened ones from the file;
// each path has its own way to mangle a value.
TEST(PrefsValues, EveryTypeRoundTripsPendingFlushedAndReopened) {
    TempDir dir;
    Sample sample;
    {
        Prefs p;
        sample.Write(p);
        sample.Expect(p, "memory, pending");
        ASSERT_TRUE(p.Flush());
        sample.Expect(p, "memory, flushed");
    }
    {
        Prefs p;
        ASSERT_TRUE(p.Open(dir.File("prefs.db")));
        sample.Write(p);
        ASSERT_TRUE(p.Flush());
    }
    Prefs p;
    ASSERT_TRUE(p.Open(dir.File("prefs.db")));
    sample.Expect(p, "file, reopened");
}

struct Mismatch {
    const char* name;
    std::function<void(Prefs&)> set;
    bool isInt, isFloat, isString;
};

TEST(PrefsValues, ReadingAnotherTypeGivesTheDefault) {
    const Mismatch cases[] = {
        {"int", [](Prefs& p) { p.SetInt("k", 5); }, true, false, false},
        {"float", [](Prefs& p) { p.SetFloat("k", 5.0f); }, false, true, false},
        {"string", [](Prefs& p) { p.SetString("k", "5"); }, false, false, true},
    };
    for (const auto& c : cases) {
        for (bool flushed : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", c.name, flushed ? "flushed" : "pending"));
            Prefs p;
            p.SetString("k", "previous type");  // overwriting must replace the type too
            p.Flush();
            c.set(p);
            if (flushed) {
                ASSERT_TRUE(p.Flush());
            }
            EXPECT_TRUE(p.Has("k"));
            EXPECT_EQ(p.GetInt("k", -7), c.isInt ? 5 : -7);
            EXPECT_EQ(p.GetFloat("k", -7.5f), c.isFloat ? 5.0f : -7.5f);
            EXPECT_EQ(p.GetString("k", "def"), c.isString ? "5" : "def");
        }
    }
}

// A count past an int reads as the nearest int, not as 0 (which the next race would write back as 1
// over the player's count); a double past the float range reads as the default, not as infinity.
TEST(PrefsValues, StoredValuesBeyondTheirTypeReadSafelyWithOneWarning) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    {
        Prefs p;
        ASSERT_TRUE(p.Open(path));
    }
    Sql(path, "INSERT INTO prefs VALUES('big', 1099511627776), ('low', -1099511627776), ('lap', 1e308), "
              "('tiny', -1e300), ('inf', 9e999)");
    LogCapture log;
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    for (int round = 0; round < 3; ++round) {  // a getter run every frame still logs once
        EXPECT_EQ(p.GetInt("big", 7), INT_MAX);
        EXPECT_EQ(p.GetInt("low", 7), INT_MIN);
        EXPECT_EQ(p.GetFloat("lap", 90.0f), 90.0f);
        EXPECT_EQ(p.GetFloat("tiny", 90.0f), 90.0f);
        EXPECT_EQ(p.GetFloat("inf", 90.0f), std::numeric_limits<float>::infinity()) << "stored as itself";
    }
    EXPECT_EQ(log.warnings, 1) << log.lines;
    EXPECT_EQ(log.errors, 0) << log.lines;
}

// Rows this code never writes (a hand-edited file, an older tool) must not be misread.
TEST(PrefsValues, ValuesNoSetterWritesReadAsDefaults) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    {
        Prefs p;
        ASSERT_TRUE(p.Open(path));
    }
    Sql(path, "INSERT INTO prefs VALUES('null', NULL), ('blob', x'00ff')");
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    for (const char* key : {"null", "blob"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(p.Has(key));
        EXPECT_EQ(p.GetInt(key, 7), 7);
        EXPECT_EQ(p.GetFloat(key, 7.5f), 7.5f);
        EXPECT_EQ(p.GetString(key, "def"), "def");
    }
}

TEST(PrefsValues, HasDeleteAndDeleteAllHoldAcrossFlushAndReopen) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    {
        Prefs p;
        ASSERT_TRUE(p.Open(path));
        EXPECT_FALSE(p.Has("a"));
        EXPECT_EQ(p.GetInt("a", 3), 3);
        p.SetInt("a", 1);
        p.SetInt("b", 2);
        p.SetInt("c", 3);
        p.Delete("never-there");
        ASSERT_TRUE(p.Flush());
        p.Delete("a");  // a committed key deleted while pending
        EXPECT_FALSE(p.Has("a"));
        p.SetInt("d", 4);
        p.Delete("d");  // a pending key deleted before it was ever committed
        EXPECT_FALSE(p.Has("d"));
        ASSERT_TRUE(p.Flush());
    }
    {
        Prefs p;
        ASSERT_TRUE(p.Open(path));
        EXPECT_FALSE(p.Has("a"));
        EXPECT_FALSE(p.Has("d"));
        EXPECT_EQ(p.GetInt("b"), 2);
        p.DeleteAll();
        EXPECT_FALSE(p.Has("b"));  // committed keys vanish at once, not only after the flush
        p.SetInt("after", 9);
        EXPECT_TRUE(p.Has("after"));
        ASSERT_TRUE(p.Flush());
    }
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_FALSE(p.Has("b"));
    EXPECT_FALSE(p.Has("c"));
    EXPECT_EQ(p.GetInt("after"), 9);
}

TEST(PrefsValues, KeysFullOfSqlAndQuotesAreJustKeys) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    const std::vector<std::string> keys{kNasty,
                                        "'",
                                        "\"",
                                        "x' OR '1'='1",
                                        "%s%n{}",
                                        "key",
                                        std::string("key\0hidden", 10),
                                        "?1",
                                        "KEY"};
    {
        Prefs p;
        ASSERT_TRUE(p.Open(path));
        for (size_t i = 0; i < keys.size(); ++i) p.SetInt(keys[i], int(i) + 100);
        p.SetInt(std::string_view(), 55);  // may carry a null pointer; it still means the empty key
        p.SetString(kNasty, kNasty + "value");
        ASSERT_TRUE(p.Flush());
    }
    LogCapture log;
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(log.warnings, 0) << log.lines;  // the table is still there and still the right shape
    // keys[0] was overwritten with a string.
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(p.GetInt(keys[i]), int(i) + 100) << i;
    EXPECT_EQ(p.GetString(kNasty), kNasty + "value");
    EXPECT_EQ(p.GetInt(std::string_view()), 55);
    EXPECT_EQ(p.GetInt(""), 55);
    p.Delete("'");
    EXPECT_TRUE(p.Has("\""));
}

TEST(PrefsValues, NanIsRefusedWithAWarningAndTheOldValueStays) {
    Prefs p;
    p.SetFloat("volume", 0.5f);
    LogCapture log;
    p.SetFloat("volume", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(log.warnings, 1);
    EXPECT_EQ(p.GetFloat("volume", 9), 0.5f);
    EXPECT_TRUE(p.Flush());
    EXPECT_EQ(p.GetFloat("volume", 9), 0.5f);
}

// --- Persistence ----------------------------------------------------------------------------------

TEST(PrefsPersistence, FlushedAndDestroyedStoresKeepTheirValues) {
    TempDir dir;
    const std::string a = dir.File("a.db"), b = dir.File("b.db");
    {
        Prefs p;
        EXPECT_EQ(p.Path(), "");
        ASSERT_TRUE(p.Open(a));
        EXPECT_EQ(p.Path(), a);
        p.SetInt("flushed", 1);
        ASSERT_TRUE(p.Flush());
        p.SetInt("at-reopen", 2);
        ASSERT_TRUE(p.Open(b));  // switching stores flushes the first one
        EXPECT_FALSE(p.Has("flushed"));
        p.SetInt("at-destruction", 3);
    }
    Prefs p;
    ASSERT_TRUE(p.Open(a));
    EXPECT_EQ(p.GetInt("flushed"), 1);
    EXPECT_EQ(p.GetInt("at-reopen"), 2);
    ASSERT_TRUE(p.Open(b));
    EXPECT_EQ(p.GetInt("at-destruction"), 3);
}

TEST(PrefsPersistence, AFlushedValueSurvivesKillNine) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        Prefs p;
        if (!p.Open(path)) _exit(1);
        p.SetInt("laps", 1234);
        p.SetString("driver", "someone");
        if (!p.Flush()) _exit(2);
        if (write(fds[1], "flushed\n", 8) != 8) _exit(3);
        for (;;) pause();
    }
    close(fds[1]);
    char buf[16] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "flushed\n");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    LogCapture log;
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(log.warnings + log.errors, 0) << log.lines;
    EXPECT_EQ(p.GetInt("laps"), 1234);
    EXPECT_EQ(p.GetString("driver"), "someone");
}

// The kill lands wherever the child happens to be, often inside a commit. Every flush the child
// acknowledged must be there afterwards, and a flush is all or nothing.
TEST(PrefsPersistence, KillNineMidWritesLosesNoAcknowledgedFlush) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    int last = 0;
    for (int killAfter : {1, 7, 60, 250}) {
        SCOPED_TRACE(killAfter);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Prefs p;
            if (!p.Open(path)) _exit(1);
            for (int i = p.GetInt("counter") + 1; i < 1000000; ++i) {
                p.SetInt("counter", i);
                p.SetString("payload", fmt::format("{:>3000}", i));  // spans pages, so commits take a while
                if (!p.Flush()) _exit(2);
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
            }
            _exit(4);
        }
        close(fds[1]);
        int ack = 0, got = 0;
        for (int i; got < killAfter && read(fds[0], &i, sizeof i) == sizeof i; ++got) ack = i;
        kill(pid, SIGKILL);
        // Acknowledgements already in the pipe were given before the kill; they count too.
        for (int i; read(fds[0], &i, sizeof i) == sizeof i;) ack = i;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_EQ(got, killAfter) << "the child stopped on its own, status " << status;
        ASSERT_GT(ack, last);

        LogCapture log;
        Prefs p;
        ASSERT_TRUE(p.Open(path));
        EXPECT_EQ(log.warnings + log.errors, 0) << log.lines;
        int counter = p.GetInt("counter");
        EXPECT_GE(counter, ack);
        EXPECT_LE(counter, ack + 1);  // at most the one flush that was under way
        EXPECT_EQ(p.GetString("payload"), fmt::format("{:>3000}", counter));
        last = counter;
    }
}

// --- Recovery -------------------------------------------------------------------------------------

// A real store big enough to span many pages, closed cleanly so everything is in the main file.
void MakeStore(const std::string& path) {
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    for (int i = 0; i < 300; ++i) p.SetString(fmt::format("key{}", i), std::string(200, 'v'));
}

void Truncate(const std::string& path, double keep) {
    MakeStore(path);
    auto size = fs::file_size(path);
    ASSERT_GT(size, 16 * 4096u);
    fs::resize_file(path, std::uintmax_t(double(size) * keep));
}

// Overwrites one page of the table in the middle of the file: the header still reads fine, so only
// the integrity check can tell.
void Scribble(const std::string& path, int page) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(page) * 4096);
    std::string junk(4096, '\x5a');
    f.write(junk.data(), std::streamsize(junk.size()));
}

struct Damage {
    const char* name;
    std::function<void(const std::string&)> make;
};

class PrefsRecovery : public ::testing::TestWithParam<Damage> {};

TEST_P(PrefsRecovery, MovesTheFileAsideAndStartsFresh) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    GetParam().make(path);
    const std::string original = ReadAll(path);
    const std::string wal = fs::exists(path + "-wal") ? ReadAll(path + "-wal") : "";
    {
        LogCapture log;
        Prefs p;
        EXPECT_TRUE(p.Open(path));
        EXPECT_EQ(log.warnings, 1) << log.lines;
        EXPECT_EQ(log.errors, 0) << log.lines;
        EXPECT_EQ(p.Path(), path);
        EXPECT_FALSE(p.Has("key1"));
        p.SetInt("fresh", 1);
        EXPECT_TRUE(p.Flush());
    }
    // Kept aside untouched, journals with it; nothing of the damaged store is left at the path.
    auto aside = StartingWith(dir.Path(), "prefs.db.damaged-");
    ASSERT_FALSE(aside.empty());
    const std::string kept = dir.File(aside[0]);
    EXPECT_EQ(aside[0].size(), std::string("prefs.db.damaged-YYYYMMDD-HHMMSS").size()) << aside[0];
    EXPECT_EQ(ReadAll(kept), original);
    if (!wal.empty()) {
        EXPECT_EQ(ReadAll(kept + "-wal"), wal);
        EXPECT_TRUE(fs::exists(kept + "-shm"));
    }

    LogCapture log;
    Prefs p;
    EXPECT_TRUE(p.Open(path));
    EXPECT_EQ(log.warnings + log.errors, 0) << log.lines;
    EXPECT_EQ(p.GetInt("fresh"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Prefs, PrefsRecovery,
    ::testing::Values(
        Damage{"garbage",
               [](const std::string& path) {
                   std::string bytes;
                   for (int i = 0; i < 5000; ++i) bytes += char((i * 7919) >> 3);
                   WriteAll(path, bytes);
               }},
        Damage{"garbage_with_wal_and_shm",
               [](const std::string& path) {
                   WriteAll(path, std::string(3000, '\x5a'));
                   WriteAll(path + "-wal", "not a wal either");
                   WriteAll(path + "-shm", std::string(100, '\1'));
               }},
        Damage{"sqlite_header_only", [](const std::string& path) { Truncate(path, 0.0005); }},
        Damage{"truncated_to_one_page",
               [](const std::string& path) {
                   MakeStore(path);
                   fs::resize_file(path, 4096);
               }},
        Damage{"truncated_to_half", [](const std::string& path) { Truncate(path, 0.5); }},
        Damage{"truncated_mid_page", [](const std::string& path) { Truncate(path, 0.7); }},
        Damage{"truncated_by_one_page",
               [](const std::string& path) {
                   MakeStore(path);
                   fs::resize_file(path, fs::file_size(path) - 4096);
               }},
        Damage{"scribbled_page",
               [](const std::string& path) {
                   MakeStore(path);
                   Scribble(path, 10);
               }},
        // Committed changes still in the WAL of a damaged file must go aside with it, not be
        // checkpointed into the damaged file on the way.
        Damage{"scribbled_page_with_live_wal",
               [](const std::string& path) {
                   MakeStore(path);
                   sqlite3* db = nullptr;
                   ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
                   sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                   EXPECT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = 'new' WHERE key = 'key1'", nullptr,
                                          nullptr, nullptr),
                             SQLITE_OK);
                   sqlite3_close(db);
                   ASSERT_GT(fs::file_size(path + "-wal"), 0u);
                   Scribble(path, 10);
               }},
        Damage{"wrong_columns",
               [](const std::string& path) { Sql(path, "CREATE TABLE prefs(name TEXT, data BLOB, x);"); }},
        // Typed columns would quietly turn 5 into "5" or back; that is not our store either.
        Damage{"typed_value_column",
               [](const std::string& path) {
                   Sql(path, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value TEXT); INSERT INTO prefs "
                             "VALUES('key1', 'x');");
               }},
        Damage{"prefs_is_a_view",
               [](const std::string& path) { Sql(path, "CREATE VIEW prefs AS SELECT 'a' key, 1 value"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsRecovery, TwoRecoveriesInOneSecondKeepBothCopies) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    for (const char* bytes : {"first garbage", "second garbage"}) {
        WriteAll(path, bytes);
        Prefs p;
        EXPECT_TRUE(p.Open(path));
    }
    auto aside = StartingWith(dir.Path(), "prefs.db.damaged-");
    ASSERT_EQ(aside.size(), 2u);
    std::vector<std::string> contents{ReadAll(dir.File(aside[0])), ReadAll(dir.File(aside[1]))};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first garbage", "second garbage"}));
}

// Busy is not damaged: a good file held by someone else must stay where it is.
TEST(PrefsRecovery, ALockedStoreIsLeftAloneAndTheGameRunsFromMemory) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    {
        Prefs p;
        ASSERT_TRUE(p.Open(path));
        p.SetInt("kept", 7);
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM prefs "
                                   "WHERE key = 'none';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        LogCapture log;
        Prefs p;
        EXPECT_FALSE(p.Open(path));
        EXPECT_EQ(log.warnings, 0) << log.lines;
        EXPECT_EQ(log.errors, 1) << log.lines;
        EXPECT_EQ(p.Path(), "");
        p.SetInt("memory", 1);
        EXPECT_EQ(p.GetInt("memory"), 1);
        EXPECT_TRUE(p.Flush());
    }
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(StartingWith(dir.Path(), "prefs.db.damaged-").empty());
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(p.GetInt("kept"), 7);
    EXPECT_FALSE(p.Has("memory"));
}

// Nothing there is damaged, so nothing may be moved or created; the game just runs from memory.
TEST(PrefsRecovery, PathsThatCannotHoldAStoreFallBackToMemoryWithOneError) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
    for (std::string path : {dir.File("no/such/folder/prefs.db"), dir.File("pipe"), std::string()}) {
        SCOPED_TRACE(path);
        LogCapture log;
        Prefs p;
        EXPECT_FALSE(p.Open(path));
        EXPECT_EQ(log.errors, 1) << log.lines;
        EXPECT_EQ(log.warnings, 0) << log.lines;
        EXPECT_EQ(p.Path(), "");
        p.SetString("name", "still works");
        EXPECT_TRUE(p.Flush());
        EXPECT_EQ(p.GetString("name"), "still works");
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.Path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"pipe"});
    EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
}

// Nothing but SQLite's own "not a database" or "corrupt" moves a file aside. A folder, a file that
// cannot be read or written, or a disk that refuses to grow a file keeps the file byte for byte: what
// can be read of it is read, and the changes wait in memory until the file can be written. Cases that
// root would get through run in a child that gives up root first; each child lifts its own obstacle
// halfway and expects the waiting changes to land.
TEST(PrefsRecovery, AGoodFileThatCannotBeUsedNowIsLeftAsItIs) {
    struct Case {
        const char* name;
        bool asUser;                          // run the child as an ordinary user
        bool readable;                        // the old values can be read
        std::function<void(const std::string&, const fs::path&)> block;  // in the parent
        std::function<void()> inChild;        // in the child, before Open
        std::function<void(const std::string&, const fs::path&)> lift;  // in the child; null: cannot
    };
    const uid_t user = 65534;
    auto own = [user](const std::string& path, const fs::path& dir) {
        if (geteuid() != 0) return;
        for (const auto& e : fs::directory_iterator(dir)) (void)!chown(e.path().c_str(), user, user);
        (void)!chown(dir.c_str(), user, user);
        (void)!chown(path.c_str(), user, user);
    };
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const Case cases[] = {
        {"folder_at_the_path", false, false,
         [](const std::string& path, const fs::path&) {
             fs::remove(path);
             fs::create_directories(path + "/inside");
             WriteAll(path + "/inside/file", "kept");
         },
         nullptr, nullptr},
        {"unreadable_file", true, false,
         [&](const std::string& path, const fs::path& dir) {
             own(path, dir);
             fs::permissions(path, fs::perms::none);
         },
         nullptr, nullptr},
        {"read_only_file_in_a_read_only_folder", true, true,
         [&](const std::string& path, const fs::path& dir) {
             own(path, dir);
             fs::permissions(path, fs::perms::owner_read);
             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
         },
         nullptr,
         [](const std::string& path, const fs::path& dir) {
             fs::permissions(dir, fs::perms::owner_all);
             fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
         }},
        // The kernel refuses to grow any file past the limit, as a full disk would: SQLite cannot make
        // its shared-memory file and calls it an I/O error.
        {"no_room_for_its_side_files", false, true, nullptr,
         [] {
             signal(SIGXFSZ, SIG_IGN);
             rlimit tight{};
             getrlimit(RLIMIT_FSIZE, &tight);
             tight.rlim_cur = 1024;
             setrlimit(RLIMIT_FSIZE, &tight);
         },
         [old](const std::string&, const fs::path&) { setrlimit(RLIMIT_FSIZE, &old); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        const std::string path = dir.File("prefs.db");
        {
            Prefs p;
            ASSERT_TRUE(p.Open(path));
            p.SetInt("laps", 3);
            p.SetString("name", "Ayla");
        }
        const std::string original = ReadAll(path);
        if (k.block) k.block(path, dir.Path());
        std::string report = InChild(
            [&] {
                Checks check;
                if (k.asUser && access(path.c_str(), W_OK) == 0)
                    return std::string("the file is still writable");
                if (k.inChild) k.inChild();
                LogCapture log;
                Prefs p;
                bool opened = p.Open(path);
                check(opened == k.readable, "Open did not say whether the file could be read");
                check(log.warnings + log.errors == 1, "not exactly one line at open:\n" + log.lines);
                check(log.lines.find("damaged") == std::string::npos, "called damaged:\n" + log.lines);
                check(p.GetInt("laps") == (k.readable ? 3 : 0), "the old value reads wrong");
                p.SetInt("laps", 4);
                p.SetString("car", "Dakar");
                check(p.GetInt("laps") == 4, "the pending value is not readable");
                if (k.lift) {
                    check(!p.Flush(), "a flush into the blocked file succeeded");
                    check(p.GetString("name") == "Ayla", "an old value is gone after a failed flush");
                    k.lift(path, dir.Path());
                    check(p.Flush(), "the waiting changes did not land once the file could be written");
                }
                return check.failed;
            },
            k.asUser && geteuid() == 0 ? user : 0);
        EXPECT_EQ(report, "");
        EXPECT_TRUE(StartingWith(dir.Path(), "prefs.db.damaged-").empty());
        std::error_code ec;
        fs::permissions(dir.Path(), fs::perms::all, ec);
        if (fs::is_directory(path)) {
            EXPECT_EQ(ReadAll(path + "/inside/file"), "kept");
            continue;
        }
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
        Prefs p;
        ASSERT_TRUE(p.Open(path));
        EXPECT_EQ(p.GetString("name"), "Ayla");
        if (k.lift) {
            EXPECT_EQ(p.GetInt("laps"), 4);
            EXPECT_EQ(p.GetString("car"), "Dakar");
        } else {
            EXPECT_EQ(ReadAll(path), original) << "the file was touched";
            EXPECT_EQ(p.GetInt("laps"), 3);
        }
    }
}

// While another process holds the file, the first save waits for it and fails; the saves after it
// fail at once instead of stalling a frame each, and the changes land once the file is free.
TEST(PrefsFailure, SavesIntoAFileHeldBySomeoneElseDoNotEachWait) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    p.SetInt("races", 1);
    ASSERT_TRUE(p.Flush());
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture log;
    p.SetInt("races", 2);
    EXPECT_FALSE(p.Flush());
    constexpr int kSaves = 10;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSaves; ++i) {
        p.SetInt("races", 3 + i);
        EXPECT_FALSE(p.Flush());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Waiting as the first save did would take 2.5 s; failing at once takes microseconds.
    EXPECT_LT(seconds, 1.0) << kSaves << " saves into a held file";
    // The first change and its flush say so (that change's write was the one that waited), then one
    // line per save.
    EXPECT_EQ(log.errors, 2 + kSaves) << log.lines;
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(p.Flush());
    Prefs q;
    ASSERT_TRUE(q.Open(path));
    EXPECT_EQ(q.GetInt("races"), 2 + kSaves);
}

// --- Failed writes --------------------------------------------------------------------------------

// A file size limit makes the kernel refuse the WAL writes, even for root, and can be lifted again:
// the disk-full case without a full disk. Runs in a child so the limit cannot touch anything else.
TEST(PrefsFailure, RefusedWritesAreLoggedKeptAndSavedOnceTheDiskRecovers) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    const std::string big(1 << 20, 'b');
    std::string report = InChild([&] {
        Checks check;
        Prefs p;
        check(p.Open(path), "Open failed");
        p.SetInt("saved", 1);
        p.SetInt("stale", 1);
        check(p.Flush(), "first flush failed");

        signal(SIGXFSZ, SIG_IGN);
        rlimit old{}, tight{};
        getrlimit(RLIMIT_FSIZE, &old);
        tight = old;
        tight.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &tight);

        LogCapture log;
        p.DeleteAll();
        p.SetString("big", big);
        p.SetInt("saved", 2);
        check(!p.Flush(), "flush past the limit succeeded");
        check(log.errors >= 1, "the failed flush logged no error");
        check(log.lines.find("PREFS|" + path) != std::string::npos, "the error does not name the file");
        // Still failing: one line per failed flush, and writes in between stay quiet.
        int before = log.errors;
        for (int i = 0; i < 100; ++i) p.SetInt("during", i);
        check(log.errors == before, "writes during the failure logged");
        check(!p.Flush(), "second flush past the limit succeeded");
        check(log.errors == before + 1, "second failed flush did not log exactly one error");
        check(p.GetInt("saved") == 2 && p.GetInt("during") == 99 && p.GetString("big") == big,
              "pending values are not readable");
        check(!p.Has("stale"), "a key deleted while failing is still readable");
        p.Delete("big");
        p.SetString("big", big);

        setrlimit(RLIMIT_FSIZE, &old);
        check(p.Flush(), "flush after the limit was lifted failed");
        check(log.errors == before + 1, "a successful flush logged an error");
        return check.failed;
    });
    EXPECT_EQ(report, "");
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(p.GetInt("saved"), 2);
    EXPECT_EQ(p.GetInt("during"), 99);
    EXPECT_EQ(p.GetString("big"), big);
    EXPECT_FALSE(p.Has("stale"));
}

// A flush that fails for good: the destructor's last flush fails too, and what was saved before stays.
TEST(PrefsFailure, AStoreThatNeverRecoversLosesNothingSavedBefore) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    std::string report = InChild([&] {
        Checks check;
        Prefs p;
        check(p.Open(path), "Open failed");
        p.SetString("profile", "saved");
        check(p.Flush(), "first flush failed");
        signal(SIGXFSZ, SIG_IGN);
        rlimit tight{};
        getrlimit(RLIMIT_FSIZE, &tight);
        tight.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &tight);
        p.DeleteAll();
        p.SetString("profile", std::string(1 << 20, 'x'));
        check(!p.Flush(), "flush past the limit succeeded");
        return check.failed;  // the destructor flushes into the limit once more
    });
    EXPECT_EQ(report, "");
    LogCapture log;
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(log.warnings + log.errors, 0) << log.lines;
    EXPECT_EQ(p.GetString("profile"), "saved");
}

// A file the game may read but not write (a restored backup, a locked-down folder).
TEST(PrefsFailure, AReadOnlyFileIsReadAndWritesFailQuietly) {
    TempDir dir;
    const std::string path = dir.File("prefs.db");
    {
        Prefs p;
        ASSERT_TRUE(p.Open(path));
        p.SetInt("laps", 3);
    }
    fs::permissions(dir.Path(), fs::perms::all);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string report = InChild(
        [&] {
            Checks check;
            if (access(path.c_str(), W_OK) == 0) return std::string("the file is still writable");
            LogCapture log;
            Prefs p;
            check(p.Open(path), "Open fell back to memory");
            check(log.warnings == 1, "no warning about the read-only file:\n" + log.lines);
            check(p.GetInt("laps") == 3, "the old value is not readable");
            p.SetInt("laps", 4);
            p.SetInt("other", 5);
            check(p.GetInt("laps") == 4, "the pending value is not readable");
            check(!p.Flush(), "flush to a read-only file succeeded");
            check(log.errors >= 1, "the failed write logged no error:\n" + log.lines);
            return check.failed;
        },
        geteuid() == 0 ? 65534 : 0);
    EXPECT_EQ(report, "");
    Prefs p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(p.GetInt("laps"), 3);
    EXPECT_FALSE(p.Has("other"));
}

}  // namespace
