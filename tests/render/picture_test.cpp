// Picture tests: what the forward renderer puts on the screen, pixel by pixel within a tolerance.
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "gl_fixture.h"
#include "common/mats.h"

using engine::Color;
using engine::Vec3;

namespace {

engine::MeshRenderer* AddQuad(engine::Engine& e, Vec3 pos, float size, std::shared_ptr<engine::Material> m,
                              std::shared_ptr<engine::Mesh> mesh = engine::Mesh::Quad()) {
    engine::Node* n = e.CreateNode("Quad");
    n->SetPosition(pos);
    n->SetLocalScale(Vec3(size));
    auto* r = n->AddComponent<engine::MeshRenderer>();
    r->mesh = std::move(mesh);
    r->material = std::move(m);
    return r;
}

TEST_F(GlPicture, UnlitBlendsTextureColourAndVertexColourByAlpha) {
    auto mesh = std::make_shared<engine::Mesh>(*engine::Mesh::Quad());
    mesh->colors.assign(mesh->positions.size(), engine::Vec4(0, 1, 0, 1));
    mesh->Apply();
    AddQuad(e, {0, 0, 5}, 20, Mats::Unlit({1, 1, 1, 0.5f}, nullptr), mesh);
    Draw();
    // Half green over the blue background.
    ExpectNear(At(W / 2, H / 2), {0, 0.5f, 0.5f, 1});
}

TEST_F(GlPicture, FogReachesItsColourByExponentialSquaredDistance) {
    auto& rs = e.Get<engine::RenderSettings>();
    rs.fog = true;
    rs.fogColor = {1, 0, 0, 1};
    rs.fogDensity = 0.1f;
    auto m = Mats::Unlit({1, 1, 1, 1}, nullptr);
    m->blend = engine::BlendMode::Opaque;
    AddQuad(e, {0, 0, 10}, 40, m);
    Draw();
    float f = std::exp(-1.0f);  // (0.1 x 10 m)^2 = 1
    ExpectNear(At(W / 2, H / 2), {1, f, f, 1}, 0.04f);
}

class Shadows : public GlPicture {
protected:
    // A white ground, a 2 m cube half a metre above it and the sun 50 degrees up, shining along +z;
    // the camera looks down on the cube and the shadow it throws.
    void Build() {
        engine::Node* sun = e.CreateNode("Sun");
        sun->SetEulerAngles({50, 0, 0});
        auto* l = sun->AddComponent<engine::Light>();
        l->shadows = engine::LightShadows::Soft;
        AddQuad(e, {0, 0, 0}, 1, Mats::Make({1, 1, 1, 1}, 0, 0), engine::Mesh::Plane())->GetNode().SetLocalScale(Vec3(4));
        engine::Node* cube = e.CreateNode("Cube");
        cube->SetPosition({0, 1.5f, 0});
        cube->SetLocalScale(Vec3(2));
        auto* r = cube->AddComponent<engine::MeshRenderer>();
        r->mesh = engine::Mesh::Cube();
        r->material = Mats::Make({1, 1, 1, 1}, 0, 0);
        camNode->SetPosition({0, 20, -6});
        camNode->LookAt({0, 0, 2});
    }
    // The ground behind the cube (in its shadow) and beside it (in the sun).
    Color UnderCube() { return AtWorld({0, 0, 2.2f}); }
    Color OpenGround() { return AtWorld({5, 0, 2.2f}); }
};

TEST_F(Shadows, TheSunCastsAShadowAtHighQualityAndNoneWithShadowsOff) {
    Build();
    e.quality.shadows = engine::ShadowMode::HardAndSoft;
    Draw();
    Color lit = OpenGround(), shaded = UnderCube();
    EXPECT_NEAR(lit.r, std::sin(50 * 3.14159265f / 180), 0.03f);  // the sun's cosine on the ground
    EXPECT_LT(shaded.r, 0.1f);

    e.quality.shadows = engine::ShadowMode::Off;
    Draw();
    ExpectNear(UnderCube(), OpenGround(), 0.05f);
}

// Only casters whose shadow can reach the view are drawn into the shadow map: a pole behind the camera
// whose long shadow falls onto the ground in view is; a block far off to the side is not.
TEST_F(Shadows, CastersCountWhenTheirShadowCanFallInView) {
    Build();
    e.quality.shadows = engine::ShadowMode::HardAndSoft;
    Draw();
    int plain = e.Get<engine::RenderSystem>().Stats().shadowTriangles;
    Color before = AtWorld({0, 0, -7.5f});

    auto box = [&](Vec3 at, Vec3 size) {
        engine::Node* n = e.CreateNode("Caster");
        n->SetPosition(at);
        n->SetLocalScale(size);
        auto* r = n->AddComponent<engine::MeshRenderer>();
        r->mesh = engine::Mesh::Cube();
        r->material = Mats::Make({1, 1, 1, 1}, 0, 0);
    };
    box({80, 1, 0}, Vec3(2));
    Draw();
    EXPECT_EQ(e.Get<engine::RenderSystem>().Stats().shadowTriangles, plain) << "the far block is left out";

    // 16 m tall, 14 m behind the camera's foot: with the sun 50 degrees up its shadow is 13.4 m long.
    box({0, 8, -20}, {0.6f, 16, 0.6f});
    Draw();
    EXPECT_GT(e.Get<engine::RenderSystem>().Stats().shadowTriangles, plain);
    EXPECT_LT(AtWorld({0, 0, -7.5f}).r, before.r * 0.3f) << "the pole's shadow reaches into view";
}

// A renderer with a far copy casts the copy into the shadow map even near the camera, where it draws
// its own mesh: the map's texels are coarser than the copy's cells.
TEST_F(Shadows, AFarCopyCastsAtEveryDistance) {
    Build();
    e.quality.shadows = engine::ShadowMode::HardAndSoft;
    e.quality.shadowCascades = 1;
    Draw();
    const auto& stats = e.Get<engine::RenderSystem>().Stats();
    int plain = stats.shadowTriangles, drawn = stats.triangles - plain;
    engine::Node* n = e.CreateNode("Ball");
    n->SetPosition({-3, 1, 0});
    auto* r = n->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Sphere();
    r->farMesh = engine::Mesh::Cube();
    r->farDistance = 100;
    r->material = Mats::Make({1, 1, 1, 1}, 0, 0);
    Draw();
    EXPECT_EQ(stats.shadowTriangles - plain, engine::Mesh::Cube()->TriangleCount());
    EXPECT_EQ(stats.triangles - stats.shadowTriangles - drawn, engine::Mesh::Sphere()->TriangleCount());
}

TEST_F(GlPicture, ARenderTextureBlittedThroughACustomShader) {
    auto& rs = e.Get<engine::RenderSystem>();
    rs.RegisterShader("Invert", {"void main() { vec4 c = texture(_MainTex, vUv); fragColor = vec4(1.0 - c.rgb, 1.0) * _Color; }",
                                 true, false});
    auto src = std::make_shared<engine::Texture>(4, 4, false, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src->SetPixel(x, y, {1, 0, 0, 1});
    src->Apply();
    auto dst = std::make_shared<engine::RenderTexture>(4, 4, false);
    engine::Material m("Invert");
    m.color = {1, 1, 0.5f, 1};
    rs.Blit(src.get(), dst.get(), &m);
    std::vector<uint8_t> out;
    ASSERT_TRUE(rs.ReadPixels(dst.get(), out, false));
    ASSERT_EQ(out.size(), 4u * 4 * 3);
    EXPECT_NEAR(out[0], 0, 2);
    EXPECT_NEAR(out[1], 255, 2);
    EXPECT_NEAR(out[2], 128, 2);
}

// The lit and unlit shaders are built per set of features their materials use. Every variant builds,
// and one that leaves a feature out draws as the feature's vanishing amount would: a surface barely
// smooth, barely mirroring the sky, or a lamp barely on, under the sun (with shadows), a lamp and fog.
TEST_F(GlPicture, ShaderVariantsAllBuildAndAFeatureLeftOutDrawsAsItsVanishingAmount) {
    auto& rs = e.Get<engine::RenderSystem>();
    int errors = engine::Log::ErrorCount();
    EXPECT_EQ(rs.BuildShaderVariants(), 0);
    EXPECT_EQ(engine::Log::ErrorCount(), errors);

    engine::Node* sun = e.CreateNode("Sun");
    sun->SetEulerAngles({40, 20, 0});
    sun->AddComponent<engine::Light>()->shadows = engine::LightShadows::Soft;
    e.quality.shadows = engine::ShadowMode::HardAndSoft;
    engine::Node* lampNode = e.CreateNode("Lamp");
    lampNode->SetPosition({1, 0.5f, 4});
    auto* lamp = lampNode->AddComponent<engine::Light>();
    lamp->type = engine::LightType::Point;
    lamp->range = 6;
    lamp->intensity = 2;
    auto& settings = e.Get<engine::RenderSettings>();
    settings.fog = true;
    settings.fogDensity = 0.02f;
    settings.ambientSky = {0.3f, 0.3f, 0.4f, 1};

    struct Case {
        const char* what;
        void (*set)(engine::Material&, engine::Light&, bool on);
    };
    const Case cases[] = {
        {"specular", [](engine::Material& m, engine::Light&, bool on) { m.smoothness = on ? 1e-4f : 0; }},
        {"water", [](engine::Material& m, engine::Light&, bool on) { m.reflectivity = on ? 1e-4f : 0; }},
        {"lamps", [](engine::Material&, engine::Light& l, bool on) { l.intensity = on ? 1e-4f : 0; }},
        {"lamps on a smooth surface", [](engine::Material& m, engine::Light& l, bool on) {
             m.smoothness = 0.8f;
             l.intensity = on ? 1e-4f : 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = Mats::Make({0.6f, 0.5f, 0.4f, 1}, 0.5f, 0.3f);
        auto* quad = AddQuad(e, {0, 0, 5}, 6, m);
        lamp->intensity = 2;
        c.set(*m, *lamp, false);
        Draw();
        std::vector<uint8_t> off = pixels;
        c.set(*m, *lamp, true);
        Draw();
        int worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(off[i])));
        EXPECT_LE(worst, 2);
        EXPECT_GT(At(W / 2 + 10, H / 2).r, 0.3f) << "the quad is lit";
        e.Destroy(&quad->GetNode());
    }
}

// A normal under a scale that is not the same along every axis: the surface it belongs to decides
// its direction, not the scale. A quad tilted within its mesh, stretched three times along x, turns
// further towards the light from the camera, and takes the light by its new angle.
TEST_F(GlPicture, NormalsFollowTheSurfaceUnderNonUniformScale) {
    engine::Node* sun = e.CreateNode("Sun");  // shining along +z, from the camera to the quad
    sun->AddComponent<engine::Light>()->intensity = 0.5f;
    auto mesh = std::make_shared<engine::Mesh>();
    const Vec3 up{0, 0.5f, 0}, across{0.4f, 0, 0.3f}, normal{0.6f, 0, -0.8f};
    mesh->positions = {-up - across, -up + across, up + across, up - across};
    mesh->normals.assign(4, normal);
    mesh->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->indices = {0, 1, 2, 0, 2, 3};
    mesh->Apply();
    auto* quad = AddQuad(e, {0, 0, 5}, 1, Mats::Make({1, 1, 1, 1}, 0, 0), mesh);
    quad->GetNode().SetLocalScale({3, 3, 3});
    Draw();
    float plain = At(W / 2, H / 2).r;
    quad->GetNode().SetLocalScale({9, 3, 3});
    Draw();
    // Stretched, the surface's normal is (0.6, 0, -2.4) normalised: a cosine of 0.970 against 0.8.
    EXPECT_NEAR(At(W / 2, H / 2).r / plain, 0.970f / 0.8f, 0.05f);
}

class EsPicture : public GlPicture {
protected:
    bool UseEs() const override { return true; }
};

TEST_F(EsPicture, EveryBuiltInShaderCompilesForPhonesAndDraws) {
    int errors = engine::Log::ErrorCount();
    EXPECT_EQ(e.Get<engine::RenderSystem>().Flavour(), engine::GlFlavour::Es30);
    AddQuad(e, {0, 0, 5}, 4, Mats::Emissive({1, 0.5f, 0, 1}, 1));
    cam->clear = engine::ClearMode::Sky;
    Draw();
    EXPECT_EQ(e.Get<engine::RenderSystem>().BuildShaderVariants(), 0);
    EXPECT_EQ(engine::Log::ErrorCount(), errors);
    ExpectNear(At(W / 2, H / 2), {1, 0.5f, 0, 1});  // the emissive quad in the middle
    EXPECT_GT(At(W / 2, H - 2).b, 0.3f);             // the sky around it
}

}  // namespace

namespace {

TEST(CustomShaders, OneRegisteredBeforeTheContextExistsStillDraws) {
    engine::Engine e;
    auto& rs = e.Get<engine::RenderSystem>();
    rs.RegisterShader("Green", {"void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }", true, false});
    auto backend = engine::MakeOffscreenBackend(e, 8, 8, false);
    ASSERT_TRUE(backend);
    ASSERT_TRUE(rs.HasShader("Green"));
    auto dst = std::make_shared<engine::RenderTexture>(2, 2, false);
    engine::Material m("Green");
    rs.Blit(engine::Texture::White().get(), dst.get(), &m);
    std::vector<uint8_t> out;
    ASSERT_TRUE(rs.ReadPixels(dst.get(), out, false));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
}

}  // namespace
