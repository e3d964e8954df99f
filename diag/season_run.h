// The "-seasontest" job of the smoke test: a whole championship season raced through the game flow's
// own championship start, the autopilot in the player's car, every race's result and the standings it
// leaves logged, so that a test can score the season again from the log. A season of this job's field
// already under way (a run that was stopped) is continued at its next race.
#pragma once

#include <string>

#include "engine/core/routine.h"

class GameFlow;
class MenuUI;
class SmokeTest;
struct RaceResult;

struct SeasonRun {
    // The fullest field over the shortest season.
    static constexpr int Opponents = 19;
    static constexpr int Races = 13;

    static engine::Routine Job(SmokeTest& smoke, GameFlow& flow);
    // "0:17,5:12,...": every driver number with its season points, leader first.
    static std::string StandingsText();
    // "3,1,2,...": each driver's place in a race, by driver number.
    static std::string PlacesText(const RaceResult& r, int drivers);
    // A new season of this job's field through the championship menu's own setup step, as a player
    // sets it up; false when a button it needs is not there.
    static bool SetUpSeason(MenuUI& menu);
};
