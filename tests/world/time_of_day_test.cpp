// The time-of-day presets: their table, what applying one does to the sun, ambient light, fog and
// sky, which light counts as the sun, and the night's per-pixel lights.
#include "world/time_of_day.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "common/game_settings.h"

namespace {

using engine::Color;

// EXPECT_FLOAT_EQ allows four units in the last place per channel. The failure is reported inside
// this helper, so `what` has to name the colour that differs.
void ExpectColor(Color got, Color want, const char* what) {
    EXPECT_FLOAT_EQ(got.r, want.r) << what;
    EXPECT_FLOAT_EQ(got.g, want.g) << what;
    EXPECT_FLOAT_EQ(got.b, want.b) << what;
    EXPECT_FLOAT_EQ(got.a, want.a) << what;
}

// Alpha is scaled along with the colour, so an opaque ambient colour times 0.86 is expected back
// with alpha 0.86, not 1.
Color Times(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}

// The engine is new for each test, but the night flag and the game settings are static and outlive
// it, so TearDown has to put them back.
class TimeOfDayTest : public ::testing::Test {
  protected:
    // Sets nothing but the type and does not touch rs.sun; the tests count on the light's default
    // intensity being 1.
    engine::Light* AddLight(const char* name, engine::LightType type) {
        engine::Node* n = e.CreateNode(name);
        auto* l = n->AddComponent<engine::Light>();
        l->type = type;
        return l;
    }
    void TearDown() override {
        TimeOfDay::NightNow = false;
        GameSettings::ResetFields();
    }
    engine::Engine e;
    // Members are initialised in declaration order, so this reference must stay below the engine
    // it is taken from.
    engine::RenderSettings& rs = e.Get<engine::RenderSettings>();
};

TEST(TimeOfDayPresets, FourPresetsInOrderWithOpaqueColoursAndNoRoll) {
    const char* names[] = {"SABAH", "ÖĞLE", "GÜN BATIMI", "AKŞAM"};
    const float fog[] = {0.0022f, 0.0012f, 0.0016f, 0.0042f};
    const float pitch[] = {18, 62, 24, -8};
    ASSERT_EQ(TimeOfDay::All.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const TimeOfDay& t = TimeOfDay::All[i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(t.name, names[i]);
        EXPECT_FLOAT_EQ(t.fogDensity, fog[i]);
        EXPECT_FLOAT_EQ(t.sunEuler.x, pitch[i]);
        EXPECT_EQ(t.sunEuler.z, 0);
        // Night is the last preset alone, which is also the one with a sun below the horizon, at
        // pitch -8.
        EXPECT_EQ(t.night, i == 3);
        for (Color c : {t.sunColor, t.fogColor, t.skyTint, t.ambientSky, t.ambientEquator, t.ambientGround})
            EXPECT_EQ(c.a, 1);
    }
    EXPECT_FLOAT_EQ(TimeOfDay::All[1].sunIntensity, 1.6f);
    EXPECT_FLOAT_EQ(TimeOfDay::All[3].exposure, 0.22f);
    EXPECT_FLOAT_EQ(TimeOfDay::All[2].sunEuler.y, -48);
    // At clamps its index instead of failing: -3 gives the first preset and 9 the last.
    EXPECT_EQ(&TimeOfDay::At(-3), &TimeOfDay::All[0]);
    EXPECT_EQ(&TimeOfDay::At(9), &TimeOfDay::All[3]);
    EXPECT_EQ(&TimeOfDay::At(2), &TimeOfDay::All[2]);
}

TEST_F(TimeOfDayTest, DayAndNightPresetsSetTheSunAmbientFogAndSky) {
    engine::Light* sun = AddLight("Sun", engine::LightType::Directional);
    rs.sun = sun;
    // Day, night, then day again: the last step shows that Apply also clears NightNow and
    // overwrites everything the night has set.
    for (int i : {1, 3, 0}) {
        const TimeOfDay& t = TimeOfDay::All[size_t(i)];
        SCOPED_TRACE(t.name);
        // Day presets are applied at 0.86 of their table values for sun and ambient light, the
        // night at its full ones. Noon's sun thus becomes 1.6 * 0.86 = 1.376.
        float k = t.night ? 1 : 0.86f;
        t.Apply(e);
        EXPECT_EQ(TimeOfDay::NightNow, t.night);
        engine::Vec3 euler = sun->GetNode().EulerAngles();
        // One rotation has several Euler spellings (pitch -8 and 352 are the same), so the
        // expected angles take the same way through a rotation before they are compared.
        engine::Vec3 want = engine::ToEuler(engine::FromEuler(t.sunEuler));
        EXPECT_NEAR(euler.x, want.x, 1e-3);
        EXPECT_NEAR(euler.y, want.y, 1e-3);
        ExpectColor(sun->color, t.sunColor, "sun colour");
        EXPECT_FLOAT_EQ(sun->intensity, t.sunIntensity * k);
        ExpectColor(rs.ambientSky, Times(t.ambientSky, k), "ambient sky");
        ExpectColor(rs.ambientEquator, Times(t.ambientEquator, k), "ambient equator");
        ExpectColor(rs.ambientGround, Times(t.ambientGround, k), "ambient ground");
        EXPECT_TRUE(rs.fog);
        ExpectColor(rs.fogColor, t.fogColor, "fog");
        EXPECT_FLOAT_EQ(rs.fogDensity, t.fogDensity);
        ExpectColor(rs.sky.tint, t.skyTint, "sky tint");
        // The sky's lower half is expected in the fog colour; presets have no ground colour of
        // their own for it.
        ExpectColor(rs.sky.ground, t.fogColor, "sky ground");
        EXPECT_FLOAT_EQ(rs.sky.exposure, t.exposure);
    }
}

TEST_F(TimeOfDayTest, TheSunIsTheNamedOneElseTheFirstDirectionalLight) {
    engine::Light* lamp = AddLight("Lamp", engine::LightType::Point);
    engine::Light* first = AddLight("First", engine::LightType::Directional);
    engine::Light* second = AddLight("Second", engine::LightType::Directional);
    TimeOfDay::All[1].Apply(e);
    EXPECT_EQ(rs.sun.Get(), first) << "it becomes the render settings' sun";
    EXPECT_FLOAT_EQ(first->intensity, 1.6f * 0.86f);
    EXPECT_FLOAT_EQ(second->intensity, 1);
    EXPECT_FLOAT_EQ(lamp->intensity, 1);

    // A sun already set in the render settings wins over the first directional light. The first
    // one keeps the 1.376 from the Apply before, as only the chosen sun is written to.
    rs.sun = second;
    TimeOfDay::All[3].Apply(e);
    EXPECT_FLOAT_EQ(second->intensity, 0.12f);
    EXPECT_FLOAT_EQ(first->intensity, 1.6f * 0.86f);

    // Without any light the rest is still applied.
    engine::Engine bare;
    TimeOfDay::All[2].Apply(bare);
    EXPECT_FLOAT_EQ(bare.Get<engine::RenderSettings>().fogDensity, 0.0016f);
    EXPECT_EQ(bare.Get<engine::RenderSettings>().sun.Get(), nullptr);
}

TEST_F(TimeOfDayTest, ASceneWithoutItsSkyKeepsTheSkyValuesUntouched) {
    // With the sky off, tint and exposure must stay as they were, while the fog is still set.
    rs.skyOn = false;
    engine::SkySettings before = rs.sky;
    TimeOfDay::All[0].Apply(e);
    EXPECT_EQ(rs.sky.tint, before.tint);
    EXPECT_EQ(rs.sky.exposure, before.exposure);
    EXPECT_FLOAT_EQ(rs.fogDensity, 0.0022f);
}

TEST_F(TimeOfDayTest, TheNightRaisesTooFewPerPixelLightsToTwo) {
    struct Case {
        int quality;
        int timeOfDay;
        int lights;
    } cases[] = {{0, 1, 0}, {0, 3, 2}, {1, 3, 2}, {1, 0, 2}, {2, 3, 4}, {2, 2, 4}};
    for (const Case& c : cases) {
        // The preset goes first because it sets NightNow, which is then passed to
        // GameSettings::Apply. Night lifts quality 0 from 0 lights to 2, but leaves the 2 and 4 of
        // the higher qualities alone.
        TimeOfDay::All[size_t(c.timeOfDay)].Apply(e);
        GameSettings::Quality = c.quality;
        GameSettings::Apply(TimeOfDay::NightNow);
        EXPECT_EQ(e.quality.pixelLightCount, c.lights)
            << "quality " << c.quality << ", preset " << c.timeOfDay;
    }
}

}  // namespace
