// AIDriver: the computer drivers' line, speed, passing, blocking and stuck reset.
#include "race/ai_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "common/route_path.h"
#include "vehicle/car_controller.h"

using engine::Vec3;

namespace {
constexpr float kRadToDeg = 57.29577951f;

// Drops the height and scales to length 1. A vector with almost no horizontal part gives zero
// instead of a division by nearly nothing.
Vec3 Flat(Vec3 v) {
    v.y = 0;
    float len = std::sqrt(v.x * v.x + v.z * v.z);
    return len > 1e-6f ? v / len : Vec3(0);
}

// Angle in degrees between two horizontal unit directions; 0 when either is degenerate.
float AngleBetween(Vec3 a, Vec3 b) {
    float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-6f || lb < 1e-6f) return 0;
    // Rounding can push the cosine of two equal directions just past 1, where acos returns NaN;
    // the clamp prevents that.
    return std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f)) * kRadToDeg;
}
}  // namespace

void AIDriver::OnEnable() {
    // The list holds raw pointers, one per driver: the search stops a double entry, and OnDisable
    // takes the pointer out again.
    if (std::find(all_.begin(), all_.end(), this) == all_.end()) {
        // A grid of 21 fits without growing mid-race.
        if (all_.capacity() < 32) all_.reserve(32);
        all_.push_back(this);
    }
}

void AIDriver::OnDisable() {
    std::erase(all_, this);
}

void AIDriver::Init(CarController* c, float cruise, float skill) {
    car = c;
    cruiseKmh = cruise;
    corneringSkill = skill;
    route = RoutePath::Instance;
    RoutePath* r = route.Get();
    // Searches the whole route once; Step then carries on from this index.
    idx = (r && c) ? r->NearestGlobal(c->GetNode().Position()) : 0;
    // The speed limits are worked out here from the car's side grip at this moment, so a later
    // change of gripSide needs another Init. Without a route or car the line stays as it was.
    if (r && c) {
        const float g = GripMargin * ExpertLine::LateralG(c->gripSide);
        gripLine_.Build(*r, 0, g, 0.8f * g, 1000);
    }
    lane = engine::Random::Range(-LaneHalfWidth, LaneHalfWidth);
    // 6.28 is one full sine turn, so each driver starts its weave at a different point.
    phase = engine::Random::Range(0.0f, 1.0f) * 6.28f;
    speedVar = speedTarget = engine::Random::Range(0.96f, 1.04f);
    float now = float(GetEngine().time.gameTime);
    nextVar = now + engine::Random::Range(1.0f, 6.0f);
    stuckTimer = 0;
}

int AIDriver::LookAhead(float kmh) {
    // nearbyint rounds half to even under the default rounding mode: 9.5 gives 10, 10.5 gives 10.
    return std::max(3, int(std::nearbyint((kmh / 4 + 8) / 4)));
}

// Keeps 4 m from the wall but at least 3 m of room: an offset of 9 gives 5, one of 6 gives 3.
float AIDriver::HalfWidth(float wallOffset) {
    return std::max(3.0f, wallOffset - 4);
}

// The cut grows evenly up to 70 degrees at skill 1: 35 degrees keeps 0.86 of the speed, 70 or more
// keeps 0.72.
float AIDriver::BendFactor(float angleDeg, float skill) {
    float k = std::clamp(angleDeg * skill / 70, 0.0f, 1.0f);
    return 1 - BendCut * k;
}

void AIDriver::FixedUpdate() {
    const engine::Time& time = GetEngine().time;
    Step(time.fixedDelta, float(time.fixedTime));
}

void AIDriver::Step(float dt, float t) {
    CarController* c = car.Get();
    RoutePath* r = route.Get();
    if (!c || !r || r->Count() == 0) return;
    // Zeroed because the car would otherwise keep the last inputs. Returning here also keeps the
    // stuck timer from running while the car is held.
    if (!c->inputEnabled) {
        c->aiThrottle = 0;
        c->aiSteer = 0;
        return;
    }
    engine::Node& node = c->GetNode();
    const Vec3 pos = node.Position();
    idx = r->Nearest(pos, idx, 40);
    const float v = c->SpeedKmh();

    const int look = LookAhead(v);
    const Vec3 right = Flat(glm::cross(engine::kUp, r->Tangent(idx)));
    const float half = HalfWidth(r->wallOffset);

    // Each driver's speed drifts a little, so the field spreads out instead of running nose to tail.
    if (t > nextVar) {
        speedTarget = engine::Random::Range(0.93f, 1.07f);
        nextVar = t + engine::Random::Range(4.0f, 10.0f);
    }
    // At most 0.04 per second, so going from 0.96 to 1.04 takes two seconds.
    float maxVar = 0.04f * dt;
    speedVar += std::clamp(speedTarget - speedVar, -maxVar, maxVar);

    // Runs before Passing is read, so a pass found now already shapes this step's line and speed.
    if (!parade && !(t <= passUntil)) TryOvertake(*r, pos, node.Forward(), right, v, half, t);

    bool passing = Passing(t);
    float want = passing ? passOffset : lane + WobbleAmplitude * std::sin(0.35f * t + phase);
    want = std::clamp(want, -half, half);
    // Changes of line are gradual: at 2.8 m/s a 4.2 m pull-out takes 1.5 of the pass's 2.2
    // seconds.
    float maxMove = LineRate * dt;
    offset += std::clamp(want - offset, -maxMove, maxMove);

    Vec3 aim = r->Point(idx + look) + right * offset;

    engine::Node* ch = chaser.Get();
    if (defend > 0 && ch && !parade) {
        Vec3 cp = ch->Position();
        float behind = glm::dot(cp - pos, node.Forward());
        // Blocks only while the chaser is 2 to 26 m behind. With defend 0.5 and the chaser 3 m
        // right of the centre line, the aim moves 1.5 m right.
        if (behind > -26 && behind < -2) {
            float line = std::clamp(glm::dot(cp - r->Point(idx), right), -4.5f, 4.5f);
            aim += right * (defend * line);
        }
    }

    Vec3 local = node.InverseTransformPoint(aim);
    // The angle to the aim point in the car's own frame, as a share of full lock: 13 degrees gives
    // 0.5.
    c->aiSteer = std::clamp(std::atan2(local.x, local.z) * kRadToDeg / FullLockDeg, -1.0f, 1.0f);

    float bend = AngleBetween(r->Tangent(idx + look), r->Tangent(idx + look + BendSpan));
    float target = (passing ? PassBoost : 1.0f) * cruiseKmh * speedVar * BendFactor(bend, corneringSkill);
    // Takes the lowest grip limit of this point and the next three. With no grip line built the
    // limit is 1e9 and changes nothing.
    for (int k = 0; k <= 3; ++k) target = std::min(target, GripKmh(idx + k));  // it reacts a moment late
    // Proportional control: 4 km/h below the target gives half throttle, 8 or more above it full
    // braking.
    c->aiThrottle = std::clamp((target - v) / 8, -1.0f, 1.0f);
    // No harder on the brakes than the tyres can take: locked wheels on ice slid straight off the road.
    if (c->aiThrottle < 0) c->aiThrottle *= std::min(1.0f, c->gripForward / FirmGripForward);

    // Low speed alone is not being stuck; the driver must also be asking for throttle. One step
    // without both restarts the count.
    if (v < StuckKmh && c->aiThrottle > 0.3f)
        stuckTimer += dt;
    else
        stuckTimer = 0;
    if (stuckTimer > StuckSeconds || c->WantsRespawn()) {
        stuckTimer = 0;
        c->Respawn(r->Point(idx), engine::LookRotation(r->Tangent(idx)));
    }
}

void AIDriver::TryOvertake(const RoutePath& r, Vec3 pos, Vec3 fwd, Vec3 right, float v, float half, float t) {
    // Takes the first match in enabling order, not the nearest car.
    for (AIDriver* other : all_) {
        if (other == this) continue;
        CarController* oc = other->car.Get();
        if (!oc) continue;
        Vec3 d = oc->GetNode().Position() - pos;
        float lateral = glm::dot(d, right);
        float ahead = glm::dot(d, fwd);
        // Skips cars more than 2.8 m to the side, nearer than 4 m or farther than 30 m ahead, or
        // over 10 km/h faster than this one.
        if (std::abs(lateral) > 2.8f || ahead < 4 || ahead > 30 || oc->SpeedKmh() > v + 10) continue;
        // Pull out away from the car ahead: to the left when it is dead ahead.
        float own = glm::dot(pos - r.Point(idx), right);
        // Measured from where the car is now: 1 m right of centre, with the other car slightly
        // right, it aims for -3.2, within the road limit.
        passOffset = std::clamp(lateral >= 0 ? own - PassSide : own + PassSide, -half, half);
        passUntil = t + PassSeconds;
        return;
    }
}
