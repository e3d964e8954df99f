// The championship over the preference store: the settings and their ranges, the stage order and its
// repair, the drawn field, scoring and the turn of the season. A stored value out of its range is
// damage: it is read as the nearest sound value with one log line per key, and never written back,
// so a later fix of the store loses nothing.
#include "progress/league.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "progress/profile.h"
#include "world/stages.h"
#include "world/time_of_day.h"

namespace {

// What the championship keeps per engine: the parsed stage order (with the text it came from, so that
// a store changed underneath is read again), the generator of orders and names, and the keys whose
// damage has been reported.
struct LeagueState : engine::Service {
    explicit LeagueState(engine::Engine&) {
        rng.Seed(uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
    }
    std::string orderText;
    std::vector<std::string> order;
    engine::Rng rng;
    std::set<std::string, std::less<>> reported;
};

LeagueState& State() {
    return engine::Engine::Current().Get<LeagueState>();
}

engine::Prefs& Store() {
    return engine::Engine::Current().prefs;
}

void WarnOnce(const std::string& key, std::string_view what) {
    if (!State().reported.insert(key).second) return;
    engine::Log::Warn("LEAGUE|{} {}", key, what);
}

std::string Key(std::string_view prefix, int n) {
    return fmt::format("{}{}", prefix, n);
}

// A stored integer that must lie in lo..hi: outside it reads as the nearest end, with one line.
int Ranged(const std::string& key, int def, int lo, int hi) {
    int v = Store().GetInt(key, def);
    if (v >= lo && v <= hi) return v;
    int c = std::clamp(v, lo, hi);
    if (hi == INT_MAX)
        WarnOnce(key, fmt::format("holds {}, below {}; reading {}", v, lo, c));
    else
        WarnOnce(key, fmt::format("holds {}, outside {}..{}; reading {}", v, lo, hi, c));
    return c;
}

void Write(const std::string& key, int v) {
    Store().SetInt(key, v);
    Store().Flush();
}

int Saturated(long long v) {
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int MaxRaces() {
    return Stages::Count;
}

bool KnownStage(std::string_view id) {
    return std::any_of(Stages::All.begin(), Stages::All.end(), [&](const StageDef& s) { return s.id == id; });
}

// Why a stored order cannot be used, or empty when it can.
std::string OrderFault(const std::vector<std::string>& ids) {
    if (ids.size() != size_t(Stages::Count))
        return fmt::format("has {} stages, not {}", ids.size(), Stages::Count);
    std::set<std::string_view> seen;
    for (const std::string& id : ids) {
        if (!KnownStage(id)) return fmt::format("names \"{}\", not a stage", id);
        if (!seen.insert(id).second) return fmt::format("names \"{}\" twice", id);
    }
    return {};
}

std::vector<std::string> SplitOrder(std::string_view text) {
    std::vector<std::string> ids;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) ids.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

std::string JoinOrder(const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty()) text += ',';
        text += id;
    }
    return text;
}

int Wrap(int i, int n) {
    int m = i % n;
    return m < 0 ? m + n : m;
}

}  // namespace

int League::RaceCount() {
    return Ranged("lg.races", MaxRaces(), MinRaces, MaxRaces());
}

int League::Opponents() {
    // Never written outside the settings' range, but the first season's nine lie below it.
    return Ranged("lg.opp", DefaultOpponents, 1, MaxOpponents);
}

int League::RaceIndex() {
    return Ranged("lg.race", 0, 0, INT_MAX);
}

int League::Season() {
    return Ranged("lg.season", 1, 1, INT_MAX);
}

int League::LastRank() {
    return Ranged("lg.lastrank", 0, 0, INT_MAX);
}

std::string League::SeasonCar() {
    return Store().GetString("lg.car", "");
}

int League::PendingRaces() {
    return Ranged("league.races", MaxRaces(), MinRaces, MaxRaces());
}

void League::SetPendingRaces(int n) {
    Write("league.races", std::clamp(n, MinRaces, MaxRaces()));
}

int League::PendingOpponents() {
    return Ranged("league.opp", DefaultPendingOpponents, MinOpponents, MaxOpponents);
}

void League::SetPendingOpponents(int n) {
    Write("league.opp", std::clamp(n, MinOpponents, MaxOpponents));
}

int League::Difficulty() {
    return Ranged("league.difficulty", DefaultDifficulty, 0, 2);
}

void League::SetDifficulty(int d) {
    Write("league.difficulty", std::clamp(d, 0, 2));
}

int League::PointsFor(int place) {
    return Table[size_t(std::clamp(place - 1, 0, 9))];
}

int League::Points(int driver) {
    return Ranged(Key("lg.pts", driver), 0, 0, INT_MAX);
}

int League::LastPlace(int driver) {
    return Ranged(Key("lg.last", driver), 0, 0, INT_MAX);
}

std::string League::NameOf(int driver) {
    if (driver == PlayerIndex()) return Profile::PlayerName();
    if (driver >= 0 && driver < Opponents()) {
        std::string key = Key("lg.n", driver);
        if (!Store().Has(key)) {
            DrawNames();
        } else if (Store().GetString(key, "").empty()) {
            engine::Log::Warn("LEAGUE|{} holds no name; the field is drawn again", key);
            DrawNames();
        }
        return Store().GetString(key, "PILOT");
    }
    return std::string(NamePool[size_t(Wrap(driver, int(NamePool.size())))]);
}

void League::DrawNames() {
    std::vector<std::string_view> pool(NamePool.begin(), NamePool.end());
    engine::Rng& rng = State().rng;
    for (int i = 0; i < DriverCount() - 1 && !pool.empty(); ++i) {
        size_t pick = size_t(rng.Range(0, int(pool.size())));
        Store().SetString(Key("lg.n", i), pool[pick]);
        pool.erase(pool.begin() + std::ptrdiff_t(pick));
    }
    Store().Flush();
}

void League::BuildOrder() {
    std::vector<std::string> ids;
    for (const StageDef& s : Stages::All) ids.emplace_back(s.id);
    std::vector<std::string_view> starts;
    for (std::string_view d : DesertStarts)
        if (KnownStage(d)) starts.push_back(d);

    engine::Rng& rng = State().rng;
    std::string first =
        starts.empty() ? ids.front() : std::string(starts[size_t(rng.Range(0, int(starts.size())))]);
    ids.erase(std::find(ids.begin(), ids.end(), first));
    for (int n = int(ids.size()); n >= 2; --n) std::swap(ids[size_t(n - 1)], ids[size_t(rng.Range(0, n))]);
    ids.insert(ids.begin(), first);

    LeagueState& st = State();
    st.order = std::move(ids);
    st.orderText = JoinOrder(st.order);
    Store().SetString("lg.order", st.orderText);
    Store().Flush();
}

void League::EnsureOrder() {
    LeagueState& st = State();
    std::string text = Store().GetString("lg.order", "");
    if (st.order.size() == size_t(Stages::Count) && text == st.orderText) return;
    std::vector<std::string> ids = SplitOrder(text);
    if (text.empty()) {
        BuildOrder();  // a season that never had an order: nothing to report
        return;
    }
    if (std::string fault = OrderFault(ids); !fault.empty()) {
        // Also what a catalogue change does to an order stored by an older game.
        engine::Log::Warn("LEAGUE|stored stage order {}; drawing a new order", fault);
        BuildOrder();
        return;
    }
    st.order = std::move(ids);
    st.orderText = std::move(text);
}

std::vector<std::string> League::Order() {
    EnsureOrder();
    return State().order;
}

int League::StageIndexAt(int i) {
    EnsureOrder();
    const std::vector<std::string>& order = State().order;
    const std::string& id = order[size_t(Wrap(i, int(order.size())))];
    for (int s = 0; s < Stages::Count; ++s)
        if (Stages::All[size_t(s)].id == id) return s;
    return 0;
}

League::Race League::GetRace(int i) {
    Race r;
    r.stage = StageIndexAt(i);
    r.laps = Wrap(i, 3) == 2 ? 3 : 2;
    // Over the time-of-day presets: alternating, shifted by one every five races.
    const int presets = int(TimeOfDay::All.size());
    const int fifths = i >= 0 ? i / 5 : -((-i + 4) / 5);  // rounded down for a negative i too
    r.timeOfDay = Wrap(2 * i + fifths, presets);
    r.difficulty = Difficulty();
    r.weather = WeatherPlan[size_t(Wrap(i, int(WeatherPlan.size())))];
    return r;
}

std::vector<int> League::Standings() {
    int count = DriverCount();
    std::vector<int> order(static_cast<size_t>(count));
    std::vector<int> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        order[size_t(i)] = i;
        points[size_t(i)] = Points(i);
    }
    // The player has the highest number, so "lower number first" also puts every opponent on equal
    // points ahead of the player.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (points[size_t(a)] != points[size_t(b)]) return points[size_t(a)] > points[size_t(b)];
        return a < b;
    });
    return order;
}

int League::PlayerRank() {
    std::vector<int> s = Standings();
    auto it = std::find(s.begin(), s.end(), PlayerIndex());
    return 1 + int(it - s.begin());
}

int League::Submit(std::span<const int> places, int bonus) {
    if (SeasonOver()) {
        // Counting it would move the season past its end and could award its title twice.
        engine::Log::Warn("LEAGUE|a race handed in after the season's last race; not counted");
        return 0;
    }
    if (bonus < 0) {
        engine::Log::Warn("LEAGUE|negative bonus {} ignored", bonus);
        bonus = 0;
    }
    const int count = DriverCount(), player = PlayerIndex();
    constexpr int absent = 10;
    for (int i = 0; i < count; ++i) {
        int place = size_t(i) < places.size() ? places[size_t(i)] : absent;
        long long pts = (long long)Points(i) + PointsFor(place) + (i == player ? bonus : 0);
        Store().SetInt(Key("lg.pts", i), Saturated(pts));
        Store().SetInt(Key("lg.last", i), std::max(place, 0));
    }
    Store().SetInt("lg.race", Saturated((long long)RaceIndex() + 1));
    if (SeasonOver()) {
        int rank = PlayerRank();
        Store().SetInt("lg.lastrank", rank);
        if (rank == 1) Profile::AddTitle();  // flushes the store with everything above
    }
    Store().Flush();
    int mine = size_t(player) < places.size() ? places[size_t(player)] : absent;
    return bonus + PointsFor(mine);
}

void League::LockSeasonCar() {
    if (!SeasonCar().empty()) return;
    Store().SetString("lg.car", Profile::SelectedCar());
    Store().Flush();
}

void League::NewSeason() {
    const int oldRace = RaceIndex();
    Store().SetString("lg.car", Profile::SelectedCar());
    // Both fields are cleared: a smaller new field must not inherit the dropped drivers' points should
    // it grow again, and a larger one must not start from an older season's.
    auto clear = [](int drivers) {
        for (int i = 0; i < drivers; ++i) {
            Store().SetInt(Key("lg.pts", i), 0);
            Store().SetInt(Key("lg.last", i), 0);
        }
    };
    clear(DriverCount());
    Store().SetInt("lg.opp", PendingOpponents());
    Store().SetInt("lg.races", PendingRaces());
    clear(DriverCount());
    DrawNames();
    BuildOrder();
    if (oldRace > 0) Store().SetInt("lg.season", Saturated((long long)Season() + 1));
    Store().SetInt("lg.race", 0);
    Store().Flush();
}
