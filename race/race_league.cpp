// RaceLeague: the championship's keys as the race reads them.
#include "race/race_league.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "progress/profile.h"

namespace {
// Turns places into points and reads the season's settings from the preference store afresh on
// each call, keeping no copy of its own.
engine::Prefs& Store() {
    return engine::Engine::Current().prefs;
}
}  // namespace

int RaceLeague::PointsFor(int place) {
    return Table[size_t(std::clamp(place - 1, 0, 9))];
}

int RaceLeague::PlayerIndex() {
    return Store().GetInt("lg.opp", DefaultOpponents);
}

int RaceLeague::RaceCount() {
    return std::clamp(Store().GetInt("lg.races", MaxRaces), MinRaces, MaxRaces);
}

std::string RaceLeague::SeasonCar() {
    return Store().GetString("lg.car", "");
}

void RaceLeague::LockSeasonCar() {
    // A car already stored stays, so calling this again at later races changes nothing.
    if (!SeasonCar().empty()) return;
    Store().SetString("lg.car", Profile::SelectedCar());
    Store().Flush();
}
