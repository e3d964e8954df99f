// Particles and trails as drawn: a system's live count after one second at its rate, a trail gone
// from the screen once cleared, and a system that pauses while the camera looks away.
#include "engine/render/particle_system.h"
#include "engine/render/render_system.h"
#include "engine/render/trail_renderer.h"
#include "gl_fixture.h"
#include "common/mats.h"

namespace {

using engine::Vec3;

// Share of the picture that is near white (the effects are white on the blue background).
float WhiteShare(const std::vector<uint8_t>& px, int w, int h) {
    int n = 0;
    for (int i = 0; i < w * h; ++i) n += px[size_t(i) * 4] > 200 && px[size_t(i) * 4 + 1] > 200;
    return float(n) / float(w * h);
}

TEST_F(GlPicture, AParticleSystemHasItsRatesWorthOfParticlesAfterOneSecondAndDrawsThem) {
    engine::Node* n = e.CreateNode("Puffs");
    n->SetPosition({0, 0, 8});
    engine::ParticleSystemDef d;
    d.emission.rateOverTime = 40;
    d.startLifetime = engine::FloatRange{5};
    d.startSpeed = engine::FloatRange{0};
    d.startSize = engine::FloatRange{0.6f};
    d.shape.shape = engine::EmitterShape::Box;
    d.shape.boxSize = {8, 5, 0.1f};
    auto* ps = n->AddComponent<engine::ParticleSystem>(d);
    auto mat = Mats::Unlit({1, 1, 1, 1}, nullptr);
    ps->material = mat;
    for (int i = 0; i < 60; ++i) e.Frame(1.0f / 60);
    EXPECT_NEAR(ps->ParticleCount(), 40, 1);
    Draw();
    EXPECT_GT(WhiteShare(pixels, W, H), 0.05f) << "forty squares show on the screen";
}

TEST_F(GlPicture, ATrailClearedByClearLeavesTheScreen) {
    engine::Node* n = e.CreateNode("Tracer");
    engine::TrailDef d;
    d.time = 10;
    d.width = engine::Curve::Constant(0.5f);
    auto* trail = n->AddComponent<engine::TrailRenderer>(d);
    trail->material = Mats::Unlit({1, 1, 1, 1}, nullptr);
    for (int i = 0; i <= 60; ++i) {
        n->SetPosition({-3 + 0.1f * i, 0, 8});
        e.Frame(1.0f / 60);
    }
    Draw();
    float before = WhiteShare(pixels, W, H);
    EXPECT_GT(before, 0.02f) << "the ribbon shows";
    trail->Clear();
    Draw();
    EXPECT_LT(WhiteShare(pixels, W, H), before * 0.1f) << "nothing of it is left";
}

TEST_F(GlPicture, ASystemBehindTheCameraPausesAndRunsAgainOnceInView) {
    e.quality.simulateUnseenEffects = false;  // as the game runs: drawn every frame
    engine::Node* n = e.CreateNode("Puffs");
    n->SetPosition({0, 0, -40});  // behind the camera, which looks along +z from the origin
    engine::ParticleSystemDef d;
    d.emission.rateOverTime = 60;
    d.startLifetime = engine::FloatRange{5};
    d.startSpeed = engine::FloatRange{0};
    d.startSize = engine::FloatRange{0.6f};
    d.simulationSpace = engine::SimulationSpace::World;
    auto* ps = n->AddComponent<engine::ParticleSystem>(d);
    ps->material = Mats::Unlit({1, 1, 1, 1}, nullptr);
    ps->Emit(10);
    for (int i = 0; i < 60; ++i) Draw();
    EXPECT_EQ(ps->ParticleCount(), 10) << "no births out of view";
    EXPECT_NEAR(ps->PausedTime(), 60 * 0.016f, 0.02f);
    EXPECT_EQ(e.Get<engine::RenderSystem>().Stats().triangles, 0) << "and no mesh built for it";

    n->SetPosition({0, 0, 8});
    for (int i = 0; i < 60; ++i) Draw();
    EXPECT_EQ(ps->PausedTime(), 0) << "made up once seen";
    // The ten from before, older now, and 59 frames of 16 ms of births (the first frame in view was
    // drawn before it could run).
    EXPECT_NEAR(ps->ParticleCount(), 10 + 59 * 0.016f * 60, 2);
    EXPECT_GT(WhiteShare(pixels, W, H), 0.01f);
}

}  // namespace
