// The game flow headless: start-up to the menu, stage loads, the fallback ring, races started,
// restarted, paused and left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/assets.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "engine/ui/canvas.h"
#include "ui/hud_ui.h"
#include "ui/menu/menu_ui.h"
#include "world/stages.h"
#include "common/game_settings.h"
#include "race/race_manager.h"
#include "common/route_path.h"
#include "vehicle/car_input.h"
#include "world/ground.h"

using engine::Engine;

namespace {

// Steps a real engine frame by frame, headless, and checks how GameFlow moves between loading,
// menu, race and pause. A test registers the stage scenes it needs, calls Boot, then runs frames
// until a condition on the flow holds; the scenes come first because start-up itself loads the
// menu's backdrop. Requests such as StartFree, Restart and ToMenu do their work over later frames,
// and `busy` tells that such a routine is under way. The engine is new for each test, while
// arguments, settings and the asset root are static and have to be reset.
class Flow : public ::testing::Test {
protected:
    void Boot(std::vector<std::string> args = {}) {
        engine::Args::Set(std::move(args));
        GameSettings::ResetFields();
        // The season's stage order in catalogue order, so the menu's backdrop (the championship's
        // next stage) is "kum".
        std::string order;
        // The comma goes in only once the string has content, so the list reads "kum,kanyon,..."
        // with none in front.
        for (const StageDef& d : Stages::All) order += (order.empty() ? "" : ",") + std::string(d.id);
        e.prefs.SetString("lg.order", order);
        // Each frame advances the game by 1/60 s whatever the real time taken, so the 600 frames
        // Run allows are 10 s of game time.
        e.time.fastClock = 1.0f / 60;
        GameBootstrap::Init(e);
        flow = GameFlow::Instance;
        // gtest's ASSERT macros need a function returning void, so Boot hands the flow over
        // through the member.
        ASSERT_NE(flow, nullptr);
    }
    // The arguments are process-wide and would otherwise carry a "-flat" into the next test.
    void TearDown() override { engine::Args::Set(std::vector<std::string>{}); }

    // A stage scene with a small route, counting how often it is built.
    void AddStage(const std::string& id) {
        // `id` is captured by value because the builder runs later, when the flow loads the scene
        // and AddStage has long returned.
        e.RegisterScene("Stage_" + id, [this, id](engine::Scene& s) {
            ++builds[id];
            auto* route = s.CreateNode("Route")->AddComponent<RoutePath>();
            // A straight line along x from 0 to 396, one point every 4 units.
            for (int i = 0; i < 100; ++i) route->points.push_back({float(i) * 4, 0, 0});
        });
    }

    bool Run(const std::function<bool()>& cond, int frames = 600) { return e.RunUntil(cond, frames); }
    bool RunToMenu() { return Run([this] { return flow->InMenu(); }); }
    // Waiting for `busy` to clear matters: a request made while the loading routine still runs
    // would be dropped.
    bool RunToRace() { return Run([this] { return flow->InRace() && !flow->busy; }); }

    // Steps the frames itself instead of using Run, to sample the bar after each one. The last
    // sample comes from the frame that made the race ready; if a race is already running the list
    // is empty.
    std::vector<float> ShownUntilRace() {
        std::vector<float> shown;
        for (int i = 0; i < 600 && !(flow->InRace() && !flow->busy); ++i) {
            e.Frame(0);
            shown.push_back(flow->loadShown);
        }
        return shown;
    }

    RaceConfigPtr Config(int stage) {
        auto c = std::make_shared<RaceConfig>();
        c->stage = stage;
        return c;
    }

    // Asks the engine rather than flow->race, so a leftover manager the flow no longer points to
    // is counted too.
    size_t Races() {
        std::vector<RaceManager*> all;
        e.FindComponents(all, true);
        return all.size();
    }

    Engine e;
    // Borrowed from GameFlow::Instance, null until Boot has run; the fixture never deletes it.
    GameFlow* flow = nullptr;
    // Reading an id that was never built inserts 0, which is what the tests for "not built"
    // compare with.
    std::map<std::string, int> builds;
};

TEST_F(Flow, StartsInLoadingAndReachesTheMenuOnTheFirstStage) {
    AddStage("kum");
    Boot();
    EXPECT_EQ(flow->state, GameFlow::State::Loading);
    ASSERT_TRUE(RunToMenu());
    EXPECT_EQ(flow->loadedStage, "kum");
    EXPECT_EQ(builds["kum"], 1);
    EXPECT_FALSE(flow->busy);
    EXPECT_NE(flow->cam.Get(), nullptr);
    EXPECT_EQ(flow->DebugInfo(), "no race");
    EXPECT_EQ(flow->DebugCfg(), "nocfg");
}

TEST_F(Flow, FlatBuildsTheRingEvenWhenTheStageExists) {
    AddStage("kum");
    Boot({"-flat"});
    ASSERT_TRUE(RunToMenu());
    EXPECT_EQ(builds["kum"], 0);
    EXPECT_EQ(flow->loadedStage, "fallback");
    EXPECT_EQ(flow->IndexOfLoaded(), 0);
    RoutePath* route = RoutePath::Instance;
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->Count(), 440);
    EXPECT_FLOAT_EQ(route->worldSize, 800);
    // The ring is centred on the 800 wide world with radius 280: 400 + 280 = 680 at point 0 and
    // 400 - 280 = 120 at point 220, half of the 440 points on. Point 110, a quarter round, has its
    // z at 680, so the route runs from +x towards +z.
    EXPECT_NEAR(route->Point(0).x, 680, 1e-3);
    EXPECT_NEAR(route->Point(110).z, 680, 1e-3);
    EXPECT_NEAR(route->Point(220).x, 120, 1e-3);
    EXPECT_NEAR(glm::length(route->Tangent(0) - engine::Vec3(0, 0, 1)), 0, 1e-3);
    engine::Node* ground = e.Find("TestGround");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->LossyScale(), engine::Vec3(400, 1, 400));
    EXPECT_NE(e.Find("Sun"), nullptr);
    // Cars and the ground probe find the sand anywhere on the 4 km square, and nothing beyond it.
    engine::Vec3 hit;
    EXPECT_TRUE(Ground::Find({1500, 3, -1500}, nullptr, hit));
    EXPECT_NEAR(hit.y, 0, 1e-3);
    EXPECT_FALSE(Ground::Find({2100, 3, 0}, nullptr, hit));

    // Every race runs on the same ring; nothing is built twice.
    flow->StartFree(Config(5));
    ASSERT_TRUE(RunToRace());
    // Comparing pointers shows that the race for stage 5 kept the very route the menu used, not an
    // equal one built anew.
    EXPECT_EQ(RoutePath::Instance, route);
    EXPECT_EQ(flow->loadedStage, "fallback");
}

TEST_F(Flow, AMissingStageSceneFallsBackToTheRing) {
    // No stage scenes at all: not even the stage files the build generates.
    engine::Assets::SetRoot(::testing::TempDir() + "no_stage_files");
    Boot();
    // The outcome is stored first so that the process-wide asset root is put back before
    // ASSERT_TRUE can leave the test.
    bool menu = RunToMenu();
    engine::Assets::SetRoot("");
    ASSERT_TRUE(menu);
    EXPECT_EQ(flow->loadedStage, "fallback");
    ASSERT_NE(RoutePath::Instance, nullptr);
    EXPECT_EQ(RoutePath::Instance->Count(), 440);
}

TEST_F(Flow, RacingOnTheLoadedStageSkipsTheLoadAndJumpsTo093) {
    AddStage("kum");
    Boot();
    ASSERT_TRUE(RunToMenu());
    // A reload would give the stage a new scene handle, so an unchanged one shows the scene
    // stayed.
    int scene = flow->stageScene;

    flow->StartFree(Config(0));
    std::vector<float> shown = ShownUntilRace();
    EXPECT_EQ(builds["kum"], 1);
    EXPECT_EQ(flow->stageScene, scene);
    // While the stage loads, the bar shows 0.55 of the progress: the jump to 0.93 appears as
    // 0.5115, and the 0.05 step of a real load, 0.0275, must not appear at all.
    EXPECT_THAT(shown, ::testing::Contains(::testing::FloatNear(0.93f * 0.55f, 1e-5f)));
    EXPECT_THAT(shown, ::testing::Not(::testing::Contains(::testing::FloatNear(0.05f * 0.55f, 1e-5f))));
    EXPECT_EQ(flow->state, GameFlow::State::Race);
}

TEST_F(Flow, RacingOnAnotherStageUnloadsTheOldOneAndFillsTheBarInOrder) {
    AddStage("kum");
    AddStage("kanyon");
    Boot();
    ASSERT_TRUE(RunToMenu());
    int oldScene = flow->stageScene;

    flow->StartFree(Config(1));
    std::vector<float> shown = ShownUntilRace();
    EXPECT_EQ(flow->loadedStage, "kanyon");
    EXPECT_EQ(e.SceneByHandle(oldScene), nullptr);
    EXPECT_EQ(e.ActiveScene()->Name(), "Stage_kanyon");
    EXPECT_THAT(shown, ::testing::Contains(::testing::FloatNear(0.05f * 0.55f, 1e-5f)));
    // is_sorted accepts equal neighbours, so the bar may stand still for some frames but not drop.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "the bar never runs backwards";
    EXPECT_FLOAT_EQ(shown.back(), 1.0f);
}

TEST_F(Flow, StageIndicesOutOfRangeAreClamped) {
    AddStage("kum");
    AddStage("sahra");
    Boot();
    ASSERT_TRUE(RunToMenu());
    // 25 is past the end and becomes the last stage, "sahra"; -4 below becomes the first, "kum".
    // Only these two scenes are registered.
    flow->DebugStartRace(25, 1, 0, 2, 0, 1);
    ASSERT_TRUE(RunToRace());
    EXPECT_EQ(flow->loadedStage, "sahra");
    flow->DebugStartRace(-4, 1, 0, 2, 0, 1);
    // The stage is part of the condition so that the race still running on "sahra" cannot satisfy
    // it.
    ASSERT_TRUE(Run([this] { return flow->loadedStage == "kum" && flow->InRace() && !flow->busy; }));
}

TEST_F(Flow, ASecondRoutineWhileOneRunsEndsWithoutEffect) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    flow->StartFree(Config(0));
    // No frame runs between the three requests, so the first routine is still busy when the other
    // two arrive.
    flow->StartFree(Config(3));
    flow->ToMenu();
    ASSERT_TRUE(RunToRace());
    // Half a second more, in which a ToMenu that had been queued instead of dropped would show.
    for (int i = 0; i < 30; ++i) e.Frame(0);
    EXPECT_EQ(flow->state, GameFlow::State::Race);
    EXPECT_EQ(Races(), 1u);
    EXPECT_EQ(flow->cfg->stage, 3);  // the config is the caller's; the busy guard only drops the routine

    flow->ToMenu();
    ASSERT_TRUE(RunToMenu());
    EXPECT_EQ(Races(), 0u);
    EXPECT_EQ(flow->race.Get(), nullptr);
}

TEST_F(Flow, AChampionshipRaceRestartsOnceAndOtherRacesAlways) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    auto league = Config(0);
    league->league = true;
    league->carId = "trial";
    flow->StartFree(league);
    ASSERT_TRUE(RunToRace());
    EXPECT_EQ(flow->RestartsLeft(), 1);

    // A new race may sit where the old one was freed: tell them apart by the old one's handle.
    engine::Weak<RaceManager> first = flow->race.Get();
    flow->Restart();
    // InRace can still hold for the old race, so the wait also asks for its weak handle to have
    // emptied.
    ASSERT_TRUE(Run([&] { return flow->InRace() && !flow->busy && !first; }));
    EXPECT_EQ(flow->RestartsLeft(), 0);
    EXPECT_TRUE(flow->cfg->carId.empty());  // a restarted race drives the selected car

    engine::Weak<RaceManager> second = flow->race.Get();
    flow->Restart();
    // A refused restart starts no routine at all; the 20 frames after it confirm that the race
    // object stays.
    EXPECT_FALSE(flow->busy);
    for (int i = 0; i < 20; ++i) e.Frame(0);
    EXPECT_TRUE(second);
    EXPECT_EQ(flow->race.Get(), second.Get());

    flow->StartFree(Config(0));
    ASSERT_TRUE(Run([&] { return flow->InRace() && !flow->busy && !second; }));
    // -1 stands for no limit, as opposed to 0, which means the restart is used up.
    EXPECT_EQ(flow->RestartsLeft(), -1);
    for (int round = 0; round < 3; ++round) {
        // Taken afresh each round, since every restart replaces the race.
        engine::Weak<RaceManager> before = flow->race.Get();
        flow->Restart();
        ASSERT_TRUE(Run([&] { return flow->InRace() && !flow->busy && !before; }));
    }
}

TEST_F(Flow, ARestartAskedWhileLoadingDoesNotUseUpTheChampionshipRestart) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    auto league = Config(0);
    league->league = true;
    flow->StartFree(league);
    e.Frame(0);
    // The precondition of the test: only while a routine runs is the restart dropped, and a
    // dropped one must leave the count at 1.
    ASSERT_TRUE(flow->busy);
    flow->Restart();
    ASSERT_TRUE(RunToRace());
    EXPECT_EQ(flow->RestartsLeft(), 1);
}

TEST_F(Flow, TheBackKeyPausesAndResumesButNotAFinishedRace) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    // Down and up are both reported ahead of a single frame, so that frame sees a whole tap.
    auto press = [this] {
        e.input.ReportDown(engine::Key::Back);
        e.input.ReportUp(engine::Key::Back);
        e.Frame(0);
    };
    press();  // in the menu nothing happens
    EXPECT_EQ(flow->state, GameFlow::State::Menu);

    flow->StartFree(Config(0));
    ASSERT_TRUE(RunToRace());
    CarInput::Gas = true;  // a finger on the gas button when the pause comes
    press();
    EXPECT_EQ(flow->state, GameFlow::State::Paused);
    EXPECT_FALSE(CarInput::Gas) << "pausing lets go of the controls";
    EXPECT_FLOAT_EQ(e.time.timeScale, 0);
    EXPECT_TRUE(e.gameAudioPaused);
    EXPECT_FALSE(flow->InRace());
    // Key handling does not depend on game time: with timeScale at 0 the frame still takes the
    // press that resumes.
    press();
    EXPECT_EQ(flow->state, GameFlow::State::Race);
    EXPECT_FLOAT_EQ(e.time.timeScale, 1);
    EXPECT_FALSE(e.gameAudioPaused);

    // Set by hand to avoid driving a whole race; the back key must then neither pause nor change
    // the state.
    flow->race.Get()->state = RaceManager::State::Finished;  // the result screen is up
    press();
    EXPECT_EQ(flow->state, GameFlow::State::Race);
    EXPECT_FALSE(flow->InLeagueRace());
}

TEST_F(Flow, SettingsFromTheHudPauseAndGoBackToThePauseScreen) {
    Boot();
    ASSERT_TRUE(RunToMenu());
    flow->StartFree(Config(0));
    ASSERT_TRUE(RunToRace());
    HudUI* hud = flow->hud.Get();
    MenuUI* menu = flow->menu.Get();
    ASSERT_TRUE(hud && menu);
    engine::Node* gear = hud->canvas->GetNode().Find("Settings");
    ASSERT_NE(gear, nullptr);
    auto* button = gear->GetComponent<TouchButton>();
    ASSERT_TRUE(button && button->onPressed);
    // Calls the handler directly, so no touch position on the canvas has to be worked out.
    button->onPressed();
    e.Frame(0);
    EXPECT_EQ(flow->state, GameFlow::State::Paused);
    EXPECT_EQ(menu->ShownName(), "settings");
    EXPECT_FLOAT_EQ(e.time.timeScale, 0);

    // The back key leaves the settings for the pause screen; the race stays paused until resumed.
    auto back = [this] {
        e.input.ReportDown(engine::Key::Back);
        e.input.ReportUp(engine::Key::Back);
        e.Frame(0);
    };
    back();
    EXPECT_EQ(menu->ShownName(), "pause");
    EXPECT_EQ(flow->state, GameFlow::State::Paused);
    EXPECT_FLOAT_EQ(e.time.timeScale, 0);
    back();
    EXPECT_EQ(flow->state, GameFlow::State::Race);

    // After the finish the gear asks nothing: the result screen stays.
    flow->race.Get()->state = RaceManager::State::Finished;
    button->onPressed();
    e.Frame(0);
    EXPECT_EQ(flow->state, GameFlow::State::Race);
    EXPECT_NE(menu->ShownName(), "settings");
}

TEST_F(Flow, LogsTheFrameRateEveryTwoSeconds) {
    Boot();
    std::vector<std::string> lines;
    int hook = engine::Log::AddHook([&](engine::LogLevel, std::string_view l) {
        if (l.starts_with("FPS|")) lines.emplace_back(l);
    });
    // 300 frames are 5 s, enough for the reports at 2 s and 4 s but not for a third at 6 s.
    for (int i = 0; i < 60 * 5; ++i) e.Frame(0);
    // The hook holds a reference to the local `lines`, so it has to go before the ASSERT below can
    // end the test.
    engine::Log::RemoveHook(hook);
    ASSERT_EQ(lines.size(), 2u);
    // q= is the device's default quality: high on a desktop, lower on a phone build.
    const std::string q = std::to_string(GameSettings::DefaultQuality());
    // The second report is checked because the first also covers start-up. A frame of 1/60 s is
    // 16.7 ms, printed as 17.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(FPS\|60\.0 worst=17ms gc=\d+ state=Menu q=)" + q)))
        << lines[1];
}

}  // namespace
