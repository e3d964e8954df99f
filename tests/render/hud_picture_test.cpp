// The race HUD over a race on the flat stage, offscreen at 1280 x 720: speed, place, lap plate,
// minimap and touch controls as the player sees them once the field is under way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "flat_game.h"
#include "game/game_flow.h"
#include "common/game_settings.h"
#include "race/race_manager.h"
#include "ui/hud_ui.h"

namespace {

constexpr int W = 1280, H = 720;

// Share of the pixels in a box (fractions of the screen from the bottom-left) that are near white.
float White(const std::vector<uint8_t>& px, float x0, float y0, float x1, float y1) {
    int hits = 0, count = 0;
    for (int y = int(y0 * H); y < int(y1 * H); ++y)
        for (int x = int(x0 * W); x < int(x1 * W); ++x, ++count) {
            const uint8_t* p = &px[(size_t(y) * W + size_t(x)) * 3];
            hits += p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
    return count ? float(hits) / float(count) : 0;
}

TEST(HudPicture, TheHudOverARaceUnderWay) {
    engine::Engine e;
    std::unique_ptr<engine::Backend> backend = BootFlatGame(e, W, H);
    ASSERT_TRUE(backend);
    engine::Args::Set({"-flat", "-noads"});
    RaceManager::DebugAutopilot = RaceManager::Pilot::On;
    GameSettings::ShowControls = true;  // the touch controls, as a phone shows them
    GameFlow* flow = GameFlow::Instance;
    ASSERT_TRUE(flow->hud.Get());
    EXPECT_FALSE(flow->hud.Get()->Visible()) << "hidden in the menu";
    flow->DebugStartRace(0, 2, 9, 2, 0, 1);
    ASSERT_TRUE(e.RunUntil([flow] { return flow->InRace() && !flow->busy; }, 600));
    HudUI* hud = flow->hud.Get();
    EXPECT_TRUE(hud->Visible());
    EXPECT_EQ(flow->race.Get()->hud, hud);
    for (int i = 0; i < 30 * 24; ++i) e.Frame(0);

    // Two drawn frames: the mirror's picture of the first is what the HUD shows in the second.
    for (int i = 0; i < 2; ++i) {
        e.Frame(0);
        backend->Present(e, nullptr);
    }
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false));
    if (const char* dir = std::getenv("KARVELO_TEST_PICTURES"))
        engine::WritePng(std::string(dir) + "/race_hud.png", W, H, 3, pixels);
    // The minimap's white road in the top-right corner.
    EXPECT_GT(White(pixels, 0.8f, 0.65f, 0.98f, 0.97f), 0.02f);

    // The touch controls of the steering wheel and tilt modes: the arrows go, in wheel mode the
    // steering zone with its wheel takes their place. The lower-left corner changes with the mode.
    std::vector<uint8_t> buttons = pixels;
    for (int mode : {1, 2}) {
        GameSettings::ControlMode = mode;
        hud->ApplyControlVisibility();
        for (int i = 0; i < 2; ++i) {
            e.Frame(0);
            backend->Present(e, nullptr);
        }
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false));
        if (const char* dir = std::getenv("KARVELO_TEST_PICTURES"))
            engine::WritePng(std::string(dir) + "/race_hud_mode" + std::to_string(mode) + ".png", W, H, 3, pixels);
        // The left arrow's pale "<" sits at about (9 %, 16 %) from the bottom-left in button mode only:
        // the box round it differs plainly from the button-mode picture (a box, not one pixel, so a
        // glyph edge landing a pixel over does not decide it).
        double diff = 0;
        int count = 0;
        for (int y = int(H * 0.12f); y < int(H * 0.20f); ++y)
            for (int x = int(W * 0.06f); x < int(W * 0.12f); ++x, ++count) {
                size_t at = (size_t(y) * W + size_t(x)) * 3;
                for (int c = 0; c < 3; ++c) diff += std::abs(int(buttons[at + c]) - int(pixels[at + c]));
            }
        EXPECT_GT(diff / (3.0 * count), 8.0) << "mode " << mode << " hides the arrow buttons";
    }
    GameSettings::ControlMode = 0;
    GameSettings::ShowControls = engine::kPhoneBuild;
    engine::Args::Set(std::vector<std::string>{});
    RaceManager::DebugAutopilot = RaceManager::Pilot::Off;
}

}  // namespace
