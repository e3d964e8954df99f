// Pictures of the first car ("Dakar", orange) as a player sees it: from behind at night with its brake
// lamps lit, raising dust at speed, and the tyre tracks it leaves on the sand.
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"
#include "tests/render/gl_fixture.h"
#include "tests/vehicle/car_scene.h"
#include "common/mats.h"

namespace {

using engine::Color;
using engine::Vec3;
using Mode = CarController::Mode;

// The weights add up to 1, so white gives 1 and results stay on the scale of the channels; the
// ground's {0.8, 0.66, 0.45} gives 0.68 before lighting.
float Luma(Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Globals are reset before the base fixture sets up and again in TearDown, which also runs when an
// ASSERT ends a test early; otherwise the night set by one test would carry over into the next.
class BodyPicture : public GlPicture {
  protected:
    std::pair<int, int> Size() const override { return {960, 540}; }
    void SetUp() override {
        car_test::ResetGlobals();
        GlPicture::SetUp();
        if (HasFatalFailure()) return;  // no GL context: the fixture has no camera to build on
        e.quality.shadows = engine::ShadowMode::HardAndSoft;
        engine::Node* ground = e.CreateNode("TestGround");
        ground->SetLocalScale({100, 1, 100});
        auto* r = ground->AddComponent<engine::MeshRenderer>();
        r->mesh = engine::Mesh::Plane();
        r->material = Mats::Make({0.8f, 0.66f, 0.45f, 1}, 0.05f, 0);
        ground->AddComponent<engine::PlaneCollider>();
    }
    void TearDown() override {
        car_test::ResetGlobals();
        GlPicture::TearDown();
    }
    void Day() {
        engine::Node* sun = e.CreateNode("Sun");
        sun->SetEulerAngles({45, 300, 0});
        sun->AddComponent<engine::Light>()->shadows = engine::LightShadows::Soft;
        auto& rs = e.Get<engine::RenderSettings>();
        rs.ambientSky = {0.5f, 0.55f, 0.65f, 1};
        rs.ambientEquator = {0.4f, 0.38f, 0.35f, 1};
        rs.ambientGround = {0.2f, 0.18f, 0.15f, 1};
        cam->clear = engine::ClearMode::Sky;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) e.Frame(0.01f);
    }
    // Mean brightness of a square of pixels around a world point.
    float LumaAround(Vec3 p, int half = 3) {
        // In camera space z is the distance ahead, so the point must lie in front of the camera
        // for the divisions below to hold.
        engine::Vec3 local = camNode->InverseTransformPoint(p);
        // Dividing by 360 rather than 180 gives half the vertical field of view in radians.
        float t = std::tan(cam->fieldOfView * 3.14159265f / 360.0f);
        // Maps -1..1 across the picture to 0..W. At 960 by 540 with a 60 degree view, t is 0.577,
        // so a point 1 m to the right and 10 m ahead gives 1 / (10 * 0.577 * 1.78) = 0.097, then
        // 0.5487 * 960, which is pixel 526.
        int x = int((local.x / (local.z * t * float(W) / H) * 0.5f + 0.5f) * W);
        int y = int((local.y / (local.z * t) * 0.5f + 0.5f) * H);
        float sum = 0;
        int n = 0;
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx) {
                // Samples past the border repeat the edge pixel, so the mean is taken over (2 *
                // half + 1) squared samples wherever the point lies: 49 for half 3, 1 for half 0.
                int px = std::clamp(x + dx, 0, W - 1), py = std::clamp(y + dy, 0, H - 1);
                sum += Luma(At(px, py));
                ++n;
            }
        return sum / float(n);
    }
};

TEST_F(BodyPicture, FromBehindAtNightTheBrakeLampsGlowRed) {
    TimeOfDay::NightNow = true;
    auto& rs = e.Get<engine::RenderSettings>();
    rs.ambientSky = rs.ambientEquator = rs.ambientGround = {0.1f, 0.11f, 0.15f, 1};
    engine::Node* moon = e.CreateNode("TailLight");
    moon->SetEulerAngles({25, 20, 0});
    auto* l = moon->AddComponent<engine::Light>();
    l->intensity = 0.55f;
    cam->background = {0.04f, 0.05f, 0.08f, 1};
    cam->fieldOfView = 34;

    CarController* car = CarController::Create(Mode::AI, Roster::Get("Dakar"), 0);
    car->Respawn({0, 0, 0}, engine::Identity());
    Steps(150);  // settled, held by its brakes: input is off
    ASSERT_TRUE(car->braking);
    camNode->SetPosition({0, 1.7f, -10});
    camNode->LookAt({0, 0.8f, 0});
    Draw();

    engine::Node& n = car->GetNode();
    for (float side : {-1.0f, 1.0f}) {
        Vec3 spot = car->TailSpot();
        // TailSpot gives one lamp in the car's own space, and the other is its mirror image in x.
        // Orange bodywork is high in red too, so the limit on green is what tells a lamp from it.
        Color lamp = AtWorld(n.TransformPoint({side * spot.x, spot.y, spot.z}));
        EXPECT_GT(lamp.r, 0.85f) << side;
        EXPECT_LT(lamp.g, 0.45f) << side;
    }
    // The lamps outshine the orange bodywork between them.
    Vec3 spot = car->TailSpot();
    Color lamp = AtWorld(n.TransformPoint({spot.x, spot.y, spot.z}));
    Color middle = AtWorld(n.TransformPoint({0, spot.y, spot.z}));
    EXPECT_GT(lamp.r, middle.r + 0.2f);
    EXPECT_GT(middle.r, 0.3f) << "the body is lit, not black";
}

TEST_F(BodyPicture, AtSpeedTheRearWheelsRaiseADustCloud) {
    Day();
    CarController* car = CarController::Create(Mode::AI, Roster::Get("Dakar"), 0);
    car->Respawn({0, 0, 0}, engine::Identity());
    car->inputEnabled = true;
    car->aiThrottle = 1;
    Steps(50);
    Steps(350);
    ASSERT_GT(car->SpeedKmh(), 45);
    // Checked before drawing, so a car that raised too little dust is reported as such and not as
    // a picture that is too dark.
    ASSERT_GT(car->Dust(0)->ParticleCount() + car->Dust(1)->ParticleCount(), 60);
    engine::Node& n = car->GetNode();
    Vec3 at = n.Position();
    // These offsets follow the world axes. They mean beside and behind the car because it starts
    // facing +z and isn't steered.
    camNode->SetPosition(at + Vec3(7, 3.0f, -9));
    camNode->LookAt(at + Vec3(0, 0.8f, -3));
    Draw();
    // Behind the car, where the cloud hangs, the picture is lighter than the sand beside the track.
    float cloud = LumaAround(at + Vec3(0, 1.2f, -7), 6);
    float sand = LumaAround(at + Vec3(9, 0, -14), 6);
    EXPECT_GT(cloud, sand + 0.05f) << "cloud " << cloud << ", sand " << sand;
}

TEST_F(BodyPicture, TheRearWheelsLeaveDarkTracksOnTheSand) {
    Day();
    CarController* car = CarController::Create(Mode::AI, Roster::Get("Dakar"), 0);
    car->Respawn({0, 0, 0}, engine::Identity());
    car->inputEnabled = true;
    car->aiThrottle = 0.5f;
    Steps(200);
    car->aiSteer = 0.35f;
    Steps(400);
    car->aiThrottle = -1;
    Steps(150);
    engine::TrailRenderer* t = car->Trail(0);
    ASSERT_GT(t->PointCount(), 40);
    // Dust off for this one, so the picture shows the ground itself.
    for (int i = 0; i < 2; ++i) car->Dust(i)->Stop(true);
    Vec3 mid = t->PointPosition(t->PointCount() / 2);
    camNode->SetPosition(mid + Vec3(0, 26, -12));
    camNode->LookAt(mid);
    cam->fieldOfView = 50;
    Draw();
    int darker = 0, checked = 0;
    // Leaves out the first and last quarter of the trail and takes every fourth point between: 80
    // points give 20, 24 and so on to 56, which is 10 samples, of which 10 * 2 / 3 = 6 must be
    // darker.
    for (int i = t->PointCount() / 4; i < t->PointCount() * 3 / 4; i += 4) {
        Vec3 p = t->PointPosition(i);
        // A half of 0 reads a single pixel; from 26 m up, a wider square would mix the sand beside
        // the narrow track into its brightness.
        float track = LumaAround(p, 0);
        float beside = LumaAround(p + Vec3(2.5f, 0, 0), 0);
        ++checked;
        darker += track < beside - 0.04f;
    }
    EXPECT_GT(checked, 5);
    EXPECT_GE(darker, checked * 2 / 3) << darker << " of " << checked << " track points show darker";
}

}  // namespace
