// A championship race through the real game flow, headless on the flat stage: the season's next race
// is what starts, the autopilot drives it to the finish, and the season records it once.
#include <gtest/gtest.h>

#include <numeric>

#include "common/game_settings.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "race/race_manager.h"

namespace {

class LeagueRace : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Args::Set({"-flat"});
        GameSettings::ResetFields();
        RaceManager::DebugAutopilot = RaceManager::Pilot::On;
        e.time.fastClock = 1.0f / 60;
        GameBootstrap::Init(e);
        flow = GameFlow::Instance;
        ASSERT_NE(flow, nullptr);
        ASSERT_TRUE(e.RunUntil([this] { return flow->InMenu(); }, 600));
    }
    void TearDown() override {
        RaceManager::DebugAutopilot = RaceManager::Pilot::Off;
        engine::Args::Set(std::vector<std::string>{});
    }

    engine::Engine e;
    GameFlow* flow = nullptr;
};

TEST_F(LeagueRace, TheSeasonsNextRaceIsDrivenToTheFinishAndRecordedOnce) {
    League::SetPendingOpponents(10);
    League::SetPendingRaces(13);
    League::SetDifficulty(0);
    League::NewSeason();
    const League::Race next = League::GetRace(0);

    flow->StartLeague();
    ASSERT_TRUE(flow->cfg);
    const RaceConfig& c = *flow->cfg;
    EXPECT_TRUE(c.league);
    EXPECT_EQ(c.leagueRace, 0);
    EXPECT_EQ(c.aiCount, 10);
    EXPECT_EQ(c.stage, next.stage);
    EXPECT_EQ(c.laps, next.laps);
    EXPECT_EQ(c.timeOfDay, next.timeOfDay);
    EXPECT_EQ(c.weather, next.weather);
    EXPECT_EQ(c.difficulty, 0);
    EXPECT_EQ(flow->RestartsLeft(), 1);
    EXPECT_EQ(flow->DebugCfg(), "league=True idx=0 stage=" + std::to_string(next.stage));

    // A second tap while the race loads changes nothing.
    flow->StartLeague();
    EXPECT_EQ(flow->cfg.get(), &c);

    ASSERT_TRUE(e.RunUntil([this] { return flow->DebugLast != nullptr; }, 30000)) << flow->DebugInfo();
    const RaceResult& r = *flow->DebugLast;
    ASSERT_EQ(r.count, 11);
    EXPECT_TRUE(r.league);
    EXPECT_FALSE(r.forfeited);

    const int me = League::PlayerIndex();
    EXPECT_EQ(League::RaceIndex(), 1);
    EXPECT_EQ(r.leaguePoints, League::PointsFor(r.position) + (r.fastestLap ? 1 : 0));
    EXPECT_EQ(League::Points(me), r.leaguePoints);
    EXPECT_EQ(League::LastPlace(me), r.position);
    EXPECT_EQ(League::SeasonCar(), Profile::SelectedCar());
    // Eleven drivers took the places 1 to 11 between them: 32 points in all, and the fastest lap's one.
    int all = 0;
    std::vector<int> places;
    for (int d = 0; d < League::DriverCount(); ++d) {
        all += League::Points(d);
        places.push_back(League::LastPlace(d));
    }
    EXPECT_EQ(all, 32 + (r.fastestLap ? 1 : 0));
    std::sort(places.begin(), places.end());
    std::vector<int> expected(11);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(places, expected);

    // The same race's result handed in again is not counted a second time.
    std::vector<std::string> warnings;
    int hook = engine::Log::AddHook([&](engine::LogLevel l, std::string_view line) {
        if (l == engine::LogLevel::Warning && line.starts_with("LEAGUE|")) warnings.emplace_back(line);
    });
    RaceResult again = r;
    flow->RecordLeagueRace(again);
    engine::Log::RemoveHook(hook);
    EXPECT_EQ(League::RaceIndex(), 1);
    EXPECT_EQ(League::Points(me), r.leaguePoints);
    EXPECT_EQ(warnings.size(), 1u);

    // From the result screen, the next race of the season.
    flow->StartLeague();
    EXPECT_EQ(flow->cfg->leagueRace, 1);
    EXPECT_EQ(flow->cfg->stage, League::GetRace(1).stage);
    ASSERT_TRUE(e.RunUntil([this] { return flow->InRace() && !flow->busy; }, 600));
}

TEST_F(LeagueRace, NothingStartsOnceTheSeasonIsOver) {
    League::SetPendingRaces(13);
    League::NewSeason();
    e.prefs.SetInt("lg.race", 13);
    ASSERT_TRUE(League::SeasonOver());
    flow->StartLeague();
    EXPECT_EQ(flow->cfg, nullptr);
    for (int i = 0; i < 10; ++i) e.Frame(0);
    EXPECT_TRUE(flow->InMenu());
}

}  // namespace
