// The championship as its keys in the preference store describe it, for the menus.
#include "ui/menu/season_view.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "race/race_league.h"
#include "world/stages.h"
#include "world/time_of_day.h"

SeasonView SeasonView::Read() {
    engine::Prefs& store = engine::Engine::Current().prefs;
    SeasonView v;
    v.season = store.GetInt("lg.season", 1);
    v.raceIndex = store.GetInt("lg.race", 0);
    v.raceCount = RaceLeague::RaceCount();
    v.over = v.raceIndex >= v.raceCount;
    v.seasonCar = RaceLeague::SeasonCar();
    v.difficulty = std::clamp(store.GetInt("league.difficulty", 1), 0, 2);

    // Rank: points highest first; on equal points every opponent ranks ahead of the player.
    const int player = RaceLeague::PlayerIndex();
    const int mine = store.GetInt("lg.pts" + std::to_string(player), 0);
    int ahead = 0;
    for (int i = 0; i < player; ++i)
        if (store.GetInt("lg.pts" + std::to_string(i), 0) >= mine) ++ahead;
    v.playerRank = ahead + 1;

    // The next race, from the stored stage order; a damaged order leaves the stage untold.
    const int i = std::max(v.raceIndex, 0);
    v.laps = i % 3 == 2 ? 3 : 2;
    v.timeOfDay = (2 * i + i / 5) % int(TimeOfDay::All.size());
    const std::string order = store.GetString("lg.order", "");
    std::vector<std::string_view> ids;
    for (size_t at = 0; at <= order.size();) {
        size_t comma = std::min(order.find(',', at), order.size());
        if (comma > at) ids.emplace_back(order.data() + at, comma - at);
        at = comma + 1;
    }
    if (int(ids.size()) == Stages::Count) {
        std::string_view id = ids[size_t(i % Stages::Count)];
        for (int k = 0; k < Stages::Count; ++k)
            if (Stages::All[size_t(k)].id == id) v.stage = k;
    }
    return v;
}
