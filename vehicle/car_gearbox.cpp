// Beside the physics step: the automatic gearbox that shapes the torque and gives the HUD and the
// engine voice their gear and revs, the jump tracker that scores stunts, and the recovery that puts a
// lost car back on the route.
#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/trail_renderer.h"
#include "common/route_path.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_rules.h"
#include "world/ground.h"

using engine::Vec3;

namespace {
constexpr float kRadToDeg = 57.29577951f;
}

void CarController::SetupGearbox(const CarDef& def) {
    CarRules::GearboxSetup g = CarRules::GearboxFor(def);
    gearCount = g.gearCount;
    shiftLength = g.shiftLength;
    gearSpread = g.gearSpread;
}

float CarController::GearFactor(float thr) {
    (void)thr;  // the pedal shapes the torque elsewhere; the gear only by speed
    const float dt = GetEngine().time.fixedDelta;
    const int n = std::max(1, gearCount);
    float v = std::clamp(speedKmh_ / std::max(maxSpeedKmh, 30.0f), 0.0f, 1.0f);
    int g = CarRules::NextGear(v, gear_, n, gearSpread);
    if (g > gear_)
        shiftTimer = shiftLength;
    else if (g < gear_)
        shiftTimer = 0;
    gear_ = g;
    float f = CarRules::GearFraction(v, g, n, gearSpread);
    rpm_ = 0.3f + 0.7f * f;
    float factor = CarRules::GearTorque(g, n, f);
    if (shiftTimer > 0) {
        shiftTimer -= dt;
        float k = shiftLength > 0 ? 1 - shiftTimer / shiftLength : 1.0f;
        factor *= CarRules::ShiftCut(k);
    }
    return factor;
}

void CarController::TrackAir(bool air) {
    const float dt = GetEngine().time.fixedDelta;
    if (air) {
        airTime += dt;
        airAngle += glm::length(body_->AngularVelocity()) * kRadToDeg * dt;
        return;
    }
    if (airTime > CarRules::StuntMinAir && onStunt) {
        CarRules::Stunt s = CarRules::StuntFor(airTime, airAngle);
        onStunt(s.points, airTime, s.turns);
    }
    airTime = 0;
    airAngle = 0;
}

void CarController::CheckRecovery() {
    if (!inputEnabled) {
        flipT = offTimer = wrongTimer = 0;
        return;
    }
    if (!rp) rp = RoutePath::Instance;
    RoutePath* route = rp;
    if (!route || route->Count() == 0) return;
    const float dt = GetEngine().time.fixedDelta;
    const bool player = mode_ == Mode::Player;
    engine::RigidBody& rb = *body_;
    Vec3 pos = rb.Position();

    recIdx = recIdx < 0 ? route->NearestGlobal(pos) : route->Nearest(pos, recIdx, 40);

    Vec3 d = pos - route->Point(recIdx);
    float off = std::sqrt(d.x * d.x + d.z * d.z);
    float limit = route->wallOffset + (player ? 3.0f : -0.5f);
    if (off > limit) {
        offTimer += dt;
    } else {
        goodIdx = recIdx;
        offTimer = 0;
    }

    Vec3 f = rb.Forward();
    f.y = 0;
    float len = std::sqrt(f.x * f.x + f.z * f.z);
    f = len > 1e-4f ? f / len : Vec3(0);
    if (glm::dot(f, route->Tangent(recIdx)) < -0.35f)
        wrongTimer += dt;
    else
        wrongTimer = 0;

    if (rb.Up().y < 0.3f)
        flipT += dt;
    else
        flipT = 0;

    if (offTimer > (player ? 1.0f : 0.35f) || wrongTimer > 3 || flipT > 2.5f) {
        flipT = offTimer = wrongTimer = 0;
        recIdx = goodIdx;
        Respawn(route->Point(goodIdx), engine::LookRotation(route->Tangent(goodIdx)));
        calmTimer = 0.5f;
    }
}

void CarController::Respawn(Vec3 position, engine::Quat rotation) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        engine::Log::Warn("CAR|{}: respawn at a non-finite point ignored", def_.id);
        return;
    }
    Vec3 ground;
    float y = Ground::Find(position, &GetNode(), ground) ? ground.y : position.y;
    Vec3 at(position.x, y + 1.3f, position.z);
    float q2 =
        rotation.w * rotation.w + rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z;
    if (!std::isfinite(q2) || q2 < 1e-8f) rotation = engine::Identity();
    rotation = glm::normalize(rotation);

    if (body_) {
        body_->SetVelocity(Vec3(0));
        body_->SetAngularVelocity(Vec3(0));
        body_->SetPosition(at);
        body_->SetRotation(rotation);
    }
    GetNode().SetPositionAndRotation(at, rotation);
    steerAngle = 0;
    airTime = 0;
    airAngle = 0;
    ClearTrails();
    wantsRespawn_ = false;
    ++respawns_;
}

void CarController::ClearTrails() {
    for (int i = 0; i < 2; ++i) {
        if (engine::TrailRenderer* t = trails_[size_t(i)]) {
            t->Clear();
            lastTrailPos[size_t(i)] = t->GetNode().Position();
        }
    }
}
