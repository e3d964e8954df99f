// The garage hall: built where the stage never reaches it, switched off outside the garage, without
// a single collider, and giving the stage its light, fog and sun back exactly, by day and by night.
#include "ui/garage/garage_set.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/text_mesh.h"
#include "loc/loc.h"
#include "world/time_of_day.h"

namespace {

// Takes in one value every setting the tests compare before and after a visit to the hall. The
// defaulted comparison covers each field exactly, with no tolerance for the floats, so a setting
// that comes back only nearly right fails. Read fills the fields by position, so a new field has
// to go in at the same place there.
struct Lighting {
    int pixelLights;
    bool adaptation, fog, sunOn;
    float intensity, fogDensity;
    engine::Color sky, equator, ground, fogColor;
    bool operator==(const Lighting&) const = default;
};

// A null sun reads as sunOn false, so a stage without a sun compares equal to itself just like one
// whose sun is switched off.
Lighting Read(engine::Engine& e, engine::Light* sun) {
    const auto& rs = e.Get<engine::RenderSettings>();
    return {e.quality.pixelLightCount, rs.adaptation,    rs.fog,          sun && sun->Enabled(), rs.ambientIntensity, rs.fogDensity,
            rs.ambientSky,    rs.ambientEquator, rs.ambientGround,    rs.fogColor};
}

// GoogleTest builds a new fixture object for each test, so each starts with its own engine, scene
// and render settings. The language is set through a static call and is not covered by that.
class GarageSetTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Log::SetConsole(false); }
    engine::Engine e;
};

TEST_F(GarageSetTest, StandsHighAboveTheStageSwitchedOffWithEveryPieceAndNoCollider) {
    GarageSet* set = GarageSet::Create();
    engine::Node& root = set->GetNode();
    EXPECT_EQ(root.Name(), "GarageSet");
    EXPECT_EQ(root.Position(), engine::Vec3(0, 3000, 0));
    EXPECT_FALSE(root.ActiveSelf()) << "outside the garage the hall is off";

    // Counts the direct children by name, since several pieces share one. Comparing whole maps
    // makes a missing, an extra and a renamed piece fail alike.
    std::map<std::string, int> pieces;
    for (size_t i = 0; i < root.ChildCount(); ++i) ++pieces[root.Child(i)->Name()];
    const std::map<std::string, int> expected{
        {"Floor", 1},    {"Ceiling", 1},     {"WallBack", 1},      {"WallFront", 1}, {"WallLeft", 1},
        {"WallRight", 1}, {"NeonBack1", 1},  {"NeonBack2", 1},     {"NeonLeft", 1},  {"NeonRight", 1},
        {"Panel", 6},    {"Turntable", 1},   {"TurntableRing", 1}, {"Tyre", 20},     {"Barrel", 5},
        {"Cabinet", 4},  {"CabinetTop", 4},  {"Crate1", 1},        {"Crate2", 1},    {"CarSpot", 1},
        {"Sign", 1},     {"Key", 1},         {"RimL", 1},          {"RimR", 1},      {"FillA", 1},
        {"FillB", 1}};
    EXPECT_EQ(pieces, expected);

    // The hall is still switched off here, yet the same kind of call finds its five lights just
    // below, so an empty list really means no colliders and not merely inactive ones.
    std::vector<engine::Collider*> colliders;
    root.GetComponentsInChildren(colliders, true);
    EXPECT_TRUE(colliders.empty()) << colliders.size() << " colliders in the hall";
    std::vector<engine::Light*> lights;
    root.GetComponentsInChildren(lights, true);
    // Stops the test on a wrong count, because the loop after it would pass on an empty list.
    ASSERT_EQ(lights.size(), 5u);
    for (engine::Light* l : lights) EXPECT_EQ(l->shadows, engine::LightShadows::None) << l->GetNode().Name();

    ASSERT_NE(set->carSpot.Get(), nullptr);
    EXPECT_EQ(set->carSpot.Get()->Position(), engine::Vec3(0, 3000.2f, 0));
    // The key light points straight down onto the turntable.
    engine::Node* key = root.Find("Key");
    ASSERT_NE(key, nullptr);
    // Forward is a direction of length one, so a y of -1 leaves nothing for x and z; the tolerance
    // takes up rounding in the rotation.
    EXPECT_NEAR(key->Forward().y, -1, 1e-5f);

    set->Enter();
    EXPECT_TRUE(root.ActiveSelf());
    set->Exit();
    EXPECT_FALSE(root.ActiveSelf());

    // The sign reads in the player's language.
    auto* sign = root.Find("Sign")->GetComponent<engine::TextMesh>();
    EXPECT_EQ(sign->Text(), "GARAJ");
    Loc::Language(1);
    // The language changes while the hall is off, and the sign is read only after entering again,
    // so entering is what has to bring the text up to date.
    set->Enter();
    EXPECT_EQ(sign->Text(), "GARAGE");
    set->Exit();
    // Puts language 0 back, because the setting outlives this test's engine.
    Loc::Language(0);
}

TEST_F(GarageSetTest, LeavingGivesTheStageItsLightFogAndSunBackByDayAndNight) {
    // One hall serves all the cases, so each visit must also forget what the visit before it had
    // stored.
    GarageSet* set = GarageSet::Create();
    struct Case {
        int preset;
        bool sun, sunOn, fog;
        int pixelLights;  // of the quality
    };
    // Preset 3 comes with its sun on, with it off and with none at all. The light counts lie on
    // both sides of the 2 the hall needs: 0 has to be raised and then put back to 0, while 4 is
    // already enough.
    const Case cases[] = {
        {0, true, true, true, 4},  {1, true, true, true, 0},  {2, true, true, false, 2},
        {3, true, true, true, 2},  {3, true, false, true, 0}, {3, false, false, true, 4},
        {1, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("preset " + std::to_string(c.preset) + (c.sun ? " sun" : " no sun") +
                     (c.sunOn ? " on" : " off") + (c.fog ? " fog" : ""));
        engine::Light* sun = nullptr;
        if (c.sun) {
            sun = e.CreateNode("Sun")->AddComponent<engine::Light>();
            sun->type = engine::LightType::Directional;
            e.Get<engine::RenderSettings>().sun = sun;
        }
        TimeOfDay::At(c.preset).Apply(e);
        auto& rs = e.Get<engine::RenderSettings>();
        // The case's own values go in after the preset, so they are what stands when the snapshot
        // is taken, whatever the preset has set.
        rs.fog = c.fog;
        if (sun) sun->SetEnabled(c.sunOn);
        e.quality.pixelLightCount = c.pixelLights;
        const Lighting stage = Read(e, sun);

        set->Enter();
        EXPECT_FALSE(rs.fog);
        EXPECT_FALSE(rs.adaptation);
        EXPECT_EQ(rs.ambientSky, GarageSet::Sky);
        EXPECT_EQ(rs.ambientEquator, GarageSet::Equator);
        EXPECT_EQ(rs.ambientGround, GarageSet::Ground);
        if (sun) EXPECT_FALSE(sun->Enabled());
        EXPECT_GE(e.quality.pixelLightCount, 2) << "the hall's lamps light the car at every quality";
        set->Exit();
        EXPECT_TRUE(Read(e, sun) == stage);

        // Destroys the sun, runs a frame and clears the setting, so the next case starts without a
        // sun from this one.
        if (sun) e.Destroy(&sun->GetNode());
        e.Frame(1.0f / 60);
        e.Get<engine::RenderSettings>().sun.Reset();
    }
}

TEST_F(GarageSetTest, ASunGoneWhileInTheGarageIsLeftAlone) {
    GarageSet* set = GarageSet::Create();
    auto* sun = e.CreateNode("Sun")->AddComponent<engine::Light>();
    sun->type = engine::LightType::Directional;
    e.Get<engine::RenderSettings>().sun = sun;
    TimeOfDay::At(2).Apply(e);
    const engine::Color sky = e.Get<engine::RenderSettings>().ambientSky;
    set->Enter();
    e.Destroy(&sun->GetNode());  // the stage was unloaded under the hall
    // Runs a frame between the destruction and the exit, so Exit meets a sun that is already gone.
    // It must still put the ambient light back, and the hall's own handle must read null.
    e.Frame(1.0f / 60);
    set->Exit();
    EXPECT_EQ(e.Get<engine::RenderSettings>().ambientSky, sky);
    EXPECT_EQ(set->sun.Get(), nullptr);
}

}  // namespace
