// The preference store on SQLite: opening with damage recovery, typed reads and writes, and flushing
// with a replayable copy of the pending changes.
#include "engine/core/prefs.h"

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace engine {

// What a key holds, seen without copying; text points into SQLite or pending_ and lives only as long
// as the call that hands it out.
struct Prefs::View {
    enum Kind { None, Int, Real, Text, Other } kind = None;
    int64_t i = 0;
    double d = 0;
    std::string_view s;
};

namespace {

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
// A second process (a stale game instance) may hold the file briefly; longer than this and we would
// rather start in memory than freeze the first frame.
constexpr int kBusyMs = 250;
// One oversized value must not fail every later flush; SQLite's own limit is far above any setting.
constexpr size_t kMaxBytes = size_t(1) << 28;
// Enough for the keys a game touches between two flushes; a rare huge batch is not hoarded.
constexpr size_t kSpareNodes = 64;

// Binding an empty string_view can hand SQLite a null pointer, which it stores as NULL, not "".
const char* Text(std::string_view s) { return s.data() ? s.data() : ""; }

// Keys come from game code and saves; keep log lines readable whatever they hold.
std::string Shown(std::string_view key) {
    constexpr size_t kMax = 64;
    std::string out = key.size() > kMax ? std::string(key.substr(0, kMax)) + "..." : std::string(key);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return out;
}

std::string_view Where(const std::string& path) {
    return path.empty() ? std::string_view(":memory:") : std::string_view(path);
}

std::string Describe(sqlite3* db, int rc) {
    return fmt::format("{} ({})", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

// Only SQLite's own word that the bytes are not a store moves a file aside. Everything else (an I/O
// error, a full disk, a lock, a read-only file, no permission) says nothing about the bytes, and a
// good file moved aside over it would look to the player like lost progress.
bool MeansDamaged(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return true;
        default: return false;
    }
}

// "Not now": another process holds the file, so a read of it cannot be trusted to be whole.
bool MeansBusy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// Only plain files are ours to rename; a folder, a device or a pipe given as the path stays put.
bool Movable(const std::string& path) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    return !ec && (fs::is_regular_file(st) || fs::is_symlink(st));
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Runs a statement of the open checks to the end; the first column of the first row goes to first.
int Run(sqlite3* db, const char* sql, std::string* first = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (bool gotFirst = false; rc == SQLITE_OK;) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        if (rc != SQLITE_ROW) break;
        rc = SQLITE_OK;
        if (first && !gotFirst) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            *first = t ? t : "";
            gotFirst = true;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

// The table must be exactly what this code writes: a TEXT key and an untyped value column, because a
// typed value column would silently convert what we store.
bool RightShape(sqlite3* db, std::string& why) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(
        db, "SELECT type FROM sqlite_master WHERE name = 'prefs' COLLATE NOCASE AND type <> 'trigger'", -1,
        &stmt, nullptr);
    int objects = 0;
    bool table = false;
    while (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        ++objects;
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        table = t && std::string_view(t) == "table";
    }
    sqlite3_finalize(stmt);
    if (objects == 0) return true;  // a new or empty file: the table gets created
    if (objects != 1 || !table) {
        why = "\"prefs\" is not a table";
        return false;
    }
    rc = sqlite3_prepare_v2(db, "SELECT name, upper(type), pk FROM pragma_table_info('prefs')", -1, &stmt,
                            nullptr);
    int columns = 0;
    bool good = rc == SQLITE_OK;
    while (good && sqlite3_step(stmt) == SQLITE_ROW) {
        auto col = [&](int i) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return std::string_view(t ? t : "");
        };
        int pk = sqlite3_column_int(stmt, 2);
        if (columns == 0) good = col(0) == "key" && col(1) == "TEXT" && pk == 1;
        if (columns == 1) good = col(0) == "value" && col(1).empty() && pk == 0;
        ++columns;
    }
    sqlite3_finalize(stmt);
    if (!good || columns != 2) {
        why = "the prefs table has the wrong columns";
        return false;
    }
    return true;
}

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
    return buf;
}

const char* const kSiblings[] = {"-wal", "-shm", "-journal"};

bool AnyExists(const std::string& base) {
    if (Exists(base)) return true;
    for (const char* s : kSiblings)
        if (Exists(base + s)) return true;
    return false;
}

// Renames the file and its journals to "<path>.damaged-<stamp>[-n]" so SQLite never pairs an old
// journal with the fresh file, and the old bytes stay there for whoever wants them back.
bool MoveAside(const std::string& path, std::string& aside, std::string& why) {
    std::string base = path + ".damaged-" + Stamp();
    aside = base;
    for (int n = 2; AnyExists(aside); ++n) {
        if (n > 100) {
            why = "too many damaged copies already";
            return false;
        }
        aside = fmt::format("{}-{}", base, n);
    }
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    for (const char* s : kSiblings) {
        if (!Exists(path + s)) continue;
        fs::rename(path + s, aside + s, ec);
        if (ec) {
            // Left behind, the journal would be replayed into the fresh file; put everything back.
            why = fmt::format("{}: {}", path + s, ec.message());
            std::error_code back;
            for (const char* t : kSiblings)
                if (Exists(aside + t)) fs::rename(aside + t, path + t, back);
            fs::rename(aside, path, back);
            return false;
        }
    }
    return true;
}

}  // namespace

Prefs::Prefs() { OpenMemory(); }

Prefs::~Prefs() {
    Flush();
    Close();
}

bool Prefs::Open(const std::string& path) {
    Flush();
    Close();
    // SQLite would take "" as a private temporary file; neither is a place to keep settings.
    if (path.empty() || path == ":memory:") {
        if (path.empty()) Log::Error("PREFS|no path given; settings stay in memory");
        return OpenMemory() && !path.empty();
    }
    std::string why;
    int code = SQLITE_OK;
    Opened opened = TryOpen(path, why, kBusyMs, &code);
    if (opened == Opened::Ok) {
        path_ = path;
        if (sqlite3_db_readonly(db_, "main") == 1) {
            Hold(path);
            Log::Warn("PREFS|{} is read-only; its settings are read, and changes wait in memory until it "
                      "can be written",
                      path);
        }
        return true;
    }
    if (opened == Opened::Damaged && Movable(path)) {
        std::string aside, moveWhy, freshWhy;
        if (!MoveAside(path, aside, moveWhy)) {
            Log::Error("PREFS|{} is damaged ({}) and could not be moved aside ({}); settings stay in memory",
                       path, why, moveWhy);
        } else if (TryOpen(path, freshWhy, kBusyMs, nullptr) != Opened::Ok) {
            Log::Error("PREFS|{} was damaged ({}) and is kept as {}, but a fresh store failed ({}); "
                       "settings stay in memory",
                       path, why, aside, freshWhy);
        } else {
            path_ = path;
            Log::Warn("PREFS|{} was damaged ({}); kept it as {} and started a fresh store", path, why, aside);
            return true;
        }
        OpenMemory();
        return false;
    }
    // Nothing says the file is bad: it stays as it is. What can be read of it is read, and the changes
    // wait to be written into it; a file held by someone else cannot be read whole, so the game runs
    // from memory and never writes changes made on top of defaults over the player's file.
    if (opened == Opened::Failed && !MeansBusy(code) && OpenReadOnly(path)) {
        Hold(path);
        Log::Error("PREFS|cannot write {} ({}); its settings are read, and changes wait in memory until it "
                   "can be written",
                   path, why);
        return true;
    }
    Log::Error("PREFS|cannot open {} ({}); it is left as it is and settings stay in memory", path, why);
    OpenMemory();
    return false;
}

void Prefs::Hold(const std::string& path) {
    held_ = path;
    replay_ = true;  // every change waits in pending_ until the file opens for writing
}

bool Prefs::OpenReadOnly(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    auto attempt = [&](const std::string& name, int flags) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        std::string check, shape;
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            rc = Run(db, "SELECT count(*) FROM sqlite_master");
        }
        if (rc == SQLITE_OK) rc = Run(db, "PRAGMA quick_check(1)", &check);
        if (rc == SQLITE_OK && check == "ok" && RightShape(db, shape)) {
            db_ = db;
            if (Prepare()) return true;
            db_ = nullptr;
        }
        sqlite3_close_v2(db);
        return false;
    };
    if (attempt(path, SQLITE_OPEN_READONLY)) return true;
    // A read-only WAL store needs its -shm, which a full disk or a read-only folder cannot give.
    // Without a WAL holding commits the main file is the whole store, and "immutable" reads it without
    // locks or side files.
    auto wal = fs::file_size(path + "-wal", ec);
    if (!ec && wal > 0) return false;
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#')
            uri += fmt::format("%{:02x}", static_cast<unsigned char>(c));
        else
            uri += c;
    }
    return attempt(uri + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

bool Prefs::Reattach() {
    std::string path = held_, why;
    Detach();
    int code = SQLITE_OK;
    // No busy wait here: a flush must not stall a frame while someone else holds the file.
    if (TryOpen(path, why, 0, &code) == Opened::Ok) {
        if (sqlite3_db_readonly(db_, "main") != 1) {
            path_ = path;
            held_.clear();
            Log::Info("PREFS|{} can be written again", path);
            return true;
        }
        Detach();
        why = "it is read-only";
    }
    if (!OpenReadOnly(path)) OpenMemory();
    path_ = path;
    Log::Error("PREFS|{} still cannot be written ({}); {} change(s) wait in memory", path, why,
               pending_.size() + (cleared_ ? 1 : 0));
    return false;
}

Prefs::Opened Prefs::TryOpen(const std::string& path, std::string& why, int busyMs, int* code) {
    auto fail = [&](Opened result, sqlite3* db, int rc, std::string text) {
        why = std::move(text);
        if (code) *code = rc;
        sqlite3_close_v2(db);
        return result;
    };
    // A device or a pipe would "work" (writes vanish, reads block) and grow journals next to it; a
    // folder may hold anything of the player's.
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st))
        return fail(Opened::Failed, nullptr, SQLITE_CANTOPEN,
                    fs::is_directory(st) ? "a folder is in the way" : "not a regular file");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        return fail(MeansDamaged(rc) ? Opened::Damaged : Opened::Failed, db, rc, Describe(db, rc));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyMs);
    // Until the file has passed the checks, closing must not checkpoint: the WAL of a damaged store
    // goes aside with it untouched.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // The first read of the file is where a non-database or a broken header shows.
    rc = Run(db, "SELECT count(*) FROM sqlite_master");
    if (rc != SQLITE_OK)
        return fail(MeansDamaged(rc) ? Opened::Damaged : Opened::Failed, db, rc, Describe(db, rc));
    std::string check;
    rc = Run(db, "PRAGMA quick_check(1)", &check);
    if (rc != SQLITE_OK)
        return fail(MeansDamaged(rc) ? Opened::Damaged : Opened::Failed, db, rc, Describe(db, rc));
    if (check != "ok") return fail(Opened::Damaged, db, SQLITE_CORRUPT, "integrity check: " + check);
    std::string shape;
    if (!RightShape(db, shape)) return fail(Opened::Damaged, db, SQLITE_OK, shape);

    std::string mode;
    rc = Run(db, "PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_READONLY) return fail(Opened::Failed, db, rc, Describe(db, rc));
    // NORMAL in WAL mode: a crash of the game loses nothing committed; only a power cut can drop the
    // last commits, and it cannot corrupt the file.
    Run(db, "PRAGMA synchronous=NORMAL");
    rc = Run(db, kCreate);
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_READONLY) return fail(Opened::Failed, db, rc, Describe(db, rc));
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    sqlite3_busy_timeout(db, kBusyMs);

    db_ = db;
    if (!Prepare()) {
        why = Describe(db_, sqlite3_errcode(db_));
        if (code) *code = sqlite3_errcode(db_);
        Detach();
        return Opened::Failed;
    }
    if (sqlite3_db_readonly(db_, "main") != 1 && mode != "wal")
        Log::Warn("PREFS|{} stays in journal mode \"{}\"; flushes will be slower", path, mode);
    return Opened::Ok;
}

bool Prefs::OpenMemory() {
    path_.clear();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = Run(db, kCreate);
    if (rc == SQLITE_OK) {
        db_ = db;
        if (Prepare()) return true;
        rc = sqlite3_errcode(db_);
        db_ = nullptr;
    }
    // Without even SQLite the store still works from pending_; it just never gets saved.
    Log::Error("PREFS|no in-memory store ({}); settings last until the game quits", Describe(db, rc));
    sqlite3_close_v2(db);
    return false;
}

bool Prefs::Prepare() {
    struct {
        sqlite3_stmt** stmt;
        const char* sql;
    } const all[] = {
        {&get_, "SELECT value FROM prefs WHERE key = ?1"},
        {&set_, "INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)"},
        {&delete_, "DELETE FROM prefs WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM prefs"},
        {&begin_, "BEGIN"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (const auto& s : all) {
        if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr) != SQLITE_OK) {
            for (const auto& t : all) {
                sqlite3_finalize(*t.stmt);
                *t.stmt = nullptr;
            }
            return false;
        }
    }
    return true;
}

void Prefs::Detach() {
    for (sqlite3_stmt** s : {&get_, &set_, &delete_, &deleteAll_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    sqlite3_close_v2(db_);  // an open transaction is rolled back; pending_ still holds its changes
    db_ = nullptr;
    inTxn_ = false;
}

void Prefs::Close() {
    Detach();
    path_.clear();
    held_.clear();
    ClearPending();
    cleared_ = replay_ = readFailing_ = readOutOfRange_ = busy_ = false;
}

template <class F>
auto Prefs::Look(std::string_view key, F&& use) const {
    if (auto it = pending_.find(key); it != pending_.end()) {
        View v;
        if (auto* i = std::get_if<int>(&it->second)) v = {View::Int, *i};
        if (auto* d = std::get_if<double>(&it->second)) v = {View::Real, 0, *d};
        if (auto* s = std::get_if<std::string>(&it->second)) v = {View::Text, 0, 0, *s};
        return use(v);
    }
    if (cleared_ || !db_) return use(View{});
    View v;
    int rc = sqlite3_bind_text64(get_, 1, Text(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc == SQLITE_OK) rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) {
        switch (sqlite3_column_type(get_, 0)) {
            case SQLITE_INTEGER: v = {View::Int, sqlite3_column_int64(get_, 0)}; break;
            case SQLITE_FLOAT: v = {View::Real, 0, sqlite3_column_double(get_, 0)}; break;
            case SQLITE_TEXT: {
                auto* t = reinterpret_cast<const char*>(sqlite3_column_text(get_, 0));
                v = {View::Text, 0, 0, std::string_view(t ? t : "", size_t(sqlite3_column_bytes(get_, 0)))};
                break;
            }
            default: v.kind = View::Other;
        }
        readFailing_ = false;
    } else if (rc == SQLITE_DONE) {
        readFailing_ = false;
    } else if (!readFailing_) {
        readFailing_ = true;
        Log::Error("PREFS|{}: reading \"{}\" failed: {}; using defaults until reads work again",
                   Where(path_), Shown(key), Describe(db_, rc));
    }
    auto result = use(v);
    sqlite3_reset(get_);
    sqlite3_clear_bindings(get_);
    return result;
}

void Prefs::OutOfRange(std::string_view key, std::string_view what) const {
    if (readOutOfRange_) return;  // one line per store: a getter may run every frame
    readOutOfRange_ = true;
    Log::Warn("PREFS|{}: \"{}\" holds {}", Where(path_), Shown(key), what);
}

int Prefs::GetInt(std::string_view key, int def) const {
    return Look(key, [&](const View& v) {
        if (v.kind != View::Int) return def;
        if (v.i >= INT_MIN && v.i <= INT_MAX) return int(v.i);
        // Saturated, not the default: a count read as 0 would be written back as 1 over the player's.
        OutOfRange(key, fmt::format("{}, beyond an int; read as the nearest int", v.i));
        return v.i > 0 ? INT_MAX : INT_MIN;
    });
}

float Prefs::GetFloat(std::string_view key, float def) const {
    return Look(key, [&](const View& v) {
        if (v.kind != View::Real) return def;
        // An infinity stored as one reads back as itself; a finite double past the float range would
        // turn into one unasked.
        float f = float(v.d);
        if (std::isfinite(f) || !std::isfinite(v.d)) return f;
        OutOfRange(key, fmt::format("{}, which is no finite float; read as the default", v.d));
        return def;
    });
}

std::string Prefs::GetString(std::string_view key, std::string_view def) const {
    return Look(key, [def](const View& v) { return std::string(v.kind == View::Text ? v.s : def); });
}

bool Prefs::Has(std::string_view key) const {
    return Look(key, [](const View& v) { return v.kind != View::None; });
}

void Prefs::SetInt(std::string_view key, int v) { Record(key, v); }

void Prefs::SetFloat(std::string_view key, float v) {
    if (std::isnan(v)) {
        Log::Warn("PREFS|\"{}\": refusing to store NaN; the old value stays", Shown(key));
        return;
    }
    Record(key, double(v));
}

void Prefs::SetString(std::string_view key, std::string_view v) {
    if (v.size() > kMaxBytes) {
        Log::Error("PREFS|\"{}\": a value of {} bytes is too large to store; the old value stays", Shown(key),
                   v.size());
        return;
    }
    Record(key, std::string(v));
}

void Prefs::Delete(std::string_view key) { Record(key, Removed{}); }

void Prefs::DeleteAll() {
    ClearPending();
    cleared_ = true;
    if (!db_ || replay_) {
        replay_ = true;
        return;
    }
    if (!inTxn_ && !Begin()) return Fail("starting a change");
    if (!Exec(deleteAll_)) Fail("deleting every key");
}

void Prefs::Record(std::string_view key, Change change) {
    if (key.size() > kMaxBytes) {
        Log::Error("PREFS|a key of {} bytes is too long to store; ignored", key.size());
        return;
    }
    auto it = pending_.find(key);
    if (it != pending_.end()) {
        it->second = std::move(change);
    } else if (!spare_.empty()) {
        Pending::node_type node = std::move(spare_.back());
        spare_.pop_back();
        node.key().assign(key);
        node.mapped() = std::move(change);
        it = pending_.insert(std::move(node)).position;
    } else {
        it = pending_.emplace(std::string(key), std::move(change)).first;
    }
    // After a failure SQLite may not hold the earlier changes any more; Flush replays them all.
    if (!db_ || replay_) {
        replay_ = true;
        return;
    }
    if (!inTxn_ && !Begin()) return Fail("starting a change");
    if (!Apply(it->first, it->second)) Fail(fmt::format("saving \"{}\"", Shown(key)));
}

void Prefs::ClearPending() {
    if (spare_.capacity() < kSpareNodes) spare_.reserve(kSpareNodes);
    while (!pending_.empty() && spare_.size() < kSpareNodes) {
        spare_.push_back(pending_.extract(pending_.begin()));
        spare_.back().mapped() = Removed{};  // a spare node must not keep a big string alive
    }
    pending_.clear();
}

bool Prefs::Apply(std::string_view key, const Change& change) {
    sqlite3_stmt* stmt = std::holds_alternative<Removed>(change) ? delete_ : set_;
    int rc = sqlite3_bind_text64(stmt, 1, Text(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc == SQLITE_OK) {
        if (auto* i = std::get_if<int>(&change)) rc = sqlite3_bind_int(stmt, 2, *i);
        if (auto* d = std::get_if<double>(&change)) rc = sqlite3_bind_double(stmt, 2, *d);
        if (auto* s = std::get_if<std::string>(&change))
            rc = sqlite3_bind_text64(stmt, 2, Text(*s), s->size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) {
        sqlite3_clear_bindings(stmt);
        return false;
    }
    return Exec(stmt);
}

bool Prefs::Begin() {
    // A rollback that failed earlier can leave SQLite inside a transaction we no longer trust.
    if (!sqlite3_get_autocommit(db_)) Exec(rollback_);
    inTxn_ = Exec(begin_);
    return inTxn_;
}

bool Prefs::Exec(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

void Prefs::Fail(std::string_view what) {
    // Read the reason before the rollback replaces it.
    int code = sqlite3_extended_errcode(db_);
    std::string reason = Describe(db_, code);
    // Someone else holds the file: the first save waited for it, the next ones fail at once instead of
    // stalling a frame each, until a save goes through.
    if (MeansBusy(code) && !busy_) {
        busy_ = true;
        sqlite3_busy_timeout(db_, 0);
    }
    if (!sqlite3_get_autocommit(db_)) Exec(rollback_);
    inTxn_ = false;
    replay_ = true;
    Log::Error("PREFS|{}: {} failed: {}; {} change(s) kept for the next flush",
               Where(path_), what, reason, pending_.size() + (cleared_ ? 1 : 0));
}

bool Prefs::Flush() {
    if (pending_.empty() && !cleared_) return true;
    if (!held_.empty() && !Reattach()) return false;
    if (!db_) {
        Log::Error("PREFS|no store to flush to; {} change(s) live in memory only", pending_.size());
        return false;
    }
    bool replayed = replay_;
    bool ok = !replay_ || Begin();
    if (ok && replay_ && cleared_) ok = Exec(deleteAll_);
    if (replay_)
        for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) ok = Apply(it->first, it->second);
    if (ok) ok = Exec(commit_);
    if (!ok) {
        Fail("flushing");
        return false;
    }
    if (replayed)
        Log::Info("PREFS|{}: saved {} change(s) held since an earlier failure", Where(path_),
                  pending_.size());
    ClearPending();
    cleared_ = inTxn_ = replay_ = false;
    if (busy_) {
        busy_ = false;
        sqlite3_busy_timeout(db_, kBusyMs);
    }
    return true;
}

}  // namespace engine
