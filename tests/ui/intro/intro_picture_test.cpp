// The intro drawn offscreen at 1280 x 720 at moments of its timeline: the letterbox and the car racing
// in, then the landed car, the title, the subtitle's rule and the full bar. KARVELO_TEST_PICTURES=DIR
// keeps the frames as PNG files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/node.h"
#include "support/ui_fixture.h"
#include "ui/intro/intro_ui.h"

namespace {

using engine::Color;

// Whether any pixel of the box (screen pixels from the bottom left) passes the test.
template <class F>
bool AnyIn(const ui_test::GlScreen& s, int x0, int y0, int x1, int y1, F&& ok) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (ok(s.At(x, y))) return true;
    return false;
}
bool Orange(Color c) {
    return c.r > 0.6f && c.g > 0.2f && c.g < 0.65f && c.b < 0.3f;
}
bool Sand(Color c) {
    return c.r > 0.55f && c.g > 0.35f && c.b < 0.45f && c.r > c.b + 0.2f;
}
bool Black(Color c) {
    return c.r < 0.02f && c.g < 0.02f && c.b < 0.02f;
}

TEST(IntroPicture, TheCarRacesInUnderTheLetterboxThenStandsUnderTheTitle) {
    engine::Args::Set(std::vector<std::string>{});
    IntroUI::gameReady = nullptr;
    IntroUI::gameInMenu = nullptr;
    IntroUI::gameLoad = nullptr;
    ui_test::GlScreen s(1280, 720);
    ASSERT_TRUE(s.Ok()) << "no offscreen GL here";
    engine::Weak<IntroUI> intro = s.e.CreateNode("Intro")->AddComponent<IntroUI>();
    // Canvas units are 1.5 to a pixel here; the screen's centre is (640, 360).
    auto px = [](float canvas) { return int(canvas / 1.5f); };
    while (intro.Get() && intro->t < 0.5f) s.Draw();
    ASSERT_NE(intro.Get(), nullptr);
    s.Keep("intro_0_5s");
    EXPECT_TRUE(Black(s.At(640, 600))) << "the letterbox is open too early";
    EXPECT_TRUE(Black(s.At(640, 10)));
    // The car is still at the left edge (pixels count from the bottom; the horizon is 320 up): its
    // body on the left, and on the sand right of the centre nothing orange yet.
    EXPECT_TRUE(AnyIn(s, 60, 300, 280, 360, Orange)) << "no car racing in on the left";
    EXPECT_FALSE(AnyIn(s, 700, 230, 1200, 310, Orange)) << "the car is ahead of its time";

    while (intro.Get() && intro->t < 4.0f) s.Draw();
    ASSERT_NE(intro.Get(), nullptr);
    s.Keep("intro_4s");
    EXPECT_FALSE(Black(s.At(640, 600))) << "the letterbox did not open";
    // The landed car at the centre, its door panel in house orange.
    EXPECT_TRUE(AnyIn(s, 640 + px(60), 360 + px(-100), 640 + px(140), 360 + px(-60), Orange));
    // Each title word's sand face around its centre at y 270.
    for (float x : IntroUI::WordX) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(AnyIn(s, 640 + px(x - 120), 360 + px(250), 640 + px(x + 120), 360 + px(290), Sand));
    }
    // The bar full in orange along the bottom, from one end to the other.
    for (float x : {-500.0f, 0.0f, 500.0f})
        EXPECT_TRUE(AnyIn(s, 640 + px(x) - 2, px(185), 640 + px(x) + 2, px(195), Orange)) << "bar at " << x;
}

}  // namespace
