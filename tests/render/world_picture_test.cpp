// Pictures of the physics world as a player would see it: the test chassis resting on hilly terrain
// with its wheels on the ground, and the route's snow and sand storm around the camera.
#include <cmath>

#include "engine/physics/physics_world.h"
#include "engine/physics/terrain.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain_renderer.h"
#include "gl_fixture.h"
#include "common/route_path.h"
#include "support/physics_scene.h"
#include "support/test_chassis.h"
#include "common/mats.h"

namespace {

using engine::Vec3;
using physics_test::MakeTerrain;

class WorldPicture : public GlPicture {
protected:
    std::pair<int, int> Size() const override { return {960, 540}; }
    void SetUp() override {
        GlPicture::SetUp();
        if (HasFatalFailure()) return;  // no GL context: the fixture has no camera to build on
        e.quality.shadows = engine::ShadowMode::HardAndSoft;
        engine::Node* sun = e.CreateNode("Sun");
        sun->SetEulerAngles({40, 320, 0});
        sun->AddComponent<engine::Light>()->shadows = engine::LightShadows::Soft;
        auto& rs = e.Get<engine::RenderSettings>();
        rs.ambientSky = {0.5f, 0.55f, 0.65f, 1};
        rs.ambientEquator = {0.4f, 0.38f, 0.35f, 1};
        rs.ambientGround = {0.2f, 0.18f, 0.15f, 1};
        cam->clear = engine::ClearMode::Sky;
    }
    engine::MeshRenderer* Visual(engine::Node* parent, std::shared_ptr<engine::Mesh> mesh, engine::Color c, Vec3 pos,
                                 Vec3 scale) {
        engine::Node* n = e.CreateNode("Visual", parent);
        n->SetLocalPosition(pos);
        n->SetLocalScale(scale);
        auto* r = n->AddComponent<engine::MeshRenderer>();
        r->mesh = std::move(mesh);
        r->material = Mats::Make(c, 0.3f, 0);
        return r;
    }
};

TEST_F(WorldPicture, TheTestChassisRestsOnHillyTerrainOnAllFourWheels) {
    constexpr int N = 129;
    std::vector<float> h(N * N);
    for (int z = 0; z < N; ++z)
        for (int x = 0; x < N; ++x) h[size_t(z * N + x)] = 3 * std::sin(x * 0.15f) * std::cos(z * 0.11f) + 0.02f * x;
    engine::Terrain* terrain = MakeTerrain(e, {-100, 0, -100}, 200, 20, h, N);
    auto* tr = terrain->GetNode().AddComponent<engine::TerrainRenderer>();
    tr->material = Mats::Make({0.82f, 0.68f, 0.46f, 1}, 0.05f, 0);

    TestChassis car = TestChassis::Make(e, {0, terrain->HeightAt(0, 0) + 1.2f, 0});
    car.root->SetEulerAngles({0, 30, 0});
    Visual(car.root, engine::Mesh::Cube(), {0.85f, 0.2f, 0.12f, 1}, {0, 1, 0}, {1.9f, 0.6f, 4.0f});
    std::array<engine::Node*, 4> wheelVisuals{};
    for (int i = 0; i < 4; ++i) {
        wheelVisuals[size_t(i)] = e.CreateNode("WheelVisual");
        Visual(wheelVisuals[size_t(i)], engine::Mesh::Cylinder(), {0.08f, 0.08f, 0.08f, 1}, Vec3(0),
               {0.9f, 0.15f, 0.9f})->GetNode().SetLocalEulerAngles({0, 0, 90});
    }
    car.Drive(0, 3000);  // handbrake on: the hills would roll it away
    for (int i = 0; i < 300; ++i) e.Frame(0.01f);  // three seconds to settle
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(car.wheels[size_t(i)]->IsGrounded()) << "wheel " << i;
        Vec3 p;
        engine::Quat q;
        car.wheels[size_t(i)]->GetWorldPose(p, q);
        wheelVisuals[size_t(i)]->SetPositionAndRotation(p, q);
    }
    EXPECT_LT(glm::length(car.body->Velocity()), 0.2f) << "it has come to rest";

    camNode->SetPosition(car.root->Position() + Vec3(7, 3.5f, -8));
    camNode->LookAt(car.root->Position() + Vec3(0, 0.6f, 0));
    Draw();
    // The ground under the car is drawn (no sky shows through the terrain) and the car is in the frame.
    engine::Color middle = AtWorld(car.root->Position() + Vec3(0, 1, 0));
    EXPECT_GT(middle.r, middle.b + 0.2f) << "the red body sits in the middle of the picture";
}

TEST_F(WorldPicture, SnowAndTheSandStormFollowTheCamera) {
    engine::Node* ground = e.CreateNode("Ground");
    ground->SetLocalScale({100, 1, 100});
    auto* g = ground->AddComponent<engine::MeshRenderer>();
    g->mesh = engine::Mesh::Plane();
    g->material = Mats::Make({0.8f, 0.66f, 0.45f, 1}, 0.05f, 0);
    camNode->SetTag("MainCamera");
    camNode->SetPosition({0, 2, -20});
    camNode->LookAt({0, 2, 0});
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    for (int i = 0; i < 40; ++i) route->points.push_back({std::cos(i * 0.157f) * 60, 0, std::sin(i * 0.157f) * 60});
    route->snow = true;
    route->storm = true;
    for (int i = 0; i < 240; ++i) e.Frame(1.0f / 60);  // four seconds
    ASSERT_TRUE(route->snowRoot.Get());
    ASSERT_TRUE(route->stormPs.Get());
    auto* snow = route->snowRoot.Get()->GetComponent<engine::ParticleSystem>();
    EXPECT_GT(snow->ParticleCount(), 1000);  // 300 a second for four seconds, five-second lives
    EXPECT_GT(route->stormPs.Get()->ParticleCount(), 20);
    // The emitters sit ahead of the camera: snow 12 m ahead and 8 m up, the storm 25 m ahead.
    EXPECT_NEAR(glm::length(route->snowRoot.Get()->Position() - Vec3(0, 10, -8)), 0, 0.01f);
    EXPECT_NEAR(glm::length(route->stormPs.Get()->GetNode().Position() - Vec3(0, 4, 5)), 0, 0.01f);
    Draw();
}

}  // namespace
