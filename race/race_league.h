// What a race asks of the championship: the player's driver number, the season's length and car, and
// the points for a place. Read straight from the championship's keys in the preference store, so a
// race sees the season exactly as the championship left it.
#pragma once

#include <array>
#include <string>

struct RaceLeague {
    // Points by place: 1st 10, 2nd 7, ... 7th 1, then 0.
    static constexpr std::array<int, 10> Table{10, 7, 5, 4, 3, 2, 1, 0, 0, 0};
    static constexpr int DefaultOpponents = 9;
    static constexpr int MinRaces = 13;
    static constexpr int MaxRaces = 20;

    static int PointsFor(int place);
    // The player is the last driver of the season: driver number = the season's opponent count.
    static int PlayerIndex();
    static int RaceCount();
    static std::string SeasonCar();
    // Fixes the season's car as the selected one, the first time a season race starts.
    static void LockSeasonCar();
};
