// The game flow's menu side headless: the menus come up after start-up and after every race, with
// the showcase car on the backdrop stage; the menus start races through the flow; the back key pauses
// and resumes races and in the menus does what the screen's "<" does.
#include <gtest/gtest.h>

#include "common/game_settings.h"
#include "common/route_path.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "progress/profile.h"
#include "race/race_manager.h"
#include "ui/menu/menu_ui.h"
#include "ui/menu_music.h"
#include "vehicle/car_controller.h"

namespace {

// Checks that the flow and the menus stay in step: which screen is up, whether the showcase car
// and the music are there, and what the back key does. Boot prepares the player and the stage, the
// Run helpers step frames until the flow settles, and the tests then call MenuUI as a button would
// and read the result from the flow. `flow->screen` names the menu showing, with "none" during a
// race. Anything that decides the first screen or backdrop has to be set before Boot.
class MenuFlow : public ::testing::Test {
  protected:
    engine::Engine e;
    GameFlow* flow = nullptr;

    // `named` stores a player name and marks the how-to as seen, so the menu opens on its main
    // screen; `flat` asks for the built-in ring, so no stage scene is needed.
    void Boot(bool named = true, bool flat = true) {
        engine::Log::SetConsole(false);
        engine::Args::Set(flat ? std::vector<std::string>{"-flat"} : std::vector<std::string>{});
        GameSettings::ResetFields();
        if (named) {
            Profile::SetPlayerName("TEST");
            e.prefs.SetInt("howto.seen", 1);
        }
        e.time.fastClock = 1.0f / 60;
        GameBootstrap::Init(e);
        flow = GameFlow::Instance;
        ASSERT_NE(flow, nullptr);
    }
    void TearDown() override { engine::Args::Set(std::vector<std::string>{}); }
    // Dereferences the flow's menu without a check, so call it only once RunToMenu has succeeded.
    MenuUI& Menu() { return *flow->menu.Get(); }
    // 900 frames at 1/60 s give a condition 15 s of game time; false means it was never met.
    bool Run(const std::function<bool()>& cond, int frames = 900) { return e.RunUntil(cond, frames); }
    bool RunToMenu() { return Run([this] { return flow->InMenu() && !flow->busy; }); }
    bool RunToRace() { return Run([this] { return flow->InRace() && !flow->busy; }); }
    // The key is held through one frame and released in the next, so the press and the release are
    // each seen by a frame of their own.
    void Back() {
        e.input.ReportDown(engine::Key::Back);
        e.Frame(1.0f / 60);
        e.input.ReportUp(engine::Key::Back);
        e.Frame(1.0f / 60);
    }
};

TEST_F(MenuFlow, StartUpEndsOnTheMainMenuWithTheShowcaseCar) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    ASSERT_NE(flow->menu.Get(), nullptr);
    EXPECT_EQ(flow->screen, "main");
    EXPECT_EQ(Menu().ShownName(), "main");
    CarController* car = flow->showcase.Get();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetNode().Name(), "ShowcaseCar");
    // It stands beside route point 22, 7 m to the right of the driving direction.
    RoutePath* route = RoutePath::Instance;
    // Up cross tangent points right: where the tangent is (0, 0, 1) it gives (1, 0, 0), so 7 times
    // it is 7 m along +x. Only x and z are compared below, as the height depends on how the car
    // stands.
    const engine::Vec3 side = route->Point(22) + 7.0f * glm::cross(engine::kUp, route->Tangent(22));
    const engine::Vec3 at = car->GetNode().Position();
    EXPECT_NEAR(at.x, side.x, 0.01);
    EXPECT_NEAR(at.z, side.z, 0.01);
}

TEST_F(MenuFlow, TheFirstBackdropIsTheChampionshipsNextStage) {
    auto saved = MenuUI::readSeason;
    // Stands in for the stored season and reports stage 7, whose id is "harabe". It has to be in
    // place before Boot, because the backdrop is picked during start-up.
    MenuUI::readSeason = [] {
        SeasonView v;
        v.raceIndex = 4;
        v.stage = 7;
        return v;
    };
    std::vector<std::string> loaded;
    e.RegisterScene("Stage_harabe", [&](engine::Scene& s) {
        loaded.push_back("harabe");
        auto* route = s.CreateNode("Route")->AddComponent<RoutePath>();
        for (int i = 0; i < 100; ++i) route->points.push_back({float(i) * 4, 0, 0});
    });
    // Not flat, since "-flat" would build the ring and leave the registered scene unused.
    Boot(true, false);
    ASSERT_TRUE(RunToMenu());
    MenuUI::readSeason = saved;
    EXPECT_EQ(flow->loadedStage, "harabe");
}

TEST_F(MenuFlow, AFirstRunOpensOnTheNameScreen) {
    Boot(false);
    ASSERT_TRUE(RunToMenu());
    EXPECT_EQ(flow->screen, "name");
}

TEST_F(MenuFlow, AQuickRaceFromTheMenuRunsAndTheMenuComesBackAfterIt) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    Menu().StartQuickRace();
    ASSERT_TRUE(RunToRace());
    EXPECT_EQ(flow->screen, "none");  // every menu is hidden in the race
    // The showcase car belongs to the menus; it is gone during the race and there again after the
    // return below.
    EXPECT_EQ(flow->showcase.Get(), nullptr);
    ASSERT_NE(flow->cfg, nullptr);
    EXPECT_EQ(flow->cfg->laps, 2);

    Back();  // pauses
    EXPECT_EQ(flow->state, GameFlow::State::Paused);
    EXPECT_EQ(flow->screen, "pause");
    Back();  // resumes
    EXPECT_EQ(flow->state, GameFlow::State::Race);
    EXPECT_EQ(flow->screen, "none");

    flow->QuitToMenu();
    ASSERT_TRUE(RunToMenu());
    EXPECT_EQ(flow->screen, "main");
    EXPECT_NE(flow->showcase.Get(), nullptr);
}

TEST_F(MenuFlow, TheMenuMusicPlaysInTheMenusAndStopsForARace) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    engine::AudioSource* music = MenuMusic::src.Get();
    // Without the track there is nothing to play, so the test is skipped rather than failed.
    if (!music || !music->clip) GTEST_SKIP() << "no menu track in this build's assets";
    EXPECT_TRUE(music->IsPlaying());
    Menu().StartTraining();
    ASSERT_TRUE(RunToRace());
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_FALSE(music->clip) << "the race holds no menu track in memory";
    EXPECT_TRUE(flow->cfg->tutorial);
    flow->QuitToMenu();
    ASSERT_TRUE(RunToMenu());
    // Asked of the same source as before the race: only its clip was let go, the source itself
    // stayed.
    EXPECT_TRUE(music->IsPlaying());
}

TEST_F(MenuFlow, TheBackKeyInTheMenusIsTheScreensBackButton) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    Menu().ShowFree();
    Back();
    EXPECT_EQ(flow->screen, "racemenu");
    Back();
    EXPECT_EQ(flow->screen, "main");
    // The main screen has nothing behind it, so a further press changes neither the screen nor the
    // state.
    Back();
    EXPECT_EQ(flow->screen, "main");
    EXPECT_EQ(flow->state, GameFlow::State::Menu);
}

TEST_F(MenuFlow, MovingBetweenMainAndFreeKeepsTheShowcaseCar) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    CarController* car = flow->showcase.Get();
    Menu().ShowFree();
    Menu().ShowMain();
    e.Frame(1.0f / 60);
    // The same pointer means the car was kept, not removed and built again on the way.
    EXPECT_EQ(flow->showcase.Get(), car);
}

}  // namespace
