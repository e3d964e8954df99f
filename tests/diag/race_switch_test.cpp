// The "-race" switch: its six fields, what bad input falls back to, and the lines a finished race logs.
#include "diag/race_switch.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "progress/profile.h"

namespace {

TEST(RaceSwitch, ReadsStageLapsComputerCarsTimeOfDayWeatherAndDifficulty) {
    // The fields go by position and six different meanings share plain integers, so the order is
    // the whole contract. League and car id have no field and stay at no league and an empty id.
    RaceConfigPtr c = RaceSwitch::Parse("3,2,9,1,2,0");
    EXPECT_EQ(c->stage, 3);
    EXPECT_EQ(c->laps, 2);
    EXPECT_EQ(c->aiCount, 9);
    EXPECT_EQ(c->timeOfDay, 1);
    EXPECT_EQ(c->weather, 2);
    EXPECT_EQ(c->difficulty, 0);
    EXPECT_FALSE(c->league);
    EXPECT_TRUE(c->carId.empty());
}

TEST(RaceSwitch, BadOrMissingFieldsKeepTheDefaultsAndSaySo) {
    struct Case {
        const char* text;
        int stage, laps, ai, tod, weather, difficulty, warnings;
    };
    // The expected fallbacks come from a default-constructed config, so the table stays right if a
    // default changes.
    const RaceConfig d;
    // Each missing, empty or unreadable field costs one warning: "5,3" lacks four, and
    // "5,x,4,,1,2" has one unreadable and one empty. "3.5" is refused as a whole rather than read
    // as 3. In the last row the extra seventh field gives the single warning, while -2 and 7 pass
    // without one.
    const Case cases[] = {
        {"", d.stage, d.laps, d.aiCount, d.timeOfDay, d.weather, d.difficulty, 6},
        {"5,3", 5, 3, d.aiCount, d.timeOfDay, d.weather, d.difficulty, 4},
        {"5,x,4,,1,2", 5, d.laps, 4, d.timeOfDay, 1, 2, 2},
        {"5,3.5,4,1,1,2", 5, d.laps, 4, 1, 1, 2, 1},
        {"-2,1,0,0,0,7,9", -2, 1, 0, 0, 0, 7, 1},  // ranges are the race's to clamp; a seventh is ignored
    };
    for (const Case& c : cases) {
        int warnings = 0;
        // Only warnings with the RACE| prefix count. The hook refers to this iteration's counter,
        // so it is removed straight after the parse, before the counter goes out of scope.
        int hook = engine::Log::AddHook([&](engine::LogLevel l, std::string_view line) {
            if (l == engine::LogLevel::Warning && line.starts_with("RACE|")) ++warnings;
        });
        RaceConfigPtr r = RaceSwitch::Parse(c.text);
        engine::Log::RemoveHook(hook);
        EXPECT_EQ(r->stage, c.stage) << c.text;
        EXPECT_EQ(r->laps, c.laps) << c.text;
        EXPECT_EQ(r->aiCount, c.ai) << c.text;
        EXPECT_EQ(r->timeOfDay, c.tod) << c.text;
        EXPECT_EQ(r->weather, c.weather) << c.text;
        EXPECT_EQ(r->difficulty, c.difficulty) << c.text;
        EXPECT_EQ(warnings, c.warnings) << c.text;
    }
}

TEST(RaceSwitch, TheFinishedLinesCarryTheResultAndTheProfile) {
    engine::Engine e;
    RaceResult r;
    r.position = 2;
    r.count = 10;
    r.time = 153.416f;
    r.bestLap = 75.1f;
    r.points = 8;
    r.positionPoints = 7;
    r.fastestLap = true;
    r.cup = 2;
    // Two of the ten places are set, the first and the last; the eight between them come out as 10
    // in the detail line.
    r.driverPlaces[0] = 1;
    r.driverPlaces[9] = 2;
    // Times are rounded to two decimals, 153.416 to 153.42, and flags are written as 0 or 1.
    EXPECT_EQ(RaceSwitch::FinishedLine(r),
              "RACE|finished pos=2/10 time=153.42 best=75.10 points=8 cup=2 forfeited=0");
    EXPECT_EQ(RaceSwitch::DetailLine(r),
              "RACE|detail fastest=1 placepoints=7 bonus=0 places=1,10,10,10,10,10,10,10,10,2");
    Profile::AddRace();
    Profile::AddPoints(8);
    // Cup 2 lands in the second of the three counters, hence cups=0,1,0. AddRace alone adds no
    // win.
    Profile::AddCup(2);
    // The best lap is put straight into the engine's preferences, and ProfileLine reads it back
    // from there.
    e.prefs.SetFloat("BestLap", 75.1f);
    EXPECT_EQ(RaceSwitch::ProfileLine(), "RACE|profile races=1 wins=0 points=8 cups=0,1,0 bestlap=75.10");
}

}  // namespace
