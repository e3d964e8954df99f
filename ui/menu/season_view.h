// What the menus show of the championship: the season's number, progress, the player's rank, the
// season car and the next race. The menus read it through MenuUI::readSeason (tests give their own).
#pragma once

#include <string>

struct SeasonView {
    int season = 1;
    int raceIndex = 0;  // races done = index of the next race
    int raceCount = 20;
    bool over = false;
    int playerRank = 1;
    std::string seasonCar;  // empty: not fixed yet
    // The next race (meaningful while the season is not over); stage -1 when it cannot be told.
    int stage = -1;
    int laps = 2;
    int timeOfDay = 0;
    int difficulty = 1;

    // From the championship.
    static SeasonView Read();
};
