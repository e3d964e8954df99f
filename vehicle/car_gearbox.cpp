// Beside the physics step: the automatic gearbox that shapes the torque and gives the HUD and the
// engine voice their gear and revs, the jump tracker that scores stunts, and the recovery that puts a
// lost car back on the route.
#include <algorithm>
#include <cmath>

#include "common/route_path.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel_collider.h"
#include "engine/render/trail_renderer.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_rules.h"
#include "world/ground.h"

using engine::Vec3;

namespace {
constexpr float kRadToDeg = 57.29577951f;
}

void CarController::SetupGearbox(const CarDef& def) {
    CarRules::GearboxSetup g = CarRules::GearboxFor(def);
    gearbox.gearCount = g.gearCount;
    gearbox.shiftLength = g.shiftLength;
    gearbox.gearSpread = g.gearSpread;
}

float CarController::GearFactor(float thr) {
    (void)thr;  // the pedal shapes the torque elsewhere; the gear only by speed
    const float dt = GetEngine().time.fixedDelta;
    const int n = std::max(1, gearbox.gearCount);
    float v = std::clamp(speedKmh_ / std::max(maxSpeedKmh, 30.0f), 0.0f, 1.0f);
    int g = CarRules::NextGear(v, gear_, n, gearbox.gearSpread);
    if (g > gear_)
        gearbox.shiftTimer = gearbox.shiftLength;
    else if (g < gear_)
        gearbox.shiftTimer = 0;
    gear_ = g;
    float f = CarRules::GearFraction(v, g, n, gearbox.gearSpread);
    rpm_ = 0.3f + 0.7f * f;
    float factor = CarRules::GearTorque(g, n, f);
    if (gearbox.shiftTimer > 0) {
        gearbox.shiftTimer -= dt;
        float k = gearbox.shiftLength > 0 ? 1 - gearbox.shiftTimer / gearbox.shiftLength : 1.0f;
        factor *= CarRules::ShiftCut(k);
    }
    return factor;
}

void CarController::TrackAir(bool inAir) {
    const float dt = GetEngine().time.fixedDelta;
    if (inAir) {
        air.airTime += dt;
        air.airAngle += glm::length(body_->AngularVelocity()) * kRadToDeg * dt;
        return;
    }
    if (air.airTime > CarRules::StuntMinAir && onStunt) {
        CarRules::Stunt s = CarRules::StuntFor(air.airTime, air.airAngle);
        onStunt(s.points, air.airTime, s.turns);
    }
    air.airTime = 0;
    air.airAngle = 0;
}

void CarController::CheckRecovery() {
    if (!inputEnabled) {
        recovery.flipT = recovery.offTimer = recovery.wrongTimer = recovery.stillTimer = 0;
        if (body_) recovery.stillAt = body_->Position();
        return;
    }
    if (!recovery.rp) recovery.rp = RoutePath::Instance;
    RoutePath* route = recovery.rp;
    if (!route || route->Count() == 0) return;
    const float dt = GetEngine().time.fixedDelta;
    const bool player = mode_ == Mode::Player;
    engine::RigidBody& rb = *body_;
    Vec3 pos = rb.Position();

    recovery.recIdx =
        recovery.recIdx < 0 ? route->NearestGlobal(pos) : route->Nearest(pos, recovery.recIdx, 40);

    Vec3 d = pos - route->Point(recovery.recIdx);
    float off = std::sqrt(d.x * d.x + d.z * d.z);
    float limit = route->wallOffset + (player ? 3.0f : -0.5f);
    if (off > limit) {
        recovery.offTimer += dt;
    } else {
        recovery.goodIdx = recovery.recIdx;
        recovery.offTimer = 0;
    }

    Vec3 f = rb.Forward();
    f.y = 0;
    float len = std::sqrt(f.x * f.x + f.z * f.z);
    f = len > 1e-4f ? f / len : Vec3(0);
    if (glm::dot(f, route->Tangent(recovery.recIdx)) < -0.35f)
        recovery.wrongTimer += dt;
    else
        recovery.wrongTimer = 0;

    if (rb.Up().y < 0.3f)
        recovery.flipT += dt;
    else
        recovery.flipT = 0;

    Vec3 moved = pos - recovery.stillAt;
    if (glm::dot(moved, moved) > StillRadius * StillRadius) {
        recovery.stillAt = pos;
        recovery.stillTimer = 0;
    } else {
        recovery.stillTimer += dt;
    }

    bool still = recovery.stillTimer > StillSeconds;
    if (recovery.offTimer > (player ? 1.0f : 0.35f) || recovery.wrongTimer > 3 || recovery.flipT > 2.5f ||
        still) {
        recovery.flipT = recovery.offTimer = recovery.wrongTimer = recovery.stillTimer = 0;
        // Put back where it stood, the car would meet whatever held it again.
        if (still) recovery.goodIdx = (recovery.goodIdx + StillSkip) % route->Count();
        Respawn(route->Point(recovery.goodIdx), engine::LookRotation(route->Tangent(recovery.goodIdx)));
        // Put back at a known point: the search goes on from there, not from wherever it found the car.
        recovery.recIdx = recovery.goodIdx;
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
    air.airTime = 0;
    air.airAngle = 0;
    recovery.stillTimer = 0;
    recovery.stillAt = at;
    // The windowed search would look for the car around where it was before (the grid, a reset, a
    // stuck computer car moved on): the next check searches the whole route instead.
    recovery.recIdx = -1;
    ClearTrails();
    wantsRespawn_ = false;
    ++respawns_;
}

float CarController::RestHeight() const {
    float sum = 0;
    int n = 0;
    float mass = body_ ? body_->Mass() : def_.mass;
    for (const engine::WheelCollider* w : wheels_) {
        if (!w) continue;
        const engine::WheelDef& d = w->Def();
        // The spring's preload plus the quarter of the weight it carries.
        float x = d.targetPosition * d.suspensionTravel + mass * 9.81f / 4 / std::max(d.spring, 1.0f);
        x = std::min(x, d.suspensionTravel);
        sum += d.suspensionTravel - x + d.radius - w->GetNode().LocalPosition().y;
        ++n;
    }
    return n ? sum / float(n) : 1.3f;
}

void CarController::PlaceAtRest(Vec3 position, engine::Quat rotation) {
    Respawn(position, rotation);
    Vec3 ground;
    Vec3 at = GetNode().Position();
    float y = Ground::Find(position, &GetNode(), ground) ? ground.y : position.y;
    at.y = y + RestHeight() + 0.01f;
    if (body_) body_->SetPosition(at);
    GetNode().SetPosition(at);
    recovery.stillAt = at;
}

void CarController::ClearTrails() {
    for (int i = 0; i < 2; ++i) {
        if (engine::TrailRenderer* t = trails_[size_t(i)]) {
            t->Clear();
            body.lastTrailPos[size_t(i)] = t->GetNode().Position();
        }
    }
}
