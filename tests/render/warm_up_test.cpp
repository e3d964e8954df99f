// The load-time warm-up: what a race shows later (a part switched on, a prop behind the camera, the far
// copy of a prop, effects with nothing live yet, a custom shader) is drawn once at the warm-up, so no
// draw state is first met mid-race, where without it each is; and its frame shows the scene as any other.
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_system.h"
#include "engine/render/trail_renderer.h"
#include "gl_fixture.h"
#include "common/mats.h"

namespace {

using engine::Vec3;

std::shared_ptr<engine::Texture> Checker(bool mipmaps, engine::FilterMode filter) {
    auto t = std::make_shared<engine::Texture>(8, 8, mipmaps, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) t->SetPixel(x, y, (x + y) % 2 ? engine::Color{1, 1, 1, 1} : engine::Color{0, 0, 0, 1});
    t->filter = filter;
    t->Apply();
    return t;
}

class WarmUp : public GlPicture {
protected:
    engine::Node* hiddenPart = nullptr;
    engine::Node* behind = nullptr;
    engine::ParticleSystem* puffs = nullptr;
    engine::Node* tracer = nullptr;
    engine::MeshRenderer* farProp = nullptr;
    int cold = 0;

    // A lit cube and a textured prop with a far copy in view, and what only shows later: an inactive
    // part with a custom shader, a double-sided alpha prop behind the camera, a particle system and a
    // trail with nothing live.
    void Build() {
        auto& rs = e.Get<engine::RenderSystem>();
        engine::ShaderSource stripes;
        stripes.fragment = "void main() { fragColor = vec4(fract(vWorld.x), 0.0, 0.0, 1.0); }";
        rs.RegisterShader("WarmStripes", stripes);

        engine::Node* cube = e.CreateNode("Cube");
        cube->SetPosition({0, 0, 6});
        auto* r = cube->AddComponent<engine::MeshRenderer>();
        r->mesh = engine::Mesh::Cube();
        r->material = Mats::Make({0.8f, 0.3f, 0.2f, 1}, 0.3f, 0);

        hiddenPart = e.CreateNode("Part");
        hiddenPart->SetPosition({1.5f, 0, 6});
        auto* hr = hiddenPart->AddComponent<engine::MeshRenderer>();
        hr->mesh = engine::Mesh::Cube();
        hr->material = std::make_shared<engine::Material>("WarmStripes");
        hiddenPart->SetActive(false);

        behind = e.CreateNode("Behind");
        behind->SetPosition({0, 0, -6});
        auto* br = behind->AddComponent<engine::MeshRenderer>();
        br->mesh = engine::Mesh::Quad();
        auto glass = Mats::Unlit({1, 1, 1, 0.5f}, Checker(false, engine::FilterMode::Point));
        glass->doubleSided = true;
        br->material = glass;

        engine::Node* prop = e.CreateNode("Prop");
        prop->SetPosition({-1.5f, 0, 6});
        farProp = prop->AddComponent<engine::MeshRenderer>();
        farProp->mesh = engine::Mesh::Sphere();
        farProp->farMesh = engine::Mesh::Cube();
        farProp->farDistance = 100;
        auto textured = Mats::Make({1, 1, 1, 1}, 0.2f, 0);
        textured->mainTexture = Checker(true, engine::FilterMode::Trilinear);
        farProp->material = textured;

        engine::Node* fx = e.CreateNode("Puffs");
        fx->SetPosition({0, 1, 6});
        engine::ParticleSystemDef d;
        d.emission.rateOverTime = 0;  // only what is emitted by hand
        d.startLifetime = engine::FloatRange{5};
        d.startSpeed = engine::FloatRange{0};
        d.startSize = engine::FloatRange{0.5f};
        puffs = fx->AddComponent<engine::ParticleSystem>(d);
        auto glow = Mats::Unlit({1, 1, 0.5f, 1}, Mats::SoftCircle(16));
        glow->blend = engine::BlendMode::Additive;
        puffs->material = glow;

        tracer = e.CreateNode("Tracer");
        engine::TrailDef td;
        td.time = 10;
        td.width = engine::Curve::Constant(0.3f);
        auto* trail = tracer->AddComponent<engine::TrailRenderer>(td);
        auto mark = Mats::Unlit({0.2f, 0.2f, 0.2f, 0.8f}, Mats::SoftRect(16));
        mark->shade = 1;
        mark->depthWrite = false;
        trail->material = mark;
    }

    // Builds the scene, draws it, warms up (or only starts counting), then everything held back shows
    // frame by frame, the camera turning round at the end; cold sums the first-time states met.
    void Run(bool warmUp) {
        Build();
        Draw();
        auto& rs = e.Get<engine::RenderSystem>();
        rs.WarmUp(warmUp);
        Draw();
        EXPECT_TRUE(rs.WarmedUp());
        hiddenPart->SetActive(true);
        Draw();
        cold += rs.Stats().coldDraws;
        puffs->Emit(20);
        for (int i = 0; i <= 20; ++i) {
            tracer->SetPosition({-2 + 0.2f * i, -1, 5});
            Draw();
            cold += rs.Stats().coldDraws;
        }
        farProp->farDistance = 0.5f;  // the far copy from here on
        Draw();
        cold += rs.Stats().coldDraws;
        camNode->SetEulerAngles({0, 180, 0});
        Draw();
        cold += rs.Stats().coldDraws;
        EXPECT_EQ(cold, rs.ColdDrawsSinceWarmUp());
    }
};

TEST_F(WarmUp, NothingTheSceneHoldsIsFirstDrawnAfterIt) {
    Run(true);
    EXPECT_EQ(cold, 0) << "every state was built at the warm-up";
}

TEST_F(WarmUp, WithoutItEachHeldBackStateIsFirstDrawnMidRace) {
    Run(false);
    // The part's custom shader, the puffs, the trail and the prop behind: four states of their own.
    EXPECT_EQ(cold, 4);
}

TEST_F(WarmUp, LeavesThePicturesAfterItAsTheyWere) {
    Build();
    Draw();
    std::vector<uint8_t> before = pixels;
    const int drawCalls = e.Get<engine::RenderSystem>().Stats().drawCalls;
    e.Get<engine::RenderSystem>().WarmUp();
    Draw();
    ASSERT_EQ(pixels.size(), before.size());
    EXPECT_TRUE(pixels == before) << "the warm-up's own frame shows the scene in full, as any other";
    EXPECT_EQ(e.Get<engine::RenderSystem>().Stats().drawCalls, drawCalls) << "its stats are the frame's own";
    Draw();
    EXPECT_TRUE(pixels == before) << "and so does the next";
}

}  // namespace
