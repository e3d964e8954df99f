// The screens around a race through the real game flow, headless on the flat stage: giving up from
// the pause screen during the countdown and to the menu in a championship race, a result that
// arrives while the pause screen is up, the back key on the pause, give-up and result screens, and a
// LAN race that goes on under its pause screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/game_settings.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "net/net.h"
#include "progress/league.h"
#include "race/race_manager.h"
#include "ui/menu/menu_ui.h"

namespace {

class RaceScreensFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        engine::Args::Set({"-flat"});
        GameSettings::ResetFields();
        e.time.fastClock = 1.0f / 60;
        GameBootstrap::Init(e);
        flow = GameFlow::Instance;
        ASSERT_NE(flow, nullptr);
        ASSERT_TRUE(e.RunUntil([this] { return flow->InMenu(); }, 600));
        menu = flow->DebugMenu();
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override { engine::Args::Set(std::vector<std::string>{}); }

    void Race() {
        flow->DebugStartRace(0, 1, 2, 2, 0, 1);
        ASSERT_TRUE(e.RunUntil([this] { return flow->InRace() && !flow->busy; }, 600));
    }
    void BackKey() {
        e.input.ReportDown(engine::Key::Back);
        e.Frame(1.0f / 60);
        e.input.ReportUp(engine::Key::Back);
        e.Frame(1.0f / 60);
    }
    engine::Button* Tile(std::string_view text) {
        engine::Node* n = menu->pauseP->Find("Tile_" + std::string(text));
        return n ? n->GetComponent<engine::Button>() : nullptr;
    }

    engine::Engine e;
    GameFlow* flow = nullptr;
    MenuUI* menu = nullptr;
};

TEST_F(RaceScreensFlow, GivingUpDuringTheCountdownShowsTheForfeitWithoutAnOffer) {
    Race();
    RaceManager* r = flow->race.Get();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->state, RaceManager::State::Countdown);

    // The back key pauses the countdown and freezes the game clock; again, it resumes.
    BackKey();
    ASSERT_EQ(flow->state, GameFlow::State::Paused);
    EXPECT_EQ(menu->ShownName(), "pause");
    EXPECT_EQ(e.time.timeScale, 0);
    BackKey();
    EXPECT_EQ(flow->state, GameFlow::State::Race);
    EXPECT_EQ(menu->ShownName(), "none");

    // Paused again, the give-up card is open: the back key closes it and the pause stays.
    BackKey();
    ASSERT_EQ(flow->state, GameFlow::State::Paused);
    ASSERT_NE(menu->pauseFinish, nullptr);
    ASSERT_TRUE(menu->pauseFinish->GetNode().ActiveInHierarchy());
    menu->pauseFinish->Click();
    ASSERT_TRUE(menu->loseCard->ActiveInHierarchy());
    BackKey();
    EXPECT_FALSE(menu->loseCard->ActiveInHierarchy());
    EXPECT_EQ(flow->state, GameFlow::State::Paused);

    menu->pauseFinish->Click();
    menu->loseYes->Click();
    ASSERT_TRUE(e.RunUntil([this] { return menu->ShownName() == "result"; }, 600));
    ASSERT_TRUE(flow->DebugLast);
    EXPECT_TRUE(flow->DebugLast->forfeited);
    EXPECT_EQ(flow->DebugLast->points, 0);
    EXPECT_EQ(e.time.timeScale, 1);
    EXPECT_FALSE(menu->bonusCard->ActiveInHierarchy());
    EXPECT_EQ(menu->resLeague->text, "YARIŞ KAYBEDİLDİ  ·  PUAN İPTAL");
    // The back key on the result screen leaves it where it is.
    BackKey();
    EXPECT_EQ(menu->ShownName(), "result");
}

TEST_F(RaceScreensFlow, AResultArrivingUnderThePauseEndsThePause) {
    Race();
    BackKey();
    ASSERT_EQ(flow->state, GameFlow::State::Paused);
    // The race ends underneath (as a LAN race can, time running on beneath the pause screen).
    flow->race.Get()->FinishLast();
    EXPECT_EQ(flow->state, GameFlow::State::Race);
    EXPECT_EQ(e.time.timeScale, 1);
    ASSERT_TRUE(e.RunUntil([this] { return menu->ShownName() == "result"; }, 600)) << menu->ShownName();
    BackKey();
    EXPECT_EQ(menu->ShownName(), "result");
    EXPECT_NE(flow->state, GameFlow::State::Paused);
}

TEST_F(RaceScreensFlow, GivingUpToTheMenuInAChampionshipRaceCountsInTheSeason) {
    League::SetPendingOpponents(10);
    League::SetPendingRaces(13);
    League::NewSeason();
    flow->StartLeague();
    ASSERT_TRUE(e.RunUntil([this] { return flow->InRace() && !flow->busy; }, 600));
    e.RunUntil([] { return false; }, 120);  // into the race

    flow->Pause();
    ASSERT_EQ(menu->ShownName(), "pause");
    EXPECT_EQ(menu->pauseRestartLabel->text, "YENİDEN BAŞLAT  1/1");
    Tile("ANA MENÜ")->Click();
    ASSERT_TRUE(menu->loseCard->ActiveInHierarchy());
    EXPECT_TRUE(menu->loseThenMenu);
    menu->loseYes->Click();
    ASSERT_TRUE(e.RunUntil([this] { return flow->InMenu(); }, 600));
    EXPECT_NE(menu->ShownName(), "result") << "straight to the menu, no result screen";
    EXPECT_EQ(League::RaceIndex(), 1);
    EXPECT_EQ(League::LastPlace(League::PlayerIndex()), League::DriverCount());
    EXPECT_EQ(League::Points(League::PlayerIndex()), 0);
    ASSERT_TRUE(flow->DebugLast);
    EXPECT_TRUE(flow->DebugLast->forfeited);
}

TEST_F(RaceScreensFlow, TheChampionshipRestartIsCountedOnThePauseScreen) {
    League::SetPendingRaces(13);
    League::NewSeason();
    flow->StartLeague();
    ASSERT_TRUE(e.RunUntil([this] { return flow->InRace() && !flow->busy; }, 600));
    flow->Pause();
    menu->pauseRestart->Click();
    ASSERT_TRUE(e.RunUntil([this] { return flow->InRace() && !flow->busy; }, 600));
    flow->Pause();
    EXPECT_EQ(menu->pauseRestartLabel->text, "YENİDEN BAŞLAT  0/1");
    EXPECT_FALSE(menu->pauseRestart->IsInteractable());
    // The sample result the diagnostics show goes through the same screen.
    ASSERT_TRUE(flow->DebugResult);
    flow->DebugResult(false);
    EXPECT_EQ(menu->ShownName(), "result");
    EXPECT_EQ(menu->resPos->text, "2.");
}

TEST_F(RaceScreensFlow, ALanRaceGoesOnUnderThePauseAndEndsOnTheLanResult) {
    // A room of this phone alone whose datagrams go nowhere: the start arrives as from the lobby.
    Net::interfaces = [] { return std::vector<engine::NetInterface>{}; };
    Net& lan = Net::Ensure();
    lan.sendHook = [](const engine::Endpoint&, std::string_view) {};
    ASSERT_TRUE(lan.Host(0, 1, 2, 0, 0));
    lan.StartRace();
    ASSERT_TRUE(e.RunUntil([this] { return flow->InRace() && !flow->busy; }, 600));
    ASSERT_TRUE(flow->cfg && flow->cfg->net);

    flow->Pause();
    EXPECT_EQ(flow->state, GameFlow::State::Paused);
    EXPECT_EQ(menu->ShownName(), "pause");
    EXPECT_FLOAT_EQ(e.time.timeScale, 1);
    EXPECT_FALSE(e.gameAudioPaused);
    const double before = e.time.gameTime;
    const double physics = e.time.fixedTime;
    e.Frame(1.0f / 60);
    e.Frame(1.0f / 60);
    EXPECT_GT(e.time.gameTime, before) << "the race clock runs under the pause";
    EXPECT_GT(e.time.fixedTime, physics) << "and so do the cars";
    EXPECT_FALSE(menu->pauseRestart->GetNode().ActiveInHierarchy());
    EXPECT_FALSE(menu->pauseFinish->GetNode().ActiveInHierarchy());
    EXPECT_EQ(menu->pauseWarn->text, "Yarıştan çıkarsan sonuncu sayılırsın.");
    flow->Resume();
    EXPECT_EQ(flow->state, GameFlow::State::Race);

    // The LAN form of the result: the standings with the cars that did not finish, nothing to
    // double, no points and no button to race again.
    flow->DebugResult(true);
    EXPECT_EQ(menu->ShownName(), "result");
    const std::string& stand = menu->resStand->text;
    EXPECT_EQ(std::count(stand.begin(), stand.end(), '\n'), 3) << stand;
    EXPECT_NE(stand.find("ÇIKTI"), std::string::npos) << stand;
    EXPECT_TRUE(stand.ends_with("ÇIKTI")) << "the cars without a finish come last: " << stand;
    EXPECT_FALSE(menu->bonusCard->ActiveInHierarchy());
    EXPECT_FALSE(menu->resPtsTile->ActiveSelf());
    EXPECT_FALSE(menu->resBtn1->GetNode().ActiveSelf());
    EXPECT_EQ(menu->resLeague->text, "");
    Net::interfaces = engine::ListInterfaces;
}

}  // namespace
