// The championship as the menus show it, read from League.
#include "ui/menu/season_view.h"

#include <algorithm>

#include "progress/league.h"

// Copies the League's present state into one plain struct, so a menu draws from values read in a
// single call.
SeasonView SeasonView::Read() {
    SeasonView v;
    v.season = League::Season();
    v.raceIndex = League::RaceIndex();
    v.raceCount = League::RaceCount();
    v.over = League::SeasonOver();
    v.seasonCar = League::SeasonCar();
    v.difficulty = League::Difficulty();
    v.playerRank = League::PlayerRank();
    // When raceIndex has reached raceCount, the clamp falls back to the last race: 20 of 20 asks
    // for race 19.
    const League::Race next = League::GetRace(std::clamp(v.raceIndex, 0, v.raceCount - 1));
    v.stage = next.stage;
    v.laps = next.laps;
    v.timeOfDay = next.timeOfDay;
    return v;
}
