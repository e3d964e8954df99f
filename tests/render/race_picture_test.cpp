// A race on the flat stage as the player sees it, offscreen at 1280 x 720: the grid under the start
// gate during the countdown, the race in each of the five chase views, the rear mirror's picture, and
// the helicopter circling the player's car after the finish.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "flat_game.h"
#include "game/game_flow.h"
#include "race/race_manager.h"
#include "vehicle/follow_camera.h"
#include "vehicle/rear_mirror.h"

namespace {

constexpr int W = 1280, H = 720;

class RacePicture : public ::testing::Test {
  protected:
    void SetUp() override {
        backend = BootFlatGame(e, W, H);
        ASSERT_TRUE(backend);
        engine::Args::Set({"-flat", "-noads"});
        RaceManager::DebugAutopilot = RaceManager::Pilot::On;
        flow = GameFlow::Instance;
        flow->DebugStartRace(0, 2, 9, 2, 0, 1);
        ASSERT_TRUE(e.RunUntil([this] { return flow->InRace() && !flow->busy; }, 600));
        race = flow->race.Get();
        follow = flow->follow.Get();
        ASSERT_TRUE(race && follow);
    }
    void TearDown() override {
        engine::Args::Set(std::vector<std::string>{});
        RaceManager::DebugAutopilot = RaceManager::Pilot::Off;
    }

    // Logic only, no drawing, for s seconds of game time.
    void Run(float s) {
        int frames = int(s * 30);
        for (int i = 0; i < frames; ++i) e.Frame(0);
    }
    void Draw(const std::string& name) {
        e.Frame(0);
        backend->Present(e, nullptr);
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false));
        if (const char* dir = std::getenv("KARVELO_TEST_PICTURES"))
            engine::WritePng(std::string(dir) + "/" + name, W, H, 3, pixels);
    }
    // Share of the pixels in a box (fractions of the screen from the bottom-left) that look like the
    // player's car's orange paint ("Dakar").
    float Orange(float x0, float y0, float x1, float y1) const {
        int hits = 0, count = 0;
        for (int y = int(y0 * H); y < int(y1 * H); y += 2)
            for (int x = int(x0 * W); x < int(x1 * W); x += 2, ++count) {
                const uint8_t* p = &pixels[(size_t(y) * W + size_t(x)) * 3];
                hits += p[0] > 150 && p[1] > 40 && p[1] < 140 && p[2] < 70;
            }
        return count ? float(hits) / float(count) : 0;
    }

    engine::Engine e;
    std::unique_ptr<engine::Backend> backend;
    GameFlow* flow = nullptr;
    RaceManager* race = nullptr;
    FollowCamera* follow = nullptr;
    std::vector<uint8_t> pixels;
};

TEST_F(RacePicture, CountdownEveryViewTheMirrorAndTheHelicopterAfterTheFinish) {
    follow->mode = 0;
    Run(1.5f);
    ASSERT_EQ(race->state, RaceManager::State::Countdown);
    Draw("race_countdown.png");
    EXPECT_GT(Orange(0.35f, 0.1f, 0.65f, 0.5f), 0.05f) << "the player's car in the middle of the view";

    Run(22);  // under way, the field strung out ahead
    ASSERT_EQ(race->state, RaceManager::State::Racing);
    for (int mode = 0; mode < FollowCamera::ModeCount; ++mode) {
        follow->mode = mode;
        Run(2);
        Draw("race_view" + std::to_string(mode) + ".png");
        if (mode != 3) {
            EXPECT_GT(Orange(0.3f, 0.05f, 0.7f, 0.6f), 0.003f) << FollowCamera::Modes[size_t(mode)].name;
        }
    }

    // The mirror's own picture, drawn behind the car this frame or the last.
    RearMirror* mirror = nullptr;
    for (auto& w : race->spawned)
        if (engine::Node* n = w.Get())
            if (auto* m = n->GetComponent<RearMirror>()) mirror = m;
    ASSERT_TRUE(mirror && mirror->rt);
    std::vector<uint8_t> rt;
    int rw = 0, rh = 0;
    ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(mirror->rt.get(), rt, false, &rw, &rh));
    EXPECT_EQ(rw, 384);
    EXPECT_EQ(rh, 122);
    if (const char* dir = std::getenv("KARVELO_TEST_PICTURES"))
        engine::WritePng(std::string(dir) + "/race_mirror.png", rw, rh, 3, rt);

    follow->mode = 0;
    for (int i = 0; i < 30 * 400 && !race->IsFinished(); ++i) e.Frame(0);
    ASSERT_TRUE(race->IsFinished());
    ASSERT_TRUE(follow->heli);
    Run(4);  // the ceremony takes over 5 s after the finish
    Draw("race_helicopter.png");
    EXPECT_TRUE(follow->heliStarted);
    EXPECT_GT(Orange(0.25f, 0.15f, 0.75f, 0.85f), 0.0005f) << "the car below, circled";
}

}  // namespace
