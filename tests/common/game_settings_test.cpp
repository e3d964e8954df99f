// Settings: defaults, clamping of stored values, the once-only quality reset and what Apply pushes.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "common/game_settings.h"
#include "world/time_of_day.h"

namespace {

// Checks how settings travel from the engine's stored preferences into GameSettings' fields, and
// from there into the engine's quality values, the stage's renderers and the ground material. A
// test sets a field or a stored key, calls Load or Apply and reads what came out. The fields are
// static while the engine and its store are new for each test, so the fields are reset before and
// after; otherwise one test's choices would reach the next. The later tests build small stages by
// hand, so that Apply has renderers and terrain to work on.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { GameSettings::ResetFields(); }
    void TearDown() override { GameSettings::ResetFields(); }
    engine::Engine e;  // an in-memory store
};

TEST_F(Settings, AFreshStoreGivesTheDefaultsAndMarksTheDevice) {
    // Set away from the desktop default of 2, so on a desktop the expected value can only come
    // from Load.
    GameSettings::Quality = 0;
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Quality, GameSettings::DefaultQuality());
    EXPECT_EQ(GameSettings::Volume, 8);
    EXPECT_EQ(GameSettings::Fps, 60);
    EXPECT_EQ(GameSettings::ShowControls, engine::kPhoneBuild) << "touch controls by default on a phone build only";
    EXPECT_EQ(GameSettings::ControlOpacity, 10);
    EXPECT_EQ(GameSettings::ControlMode, 0);
    EXPECT_TRUE(GameSettings::Mirror);
    EXPECT_EQ(GameSettings::SensitivityStep, 5);
    EXPECT_FLOAT_EQ(GameSettings::Sensitivity(), 1.0f);
    EXPECT_EQ(GameSettings::Laps, 2);
    EXPECT_EQ(GameSettings::AiCount, 3);
    EXPECT_EQ(GameSettings::Difficulty, 1);
    // This mark is what makes the quality reset happen once: a store without it has its quality
    // replaced on Load.
    EXPECT_EQ(e.prefs.GetInt("perf.v2"), 1);
}

TEST_F(Settings, DefaultQualityByDevice) {
    struct Case {
        engine::DeviceInfo device;
        int quality;
    };
    // Each device is mobile, memory in MB, processors. A phone needs enough of both for level 1:
    // 3500 MB with 6 cores passes, 3072 MB with 8 fails on memory and 3500 MB with 5 fails on
    // cores. The last case, not a phone, gets 2 even with 1024 MB and one core.
    const Case cases[] = {{{true, 4096, 8}, 1}, {{true, 3072, 8}, 0}, {{true, 4096, 4}, 0},
                          {{true, 3500, 6}, 1}, {{true, 3500, 5}, 0}, {{false, 1024, 1}, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(GameSettings::DefaultQuality(c.device), c.quality)
            << c.device.mobile << " " << c.device.memoryMb << " MB " << c.device.processors << " cores";
}

TEST_F(Settings, TheQualityIsResetToTheDeviceDefaultOnceOnly) {
    e.prefs.SetInt("set.quality", 0);  // an older install: quality stored, device never marked
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Quality, GameSettings::DefaultQuality());

    // The Load above has marked the store, so from here on a chosen 0 is the player's own and must
    // survive.
    GameSettings::Quality = 0;
    GameSettings::Save();
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Quality, 0);
}

TEST_F(Settings, SaveThenLoadRoundTripsAndBooleansNeedExactlyOne) {
    GameSettings::Load();
    GameSettings::Volume = 3;
    GameSettings::Fps = 30;
    GameSettings::TiltInvert = true;
    GameSettings::Mirror = false;
    GameSettings::Laps = 7;
    GameSettings::AiCount = 20;
    GameSettings::Save();
    // Wipes the fields, so the values checked below can only have come from the store.
    GameSettings::ResetFields();
    GameSettings::Load();
    EXPECT_EQ(GameSettings::Volume, 3);
    EXPECT_EQ(GameSettings::Fps, 30);
    EXPECT_TRUE(GameSettings::TiltInvert);
    EXPECT_FALSE(GameSettings::Mirror);
    EXPECT_EQ(GameSettings::Laps, 7);
    EXPECT_EQ(GameSettings::AiCount, 20);

    // A stored 2 counts as false; being nonzero is not enough.
    e.prefs.SetInt("set.mirror", 2);
    GameSettings::Load();
    EXPECT_FALSE(GameSettings::Mirror);
}

TEST_F(Settings, StoredValuesOutOfRangeAreClampedWithALogLine) {
    // Marks the store first. Without it the Load under test would replace the stored quality 5
    // with the device default instead of clamping it.
    GameSettings::Load();
    struct Case {
        const char* key;
        int stored;
        int* field;
        int expected;
    };
    // Numbers go to the nearest end of their range, as 99 to 10 for the volume and 0 to 1 for the
    // laps. The frame rate is the exception: 45 is no bound overshot but a value between 30 and
    // 60, and it becomes the default 60.
    const Case cases[] = {{"set.volume", 99, &GameSettings::Volume, 10},
                          {"set.ctrlop", -5, &GameSettings::ControlOpacity, 0},
                          {"set.sens", 11, &GameSettings::SensitivityStep, 10},
                          {"set.control", 7, &GameSettings::ControlMode, 2},
                          {"race.laps", 0, &GameSettings::Laps, 1},
                          {"race.ai", 40, &GameSettings::AiCount, 20},
                          {"race.diff", -1, &GameSettings::Difficulty, 0},
                          {"set.quality", 5, &GameSettings::Quality, 2},
                          {"set.fps", 45, &GameSettings::Fps, 60}};
    int warnings = 0;
    // Added after the first Load, so only warnings from the second are counted.
    int hook = engine::Log::AddHook([&](engine::LogLevel l, std::string_view) {
        if (l == engine::LogLevel::Warning) ++warnings;
    });
    for (const Case& c : cases) e.prefs.SetInt(c.key, c.stored);
    GameSettings::Load();
    // The hook holds a reference to the local counter and must not outlive it.
    engine::Log::RemoveHook(hook);
    for (const Case& c : cases) EXPECT_EQ(*c.field, c.expected) << c.key;
    // Exactly one warning for each bad key: a silent clamp or a repeated line both fail.
    EXPECT_EQ(warnings, int(std::size(cases)));
}

TEST_F(Settings, ApplyPushesFrameRateVolumeAndTheQualityTable) {
    struct Case {
        int quality;
        engine::ShadowMode shadows;
        int aa;
        float shadowDistance;
        int pixelLights;
        float lodBias;
        bool aniso;
        int cascades;
        float phoneScale;  // the resolution scale on a phone; a desktop never scales down
    };
    // One row for each quality level. Level 1 still has no shadows and gains mainly in lights,
    // filtering and detail; shadows, antialiasing and the second cascade come only with level 2.
    const Case cases[] = {{0, engine::ShadowMode::Off, 0, 30, 0, 0.4f, false, 1, 0.6f},
                          {1, engine::ShadowMode::Off, 0, 45, 2, 0.55f, true, 1, 0.75f},
                          {2, engine::ShadowMode::HardAndSoft, 2, 100, 4, 1.2f, true, 2, 1.0f}};
    for (const Case& c : cases) {
        GameSettings::Quality = c.quality;
        GameSettings::Apply(TimeOfDay::NightNow);
        const engine::QualitySettings& q = e.quality;
        EXPECT_EQ(q.shadows, c.shadows) << c.quality;
        EXPECT_EQ(q.antiAliasing, c.aa) << c.quality;
        EXPECT_FLOAT_EQ(q.shadowDistance, c.shadowDistance) << c.quality;
        EXPECT_EQ(q.pixelLightCount, c.pixelLights) << c.quality;
        EXPECT_FLOAT_EQ(q.lodBias, c.lodBias) << c.quality;
        EXPECT_EQ(q.anisotropicFiltering, c.aniso) << c.quality;
        EXPECT_EQ(q.shadowCascades, c.cascades) << c.quality;
        EXPECT_FLOAT_EQ(q.resolutionScale, engine::QueryDevice().mobile ? c.phoneScale : 1.0f) << c.quality;
    }
    GameSettings::Fps = 30;
    // The volume steps run from 0 to 10 and the engine's from 0 to 1, so both ends are checked.
    GameSettings::Volume = 0;
    GameSettings::Apply(TimeOfDay::NightNow);
    EXPECT_EQ(e.quality.targetFrameRate, 30);
    // With vSync on, the display's refresh would pace the frames and the target of 30 could be
    // missed.
    EXPECT_FALSE(e.quality.vSync);
    EXPECT_FLOAT_EQ(e.quality.masterVolume, 0.0f);
    GameSettings::Volume = 10;
    GameSettings::Apply(TimeOfDay::NightNow);
    EXPECT_FLOAT_EQ(e.quality.masterVolume, 1.0f);
}

}  // namespace

#include "engine/physics/terrain.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain_renderer.h"

namespace {

TEST_F(Settings, TheStagesShadowsAndTerrainDetailFollowTheQuality) {
    engine::Node* stage = e.CreateNode("Stage");
    auto* rock = e.CreateNode("Rock", stage)->AddComponent<engine::MeshRenderer>();
    auto* shade = e.CreateNode("ShadeOnly", stage)->AddComponent<engine::MeshRenderer>();
    auto* decal = e.CreateNode("Decal", stage)->AddComponent<engine::MeshRenderer>();
    // Three starting states: Rock keeps the renderer's default, ShadeOnly casts without being
    // drawn, and Decal casts nothing.
    shade->castShadows = engine::ShadowCasting::ShadowsOnly;
    decal->castShadows = engine::ShadowCasting::Off;
    e.Find("Decal")->SetActive(false);  // inactive renderers are walked too
    engine::Node* ground = e.CreateNode("Terrain");
    auto* terrain = ground->AddComponent<engine::Terrain>();
    auto* tr = ground->AddComponent<engine::TerrainRenderer>();

    GameSettings::Quality = 2;
    GameSettings::Apply(TimeOfDay::NightNow);
    EXPECT_EQ(rock->castShadows, engine::ShadowCasting::On);
    // High quality turns ShadowsOnly into On, while a renderer that was Off stays Off.
    EXPECT_EQ(shade->castShadows, engine::ShadowCasting::On);
    EXPECT_EQ(decal->castShadows, engine::ShadowCasting::Off);
    EXPECT_FLOAT_EQ(terrain->pixelError, 6);
    EXPECT_EQ(tr->castShadows, engine::ShadowCasting::On);

    GameSettings::Quality = 0;
    GameSettings::Apply(TimeOfDay::NightNow);
    EXPECT_EQ(rock->castShadows, engine::ShadowCasting::Off);
    EXPECT_FLOAT_EQ(terrain->pixelError, 32);
    EXPECT_FLOAT_EQ(tr->baseMapDistance, 50);
    EXPECT_EQ(tr->castShadows, engine::ShadowCasting::Off);

    // Back to high quality on the same stage: what was switched off stays off until the next load.
    GameSettings::Quality = 2;
    GameSettings::Apply(TimeOfDay::NightNow);
    EXPECT_EQ(rock->castShadows, engine::ShadowCasting::Off);
    EXPECT_EQ(shade->castShadows, engine::ShadowCasting::Off);
    // Unlike the renderers' shadows, the terrain's detail follows the quality both ways: 6, then
    // 32, then 6 again.
    EXPECT_FLOAT_EQ(terrain->pixelError, 6);
}

}  // namespace

#include <filesystem>

#include "engine/platform/assets.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "tests/support/physics_scene.h"

namespace {

// A terrain with its own detailed material, as a stage file builds it.
engine::TerrainRenderer* DetailedTerrain(engine::Engine& e) {
    engine::Node* ground = e.CreateNode("Terrain");
    ground->AddComponent<engine::Terrain>();
    auto* tr = ground->AddComponent<engine::TerrainRenderer>();
    auto mat = std::make_shared<engine::Material>("Lit");
    mat->name = "Terrain";
    mat->mainTexture = std::make_shared<engine::Texture>(4, 4, true, true);
    // Present only so that its absence from the cheap material can be seen.
    mat->detailMap = std::make_shared<engine::Texture>(4, 4, true, false);
    tr->material = mat;
    return tr;
}

TEST_F(Settings, BelowHighQualityTheGroundIsOnTheCheapShaderAndHighQualityRestoresIt) {
    // Without the shader file the ground keeps its own material, and every check below would fail
    // for a reason that has nothing to do with the swap.
    ASSERT_TRUE(std::filesystem::exists(engine::Assets::Path("Shaders/TerrainCheap", ".glsl")))
        << "the build ships the low-quality ground shader";
    engine::TerrainRenderer* tr = DetailedTerrain(e);
    // A second owner, so the original material stays alive and comparable while the renderer holds
    // the cheap one.
    const std::shared_ptr<engine::Material> own = tr->material;
    // Down and up again in every order the settings screen allows.
    const int sequence[] = {2, 0, 1, 0, 2, 0, 0, 1, 2};
    std::shared_ptr<engine::Material> firstCheap;
    for (int q : sequence) {
        GameSettings::Quality = q;
        GameSettings::Apply(false);
        if (q < 2) {
            ASSERT_NE(tr->material, own) << "quality " << q;
            EXPECT_EQ(tr->material->shader, "TerrainCheap");
            EXPECT_EQ(tr->material->mainTexture, own->mainTexture) << "the stage's colour map stays";
            EXPECT_FALSE(tr->material->detailMap) << "no detail patterns at low quality";
            // Remembered across the whole sequence, so a new cheap material made after a return to
            // 2 would show up as a different pointer.
            if (!firstCheap) firstCheap = tr->material;
            EXPECT_EQ(tr->material, firstCheap) << "made once per terrain";
        } else {
            EXPECT_EQ(tr->material, own) << "quality " << q;
        }
    }
    EXPECT_TRUE(e.Get<engine::RenderSystem>().HasShader("TerrainCheap"));
    EXPECT_EQ(own->shader, "Lit") << "the terrain's own material is never changed";
    EXPECT_TRUE(own->detailMap);
}

TEST_F(Settings, WithoutTheCheapShaderTheGroundKeepsItsOwnMaterialAndSaysSoOnce) {
    namespace fs = std::filesystem;
    fs::path empty = fs::path(::testing::TempDir()) / "settings_no_cheap_terrain";
    // Cleared first, so files left by an earlier run cannot supply the shader this test needs to
    // be absent.
    fs::remove_all(empty);
    fs::create_directories(empty);
    engine::Assets::SetRoot(empty.string());
    engine::TerrainRenderer* tr = DetailedTerrain(e);
    const std::shared_ptr<engine::Material> own = tr->material;
    {
        physics_test::LogCatcher log;
        // Four of these five ask for the cheap shader, yet only one line may be logged. The 2 in
        // between must not make the warning start afresh.
        for (int q : {0, 1, 0, 2, 0}) {
            GameSettings::Quality = q;
            GameSettings::Apply(false);
            EXPECT_EQ(tr->material, own) << "quality " << q;
        }
        int lines = 0;
        for (const auto& l : log.lines)
            if (l.find("TerrainCheap") != std::string::npos) ++lines;
        EXPECT_EQ(lines, 1) << "one line for the missing shader, however often the quality is applied";
    }
    EXPECT_FALSE(e.Get<engine::RenderSystem>().HasShader("TerrainCheap"));
    // The root is set through a static call and outlasts this test's engine, so the empty folder
    // must not stay in place for later tests.
    engine::Assets::SetRoot("");
}

}  // namespace
