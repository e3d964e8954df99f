// Fuzzing the preference store: a store's file filled with rows of any type and size (what a
// hand-edited file or another tool could leave), then sometimes damaged byte by byte. Whatever comes
// in, the store opens (or moves a file SQLite calls damaged aside), every getter gives a value of
// its type, a healthy file is never moved aside, and a change made after it lands.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "tests/support/fuzz.h"

namespace {

namespace fs = std::filesystem;

TEST(PrefsFuzz, AnyStoredValueReadsAsItsTypeAndAHealthyFileIsNeverMovedAside) {
    // In memory where the machine has it: every input writes a store, and a disk's syncs would leave
    // time for only a few.
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path dir = base / ("karvelo_prefs_fuzz_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "prefs.db").string();
    const std::string templatePath = (base / ("karvelo_prefs_fuzz_" + std::to_string(getpid()) + ".db")).string();
    {
        engine::Prefs p;
        ASSERT_TRUE(p.Open(templatePath));
        p.SetInt("kept", 1);
    }
    const char* keys[] = {"laps", "career.time", "BestLap", "name", "", "k\x01", "stunt.total"};
    engine::Log::SetConsole(false);

    // An input is a list of rows (key index, type, value) and, after a '\n', bytes to XOR over the file.
    auto next = [&](fuzz::Mutator& m) {
        std::string rows;
        for (size_t i = 0, n = m.Below(8); i < n; ++i) {
            nlohmann::json v = m.Interesting();
            std::string text = v.is_number() ? v.dump() : v.is_string() ? "'" + v.get<std::string>() + "'" : "NULL";
            if (m.Chance(10)) text = "x'00ff'";
            if (m.Chance(10)) text = "'" + std::string(m.Below(5000), 'z') + "'";
            if (m.Chance(10)) text = "9e999";
            rows += std::to_string(m.Below(std::size(keys))) + " " + text + "\n";
        }
        rows += "\n";
        if (m.Chance(30)) rows += m.Bytes(std::string(8 + m.Below(64), '\0'));
        return rows;
    };
    auto attempt = [&](const std::string& input) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(templatePath, path);
        size_t split = input.find("\n\n");
        std::string rows = input.substr(0, split), damage = split == std::string::npos ? "" : input.substr(split + 2);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        size_t at = 0;
        while (at < rows.size()) {
            size_t end = rows.find('\n', at);
            std::string row = rows.substr(at, end == std::string::npos ? end : end - at);
            at = end == std::string::npos ? rows.size() : end + 1;
            size_t space = row.find(' ');
            if (space == std::string::npos) continue;
            size_t k = size_t(std::atoi(row.c_str())) % std::size(keys);
            std::string sql = "INSERT OR REPLACE INTO prefs VALUES(?1, " + row.substr(space + 1) + ")";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, keys[k], -1, SQLITE_STATIC);
                sqlite3_step(st);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        if (!damage.empty()) {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            size_t size = fs::file_size(path);
            size_t where = (size_t(uint8_t(damage[0])) * 131 + size_t(uint8_t(damage.back()))) % size;
            f.seekp(std::streamoff(where));
            f.write(damage.data(), std::streamsize(std::min(damage.size(), size - where)));
        }
        fuzz::FirstLine first;
        engine::Prefs p;
        bool opened = p.Open(path);
        bool movedAside = false;
        for (const auto& e : fs::directory_iterator(dir))
            movedAside = movedAside || e.path().filename().string().find(".damaged-") != std::string::npos;
        if (damage.empty()) {
            EXPECT_TRUE(opened);
            EXPECT_FALSE(movedAside) << "a healthy file was moved aside";
            EXPECT_EQ(p.GetInt("kept"), 1);
        }
        for (const char* k : keys) {
            float f = p.GetFloat(k, 1.5f);
            EXPECT_TRUE(std::isfinite(f) || std::isinf(f));
            (void)p.GetInt(k, 7);
            (void)p.GetString(k, "d");
            (void)p.Has(k);
        }
        p.SetInt("after", 5);
        EXPECT_TRUE(p.Flush() || !opened);
        EXPECT_EQ(p.GetInt("after"), 5);
        return std::string(movedAside ? "aside " : opened ? "open " : "memory ") + first.Get();
    };
    fuzz::Run("prefs", fs::path(__FILE__).parent_path() / "fuzz" / "prefs", next, attempt);
    engine::Log::SetConsole(true);
    fs::remove_all(dir);
    fs::remove(templatePath);
}

}  // namespace
