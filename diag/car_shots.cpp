// The car picture jobs: each car of the catalogue made as a computer car standing still far above the
// stage, lit by lights of the job's own, drawn by a camera of its own into a render texture and
// dumped raw. The stage's own lights are switched off, and the cameras draw only the car layer, so
// nothing of the menu's scene gets into the pictures.
#include "diag/car_shots.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "diag/smoke_test.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "vehicle/car_controller.h"
#include "vehicle/roster.h"
#include "world/time_of_day.h"

using engine::Vec3;

namespace {

constexpr float Pi = 3.14159265358979f;

// Off: every light of the scene, so that only the job's own light the car.
void SceneLightsOff(engine::Engine& e) {
    std::vector<engine::Light*> lights = e.Get<engine::RenderSystem>().Lights();
    for (engine::Light* l : lights) l->SetEnabled(false);
}

void FlatAmbient(engine::Engine& e, engine::Color c) {
    auto& rs = e.Get<engine::RenderSettings>();
    rs.ambientSky = rs.ambientEquator = rs.ambientGround = c;
    rs.ambientIntensity = 1;
    rs.fog = false;
    rs.adaptation = false;
}

engine::Light* AddLight(engine::Engine& e, const char* name, engine::LightType type, float intensity,
                        engine::Color color) {
    engine::Node* n = e.CreateNode(name);
    auto* l = n->AddComponent<engine::Light>();
    l->type = type;
    l->intensity = intensity;
    l->color = color;
    return l;
}

engine::Camera* AddCamera(engine::Engine& e, const char* name, int w, int h, int msaa,
                          engine::Color background) {
    engine::Node* n = e.CreateNode(name);
    auto* cam = n->AddComponent<engine::Camera>();
    cam->targetTexture = std::make_shared<engine::RenderTexture>(w, h, true, msaa);
    cam->clear = engine::ClearMode::SolidColor;
    cam->background = background;
    cam->cullingMask = 1u << CarController::CarLayer;
    cam->nearClip = 0.1f;
    cam->depth = 10;  // after the menu's camera
    return cam;
}

// A car of the catalogue as the jobs picture it: a computer car, still, at the stand.
CarController* StandingCar(const CarDef& def) {
    CarController* car = CarController::Create(CarController::Mode::AI, def, 0);
    if (!car) return nullptr;
    if (engine::RigidBody* b = car->Body()) {
        b->SetKinematic(true);
        b->SetDetectCollisions(false);
    }
    car->GetNode().SetPositionAndRotation(CarShots::Stand, engine::Identity());
    return car;
}

// Two frames drawn with the car where it is (the first may still show the previous car's frame),
// then the camera's picture read back and written.
engine::Routine Capture(engine::Engine* e, engine::Camera* cam, CarController* car, bool brake, bool alpha,
                        std::string path) {
    for (int i = 0; i < 2; ++i) {
        car->braking = brake;
        co_await engine::NextFrame();
    }
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!e->Get<engine::RenderSystem>().ReadPixels(cam->targetTexture.get(), px, alpha, &w, &h)) {
        engine::Log::Warn("SMOKE|no picture for {}: nothing is drawn in this run", path);
        co_return;
    }
    if (SmokeTest::WriteRaw(path, px)) engine::Log::Info("SMOKE|carshot {} {}x{}", path, w, h);
}

std::string OutDir(const char* fallback) {
    std::string out = engine::Args::After("-out").value_or(fallback);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    return out;
}

}  // namespace

bool CarShots::LogoRequested() {
    return engine::Args::Has("-logoshot");
}

bool CarShots::TailRequested() {
    return engine::Args::Has("-tailshot") || engine::Args::Has("-paintshot") ||
           engine::Args::Has("-hoodshot");
}

std::string CarShots::LogoFile(const std::string& out, std::string_view id, int pose) {
    return fmt::format("{}/logo_{}_{}.rgba", out, id, pose);
}

std::string CarShots::TailFile(const std::string& out, std::string_view kind, std::string_view id) {
    return fmt::format("{}/{}_{}.rgb", out, kind, id);
}

float CarShots::FrameDistance(float radius, float fovDeg, float aspect) {
    float half = std::tan(fovDeg * Pi / 360.0f);
    return radius / (std::min(half, half * aspect)) + radius;
}

engine::Routine CarShots::LogoJob(SmokeTest& smoke) {
    engine::Engine& e = smoke.GetEngine();
    const std::string out = OutDir("LogoShots");
    TimeOfDay::NightNow = false;
    SceneLightsOff(e);
    FlatAmbient(e, {0.34f, 0.36f, 0.42f, 1});
    // One sun casts the shadows; the rim and fill lights are lamps far enough out to light the car
    // almost evenly, as the engine draws a single directional light.
    engine::Light* key = AddLight(e, "LogoKey", engine::LightType::Directional, 1.5f, {1, 0.93f, 0.82f, 1});
    key->shadows = engine::LightShadows::Soft;
    key->GetNode().SetEulerAngles({40, 150, 0});
    e.Get<engine::RenderSettings>().sun = key;
    engine::Light* rim = AddLight(e, "LogoRim", engine::LightType::Point, 1.1f, {1, 0.6f, 0.3f, 1});
    engine::Light* fill = AddLight(e, "LogoFill", engine::LightType::Point, 0.45f, {0.6f, 0.75f, 1, 1});
    rim->range = fill->range = 40;
    rim->GetNode().SetPosition(Stand + Vec3(9, 5, -10));
    fill->GetNode().SetPosition(Stand + Vec3(-10, 3, 6));
    engine::Camera* cam = AddCamera(e, "LogoCam", LogoSize, LogoSize, LogoMsaa, {0, 0, 0, 0});
    cam->fieldOfView = LogoFov;
    cam->farClip = 200;

    for (const CarDef& def : Roster::All) {
        CarController* car = StandingCar(def);
        if (!car) continue;
        const engine::Bounds& b = car->ModelBounds();
        Vec3 centre = car->HasBounds() ? (b.min + b.max) * 0.5f : Vec3(0, 0.8f, 0);
        float radius = car->HasBounds() ? glm::length(b.Size()) * 0.5f : 2.5f;
        float d = FrameDistance(radius, LogoFov, 1) * 0.92f;
        for (int pose = 0; pose < 3; ++pose) {
            // 0: front three-quarter; 1: the same, pitched and rolled as if landing a jump; 2: rear
            // three-quarter.
            car->GetNode().SetRotation(pose == 1 ? engine::FromEuler({-16, 0, 7}) : engine::Identity());
            Vec3 at = Stand + centre;
            Vec3 dir = glm::normalize(pose == 2 ? Vec3(0.85f, 0.32f, -1) : Vec3(-0.85f, 0.32f, 1));
            cam->GetNode().SetPosition(at + dir * d);
            cam->GetNode().LookAt(at);
            co_await Capture(&e, cam, car, false, true, LogoFile(out, def.id, pose));
            if (smoke.Stopped()) co_return;
        }
        e.Destroy(&car->GetNode());
        co_await engine::NextFrame();
    }
    engine::Log::Info("SMOKE|logoshot done");
}

engine::Routine CarShots::TailJob(SmokeTest& smoke) {
    engine::Engine& e = smoke.GetEngine();
    const std::string out = OutDir("TailShots");
    const bool paint = engine::Args::Has("-paintshot"), hood = !paint && engine::Args::Has("-hoodshot");
    const bool ortho = engine::Args::Has("-ortho");
    const char* kind = paint ? "paint" : hood ? "hood" : "tail";
    TimeOfDay::NightNow = !paint && !hood && !ortho;
    SceneLightsOff(e);
    FlatAmbient(e, {0.1f, 0.11f, 0.15f, 1});
    engine::Light* sun = AddLight(e, "TailLight", engine::LightType::Directional, 0.55f, {1, 1, 1, 1});
    sun->GetNode().SetEulerAngles({25, 20, 0});  // from behind and a little to the left, down onto the rear
    e.Get<engine::RenderSettings>().sun = sun;
    engine::Camera* cam = AddCamera(e, "TailCam", TailWidth, TailHeight, 1, {0.04f, 0.05f, 0.08f, 1});
    cam->fieldOfView = hood ? HoodFov : TailFov;
    cam->farClip = 100;
    cam->orthographic = ortho && !hood;
    if (hood) {
        // What the driver sees: the stage and sky ahead, and whatever of the car gets in the way.
        cam->clear = engine::ClearMode::Sky;
        cam->cullingMask = 0xffffffffu;
    }
    cam->orthographicSize = OrthoSize;
    const float aspect = float(TailWidth) / float(TailHeight);

    for (const CarDef& def : Roster::All) {
        CarController* car = StandingCar(def);
        if (!car) continue;
        if (paint) car->SetPaint(PaintBody, PaintTrim);
        engine::Node& n = car->GetNode();
        const engine::Bounds& b = car->ModelBounds();
        Vec3 centre = car->HasBounds() ? (b.min + b.max) * 0.5f : Vec3(0, 0.8f, 0);
        Vec3 size = car->HasBounds() ? b.Size() : Vec3(2, 1.5f, 4.4f);
        engine::Node& cn = cam->GetNode();
        if (hood) {
            cn.SetPositionAndRotation(n.TransformPoint(car->HoodOffset(HoodFallback)),
                                      n.Rotation() * engine::AngleAxis(3, engine::kRight));
        } else if (cam->orthographic) {
            cn.SetPositionAndRotation(n.TransformPoint({0, 1.2f, -30}), n.Rotation());
        } else if (paint) {
            // Rear three-quarter: the painted side and the rear at once.
            Vec3 at = n.TransformPoint(centre);
            float d = FrameDistance(glm::length(size) * 0.5f, TailFov, aspect) * 0.85f;
            cn.SetPosition(at + glm::normalize(Vec3(0.75f, 0.35f, -1)) * d);
            cn.LookAt(at);
        } else {
            // Square on to the rear, a little above it.
            Vec3 rear = n.TransformPoint({0, centre.y, b.min.z});
            float d = FrameDistance(std::max(size.x * 0.5f, size.y * 0.5f * 1.2f), TailFov, aspect);
            cn.SetPosition(rear + Vec3(0, size.y * 0.25f, -d));
            cn.LookAt(rear);
        }
        co_await Capture(&e, cam, car, !paint && !hood, false, TailFile(out, kind, def.id));
        if (smoke.Stopped()) co_return;
        e.Destroy(&n);
        co_await engine::NextFrame();
    }
    engine::Log::Info("SMOKE|tailshot done");
}
