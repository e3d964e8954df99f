// Particles and trails as drawn: a system's live count after one second at its rate, and a trail gone
// from the screen once cleared.
#include "engine/render/particle_system.h"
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

}  // namespace
