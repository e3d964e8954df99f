// The profile over the preference store: keys, defaults, the daily counters and the best-lap text.
#include "progress/profile.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

engine::Prefs& Store() {
    return engine::Engine::Current().prefs;
}

// A damaged value is reported once per key while the engine runs, not on every read of a screen.
struct DamageReported : engine::Service {
    explicit DamageReported(engine::Engine&) {}
    std::set<std::string, std::less<>> keys;
};

// Inserting the key decides whether to log, so later damage under the same key stays silent even
// when the text differs.
void WarnOnce(const std::string& key, std::string_view what) {
    if (!engine::Engine::Current().Get<DamageReported>().keys.insert(key).second) return;
    engine::Log::Warn("PROFILE|{} {}", key, what);
}

// A count that never goes below 0; a stored negative one is damage and reads as 0.
int Count(const std::string& key) {
    int v = Store().GetInt(key, 0);
    if (v < 0) {
        WarnOnce(key, fmt::format("holds {}, below 0; reading 0", v));
        return 0;
    }
    return v;
}

// Callers add in long long and come back to int here, so one more on a count of INT_MAX stays at
// INT_MAX instead of overflowing.
int Saturated(long long v) {
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The flush covers the whole store, so values set just before with a plain SetInt go out together
// with this one.
void Write(const std::string& key, int v) {
    Store().SetInt(key, v);
    Store().Flush();
}

// Starts from what Count reads, so a damaged -5 is warned about and then replaced by 1.
void Increment(const std::string& key) {
    Write(key, Saturated((long long)Count(key) + 1));
}

std::string Key(std::string_view prefix, std::string_view rest) {
    std::string k(prefix);
    k += rest;
    return k;
}

std::string Key(std::string_view prefix, int n) {
    return Key(prefix, std::to_string(n));
}

// An index past the end takes the last entry. A negative one would turn into a huge size_t, so
// callers must rule it out first, as PaintNeed does.
int TableAt(const auto& table, int index) {
    return table[size_t(std::min(index, int(table.size()) - 1))];
}

// Zero passes as well; only amounts below 0 are logged and refused.
bool Positive(int n, const char* op) {
    if (n >= 0) return true;
    engine::Log::Warn("PROFILE|{}({}) with a negative amount; ignored", op, n);
    return false;
}

// Reads a stored lap time: the ordinary float syntax, blanks around it allowed.
bool ParseTime(std::string_view s, float& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // from_chars accepts a leading minus but no plus, so the plus is taken off by hand.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    // The number must use up the whole text: "61.5x" parses as 61.5 but fails here because the x
    // is left over.
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

// ---- Points and results ----

int Profile::Points() {
    return Count("points");
}
int Profile::Spent() {
    return Count("spent");
}
int Profile::Wins() {
    return Count("wins");
}
int Profile::Races() {
    return Count("races");
}
int Profile::LeagueTitles() {
    return Count("titles");
}

// The balance is derived on each call and not stored: AddPoints raises one count, TryUpgrade
// raises the other. Should the spent count be the larger, it reads as 0.
int Profile::Balance() {
    return std::max(0, Saturated((long long)Points() - Spent()));
}

void Profile::AddPoints(int n) {
    if (!Positive(n, "AddPoints")) return;  // the career's points only grow
    Write("points", Saturated((long long)Points() + n));
}

void Profile::AddWin() {
    Increment("wins");
}
void Profile::AddRace() {
    Increment("races");
}
void Profile::AddTitle() {
    Increment("titles");
}

int Profile::Cups(int kind) {
    return Count(Key("cup", kind));
}
void Profile::AddCup(int kind) {
    Increment(Key("cup", kind));
}

// ---- Stunt points ----

int Profile::StuntPoints() {
    return Count("stunt");
}

// The total is taken as at least the points in hand, so a store with 40 stunt points and no total
// yet reads 40.
int Profile::StuntTotal() {
    return std::max(Count("stunt.total"), StuntPoints());
}

void Profile::AddStunt(int n) {
    if (!Positive(n, "AddStunt")) return;
    // The total has to be raised before the points in hand, because StuntTotal falls back on them.
    // With 40 points, no stored total and n = 10 this gives 50 and 50; in the other order the
    // total would count the 10 twice and become 60.
    Store().SetInt("stunt.total", Saturated((long long)StuntTotal() + n));
    Write("stunt", Saturated((long long)StuntPoints() + n));
}

// Takes points back from both counts, each stopping at 0. With a total of 100, 5 in hand and n =
// 20, the result is 80 and 0; the missing 15 are not carried as a debt. A negative n changes
// neither count.
void Profile::CancelStunt(int n) {
    n = std::max(n, 0);
    Store().SetInt("stunt.total", std::max(0, StuntTotal() - n));
    Write("stunt", std::max(0, StuntPoints() - n));
}

// Lowers only the points in hand. StuntTotal keeps its stored value, so spending does not move a
// paint further from its unlock. A refusal writes nothing, and spending exactly what is there is
// allowed.
bool Profile::SpendStunt(int n) {
    if (!Positive(n, "SpendStunt")) return false;  // spending less than nothing would mint points
    int have = StuntPoints();
    if (have < n) return false;
    Write("stunt", have - n);
    return true;
}

// ---- Paints and liveries ----

int Profile::PaintNeed(bool body, int index) {
    // A negative index is the "none chosen" of ReadPaint and needs no points.
    if (index < 0) return 0;
    return body ? TableAt(BodyCost, index) : TableAt(TrimCost, index);
}

// Returns 0 when the paint may be used, otherwise the stunt total it takes to unlock it. The need
// is a threshold and is not deducted. Although it reads like a query, the first call that finds
// the threshold reached writes to the store and flushes.
int Profile::PaintCost(bool body, int index) {
    int need = PaintNeed(body, index);
    if (need == 0) return 0;
    // Ownership is checked before the total, so an owned paint stays free after CancelStunt has
    // pushed the total below its need.
    if (Store().GetInt(Key(body ? "own.b." : "own.t.", index), 0) == 1) return 0;
    if (StuntTotal() < need) return need;
    // Owned for good from here on, even if a forfeit later takes stunt points back.
    OwnPaint(body, index);
    return 0;
}

void Profile::OwnPaint(bool body, int index) {
    Write(Key(body ? "own.b." : "own.t.", index), 1);
}

namespace {
// A missing key and a stored -1 both mean that no paint is chosen, so neither is reported; only
// values below -1 are. No upper limit is applied here.
int ReadPaint(std::string_view prefix, std::string_view car) {
    std::string key = Key(prefix, car);
    int v = Store().GetInt(key, -1);
    if (v < -1) {
        WarnOnce(key, fmt::format("holds {}; reading -1 (none chosen)", v));
        return -1;
    }
    return v;
}
}  // namespace

int Profile::GetBodyPaint(std::string_view car) {
    return ReadPaint("paint.body.", car);
}
int Profile::GetTrimPaint(std::string_view car) {
    return ReadPaint("paint.trim.", car);
}

void Profile::SetPaint(std::string_view car, int body, int trim) {
    // Left unflushed on purpose of order: the Write of the trim that follows flushes both halves
    // of the choice.
    Store().SetInt(Key("paint.body.", car), body);
    Write(Key("paint.trim.", car), trim);
}

int Profile::GetLivery(std::string_view car) {
    return Count(Key("livery.", car));
}

void Profile::SetLivery(std::string_view car, int index) {
    Write(Key("livery.", car), index);
}

// ---- Daily allowances ----

std::chrono::year_month_day Profile::Today() {
    // When set, localDate replaces the system clock for everything that depends on the day.
    if (localDate) return localDate();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, so a tm_mon of 0 must become month 1.
    return std::chrono::year{local.tm_year + 1900} / std::chrono::month{unsigned(local.tm_mon + 1)} /
           std::chrono::day{unsigned(local.tm_mday)};
}

// The padding keeps the keys of different days apart: unpadded, month 1 day 11 and month 11 day 1
// would both end in 111.
std::string Profile::DateText(std::chrono::year_month_day d) {
    return fmt::format("{:04}{:02}{:02}", int(d.year()), unsigned(d.month()), unsigned(d.day()));
}

// With the day inside the key, a new day finds no count and reads 0, so the allowance renews at
// local midnight without a reset step.
std::string Profile::ChestKey() {
    return "chest." + DateText(Today());
}

int Profile::ChestLeft() {
    return std::max(0, ChestPerDay - Count(ChestKey()));
}

// Counts and pays without looking at ChestLeft, so the caller has to ask that first.
void Profile::ChestOpened() {
    // The key is built once, so the count is read and written under the same day even if midnight
    // passes in between.
    std::string key = ChestKey();
    Store().SetInt(key, Saturated((long long)Count(key) + 1));
    AddStunt(ChestReward);  // flushes both
}

std::string Profile::PaintAdKey() {
    return "paintad." + DateText(Today());
}

int Profile::PaintAdLeft() {
    return std::max(0, PaintAdPerDay - Count(PaintAdKey()));
}

void Profile::PaintAdWatched() {
    std::string key = PaintAdKey();
    // Set without a flush; the Write at the end of AddStunt carries it out.
    Store().SetInt(key, Saturated((long long)Count(key) + 1));
    AddStunt(PaintAdReward);
}

// ---- Career statistics ----

int Profile::PlaceCount(int place) {
    // Bucket 10 collects tenth place and everything behind it, matching the cap in RecordRace.
    return Count(Key("career.place.", std::clamp(place, 1, 10)));
}
int Profile::PlaceSum() {
    return Count("career.placesum");
}
int Profile::BestPlace() {
    // 0 means that no race has been recorded yet, since RecordRace stores places from 1 up.
    return Count("career.best");
}

float Profile::DriveTime() {
    float t = Store().GetFloat("career.time", 0);
    // The finite test is needed beside the sign test: comparing NaN with 0 is false, so NaN would
    // otherwise pass and spoil every later sum.
    if (!std::isfinite(t) || t < 0) {
        WarnOnce("career.time", fmt::format("holds {}; reading 0", t));
        return 0;
    }
    return t;
}

int Profile::CarRaces(std::string_view car) {
    return Count(Key("career.car.", car));
}

// Updates the place bucket, place sum, best place, car count and drive time, with a single flush
// at the end. The count behind Races is not touched; AddRace raises that one.
void Profile::RecordRace(int place, std::string_view car, float seconds) {
    if (place < 1) {
        // A place of 0 would read as "no best place yet" and a negative one would lower the sum.
        engine::Log::Warn("PROFILE|RecordRace with place {}; counted as 1", place);
        place = 1;
    }
    if (!std::isfinite(seconds)) {
        engine::Log::Warn("PROFILE|RecordRace with a race time that is not a number; counted as 0");
        seconds = 0;
    }
    engine::Prefs& p = Store();
    // Only the bucket is capped: place 12 counts in bucket 10 but adds the full 12 to the place
    // sum.
    std::string placeKey = Key("career.place.", std::min(place, 10));
    p.SetInt(placeKey, Saturated((long long)Count(placeKey) + 1));
    p.SetInt("career.placesum", Saturated((long long)PlaceSum() + place));
    int best = BestPlace();
    if (best == 0 || place < best) p.SetInt("career.best", place);
    std::string carKey = Key("career.car.", car);
    p.SetInt(carKey, Saturated((long long)Count(carKey) + 1));
    // A negative time adds nothing, so the stored drive time cannot shrink here.
    p.SetFloat("career.time", DriveTime() + std::max(0.0f, seconds));
    p.Flush();
}

// ---- Identity and selection ----

bool Profile::HasName() {
    // Tells a stored name from the default, which PlayerName returns in either case without a
    // difference.
    return Store().Has("player.name");
}

std::string Profile::PlayerName() {
    return Store().GetString("player.name", DefaultName);
}

void Profile::SetPlayerName(std::string_view name) {
    Store().SetString("player.name", name);
    Store().Flush();
}

std::string Profile::SelectedCar() {
    return Store().GetString("car.selected", DefaultCar);
}

void Profile::SetSelectedCar(std::string_view car) {
    Store().SetString("car.selected", car);
    Store().Flush();
}

// ---- Best laps ----

std::string Profile::FormatScores(const std::vector<Score>& scores) {
    // Each entry is name, bar, time, semicolon, as in "PILOT|61.5;". The time text reads back as
    // the same float, so laps do not drift when AddScore parses and rewrites the list.
    std::string out;
    for (const Score& s : scores) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, s.time);  // shortest exact text
        out += s.name;
        out += '|';
        out.append(buf, ec == std::errc() ? end : buf);
        out += ';';
    }
    return out;
}

// Keeps the entries in text order and counts the unusable ones, which a caller may ignore by
// passing null for skipped.
std::vector<Profile::Score> Profile::ParseScores(std::string_view text, int* skipped) {
    std::vector<Score> out;
    int bad = 0;
    size_t start = 0;
    // A closing semicolon leaves start equal to the size; that last round yields an empty piece,
    // which is skipped and not counted as damage.
    while (start <= text.size()) {
        size_t stop = text.find(';', start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view piece = text.substr(start, stop - start);
        start = stop + 1;
        if (piece.empty()) continue;
        // Splits at the last bar, so "A|B|61.5" gives the name "A|B" and the time 61.5.
        size_t bar = piece.rfind('|');
        float time = 0;
        // Only laps above 0 are ever stored; anything else is damage, and would stay first for good.
        if (bar == std::string_view::npos || bar == 0 || !ParseTime(piece.substr(bar + 1), time) ||
            !std::isfinite(time) || time <= 0) {
            ++bad;
            continue;
        }
        out.push_back({std::string(piece.substr(0, bar)), time});
    }
    if (skipped) *skipped = bad;
    return out;
}

std::vector<Profile::Score> Profile::Scores(std::string_view stage) {
    std::string key = Key("hs.", stage);
    int bad = 0;
    std::vector<Score> scores = ParseScores(Store().GetString(key, ""), &bad);
    if (bad > 0) WarnOnce(key, fmt::format("has {} damaged best-lap entries; skipped", bad));
    return scores;
}

// Reads the list, adds the lap, sorts, cuts and writes it back whole. Damaged entries, which
// Scores leaves in the store, disappear with this rewrite.
void Profile::AddScore(std::string_view stage, std::string_view name, float time) {
    if (!std::isfinite(time)) {
        engine::Log::Warn("PROFILE|best lap on {} is not a number; ignored", stage);
        return;
    }
    if (time <= 0) return;
    std::vector<Score> scores = Scores(stage);
    std::string clean(name);
    // Both characters are separators of the stored text; left in a name, a semicolon would cut the
    // entry in two.
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return c == ';' || c == '|'; }, ' ');
    scores.push_back({std::move(clean), time});
    // The new lap sits last before the stable sort, so on equal times the older lap keeps its
    // place, and in a full list the newcomer is the one cut.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const Score& a, const Score& b) { return a.time < b.time; });
    if (scores.size() > size_t(MaxScores)) scores.resize(size_t(MaxScores));
    Store().SetString(Key("hs.", stage), FormatScores(scores));
    Store().Flush();
}

// ---- Upgrades ----

std::string Profile::UpKey(std::string_view car, int type) {
    // Car "Dakar" and type 2 give "up.Dakar.2".
    return Key("up.", car) + "." + std::to_string(type);
}

int Profile::GetLevel(std::string_view car, int type) {
    std::string key = UpKey(car, type);
    int v = Store().GetInt(key, 0);
    if (v < 0 || v > MaxLevel) {
        int c = std::clamp(v, 0, MaxLevel);
        WarnOnce(key, fmt::format("holds {}, outside 0..{}; reading {}", v, MaxLevel, c));
        return c;
    }
    return v;
}

int Profile::UpgradeCost(int level) {
    // Indexed by the level being left: going from 0 to 1 costs the first entry.
    return Costs[size_t(std::clamp(level, 0, int(Costs.size()) - 1))];
}

// Pays by raising the spent count, not by lowering the career points. A balance equal to the cost
// is enough, and a refusal leaves the store unchanged.
bool Profile::TryUpgrade(std::string_view car, int type) {
    int level = GetLevel(car, type);
    if (level >= MaxLevel) return false;
    int cost = UpgradeCost(level);
    if (Balance() < cost) return false;
    // Not flushed alone, so that the price and the new level go out in the one flush below.
    Store().SetInt("spent", Saturated((long long)Spent() + cost));
    Write(UpKey(car, type), level + 1);
    return true;
}
