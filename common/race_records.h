// What race to start (RaceConfig) and how the player's race ended (RaceResult). Both are plain
// heap records: whoever makes one fills it and hands it on; receivers keep the shared pointer.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RaceConfig {
    int laps = 2;
    int aiCount = 3;
    int difficulty = 1;  // 0 easy ("KOLAY"), 1 normal ("NORMAL"), 2 hard ("ZOR")
    int stage = 0;       // index into the stage catalogue
    int timeOfDay = 2;   // index into the time-of-day presets
    bool league = false;
    bool tutorial = false;
    bool net = false;
    std::string carId;   // a trial of a locked car; empty = the selected car
    int weather = 0;     // 0 sunny, 1 rain, 2 fog, 3 snow
    int leagueRace = 0;
};

struct RaceResult {
    static constexpr int MaxDrivers = 32;
    using Places = std::array<int, MaxDrivers>;

    int position = 0;  // from 1
    int count = 0;
    float time = 0;
    float bestLap = 0;  // 0 = none
    int points = 0;
    int bonusPoints = 0;
    int positionPoints = 0;
    int leaguePoints = 0;
    Places driverPlaces = NewPlaces();  // by championship driver number; absent drivers keep 10
    bool newBest = false;
    bool league = false;
    bool fastestLap = false;
    bool net = false;
    bool forfeited = false;
    int cup = 0;  // 0 none, 1 gold, 2 silver, 3 bronze
    std::vector<std::string> standings;  // LAN races: one line per car, best first

    static Places NewPlaces();

    // The cup of a place: gold to bronze for the first three of at least two cars, unless forfeited.
    static int CupFor(int position, int count, bool forfeited);
    // The player's best lap is the race's fastest when it exists and no other car's is strictly lower.
    static bool IsFastestLap(float playerBest, std::span<const float> otherBests, bool forfeited);
    // Fills cup, fastestLap and points from position, count, bestLap, positionPoints, bonusPoints and
    // forfeited; a forfeit zeroes every reward.
    void Score(std::span<const float> otherBests);
    // A LAN standings line: "1.   NAME   01:23.2", "?" for an empty name, "ÇIKTI" for no finish.
    static std::string StandingLine(int place, std::string_view name, bool finished, float time);
};

using RaceConfigPtr = std::shared_ptr<RaceConfig>;
using RaceResultPtr = std::shared_ptr<RaceResult>;
