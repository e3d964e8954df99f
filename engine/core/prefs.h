// The persistent key/value store behind settings, the profile and the championship: one SQLite file,
// typed values, changes batched until Flush. A damaged file never stops the game; it is kept aside.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Not thread-safe: one owner (the main thread) talks to it.
class Prefs {
public:
    Prefs();   // an in-memory store (":memory:"), always usable
    ~Prefs();  // flushes, then closes
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Opens (or creates) the store at path, after flushing and closing the current one; values of the
    // current store are not carried over. Only a file SQLite calls not a database or corrupt (or one
    // that is not our table) is moved aside (renamed to "<path>.damaged-YYYYMMDD-HHMMSS", with its
    // -wal/-shm siblings), a fresh store is created in its place and one warning says so. Anything else
    // (an I/O error, a full disk, a read-only file, a folder in the way) leaves the file as it is: what
    // can be read of it is read, changes wait in memory and each Flush tries to write them into it.
    // A file another process holds, or one that cannot be read at all, gives a store in memory only,
    // with one error line. Returns false only when it had to fall back to memory.
    bool Open(const std::string& path);
    const std::string& Path() const { return path_; }  // "" for in-memory

    // A value stored with another type than asked for reads as the default.
    int GetInt(std::string_view key, int def = 0) const;
    float GetFloat(std::string_view key, float def = 0) const;
    std::string GetString(std::string_view key, std::string_view def = "") const;
    void SetInt(std::string_view key, int v);
    void SetFloat(std::string_view key, float v);  // NaN is refused (SQLite would store it as NULL)
    void SetString(std::string_view key, std::string_view v);
    bool Has(std::string_view key) const;
    void Delete(std::string_view key);
    void DeleteAll();

    // Commits every change since the last flush in one transaction. Returns false (and logs) on failure;
    // the game goes on and the changes stay pending for the next flush.
    bool Flush();

private:
    struct Removed {};
    struct View;
    // A change not yet committed. Kept beside the SQLite transaction because SQLite rolls a transaction
    // back by itself on some errors (a full disk, I/O errors); this copy lets the next Flush replay it.
    using Change = std::variant<Removed, int, double, std::string>;
    using Pending = std::map<std::string, Change, std::less<>>;
    enum class Opened { Ok, Damaged, Failed };

    Opened TryOpen(const std::string& path, std::string& why, int busyMs, int* code);
    bool OpenReadOnly(const std::string& path);
    void Hold(const std::string& path);
    bool Reattach();
    bool OpenMemory();
    void Detach();
    void Close();
    void OutOfRange(std::string_view key, std::string_view what) const;
    bool Prepare();
    template <class F>
    auto Look(std::string_view key, F&& use) const;
    void Record(std::string_view key, Change change);
    void ClearPending();
    bool Apply(std::string_view key, const Change& change);
    bool Begin();
    bool Exec(sqlite3_stmt* stmt);
    void Fail(std::string_view what);

    sqlite3* db_ = nullptr;
    std::string path_;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;

    Pending pending_;
    std::vector<Pending::node_type> spare_;  // flushed nodes, reused so a steady flush allocates nothing
    bool cleared_ = false;  // DeleteAll since the last flush: keys not in pending_ are gone
    bool inTxn_ = false;    // the SQLite transaction is open and holds everything in pending_
    bool replay_ = false;   // SQLite lost (part of) pending_; the next Flush rebuilds it from pending_
    mutable bool readFailing_ = false;  // one line per run of failing reads, not one per frame
    mutable bool readOutOfRange_ = false;  // one line per store for values beyond their type
    bool busy_ = false;   // the last write found the file held by someone else: no busy wait for now
    std::string held_;    // the file that could not be written: changes wait, each Flush tries again
};

}  // namespace engine
