// The low-quality ground drawn for real on both GL flavours: the shipped shader builds, and the ground
// it draws is the colour map under the same sun and sky as the full material, not the fallback copy.
#include <vector>

#include "common/game_settings.h"
#include "common/mats.h"
#include "engine/render/light.h"
#include "engine/render/terrain_renderer.h"
#include "render/gl_fixture.h"
#include "support/physics_scene.h"

namespace {

class CheapTerrainPicture : public GlPicture, public ::testing::WithParamInterface<bool> {
protected:
    bool UseEs() const override { return GetParam(); }
    void TearDown() override {
        GameSettings::ResetFields();
        GlPicture::TearDown();
    }
};

TEST_P(CheapTerrainPicture, TheCheapGroundBuildsAndMatchesTheFullOneWithoutDetail) {
    physics_test::LogCatcher log;
    engine::Node* sun = e.CreateNode("Sun");
    sun->SetEulerAngles({50, 30, 0});
    sun->AddComponent<engine::Light>();
    auto& rs = e.Get<engine::RenderSettings>();
    rs.ambientSky = {0.4f, 0.45f, 0.55f, 1};
    rs.ambientEquator = {0.3f, 0.3f, 0.3f, 1};
    std::vector<float> flat(33 * 33, 0.0f);
    engine::Terrain* terrain = physics_test::MakeTerrain(e, {-50, 0, -50}, 100, 10, flat, 33);
    auto* tr = terrain->GetNode().AddComponent<engine::TerrainRenderer>();
    // Matte, so the full shader's sun highlight (which the cheap one leaves out) adds nothing.
    tr->material = Mats::Make({0.7f, 0.5f, 0.3f, 1}, 0, 0);
    camNode->SetPosition({0, 6, -20});
    camNode->LookAt({0, 0, 0});

    GameSettings::Quality = 2;
    GameSettings::Apply(false);
    e.quality.shadows = engine::ShadowMode::Off;
    Draw();
    engine::Color full = AtWorld({0, 0, 0});
    GameSettings::Quality = 0;
    GameSettings::Apply(false);
    ASSERT_EQ(tr->material->shader, "TerrainCheap");
    Draw();
    engine::Color cheap = AtWorld({0, 0, 0});

    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_GT(cheap.r, cheap.b + 0.1f) << "the ground's own colour, not the blue clear colour";
    ExpectNear(cheap, full, 0.04f);
}

INSTANTIATE_TEST_SUITE_P(Flavours, CheapTerrainPicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Es30" : "Desktop33"; });

}  // namespace
