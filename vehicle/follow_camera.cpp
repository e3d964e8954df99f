// FollowCamera: the five chase views, the look-back, the helicopter circle and the field-of-view rules.
#include "vehicle/follow_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "common/jump_replay.h"
#include "common/net_link.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_input.h"
#include "world/ground.h"

using engine::Quat;
using engine::Vec3;

namespace {
constexpr float kRadToDeg = 57.29577951f;

// Smoothstep for c between 0 and 1, flat at both ends so the cinematic view starts and stops
// gently: 0.25 gives about 0.16, 0.5 gives 0.5.
float Smooth(float c) {
    return c * c * (3 - 2 * c);
}

// Frame-rate independent share of the way: 1 - e^(-k dt).
float Decay(float k, float dt) {
    // Two half-length frames cover the same share as one whole frame. A k of 14 at 60 frames a
    // second gives about 0.21, and a zero dt leaves the camera still.
    return engine::Clamp01(1 - std::exp(-k * dt));
}

// Linear step that lands exactly on target instead of overshooting: 0.9 towards 1 by 0.2 gives 1.
float MoveTowards(float v, float target, float step) {
    return v < target ? std::min(v + step, target) : std::max(v - step, target);
}

// Spherical interpolation of two unit directions.
Vec3 SlerpDir(Vec3 a, Vec3 b, float t) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
    float d = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
    // Nearly parallel directions leave almost nothing to build a perpendicular from, so blend
    // straight and renormalise.
    if (d > 0.9995f) {
        Vec3 m = a + (b - a) * t;
        float len = glm::length(m);
        return len > 1e-6f ? m / len : b;
    }
    // b without its part along a: the second axis of the plane in which a is turned by theta.
    Vec3 rel = b - a * d;
    float len = glm::length(rel);
    // Opposite directions: any turn will do, so turn about the vertical.
    rel = len > 1e-6f ? rel / len : glm::normalize(glm::cross(engine::kUp, a) + Vec3(1e-4f, 0, 0));
    float theta = std::acos(d) * t;
    return a * std::cos(theta) + rel * std::sin(theta);
}

Vec3 Horizontal(Vec3 v) {
    return {v.x, 0, v.z};
}

void TurnTowards(engine::Node& n, Vec3 look, float fraction) {
    if (glm::dot(look, look) < 1e-10f) return;
    Quat want = engine::LookRotation(look, engine::kUp);
    n.SetRotation(glm::normalize(glm::slerp(n.Rotation(), want, fraction)));
}
}  // namespace

void FollowCamera::Awake() {
    cam = GetNode().GetComponent<engine::Camera>();
    // Clamped because Current() indexes Modes with it unchecked, and the stored number may be out
    // of range.
    mode = std::clamp(GetEngine().prefs.GetInt(ModeKey, 0), 0, ModeCount - 1);
    if (cam) cam->nearClip = 0.1f;
}

void FollowCamera::NextMode() {
    mode = (mode + 1) % ModeCount;
    engine::Prefs& p = GetEngine().prefs;
    p.SetInt(ModeKey, mode);
    p.Flush();
}

void FollowCamera::Update() {
    bool key = GetEngine().input.Pressed(engine::Key::C);
    // Clearing the request makes it count once, and a key press in the same frame still advances a
    // single view.
    if (key || CarInput::CameraRequested) {
        CarInput::CameraRequested = false;
        NextMode();
    }
}

void FollowCamera::LateUpdate() {
    const engine::Time& t = GetEngine().time;
    // Movement follows the scaled clock, but the replay and boost blends take real time, since the
    // replay blend itself slows the scaled one.
    Place(t.gameDelta, t.realDelta);
}

void FollowCamera::Place(float dt, float realDt) {
    CarController* c = car.Get();
    if (!c) return;
    if (heli) {
        Helicopter(*c, dt);
        return;
    }
    if (CarInput::LookBackHeld()) {
        LookBack(*c, dt);
        return;
    }
    heliStarted = false;
    Chase(*c, dt, realDt);
}

void FollowCamera::Helicopter(const CarController& c, float dt) {
    engine::Node& me = GetNode();
    const engine::Node& cn = c.GetNode();
    Vec3 carPos = cn.Position();
    if (!heliStarted) {
        // Start circling from where the camera already is, so the finish does not cut.
        heliStarted = true;
        heliTime = 0;
        Vec3 d = me.Position() - carPos;
        heliAngle = std::atan2(d.x, d.z) * kRadToDeg;
    }
    // A full circle takes 24 s, while the radius swings between 15 and 33 m and the height between
    // 11 and 27 m at different rates.
    heliAngle += 15 * dt;
    heliTime += dt;
    float r = 24 + 9 * std::sin(0.33f * heliTime);
    float h = 19 + 8 * std::sin(0.21f * heliTime + 1);
    Vec3 vel = c.Body() ? c.Body()->Velocity() : Vec3(0);
    Vec3 around = engine::AngleAxis(heliAngle, engine::kUp) * engine::kForward;
    Vec3 goal = carPos + around * r + Vec3(0, h, 0) + 0.6f * Horizontal(vel);
    Vec3 pos = me.Position() + (goal - me.Position()) * Decay(2.2f, dt);
    Vec3 ground;
    // Checked after easing, since the eased path can cut through a hill that the goal itself
    // clears.
    if (Ground::Find(pos, &cn, ground) && pos.y < ground.y + 4) pos.y = ground.y + 4;
    me.SetPosition(pos);
    Vec3 aim = carPos + Vec3(0, 1.2f, 0) + 0.5f * Horizontal(vel);
    TurnTowards(me, aim - pos, Decay(5, dt));
    MoveFov(HeliFov, engine::Clamp01(2 * dt));
}

void FollowCamera::LookBack(const CarController& c, float dt) {
    engine::Node& me = GetNode();
    const engine::Node& cn = c.GetNode();
    Vec3 goal = cn.TransformPoint(c.RearOffset() + Vec3(0, 0.6f, 0));
    me.SetPosition(me.Position() + (goal - me.Position()) * Decay(16, dt));
    TurnTowards(me, -cn.Forward() + 0.06f * Vec3(0, -1, 0), Decay(14, dt));
    MoveFov(LookBackFov, engine::Clamp01(6 * dt));
}

void FollowCamera::Chase(const CarController& c, float dt, float realDt) {
    engine::Node& me = GetNode();
    const engine::Node& cn = c.GetNode();
    const Mode& m = Current();

    ReplayBlend(realDt);
    float s = Smooth(cineBlend);
    float distance = m.distance * (1 + s), height = m.height * (1 + 0.9f * s);
    float lookAhead = m.lookAhead * (1 + 0.5f * s);

    if (m.rigid) {
        // The position is set outright so the view stays fixed to the car; the rotation alone is
        // eased, which softens jolts.
        me.SetPosition(cn.TransformPoint(c.HoodOffset(m.offset)));
        Quat want = cn.Rotation() * engine::AngleAxis(3, engine::kRight);  // pitched 3 degrees down
        me.SetRotation(glm::normalize(glm::slerp(me.Rotation(), want, Decay(18, dt))));
    } else {
        Vec3 carPos = cn.Position();
        Vec3 vel = c.Body() ? c.Body()->Velocity() : Vec3(0);
        Vec3 f = Horizontal(cn.Forward());
        float fl = glm::length(f);
        f = fl > 0.05f ? f / fl : heading;  // nose straight up or down: keep the last heading
        Vec3 hv = Horizontal(vel);
        float speed = glm::length(hv);
        // Below 4 m/s the direction of travel is too unsteady to follow. The 0.3 limit (about 73
        // degrees) keeps a reversing car from swinging the view round.
        if (speed > 4) {
            Vec3 d = hv / speed;
            if (glm::dot(f, d) > 0.3f) f = SlerpDir(f, d, 0.5f);  // lean into a slide
        }
        heading = SlerpDir(heading, f, Decay(4, dt));
        Vec3 side = glm::cross(engine::kUp, heading);  // the car's right
        // Easing at rate 14 trails a steadily moving goal by about vel / 14, so adding that
        // cancels the lag at speed. In the replay, s also moves the camera up to 9 m sideways.
        Vec3 goal = carPos - heading * distance + Vec3(0, height, 0) + side * (9 * s) + vel / 14.0f;
        Vec3 pos = me.Position() + (goal - me.Position()) * Decay(14, dt);
        Vec3 ground;
        if (Ground::Find(pos, &cn, ground) && pos.y < ground.y + 1) pos.y = ground.y + 1;
        me.SetPosition(pos);
        Vec3 aim = carPos + Vec3(0, m.lookUp, 0) + heading * lookAhead;
        TurnTowards(me, aim - pos, Decay(12, dt));
    }

    boostFov = MoveTowards(boostFov, c.Boosting() ? 1.0f : 0.0f, (c.Boosting() ? 4.0f : 1.5f) * realDt);
    // The first view at 62.5 km/h gets 62 + 6 * 0.5 = 65 degrees, or 79 at full boost.
    float target =
        m.fov + (m.fovFast - m.fov) * engine::Clamp01(c.SpeedKmh() / FastKmh) + 14 * boostFov + 6 * cineBlend;
    MoveFov(target, engine::Clamp01(3 * dt));
}

void FollowCamera::ReplayBlend(float realDt) {
    bool flying = JumpReplay::InFlight;
    cineBlend = MoveTowards(cineBlend, flying ? 1.0f : 0.0f, (flying ? 3.0f : 1.5f) * realDt);
    engine::Time& time = GetEngine().time;
    if (cineBlend > 0.001f) {
        // Slow motion only where this phone owns the clock, and never over a pause.
        if (!NetLink::Active() && time.timeScale > 0.01f) {
            time.timeScale = 1 - 0.67f * Smooth(cineBlend);
            // Remembers that the clock was changed here, so the restoring branch leaves a time
            // scale set elsewhere alone.
            slowed = true;
        }
    } else if (slowed) {
        slowed = false;
        if (time.timeScale > 0.01f) time.timeScale = 1;
    }
}

void FollowCamera::MoveFov(float target, float fraction) {
    if (!cam) return;
    cam->fieldOfView += (target - cam->fieldOfView) * fraction;
}
