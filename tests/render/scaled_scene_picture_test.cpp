// The automatic render scale as drawn: a scene drawn smaller and scaled up keeps its picture, soft
// sprites drawn at half its resolution still blend over what lies behind them and hide behind what
// stands before them, and the overlays still draw at the screen's full size.
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "gl_fixture.h"
#include "common/mats.h"

using engine::Color;
using engine::Vec3;

namespace {

class ScaledScene : public GlPicture {
protected:
    std::pair<int, int> Size() const override { return {160, 120}; }
};

TEST_F(ScaledScene, HalfResolutionPuffsBlendAndHideAsAtFullScaleWithTheOverlaysAtFullSize) {
    // A red wall over the right half, 10 m out, on the blue background.
    engine::Node* wall = e.CreateNode("Wall");
    wall->SetPosition({4, 0, 10});
    wall->SetLocalScale(Vec3(8));
    auto* r = wall->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Quad();
    auto red = Mats::Unlit({1, 0, 0, 1}, nullptr);
    red->blend = engine::BlendMode::Opaque;
    red->depthWrite = true;
    r->material = red;

    // Three half-clear white puffs that may go to the half-resolution pass: one before the wall, one
    // behind it, one over the open background.
    engine::ParticleSystemDef d;
    d.playOnAwake = false;
    d.looping = false;
    d.emission.enabled = false;
    d.shape.enabled = false;
    d.startSpeed = 0;
    d.startLifetime = 100;
    d.simulationSpace = engine::SimulationSpace::World;
    d.render.lowResolution = true;
    engine::Node* n = e.CreateNode("Puffs");
    auto* ps = n->AddComponent<engine::ParticleSystem>(d);
    ps->material = Mats::Unlit({1, 1, 1, 0.5f}, nullptr);
    const Vec3 before{2, 0.5f, 5}, behind{3, -2.5f, 15}, open{-4.5f, 0, 15};
    for (auto [at, size] : {std::pair{before, 1.5f}, std::pair{behind, 4.0f}, std::pair{open, 4.0f}}) {
        engine::EmitParams p;
        p.position = at;
        p.startSize = size;
        ps->Emit(p, 1);
    }
    int overlayW = 0, overlayH = 0;
    e.Get<engine::RenderSystem>().AddOverlayPass([&](const engine::OverlayTarget& t) {
        overlayW = t.width;
        overlayH = t.height;
    });

    Draw();
    std::vector<uint8_t> full = pixels;
    const Vec3 points[] = {before, behind, open, {5, 3, 10}, {-5, -3, 10}};
    std::vector<Color> atFull;
    for (const Vec3& p : points) atFull.push_back(AtWorld(p));
    ExpectNear(atFull[0], {1, 0.5f, 0.5f, 1}, 0.05f);  // white over red, half and half
    ExpectNear(atFull[1], {1, 0, 0, 1}, 0.05f);        // hidden by the wall
    ExpectNear(atFull[2], {0.5f, 0.5f, 1, 1}, 0.05f);  // white over blue
    EXPECT_EQ(overlayW, W);

    e.quality.sceneScale = 0.6f;
    Draw();
    EXPECT_EQ(overlayW, W) << "the overlays draw at the screen's size whatever the scene's scale";
    EXPECT_EQ(overlayH, H);
    for (size_t i = 0; i < std::size(points); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(AtWorld(points[i]), atFull[i], 0.06f);
    }
    // The edges soften; the picture as a whole stays the same.
    double diff = 0;
    for (size_t i = 0; i < full.size(); ++i) diff += std::abs(int(full[i]) - int(pixels[i]));
    EXPECT_LT(diff / double(full.size()), 6.0) << "mean difference per channel, of 255";
}

}  // namespace
