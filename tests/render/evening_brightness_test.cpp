// How bright the road ahead of the player's car is at each time of day, from the chase camera on the
// grid of four stages of different ground (sand, forest earth, riverbed, snow): the evening stays
// darker than the day but readable, the player's headlights lighting the road, with at least a third
// of noon's mean brightness over the four. The numbers go to the test's output and the evening and
// noon views to KARVELO_TEST_PICTURES.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "common/game_settings.h"
#include "support/stage_loading.h"
#include "support/stage_race.h"
#include "vehicle/car_controller.h"
#include "world/stage_file.h"
#include "world/time_of_day.h"
#include "world/weather.h"

namespace {

constexpr int W = 640, H = 360;

// The road round and ahead of the car: rows 5 % .. 45 % up from the bottom, the middle half of the
// columns, less the car itself (the middle fifth of the columns below 30 % up). Rows come bottom first.
float RoadBrightness(const std::vector<uint8_t>& rgb) {
    double sum = 0;
    long n = 0;
    for (int y = H * 5 / 100; y < H * 45 / 100; ++y)
        for (int x = W / 4; x < W * 3 / 4; ++x) {
            if (y < H * 30 / 100 && x > W * 2 / 5 && x < W * 3 / 5) continue;
            const uint8_t* p = &rgb[(size_t(y) * W + size_t(x)) * 3];
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            ++n;
        }
    return float(sum / double(n));
}

TEST(EveningBrightness, TheRoadAtEveningKeepsAThirdOfNoonsBrightnessUnderTheHeadlights) {
    engine::Engine e;
    auto backend = engine::MakeOffscreenBackend(e, W, H, false);
    ASSERT_TRUE(backend) << "no offscreen GL here";
    StageFiles::Register(e);
    e.time.fastClock = 1.0f / 60;
    engine::Node* cam = stage_test::MainCamera(e);
    GameSettings::ResetFields();
    GameSettings::Quality = 2;

    const char* stages[] = {"kum", "orman", "nehir", "kar"};
    float mean[4] = {0, 0, 0, 0};
    for (const char* id : stages) {
        float road[4];
        for (int tod = 0; tod < 4; ++tod) {
            engine::Scene* s = stage_test::Load(e, id);
            ASSERT_NE(s, nullptr) << id;
            TimeOfDay::At(tod).Apply(e);
            Weather::Set(0);
            GameSettings::Apply(TimeOfDay::NightNow);
            stage_test::StartRace(e, cam, 3);
            for (int i = 0; i < 60; ++i) e.Frame(1.0f / 60);
            backend->Present(e, nullptr);
            std::vector<uint8_t> rgb;
            ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, rgb, false));
            road[tod] = RoadBrightness(rgb);
            mean[tod] += road[tod] / 4;
            if (const char* d = std::getenv("KARVELO_TEST_PICTURES"); d && (tod == 1 || tod == 3))
                engine::WritePng(std::string(d) + "/road_" + id + "_tod" + std::to_string(tod) + ".png", W, H, 3, rgb);
            stage_test::Unload(e, s);
        }
        std::printf("ROAD|%s morning=%.1f noon=%.1f sunset=%.1f evening=%.1f\n", id, road[0], road[1], road[2],
                    road[3]);
        EXPECT_LT(road[3], road[1] * 0.7f) << id << ": the evening is plainly darker than noon";
        EXPECT_GT(road[3], road[1] / 4) << id << ": the road at evening is not lost in the dark";
    }
    std::printf("ROAD|mean morning=%.1f noon=%.1f sunset=%.1f evening=%.1f\n", mean[0], mean[1], mean[2], mean[3]);
    EXPECT_GE(mean[3], mean[1] / 3);
    EXPECT_GT(mean[0], mean[3]);
    EXPECT_GT(mean[2], mean[3]);
    Weather::Clear();
}

}  // namespace
