// A stage's own air over the time of day: its haze keeps the preset's brightness and brings only its
// hue and thickness, a storm dims sun, ambient and sky, lava glows into the ambient only at night,
// and the ash or dust drifts round the camera.
#include "world/stage_air.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "world/time_of_day.h"

namespace {

using engine::Color;

// Applies the time of day presets to an engine with one directional sun and checks what a StageAir
// component changes in the light, fog, ambient and sky. The air's fields are set before Apply, so
// the assertions see preset and air combined, and the expected values are worked out from the
// preset's own fields. Luma weighs a colour's channels into one brightness, used to show that haze
// never brightens the fog. The motes test runs frames with a tagged camera instead, because the
// particles need time to build up.
float Luma(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

class StageAirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Node* n = e.CreateNode("Sun");
        sun = n->AddComponent<engine::Light>();
        sun->type = engine::LightType::Directional;
        rs.sun = sun;
        rs.skyOn = true;
    }
    // NightNow is static and outlives the fixture's engine, so a night left set here would reach
    // the next test.
    void TearDown() override { TimeOfDay::NightNow = false; }
    StageAir* AddAir() { return e.CreateNode("Air")->AddComponent<StageAir>(); }
    engine::Engine e;
    engine::RenderSettings& rs = e.Get<engine::RenderSettings>();
    engine::Light* sun = nullptr;
};

TEST_F(StageAirTest, HazeAndStormLieOverEveryPresetAndKeepItsBrightness) {
    StageAir* air = AddAir();
    air->haze = {0.62f, 0.42f, 0.3f, 0.8f};
    air->hazeDensity = 0.006f;
    air->skyDim = 0.6f;
    for (int i = 0; i < 4; ++i) {
        const TimeOfDay& t = TimeOfDay::All[size_t(i)];
        SCOPED_TRACE(t.name);
        // Day presets reach the lights scaled by DayFactor and night presets unscaled; k repeats
        // that, so what remains is the air's own share.
        float k = t.night ? 1 : TimeOfDay::DayFactor;
        t.Apply(e);
        EXPECT_FLOAT_EQ(sun->intensity, t.sunIntensity * k * 0.6f);
        // The ambient keeps 76% where the sun keeps 60%: of the 40% dimming only 0.6 is applied, 1
        // - 0.4 * 0.6 = 0.76.
        EXPECT_FLOAT_EQ(rs.ambientSky.g, t.ambientSky.g * k * 0.76f);
        EXPECT_FLOAT_EQ(rs.sky.exposure, t.exposure * 0.6f);
        EXPECT_FLOAT_EQ(rs.fogDensity, std::max(t.fogDensity, 0.006f));
        // Warmer than the preset's fog and never brighter: by day the haze's own colour, at night
        // as dark as the night's fog.
        const float tilt = 0.62f / 0.3f;  // the haze's red against its blue
        EXPECT_LT(std::abs(rs.fogColor.r / rs.fogColor.b - tilt), std::abs(t.fogColor.r / t.fogColor.b - tilt));
        EXPECT_LE(Luma(rs.fogColor), Luma(t.fogColor) + 1e-5f);
        // The haze's alpha is how far the fog moves towards it: a preset green of 0.7 would become
        // 0.7 - 0.28 * 0.8 = 0.476.
        if (!t.night) EXPECT_NEAR(rs.fogColor.g, t.fogColor.g + (0.42f - t.fogColor.g) * 0.8f, 1e-5f);
        EXPECT_FLOAT_EQ(rs.sky.ground.r, rs.fogColor.r);
        EXPECT_GT(rs.sky.clouds, 0.8f) << "a storm-dark sky";
    }
}

TEST_F(StageAirTest, LavaGlowsIntoTheAmbientOnlyAtNight) {
    StageAir* air = AddAir();
    air->nightGlow = {0.5f, 0.15f, 0.04f, 1};
    // At night the ground ambient gains the glow's full red, 0.5, and the equator 45% of it, 0.5 *
    // 0.45 = 0.225. By day neither gains anything.
    struct Case {
        int preset;
        float groundRise, equatorRise;
    } cases[] = {{1, 0, 0}, {3, 0.5f, 0.225f}};
    for (const Case& c : cases) {
        const TimeOfDay& t = TimeOfDay::All[size_t(c.preset)];
        SCOPED_TRACE(t.name);
        float k = t.night ? 1 : TimeOfDay::DayFactor;
        t.Apply(e);
        EXPECT_FLOAT_EQ(rs.ambientGround.r, t.ambientGround.r * k + c.groundRise);
        EXPECT_FLOAT_EQ(rs.ambientEquator.r, t.ambientEquator.r * k + c.equatorRise);
        EXPECT_FLOAT_EQ(sun->intensity, t.sunIntensity * k) << "no dimming asked for";
        EXPECT_FLOAT_EQ(rs.fogDensity, t.fogDensity);
    }
}

TEST_F(StageAirTest, AshAndDustDriftRoundTheCameraAndNoMotesMakeNone) {
    e.quality.simulateUnseenEffects = true;
    engine::Node* cam = e.CreateNode("Camera");
    cam->AddComponent<engine::Camera>();
    cam->SetTag("MainCamera");
    cam->SetPosition({100, 5, -40});
    struct Case {
        StageAir::Motes motes;
        float up;
    } cases[] = {{StageAir::Motes::Ash, 9}, {StageAir::Motes::Dust, 1.5f}};
    for (const Case& c : cases) {
        StageAir* air = AddAir();
        air->motes = c.motes;
        // A second and a half of simulated time lets the number of live motes climb past 100.
        for (int f = 0; f < 90; ++f) e.Frame(1.0f / 60);
        EXPECT_GT(air->LiveMotes(), 100);
        engine::Node* n = air->GetNode().ChildCount() ? air->GetNode().Child(0) : nullptr;
        ASSERT_NE(n, nullptr);
        // The emitter's node is expected 14 m ahead of the camera, then raised by c.up, which is
        // higher for falling ash than for dust.
        engine::Vec3 want = cam->Position() + cam->Forward() * 14.0f + engine::Vec3(0, c.up, 0);
        EXPECT_LT(glm::length(n->Position() - want), 0.01f);
        e.Destroy(&air->GetNode());
        // A destroyed node goes with a frame, so this one clears the old air before the next case
        // adds its own.
        e.Frame(1.0f / 60);
    }
    StageAir* still = AddAir();
    e.Frame(1.0f / 60);
    // -1 means that no motes were ever made, as distinct from 0 alive.
    EXPECT_EQ(still->LiveMotes(), -1);
}

}  // namespace
