// The "-leaguetest" job of the smoke test: a new season, then three championship races each given up
// to the menu, with the season's race index logged before, just after and a while after each give-up.
#pragma once

#include "engine/core/routine.h"

class GameFlow;
class SmokeTest;

struct LeagueForfeit {
    static constexpr int Rounds = 3;
    static engine::Routine Job(SmokeTest& smoke, GameFlow& flow);
};
