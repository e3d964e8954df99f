// The garage hall drawn offscreen at the lowest and highest quality: the key lamp lights the
// turntable well above the hall's dim ambient at both, and the sign on the back wall faces into the
// hall. KARVELO_TEST_PICTURES=DIR keeps the frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "support/ui_fixture.h"
#include "ui/garage/garage_set.h"
#include "world/time_of_day.h"

namespace {

using ui_test::GlScreen;

float Luma(engine::Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

TEST(GarageHallPicture, TheTurntableIsLitAndTheSignReadsFromInsideAtLowAndHighQuality) {
    engine::Log::SetConsole(false);
    for (int quality : {0, 2}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        GlScreen s{640, 360, {0, 0, 0, 1}};
        if (!s.Ok()) GTEST_SKIP() << "no offscreen GL here";
        GameSettings::ResetFields();
        GameSettings::Quality = quality;
        GameSettings::Apply(false);
        TimeOfDay::At(1).Apply(s.e);  // a stage at noon below the hall
        GarageSet* set = GarageSet::Create();
        set->Enter();
        engine::Node* cam = s.e.Find("Cam");
        ASSERT_NE(cam, nullptr);
        cam->GetComponent<engine::Camera>()->fieldOfView = 42;

        // As the menu camera stands: 8.2 m out from the car spot, 3.2 m up, looking at its middle.
        const engine::Vec3 spot = set->carSpot.Get()->Position();
        cam->SetPosition(spot + engine::Vec3(5, 3.2f, 6.4f));
        cam->LookAt(spot + engine::Vec3(0, 1, 0));
        s.Draw(2);
        s.Keep("garage_hall_q" + std::to_string(quality));
        // The floor round the turntable under the key lamp, just above the screen's centre, against
        // the ceiling's corner far up to the left, which only the ambient reaches.
        float lit = 0;
        for (int y = 170; y < 215; y += 3) lit = std::max(lit, Luma(s.At(320, y)));
        const float dark = Luma(s.At(20, 350));
        EXPECT_GT(lit, 0.12f);
        EXPECT_GT(lit, dark * 2) << "lit " << lit << " dark " << dark;

        // Facing the back wall: the orange "GARAJ" over the cabinets.
        cam->SetPosition(spot + engine::Vec3(0, 7.8f, 2));
        cam->LookAt(spot + engine::Vec3(0, 7.8f, -17.6f));
        s.Draw(2);
        s.Keep("garage_sign_q" + std::to_string(quality));
        int orange = 0;
        for (int y = 120; y < 240; y += 4)
            for (int x = 160; x < 480; x += 4) {
                const engine::Color c = s.At(x, y);
                if (c.r > 0.5f && c.r > c.g * 1.3f && c.g > c.b * 1.5f) ++orange;
            }
        EXPECT_GT(orange, 40) << "the sign's letters in the middle of the view";
        set->Exit();
    }
    GameSettings::ResetFields();
}

}  // namespace
