// The weather over a time of day: clamping, grip, lighting and sky per kind, clearing, the rain and
// snow layers (rates by quality, following a moving camera), the rain sound and its seamless loop.
#include "world/weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_settings.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "tests/support/stage_loading.h"
#include "world/road_weather.h"
#include "world/stage_file.h"
#include "world/time_of_day.h"

namespace {

using engine::Color;
using engine::Vec3;

// Gives each test a sun, a tagged main camera and a fixed clock. Weather's own state is static, so
// it must be cleared after each test.
class WeatherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Node* sunNode = e.CreateNode("Sun");
        sun = sunNode->AddComponent<engine::Light>();
        // The light is handed over directly, so the presets need not search the scene for a sun.
        rs.sun = sun;
        camNode = e.CreateNode("Main Camera");
        camNode->SetTag("MainCamera");
        camNode->AddComponent<engine::Camera>();
        // Each frame advances the game by a sixtieth of a second, which lets tests count time in
        // frames: 60 are one second.
        e.time.fastClock = 1.0f / 60;
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the weather lets go of its
        // objects while their engine still exists.
        Weather::Clear();
        GameSettings::ResetFields();
    }
    // The time of day then the weather, as a race start does.
    void Start(int timeOfDay, int weather) {
        // The order matters: the weather works on the values the preset has just written, for
        // instance by thickening its fog. Writing the preset anew each time also keeps repeated
        // weathers from piling up on each other.
        TimeOfDay::All[size_t(timeOfDay)].Apply(e);
        Weather::Set(weather);
    }
    // Returns null when there is no weather object, no child of that name or no particle system on
    // it, so it can be used to test for absence too.
    engine::ParticleSystem* Layer(const char* name) const {
        engine::Node* fx = Weather::fx.Get();
        engine::Node* n = fx ? fx->Find(name) : nullptr;
        return n ? n->GetComponent<engine::ParticleSystem>() : nullptr;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Frame(0);
    }

    engine::Engine e;
    // Must be declared after the engine, since it is initialised from it.
    engine::RenderSettings& rs = e.Get<engine::RenderSettings>();
    engine::Light* sun = nullptr;
    engine::Node* camNode = nullptr;
};

// Uses an absolute tolerance of 1e-5 because many expected colours are blends worked out in this
// file, whose rounding may differ in the last bits.
void ExpectColor(Color got, Color want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
    EXPECT_NEAR(got.a, want.a, 1e-5f) << what;
}

// Linear blend: k = 0 gives c and k = 1 gives t. Alpha is blended too, and k is not clamped.
Color Toward(Color c, Color t, float k) {
    return {c.r + (t.r - c.r) * k, c.g + (t.g - c.g) * k, c.b + (t.b - c.b) * k, c.a + (t.a - c.a) * k};
}

TEST_F(WeatherTest, WeatherIsClampedAndSetsGripAndFogOverEachPreset) {
    struct Case {
        int timeOfDay, weather;
        // The kind expected after clamping, which differs from `weather` in the first two rows: 7
        // becomes 3 and -1 becomes 0.
        int current;
        float grip, side;
        float fog;  // density
    } cases[] = {
        {1, 7, 3, 0.55f, 0.3f, 0.0058f},         // past the end: snow
        {1, -1, 0, 1, 1, 0.0012f},               // before the start: sunny, the preset's fog
        {3, 2, 2, 0.95f, 0.9f, 0.0042f * 2.2f},  // the evening's fog, thickened, beats the floor
        {1, 2, 2, 0.95f, 0.9f, 0.0075f},         // noon's is thinner than the floor
        {1, 1, 1, 0.72f, 0.45f, 0.0115f},        // rain over noon's 0.0012
        {3, 1, 1, 0.72f, 0.45f, 0.0115f},
        {3, 3, 3, 0.55f, 0.3f, 0.0058f},
        {0, 0, 0, 1, 1, 0.0022f},
    };
    // The cases follow one another without a Clear, so each row also shows that nothing is left of
    // the one before; sunny after snow must bring both grips back to 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "preset " << c.timeOfDay << ", weather " << c.weather);
        Start(c.timeOfDay, c.weather);
        EXPECT_EQ(Weather::Current, c.current);
        EXPECT_FLOAT_EQ(Weather::Grip, c.grip);
        EXPECT_FLOAT_EQ(Weather::GripSide, c.side);
        // Fog weather takes the larger of 2.2 times the preset's density and 0.0075. In the
        // evening 0.0042 * 2.2 = 0.00924 wins, while noon's 0.0012 * 2.2 = 0.00264 loses to the
        // floor. Rain and snow come out at the same density in both presets tried with them.
        EXPECT_FLOAT_EQ(rs.fogDensity, c.fog);
    }
    EXPECT_EQ(Weather::Names[1], "YAĞMUR");
    EXPECT_EQ(Weather::Names[3], "KAR");
}

TEST_F(WeatherTest, SunnyLeavesTheTimeOfDaysLightingUntouched) {
    TimeOfDay::All[2].Apply(e);
    // A full copy taken between preset and weather. The comparisons below are exact, since sunny
    // weather must not even rewrite these values with rounded ones.
    engine::RenderSettings before = rs;
    float intensity = sun->intensity;
    for (int w : {-1, 0}) {
        Weather::Set(w);
        EXPECT_EQ(rs.fogColor, before.fogColor);
        EXPECT_EQ(rs.fogDensity, before.fogDensity);
        EXPECT_EQ(rs.ambientSky, before.ambientSky);
        EXPECT_EQ(rs.sky.tint, before.sky.tint);
        EXPECT_EQ(rs.sky.exposure, before.sky.exposure);
        EXPECT_EQ(rs.sky.sunSize, before.sky.sunSize);
        EXPECT_EQ(sun->intensity, intensity);
    }
}

TEST_F(WeatherTest, RainFogAndSnowDimTheSunRecolourTheFogAndOvercastTheSky) {
    const TimeOfDay& noon = TimeOfDay::All[1];
    // Noon's sun as the preset applies it, with the day factor included; each weather's sunScale
    // multiplies this and not the table's 1.6.
    const float sunAtNoon = 1.6f * 0.86f;
    struct Case {
        int weather;
        float sunScale;
        Color sunColor, fogColor, ambientSky;
        // skyToward is how far the sky tint moves from noon's towards the fog colour of the case,
        // where 1 replaces it. exposure is a factor on noon's exposure, not a value of its own.
        float skyToward, exposure;
        // Overcast weather hides the sun disc, thins the atmosphere to 0.8 and gives the sky's
        // ground the fog colour. Plain fog leaves all three as noon had them.
        bool overcast;
    } cases[] = {
        {1,
         0.22f,
         Toward(noon.sunColor, {0.72f, 0.77f, 0.85f, 1}, 0.8f),
         {0.3f, 0.33f, 0.37f, 1},
         {0.27f, 0.3f, 0.34f, 1},
         1,
         0.42f,
         true},
        {2,
         0.7f,
         noon.sunColor,
         Toward(noon.fogColor, {0.72f, 0.74f, 0.76f, 1}, 0.8f),
         {0.6f * 0.86f, 0.72f * 0.86f, 0.9f * 0.86f, 0.86f},
         0.6f,
         0.8f,
         false},
        {3,
         0.4f,
         Toward(noon.sunColor, {0.85f, 0.9f, 0.98f, 1}, 0.8f),
         {0.78f, 0.82f, 0.88f, 1},
         {0.62f, 0.66f, 0.72f, 1},
         1,
         0.75f,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Weather::Names[size_t(c.weather)]);
        // The presets do not bring back the sun disc or the atmosphere, so without this reset the
        // fog case would still find the size 0 that the rain before it has set.
        rs.sky = engine::SkySettings{};
        Start(1, c.weather);
        // For rain this is 1.376 * 0.22, about 0.303.
        EXPECT_FLOAT_EQ(sun->intensity, sunAtNoon * c.sunScale);
        ExpectColor(sun->color, c.sunColor, "sun colour");
        ExpectColor(rs.fogColor, c.fogColor, "fog colour");
        ExpectColor(rs.ambientSky, c.ambientSky, "ambient sky");
        ExpectColor(rs.sky.tint, Toward(noon.skyTint, c.fogColor, c.skyToward), "sky tint");
        EXPECT_FLOAT_EQ(rs.sky.exposure, noon.exposure * c.exposure);
        EXPECT_FLOAT_EQ(rs.sky.sunSize, c.overcast ? 0 : engine::SkySettings{}.sunSize);
        EXPECT_FLOAT_EQ(rs.sky.atmosphereThickness, c.overcast ? 0.8f : 1);
        ExpectColor(rs.sky.ground, c.overcast ? c.fogColor : noon.fogColor, "sky ground");
    }
    // These two read what the last case of the loop has left behind, so snow must stay last in the
    // table.
    ExpectColor(rs.ambientEquator, {0.55f, 0.58f, 0.63f, 1}, "snow's ambient equator");
    ExpectColor(rs.ambientGround, {0.36f, 0.38f, 0.42f, 1}, "snow's ambient ground");
}

TEST_F(WeatherTest, TheSunDiscComesBackWhenAnotherStageIsLoaded) {
    // No stage is loaded in this test; the RoutePath alone stands for one, and replacing it is
    // what makes the weather see another stage.
    auto* routeA = e.CreateNode("RouteA")->AddComponent<RoutePath>();
    (void)routeA;
    Start(1, 1);
    EXPECT_EQ(rs.sky.sunSize, 0);
    // Clear does not restore the sky either, as the sunny start after it shows.
    Weather::Clear();
    Start(1, 0);  // the next race on the same stage
    EXPECT_EQ(rs.sky.sunSize, 0) << "the stage's sky keeps what the rain took";
    EXPECT_FLOAT_EQ(rs.sky.atmosphereThickness, 0.8f);
    Start(1, 3);  // snow there again: still the stage's own values that come back later
    e.Destroy(&routeA->GetNode());
    // Destroyed nodes go at the end of a frame, so one has to pass before the second route is
    // created.
    Frames(1);
    e.CreateNode("RouteB")->AddComponent<RoutePath>();
    Start(1, 0);
    // The snow began with a disc already at 0. Had it recorded the sky as it found it, 0 and 0.8
    // would come back here instead of the values from before the rain.
    EXPECT_FLOAT_EQ(rs.sky.sunSize, engine::SkySettings{}.sunSize);
    EXPECT_FLOAT_EQ(rs.sky.atmosphereThickness, 1);
}

// Both stages bring a sky of their own: what the rain took from the first must not land on the second.
TEST_F(WeatherTest, AStageWithItsOwnSkyKeepsItAfterRainOnAnother) {
    StageFiles::Register(e);
    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
    // the caller checks for null itself. The weather is sunny so that the stage's own sky can be
    // read.
    auto sunnyOn = [&](std::string_view id) {
        engine::Scene* s = stage_test::Load(e, id);
        EXPECT_NE(s, nullptr) << id;
        Start(1, 0);
        return s;
    };
    engine::Scene* gece = sunnyOn("gece");
    if (!gece) return;
    // The baseline from the first visit. The local `sun` is a disc size and hides the fixture's
    // light of that name.
    float sun = rs.sky.sunSize, air = rs.sky.atmosphereThickness;
    stage_test::Unload(e, gece);
    engine::Scene* kul = stage_test::Load(e, "kul");
    ASSERT_NE(kul, nullptr);
    Start(1, 1);  // rain
    EXPECT_EQ(rs.sky.sunSize, 0);
    Weather::Clear();
    // The rained-on stage is unloaded and a frame passes before the first stage returns, so the
    // sky read next comes from a complete change of stage.
    stage_test::Unload(e, kul);
    Frames(1);
    sunnyOn("gece");
    EXPECT_FLOAT_EQ(rs.sky.sunSize, sun) << "the stage's own sun disc";
    EXPECT_FLOAT_EQ(rs.sky.atmosphereThickness, air) << "the stage's own air";
}

TEST_F(WeatherTest, ClearResetsGripAndRemovesEverythingButTheLighting) {
    Start(1, 1);
    // The layers need some frames to emit, or the particle count below could still be 0.
    Frames(5);
    ASSERT_NE(Weather::fx.Get(), nullptr);
    EXPECT_GT(Weather::DebugParticles(), 0);
    // Kept to show that Clear leaves the lighting alone; it is the one thing the weather changed
    // that must survive it.
    float fog = rs.fogDensity;
    Weather::Clear();
    EXPECT_EQ(Weather::Current, 0);
    EXPECT_EQ(Weather::Grip, 1);
    EXPECT_EQ(Weather::GripSide, 1);
    EXPECT_EQ(Weather::DebugParticles(), -1) << "at once, though the object goes at the frame's end";
    EXPECT_EQ(rs.fogDensity, fog) << "the next stage load restores the lighting";
    // The removal is only complete once the frame has ended, so a search by name has to wait for
    // it.
    Frames(1);
    EXPECT_EQ(e.Find("Rain"), nullptr);

    // A new weather replaces the old one's objects.
    Start(1, 3);
    // No Clear in between: Set itself must drop the snow before it builds the rain.
    Start(1, 1);
    Frames(1);
    EXPECT_EQ(e.Find("Snow"), nullptr);
    EXPECT_NE(e.Find("Rain"), nullptr);
}

TEST_F(WeatherTest, SunnyAndFogBuildNoPrecipitationNoSoundAndNoPatches) {
    // A straight road of 40 points, 4 m apart and 156 m long. With a route present, missing
    // patches are due to the weather and not to a lack of road.
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    for (int i = 0; i < 40; ++i) route->points.push_back({float(i) * 4, 0, 0});
    for (int w : {0, 2}) {
        Start(1, w);
        Frames(3);
        EXPECT_EQ(Weather::fx.Get(), nullptr) << w;
        EXPECT_EQ(Weather::DebugParticles(), -1) << w;
        std::vector<engine::AudioSource*> sources;
        e.FindComponents(sources, true);
        EXPECT_TRUE(sources.empty()) << w;
        std::vector<engine::ParticleSystem*> systems;
        e.FindComponents(systems, true);
        EXPECT_TRUE(systems.empty()) << w;
        EXPECT_EQ(RoadWeather::patches.Get(), nullptr) << w;
    }
}

TEST_F(WeatherTest, LayersEmitByQualityAndAreBuiltAsRainOrSnow) {
    struct Case {
        int quality, weather;
        const char* far;
        const char* near;
        // Particles per second with the camera at rest. Qualities 0 and 1 get 0.7 of quality 2's
        // rates: 1100 becomes 770, 420 becomes 294, 300 becomes 210 and 110 becomes 77.
        float farRate, nearRate;
    } cases[] = {
        {0, 1, "RainFar", "RainNear", 770, 294},  {1, 1, "RainFar", "RainNear", 770, 294},
        {2, 1, "RainFar", "RainNear", 1100, 420}, {0, 3, "SnowFar", "SnowNear", 210, 77},
        {2, 3, "SnowFar", "SnowNear", 300, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << ", " << c.far);
        // Set before Start, because the rates are read straight afterwards without a frame in
        // between.
        GameSettings::Quality = c.quality;
        Start(1, c.weather);
        engine::Node* fx = Weather::fx.Get();
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->Name(), c.weather == 1 ? "Rain" : "Snow");
        EXPECT_EQ(fx->ChildCount(), 2u);
        engine::ParticleSystem* far = Layer(c.far);
        engine::ParticleSystem* near = Layer(c.near);
        ASSERT_TRUE(far && near);
        EXPECT_FLOAT_EQ(far->Def().emission.rateOverTime, c.farRate);
        EXPECT_FLOAT_EQ(near->Def().emission.rateOverTime, c.nearRate);
        // WeatherFollow keeps the rate at rest for itself, since it overwrites the emission rate
        // as the camera speeds up; scaling the current rate each frame would compound.
        EXPECT_FLOAT_EQ(far->GetNode().GetComponent<WeatherFollow>()->baseRate, c.farRate);
    }

    GameSettings::Quality = 2;
    struct Look {
        const char* name;
        int maxParticles;
        Vec3 box;
        // size is the middle of the range, not a limit. fallMin is the faster fall because the
        // speeds are negative.
        float life, size, fallMin, fallMax, driftMin, driftMax, alpha;
        Vec3 offset;
    } looks[] = {
        {"RainFar", 3200, {90, 24, 90}, 1.2f, 0.045f, -42, -34, 2, 4, 0.22f, {0, 10, 18}},
        {"RainNear", 1000, {16, 12, 22}, 0.4f, 0.07f, -40, -32, 2, 4, 0.15f, {0, 5, 7}},
        {"SnowFar", 4500, {80, 24, 80}, 7, 0.2f, -3.6f, -2.2f, -1, 1, 0.9f, {0, 9, 16}},
        {"SnowNear", 1000, {16, 12, 22}, 3.2f, 0.36f, -3.2f, -2.0f, -1, 1, 0.8f, {0, 5, 7}},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.name);
        bool rain = l.name[0] == 'R';
        Start(1, rain ? 1 : 3);
        engine::ParticleSystem* ps = Layer(l.name);
        ASSERT_NE(ps, nullptr);
        const engine::ParticleSystemDef& d = ps->Def();
        EXPECT_TRUE(ps->IsPlaying());
        EXPECT_TRUE(d.looping);
        EXPECT_EQ(d.maxParticles, l.maxParticles);
        // In world space the drops already falling stay where they are when the emitter moves on
        // with the camera.
        EXPECT_EQ(d.simulationSpace, engine::SimulationSpace::World);
        EXPECT_EQ(d.shape.shape, engine::EmitterShape::Box);
        EXPECT_EQ(d.shape.boxSize, l.box);
        EXPECT_FLOAT_EQ(d.startLifetime.min, l.life);
        // No start speed and no gravity: the fall and the sideways drift come from the velocity
        // over lifetime, and snow adds noise to them. Far rain falls 34 to 42 m/s for 1.2 s, so
        // about 41 to 50 m.
        EXPECT_FLOAT_EQ(d.startSpeed.max, 0);
        // Sizes spread 40 percent to either side: far rain's 0.045 gives 0.027 to 0.063.
        EXPECT_FLOAT_EQ(d.startSize.min, 0.6f * l.size);
        EXPECT_FLOAT_EQ(d.startSize.max, 1.4f * l.size);
        EXPECT_EQ(d.gravityModifier, 0);
        EXPECT_TRUE(d.velocityOverLifetime.enabled);
        EXPECT_EQ(d.velocityOverLifetime.space, engine::SimulationSpace::World);
        EXPECT_FLOAT_EQ(d.velocityOverLifetime.y.min, l.fallMin);
        EXPECT_FLOAT_EQ(d.velocityOverLifetime.y.max, l.fallMax);
        EXPECT_FLOAT_EQ(d.velocityOverLifetime.x.min, l.driftMin);
        EXPECT_FLOAT_EQ(d.velocityOverLifetime.x.max, l.driftMax);
        EXPECT_EQ(d.velocityOverLifetime.z.max, 0);
        EXPECT_EQ(d.noise.enabled, !rain);
        if (!rain) {
            EXPECT_FLOAT_EQ(d.noise.strength, 0.9f);
            EXPECT_FLOAT_EQ(d.noise.frequency, 0.35f);
        }
        // Rain is drawn as streaks stretched along its motion, snow as plain billboards, so the
        // two stretch scales are checked for rain alone.
        EXPECT_EQ(d.render.mode, rain ? engine::ParticleRenderMode::StretchedBillboard
                                      : engine::ParticleRenderMode::Billboard);
        if (rain) {
            EXPECT_FLOAT_EQ(d.render.lengthScale, 10);
            EXPECT_FLOAT_EQ(d.render.speedScale, 0.05f);
        }
        ASSERT_TRUE(ps->material);
        EXPECT_FLOAT_EQ(ps->material->color.a, l.alpha);
        EXPECT_FLOAT_EQ(ps->material->color.b, rain ? 0.97f : 1);
        EXPECT_TRUE(ps->material->Transparent());
        EXPECT_EQ(ps->castShadows, engine::ShadowCasting::Off);
        EXPECT_FALSE(ps->receiveShadows);
        EXPECT_EQ(ps->GetNode().GetComponent<WeatherFollow>()->offset, l.offset);
    }
}

TEST_F(WeatherTest, EmittersRunFurtherAheadAndDenserTheFasterTheCameraMoves) {
    struct Case {
        const char* name;
        Vec3 forward;  // where the camera looks
        float speed;   // m/s along x
        Vec3 heading;  // the horizontal direction the emitters lead along
    } cases[] = {
        {"at rest", {0, 0, 1}, 0, {0, 0, 1}},
        // The far rain 18 + 13.5 m ahead at six times its rate.
        {"30 m/s looking along the motion", {1, -0.3f, 0}, 30, {1, 0, 0}},
        {"30 m/s looking sideways", {0, 0.2f, -1}, 30, {0, 0, -1}},
        {"looking straight down", {0, -1, 0}, 10, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Weather::Clear();
        // The camera is placed and turned before Start, so the emitters are built for this case's
        // pose and not for the place where the last case ended.
        camNode->SetPosition({0, 2, 0});
        // The up vector must not be parallel to the view direction. Looking straight down it would
        // be with kUp, so kForward takes its place there.
        camNode->SetRotation(
            engine::LookRotation(c.forward, std::abs(c.forward.y) > 0.9f ? engine::kForward : engine::kUp));
        Start(1, 1);
        for (int i = 0; i < 240; ++i) {  // 4 s: the smoothing settles
            // Moving speed / 60 metres before each frame of a sixtieth of a second makes exactly
            // `speed` metres a second.
            camNode->SetPosition(camNode->Position() + Vec3(c.speed / 60, 0, 0));
            e.Frame(0);
        }
        Vec3 cam = camNode->Position();
        // up and ahead are the y and z of each layer's offset, and base is its rate at quality 2,
        // which applies here as the test leaves the settings at their defaults.
        for (auto [name, up, ahead, base] :
             {std::tuple{"RainFar", 10.0f, 18.0f, 1100.0f}, std::tuple{"RainNear", 5.0f, 7.0f, 420.0f}}) {
            engine::ParticleSystem* ps = Layer(name);
            ASSERT_NE(ps, nullptr);
            auto* follow = ps->GetNode().GetComponent<WeatherFollow>();
            EXPECT_NEAR(follow->speed, c.speed, 0.05f) << name;
            // The lead grows by 0.45 m for each m/s and points where the camera looks
            // horizontally, not where it moves. At 30 m/s the near rain sits 7 + 13.5 = 20.5 m
            // ahead. A view straight down has no horizontal part and falls back to +z.
            Vec3 want = cam + c.heading * (ahead + 0.45f * c.speed) + Vec3(0, up, 0);
            Vec3 got = ps->GetNode().Position();
            EXPECT_NEAR(glm::length(got - want), 0, 0.05f) << name << ": " << got.x << ", " << got.z;
            // The rate grows by the base rate for every 6 m/s, so 10 m/s gives the far rain 1100 *
            // 2.667, about 2933 a second.
            EXPECT_NEAR(ps->Def().emission.rateOverTime, base * (1 + c.speed / 6), base * 0.002f) << name;
        }
    }
}

TEST_F(WeatherTest, ACameraJumpCountsAsAtMostEightyMetresASecond) {
    Start(1, 3);
    // Two frames at rest, so the smoothed speed is 0 when the jump comes.
    Frames(2);
    camNode->SetPosition({5000, 2, 0});
    Frames(1);
    auto* follow = Layer("SnowFar")->GetNode().GetComponent<WeatherFollow>();
    // The share of the gap to the new speed that the smoothing closes in one frame: 1 - exp(-0.1),
    // about 0.095. 5000 m in one frame would be 300000 m/s; capped at 80 first, the smoothed speed
    // only reaches about 7.6.
    float oneStep = 1 - std::exp(-6.0f / 60);
    EXPECT_NEAR(follow->speed, 80 * oneStep, 0.01f);
}

TEST_F(WeatherTest, RainPlaysAQuietLoopThatPausesWithTheGame) {
    Start(1, 1);
    engine::Node* fx = Weather::fx.Get();
    ASSERT_NE(fx, nullptr);
    auto* s = fx->GetComponent<engine::AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->loop);
    EXPECT_FALSE(s->spatial);
    EXPECT_FLOAT_EQ(s->volume, 0.3f);
    // This flag has to stay off for the rain to fall silent while the game is paused.
    EXPECT_FALSE(s->ignoreListenerPause);
    EXPECT_EQ(s->clip.Name(), "rain");
    // 44100 mono frames at 22050 Hz make a loop of two seconds.
    EXPECT_EQ(s->clip.Frames(), 44100u);
    EXPECT_EQ(s->clip.SampleRate(), 22050);
    EXPECT_EQ(s->clip.Channels(), 1);
    Start(1, 3);
    EXPECT_EQ(Weather::fx.Get()->GetComponent<engine::AudioSource>(), nullptr) << "snow falls silently";
}

TEST(WeatherRainLoop, TheLoopHasNoStepAtItsSeam) {
    std::vector<float> loop = Weather::RainLoop();
    ASSERT_EQ(loop.size(), 44100u);
    EXPECT_EQ(loop, Weather::RainLoop()) << "the same noise every time";
    float biggestStep = 0, peak = 0;
    for (size_t i = 1; i < loop.size(); ++i) {
        // The largest step inside the loop serves as the measure for the seam, so the test needs
        // no fixed limit that would depend on how loud or rough the noise is.
        biggestStep = std::max(biggestStep, std::abs(loop[i] - loop[i - 1]));
        peak = std::max(peak, std::abs(loop[i]));
    }
    EXPECT_LE(peak, 0.6f);
    EXPECT_GT(peak, 0.2f) << "it is audible";
    EXPECT_LE(std::abs(loop.front() - loop.back()), biggestStep) << "the seam is like any other sample";

    // A slow sweep shows the seam plainly: made one fade longer than the loop, it must continue
    // across the end into the start without a jump.
    const int n = 4000, fade = 800;
    // The input is 4800 samples and the result 4000: the fade's worth of extra samples is used up
    // to join end and start.
    std::vector<float> made(size_t(n + fade));
    for (size_t i = 0; i < made.size(); ++i) made[i] = std::sin(float(i) * 0.0013f) * 0.8f;
    std::vector<float> seamless = Weather::SeamlessLoop(made, fade);
    ASSERT_EQ(seamless.size(), size_t(n));
    // A sine's steepest change per sample is its amplitude times its phase step, here 0.8 * 0.0013
    // = 0.00104.
    float slope = 0.8f * 0.0013f;  // the largest step of the sweep itself
    // Played in a loop, the last sample is followed by the first, so the two may differ by no more
    // than neighbours in the sweep, with 1 percent for rounding.
    EXPECT_LE(std::abs(seamless.front() - seamless.back()), slope * 1.01f);
    // Within the fade the shifting mix of two parts of the sweep adds to its own slope, hence
    // twice the step is allowed. The ASSERT stops at the first bad sample.
    for (int j = 1; j < n; ++j)
        ASSERT_LE(std::abs(seamless[size_t(j)] - seamless[size_t(j - 1)]), slope * 2)
            << "inside the fade at " << j;
    EXPECT_EQ(seamless[size_t(fade)], made[size_t(fade)]) << "past the fade the samples are the generator's";
    // Two samples cannot hold a fade of 800, so the input comes back unchanged.
    EXPECT_EQ(Weather::SeamlessLoop({0.1f, 0.2f}, 800), (std::vector<float>{0.1f, 0.2f}))
        << "too short to fade";
}

TEST_F(WeatherTest, DebugParticlesCountsTheLiveDropsOfBothLayers) {
    // Without precipitation the count is -1, which keeps it apart from rain that has not emitted a
    // drop yet, at 0.
    EXPECT_EQ(Weather::DebugParticles(), -1);
    Start(1, 1);
    Frames(60);
    int live = Layer("RainFar")->ParticleCount() + Layer("RainNear")->ParticleCount();
    EXPECT_EQ(Weather::DebugParticles(), live);
    // At rest for a second: about 1100 far and 420 near drops a second, living 1.2 s and 0.4 s.
    EXPECT_NEAR(Layer("RainFar")->ParticleCount(), 1100, 120);
    // The near drops have levelled off at 420 * 0.4 = 168, as the earliest are gone by now. The
    // far ones live longer than the second that has passed, so their count is still all 1100
    // emitted and not yet 1100 * 1.2 = 1320.
    EXPECT_NEAR(Layer("RainNear")->ParticleCount(), 420 * 0.4f, 40);
}

// The game flow applies the race's time of day and weather after loading the stage, and the menu
// clears the weather and lights its backdrop at sunset.
class WeatherInTheFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Args::Set({"-flat"});
        GameSettings::ResetFields();
    }
    void TearDown() override {
        // The arguments are static and would reach later tests in the same process, so an empty
        // list replaces them.
        engine::Args::Set(std::vector<std::string>{});
        GameSettings::ResetFields();
    }
    engine::Engine e;
};

TEST_F(WeatherInTheFlow, ARaceStartsInItsWeatherAndTheMenuClearsIt) {
    e.time.fastClock = 1.0f / 60;
    GameBootstrap::Init(e);
    // Instance is null until the flow exists, and a flow that is still busy does not count as
    // having arrived, so each wait below combines this with the state it wants.
    auto running = [] { return GameFlow::Instance && !GameFlow::Instance->busy; };
    ASSERT_TRUE(e.RunUntil([&] { return running() && GameFlow::Instance->InMenu(); }, 600));
    EXPECT_FALSE(TimeOfDay::NightNow);
    EXPECT_FLOAT_EQ(e.Get<engine::RenderSettings>().fogDensity, TimeOfDay::All[2].fogDensity);

    GameSettings::Quality = 0;
    // The fourth argument is the time of day and the fifth the weather, as the checks below show:
    // night with rain here, noon with snow in the next race.
    GameFlow::Instance->DebugStartRace(0, 1, 0, 3, 1, 1);
    ASSERT_TRUE(e.RunUntil([&] { return running() && GameFlow::Instance->InRace(); }, 600));
    EXPECT_TRUE(TimeOfDay::NightNow);
    EXPECT_EQ(Weather::Current, 1);
    EXPECT_FLOAT_EQ(Weather::Grip, 0.72f);
    EXPECT_FLOAT_EQ(e.Get<engine::RenderSettings>().fogDensity, 0.0115f);
    EXPECT_NE(Weather::fx.Get(), nullptr);
    EXPECT_EQ(e.quality.pixelLightCount, 2) << "quality 0 at night keeps two per-pixel lights";

    GameFlow::Instance->DebugStartRace(0, 1, 0, 1, 3, 1);  // straight into the next race
    // InRace alone also holds for the race being left, so it is the busy flag that tells when the
    // new one is ready.
    ASSERT_TRUE(e.RunUntil([&] { return running() && GameFlow::Instance->InRace(); }, 600));
    EXPECT_EQ(Weather::Current, 3);
    EXPECT_EQ(Weather::fx.Get()->Name(), "Snow");
    EXPECT_FLOAT_EQ(e.Get<engine::RenderSettings>().fogDensity, 0.0058f) << "noon's fog under the snow's";
    // Back from 2 to 0: the lights added for the night must not stay on in a day race at quality
    // 0.
    EXPECT_EQ(e.quality.pixelLightCount, 0);

    GameFlow::Instance->DebugToMenu();
    ASSERT_TRUE(e.RunUntil([&] { return running() && GameFlow::Instance->InMenu(); }, 600));
    EXPECT_EQ(Weather::Current, 0);
    EXPECT_EQ(Weather::Grip, 1);
    EXPECT_EQ(Weather::DebugParticles(), -1);
    EXPECT_EQ(RoadWeather::patches.Get(), nullptr);
    // The menu's sunset density of 0.0016 again, with nothing left of the snow's 0.0058.
    EXPECT_FLOAT_EQ(e.Get<engine::RenderSettings>().fogDensity, TimeOfDay::All[2].fogDensity);
}

}  // namespace
