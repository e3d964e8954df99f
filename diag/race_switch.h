// The "-race STAGE,LAPS,AI,TOD,WEATHER,DIFF" switch: the race the game starts once the menu is up, and
// the "RACE|finished ..." line it logs when the player's race ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/race_records.h"

class RaceManager;

struct RaceSwitch {
    static bool Requested();
    // The race the text names. A missing or unreadable field keeps RaceConfig's default, with a
    // warning that says which.
    static RaceConfigPtr Parse(std::string_view text);
    // The race after "-race"; none when the switch is absent.
    static RaceConfigPtr FromArgs();
    // "RACE|finished pos=2/10 time=153.42 best=75.10 points=8 cup=2 forfeited=0"
    static std::string FinishedLine(const RaceResult& r);
    // What the finished line leaves out, for checking a run against the scoring rules:
    // "RACE|detail fastest=0 placepoints=0 bonus=0 places=3,5,1,..." (places by driver number, up to
    // the highest number in the race) and the profile after it,
    // "RACE|profile races=1 wins=0 points=0 cups=0,0,0 bestlap=74.47".
    static std::string DetailLine(const RaceResult& r);
    static std::string ProfileLine();
    // One line per computer car of the race, at the player's finish, to see how they coped with the
    // surface: "RACE|car grid=3 laps=1 best=104.20 putbacks=0" (best 0: no lap completed yet).
    static std::vector<std::string> CarLines(const RaceManager& race);
};
