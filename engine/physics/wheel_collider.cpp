// Ray-cast wheels: suspension from one ray per step, tyre forces from slip curves over sub-steps, and
// the drawn pose. The world calls Probe for every wheel, then Drive, before it steps Bullet.
#include "engine/physics/wheel_collider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/slip_atan.h"
#include "engine/physics/bullet_impl.h"

namespace engine {
namespace {

using detail::FromBt;
using detail::ToBt;

constexpr float kPi = 3.14159265358979323846f;
// Below this speed slip is measured against it instead: slip ratios of a crawling wheel would explode.
constexpr float kSlipFloor = 0.5f;

// Zero gives 0, not 1, so a tyre without slip gets no force direction.
float Sign(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

// A friction curve with its divisions worked out once a step: the sub-step loop multiplies instead
// (the same curve to within a rounding of the last bit).
struct Curve {
    // The two reciprocals are finite only if extremumSlip is above zero and asymptoteSlip lies
    // beyond it, which FixCurve establishes.
    float extremumSlip = 0, asymptoteSlip = 0, invExtremum = 0, invSpan = 0, extremumValue = 0, fall = 0,
          asymptoteValue = 0, stiffness = 0;

    Curve() = default;
    explicit Curve(const FrictionCurve& c)
        : extremumSlip(c.extremumSlip),
          asymptoteSlip(c.asymptoteSlip),
          invExtremum(1 / c.extremumSlip),
          invSpan(1 / (c.asymptoteSlip - c.extremumSlip)),
          extremumValue(c.extremumValue),
          fall(c.asymptoteValue - c.extremumValue),
          asymptoteValue(c.asymptoteValue),
          stiffness(c.stiffness) {}

    // Rises as a parabola to the extremum, then eases down to the asymptote value and stays there.
    // With an extremum of 1 at slip 0.4, a slip of 0.2 gives t = 0.5 and 0.75. Both pieces are
    // level where they meet, so the force has no kink at its peak.
    float Evaluate(float s) const {  // s >= 0
        float v;
        if (s < extremumSlip) {
            float t = s * invExtremum;
            v = extremumValue * t * (2 - t);
        } else if (s < asymptoteSlip) {
            float t = (s - extremumSlip) * invSpan;
            t = t * t * (3 - 2 * t);
            v = extremumValue + fall * t;
        } else {
            v = asymptoteValue;
        }
        return v * stiffness;
    }
};

void FixFloat(const char* who, const char* what, float& v, float lo, float hi, float fallback) {
    if (std::isfinite(v) && v >= lo && v <= hi) return;
    Log::Warn("PHYS|{}: {} {} is outside {}..{}: using {}", who, what, v, lo, hi, fallback);
    v = fallback;
}

void FixInt(const char* who, const char* what, int& v, int lo, int hi, int fallback) {
    if (v >= lo && v <= hi) return;
    Log::Warn("PHYS|{}: {} {} is outside {}..{}: using {}", who, what, v, lo, hi, fallback);
    v = fallback;
}

// The extremum slip is repaired first because the asymptote test compares against it.
void FixCurve(const char* who, const char* what, FrictionCurve& c, const FrictionCurve& fallback) {
    if (!(std::isfinite(c.extremumSlip) && c.extremumSlip > 0)) {
        Log::Warn("PHYS|{}: {} friction extremum slip {} is not positive: using {}", who, what,
                  c.extremumSlip, fallback.extremumSlip);
        c.extremumSlip = fallback.extremumSlip;
    }
    if (!(std::isfinite(c.asymptoteSlip) && c.asymptoteSlip > c.extremumSlip)) {
        // The fallback asymptote may lie below a valid custom extremum: with a fallback of 0.8 and
        // an extremum of 1.0, the result is 2.0, still beyond it.
        float fixed = std::max(fallback.asymptoteSlip, 2 * c.extremumSlip);
        Log::Warn("PHYS|{}: {} friction asymptote slip {} is not beyond the extremum: using {}", who, what,
                  c.asymptoteSlip, fixed);
        c.asymptoteSlip = fixed;
    }
    FixFloat(who, "friction extremum value", c.extremumValue, 0, 100, fallback.extremumValue);
    FixFloat(who, "friction asymptote value", c.asymptoteValue, 0, 100, fallback.asymptoteValue);
    FixFloat(who, "friction stiffness", c.stiffness, 0, 100, fallback.stiffness);
}

}  // namespace

// Works on a copy and replaces unusable fields one by one with those of a default WheelDef, so one
// bad number does not discard the rest of the definition.
WheelDef WheelDef::Validated(const char* who) const {
    WheelDef d = *this;
    const WheelDef base;
    FixFloat(who, "radius", d.radius, 0.01f, 10, base.radius);
    FixFloat(who, "wheel mass", d.mass, 0.1f, 10000, base.mass);
    FixFloat(who, "damping rate", d.dampingRate, 0, 1e6f, base.dampingRate);
    FixFloat(who, "suspension travel", d.suspensionTravel, 0.001f, 10, base.suspensionTravel);
    FixFloat(who, "force application distance", d.forceAppPointDistance, -10, 10, 0);
    FixFloat(who, "spring", d.spring, 0, 1e9f, base.spring);
    FixFloat(who, "damper", d.damper, 0, 1e9f, base.damper);
    FixFloat(who, "target position", d.targetPosition, 0, 1, base.targetPosition);
    FixCurve(who, "forward", d.forwardFriction, base.forwardFriction);
    FixCurve(who, "sideways", d.sidewaysFriction, base.sidewaysFriction);
    FixFloat(who, "sub-step speed threshold", d.subStepSpeedThreshold, 0, 1e4f, base.subStepSpeedThreshold);
    FixInt(who, "sub-steps below the threshold", d.subStepsBelow, 1, 100, base.subStepsBelow);
    FixInt(who, "sub-steps above the threshold", d.subStepsAbove, 1, 100, base.subStepsAbove);
    return d;
}

WheelCollider::WheelCollider(const WheelDef& def) : def_(def.Validated()) {
    // The wheel starts hanging at full travel. Both lengths are set, so the first interpolated
    // pose does not slide in from somewhere else.
    length_ = prevLength_ = def_.suspensionTravel;
}

void WheelCollider::SetDef(const WheelDef& def) {
    def_ = def.Validated(GetNode().Name().c_str());
    // A shorter travel may leave the current length out of range. The previous length is set too,
    // so the drawn wheel does not blend from the old one.
    length_ = prevLength_ = std::min(length_, def_.suspensionTravel);
}

void WheelCollider::SetStiffness(float forward, float sideways) {
    const char* who = GetNode().Name().c_str();
    // The fallback is the stiffness in use, so an unusable argument leaves that axis unchanged
    // while the other is still set.
    FixFloat(who, "forward stiffness", forward, 0, 100, def_.forwardFriction.stiffness);
    FixFloat(who, "sideways stiffness", sideways, 0, 100, def_.sidewaysFriction.stiffness);
    def_.forwardFriction.stiffness = forward;
    def_.sidewaysFriction.stiffness = sideways;
}

void WheelCollider::SetForwardFriction(const FrictionCurve& c) {
    FrictionCurve fixed = c;
    FixCurve(GetNode().Name().c_str(), "forward", fixed, def_.forwardFriction);
    def_.forwardFriction = fixed;
}

void WheelCollider::SetSidewaysFriction(const FrictionCurve& c) {
    FrictionCurve fixed = c;
    FixCurve(GetNode().Name().c_str(), "sideways", fixed, def_.sidewaysFriction);
    def_.sidewaysFriction = fixed;
}

void WheelCollider::ConfigureSubSteps(float speedThreshold, int stepsBelow, int stepsAbove) {
    WheelDef d = def_;
    d.subStepSpeedThreshold = speedThreshold;
    d.subStepsBelow = stepsBelow;
    d.subStepsAbove = stepsAbove;
    // Validates a copy of this wheel's definition, but apply copies just the three sub-step
    // settings, so the other wheels keep their own radius, spring and friction.
    d = d.Validated(GetNode().Name().c_str());
    auto apply = [&d](WheelCollider& w) {
        w.def_.subStepSpeedThreshold = d.subStepSpeedThreshold;
        w.def_.subStepsBelow = d.subStepsBelow;
        w.def_.subStepsAbove = d.subStepsAbove;
    };
    apply(*this);
    AttachedRigidBody();  // settles which body the wheels belong to
    if (body_)
        for (WheelCollider* w : body_->wheels) apply(*w);
}

void WheelCollider::OnEnable() {
    GetEngine().Get<PhysicsWorld>().impl_->AddWheel(this);
    registered_ = true;
}

void WheelCollider::OnDisable() {
    if (PhysicsWorld* w = GetEngine().Find<PhysicsWorld>()) w->impl_->RemoveWheel(this);
    registered_ = false;
    // Stops GetGroundHit from handing out the last contact of a disabled wheel.
    grounded_ = false;
}

RigidBody* WheelCollider::AttachedRigidBody() const {
    if (!registered_) return nullptr;
    // Flush comes before body_ is read, because pending changes may still alter which body the
    // wheel belongs to.
    if (PhysicsWorld* w = GetEngine().Find<PhysicsWorld>()) w->impl_->Flush();
    return body_ ? body_->comp : nullptr;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

float WheelCollider::Rpm() const {
    // Radians per second to turns per minute: 10 rad/s is about 95.5 rpm.
    return omega_ * 60.0f / (2 * kPi);
}

float WheelCollider::TravelFraction() const {
    // 1 is a wheel hanging at full travel, 0 one pushed all the way up.
    return length_ / def_.suspensionTravel;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
    const Node& n = GetNode();
    float alpha = 1;
    if (PhysicsWorld* w = GetEngine().Find<PhysicsWorld>()) alpha = w->InterpolationFraction();
    // Blends the length by the same fraction as the drawn body, so wheel and body move together:
    // from 0.20 to 0.30 with a fraction of 0.25 the length is 0.225.
    float l = prevLength_ + (length_ - prevLength_) * alpha;
    Quat q = n.Rotation();
    position = n.Position() - (q * kUp) * l;
    // Read from the right: the wheel spins about its own axle, the result is steered, and then the
    // node's rotation carries it. Swapping the first two would make the axle ignore the steering.
    rotation = q * AngleAxis(steerAngle, kUp) * AngleAxis(spinDeg_, kRight);
}

// Sets up what Drive reads later in the same step: ground contact, suspension load, mount rotation
// and ground velocity. It also adds to the body's count of grounded wheels, which BeginTyre
// divides by, so each wheel must be probed before the first one is driven.
void WheelCollider::Probe(detail::WorldImpl& w, float dt) {
    (void)dt;
    prevLength_ = length_;
    asleep_ = false;
    if (!body_ || !body_->body) {
        grounded_ = false;
        length_ = def_.suspensionTravel;
        return;
    }
    detail::BodyRec& b = *body_;
    btRigidBody& rb = *b.body;
    // Compared with the previous step, so releasing a brake or turning the wheel wakes a sleeping
    // body once, while a steady brake lets it sleep. Motor torque that is not zero wakes it
    // regardless.
    bool inputChanged = motorTorque != lastMotor_ || brakeTorque != lastBrake_ || steerAngle != lastSteer_;
    lastMotor_ = motorTorque;
    lastBrake_ = brakeTorque;
    lastSteer_ = steerAngle;
    if (rb.getActivationState() == ISLAND_SLEEPING) {
        if (motorTorque == 0 && !inputChanged) {
            // A parked car keeps its last contact; nothing changes until something wakes it.
            asleep_ = true;
            if (grounded_) ++b.groundedWheels;
            return;
        }
        rb.activate(true);
    }

    // The mount in the physics pose (the node itself shows the drawn pose).
    const Node& node = GetNode();
    const Node& bodyNode = b.comp->GetNode();
    Vec3 relPos(0);
    Quat relRot = Identity();
    // A direct child can use its local pose as it stands. Deeper nodes take the difference of two
    // world poses, which does not depend on where the body is drawn. A wheel on the body's own
    // node keeps the zero offset.
    if (node.Parent() == &bodyNode) {
        relPos = bodyNode.LossyScale() * node.LocalPosition();
        relRot = node.LocalRotation();
    } else if (&node != &bodyNode) {
        Quat inv = glm::inverse(bodyNode.Rotation());
        relPos = inv * (node.Position() - bodyNode.Position());
        relRot = inv * node.Rotation();
    }
    Vec3 mount = b.curPos + b.curRot * relPos;
    mountRot_ = b.curRot * relRot;
    Vec3 up = mountRot_ * kUp;
    suspensionUp_ = up;

    float travel = def_.suspensionTravel;
    float radius = def_.radius;
    RayHit h;
    btCollisionObject* obj = nullptr;
    // The ray covers the full travel plus the radius, down to the lowest point a hanging wheel
    // reaches: 0.3 m and 0.35 m make 0.65 m.
    bool hit =
        w.WheelRay(ToBt(mount), ToBt(mount - up * (travel + radius)), w.matrix[b.layer], b, h, &obj);
    // Cleared before the hit test, so EndTyre cannot push on the body touched in an earlier step.
    groundBody_ = nullptr;
    if (!hit) {
        grounded_ = false;
        length_ = travel;
        hit_ = WheelHit{};
        compressionSpeed_ = 0;
        return;
    }
    grounded_ = true;
    ++b.groundedWheels;

    groundVelocity_ = Vec3(0);
    // Contact on another body makes slip and damping relative to that body's surface at this
    // point. Only a dynamic one is remembered, since only that one is to receive the opposite
    // force.
    if (obj && obj->getUserIndex() == detail::kBodyObject) {
        auto* g = static_cast<detail::BodyRec*>(obj->getUserPointer());
        groundVelocity_ =
            FromBt(g->body->getVelocityInLocalPoint(ToBt(h.point) - g->body->getCenterOfMassPosition()));
        if (g->GetMotion() == detail::Motion::Dynamic) groundBody_ = g;
    }
    Vec3 v =
        FromBt(rb.getVelocityInLocalPoint(ToBt(h.point) - rb.getCenterOfMassPosition())) - groundVelocity_;
    // Positive while the mount moves towards the ground, so the damper adds load in compression
    // and removes it in rebound.
    compressionSpeed_ = -glm::dot(v, up);

    // Negative when the ground is nearer than the radius. Only length_ is clamped; the raw value
    // goes into the load below.
    float free = h.distance - radius;  // mount to wheel centre, unclamped
    length_ = std::clamp(free, 0.0f, travel);
    float x = travel - free;  // compression; beyond travel the bump stop takes over
    // The spring is at rest at targetPosition of the travel. With travel 0.3, target 0.5, spring
    // 35000 and free 0.1, x is 0.2 and the spring gives 35000 * 0.05 = 1750 N, plus the damper's
    // share.
    float load = def_.spring * (x - def_.targetPosition * travel) + def_.damper * compressionSpeed_;
    // Past full compression a spring four times as stiff joins in: 0.02 m beyond the travel adds
    // 2800 N at a spring of 35000.
    if (x > travel) load += 4 * def_.spring * (x - travel);
    // Ground can push a wheel but not pull it, so a strong rebound ends at zero load.
    load = std::max(0.0f, load);

    Vec3 centre = mount - up * length_;
    // Positive distances put the point where the force acts below the wheel centre, along the
    // suspension axis.
    appPoint_ = centre - up * def_.forceAppPointDistance;
    hit_.point = h.point;
    hit_.normal = h.normal;
    hit_.force = load;
    hit_.collider = h.collider;
}

namespace detail {

// One grounded wheel's sub-steps: constants worked out once a step (divisions as reciprocals) and the
// state the sub-steps carry. A few of these run side by side: each is a chain of dependent operations
// whose latency, not its work, set a lone wheel's pace.
struct TyreRun {
    WheelCollider* wheel = nullptr;
    int steps = 0;
    float h = 0, r = 0, inertia = 0, brake = 0, load = 0;
    // Inverse effective masses at the contact along the rolling and sideways directions, already
    // multiplied by the number of wheels sharing the body.
    float invML = 0, invMS = 0;
    // Per sub-step: the spin the motor adds, the damping factor, and the most spin the brake can
    // take away.
    float driveStep = 0, invDamp = 0, db = 0;
    float invCapHeld = 0, invCapFree = 0, invCapY = 0;
    bool ellipse = false;
    float invPeakX = 0, invPeakY = 0;
    Curve fc, sc;
    // Carried from sub-step to sub-step.
    float om = 0, vL = 0, vS = 0, sumX = 0, sumY = 0, slipF = 0, slipS = 0;
    // For the end of the step.
    Vec3 fG{0}, sG{0};
    btVector3 contact{0, 0, 0};
};

}  // namespace detail

namespace {

// One sub-step of up to four wheels at once, a wheel to a lane. The tyre model reads as for one wheel:
// each branch is worked both ways and the lane's own case chosen, so a lane's numbers are the ones a
// wheel stepped alone would get; the four arc tangents stand side by side, where alone each waited on
// the one before.
using F4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

struct CurveLanes {
    F4 extremumSlip, asymptoteSlip, invExtremum, invSpan, extremumValue, fall, asymptoteValue, stiffness;
    F4 Evaluate(F4 s) const {  // s >= 0
        F4 t1 = s * invExtremum;
        F4 v1 = extremumValue * t1 * (2 - t1);
        F4 t2 = (s - extremumSlip) * invSpan;
        t2 = t2 * t2 * (3 - 2 * t2);
        F4 v2 = extremumValue + fall * t2;
        // The choice is made lane by lane in the order of Curve::Evaluate; the pieces not chosen
        // are computed and thrown away.
        F4 v = s < extremumSlip ? v1 : (s < asymptoteSlip ? v2 : asymptoteValue);
        return v * stiffness;
    }
};

struct TyreLanes {
    F4 h, r, inertia, brake, load, invML, invMS, driveStep, invDamp, db, invCapHeld, invCapFree, invCapY;
    I4 ellipse;
    F4 invPeakX, invPeakY;
    CurveLanes fc, sc;
    F4 om, vL, vS, sumX, sumY, slipF, slipS;
};

F4 Abs4(F4 v) {
    // The cast reinterprets the bits without converting, and the mask clears the sign bit.
    return (F4)((I4)v & 0x7fffffff);
}
F4 Sign4(F4 v) {
    const F4 one = {1, 1, 1, 1}, zero = {0, 0, 0, 0};
    return v > 0 ? one : (v < 0 ? -one : zero);
}
F4 Clamp4(F4 v, F4 lo, F4 hi) {  // std::clamp's choices
    return v < lo ? lo : (hi < v ? hi : v);
}

// The order matters: motor, damping and brake change the spin first, slip is measured with that
// spin, the force from the slip is limited, and only then do spin and contact speeds take up the
// force for the next sub-step.
void TyreSubStep(TyreLanes& t) {
    const F4 zero = {0, 0, 0, 0}, floor = {kSlipFloor, kSlipFloor, kSlipFloor, kSlipFloor};
    const F4 r = t.r, inertia = t.inertia, h = t.h, brake = t.brake, load = t.load;
    F4 om = t.om, vL = t.vL, vS = t.vS;
    // Dividing by 1 plus the damping term lets the spin decay towards zero without changing sign,
    // however large the rate is.
    om = (om + t.driveStep) * t.invDamp;
    const I4 stop = Abs4(om) <= t.db;
    // A wheel counts as held when the brake could stop it within this sub-step. The brake test is
    // needed because stop is also true for a wheel at rest with no brake, which must stay free to
    // roll.
    const I4 held = stop & (brake > 0);
    om = stop ? zero : om - Sign4(om) * t.db;

    // Speed of the tread over the ground: radius 0.35 at 60 rad/s is 21 m/s, so at a ground speed
    // of 20 the slip speed is 1 m/s and the slip ratio 0.05.
    F4 u = om * r - vL;
    F4 absVL = Abs4(vL);
    F4 invFloor = 1 / (absVL < floor ? floor : absVL);
    F4 slipF = u * invFloor;
    F4 fx = Sign4(u) * t.fc.Evaluate(Abs4(slipF)) * load;
    F4 x = Abs4(vS) * invFloor;
    // The sideways slip is an angle in radians, worked out from sizes alone because the curve
    // takes no negative slip. The sign is put back after the force is known, for the reported
    // value.
    F4 slipS = {AtanNonNegative(x[0]), AtanNonNegative(x[1]), AtanNonNegative(x[2]), AtanNonNegative(x[3])};
    F4 fy = -Sign4(vS) * t.sc.Evaluate(slipS) * load;
    slipS *= Sign4(vS);
    {
        // Forward and sideways grip share one ellipse. With both at 0.8 of their peaks, e2 is 1.28
        // and each force is divided by 1.131, ending at about 0.707 of its peak and keeping the
        // direction of the pair in those units.
        F4 ex = fx * t.invPeakX, ey = fy * t.invPeakY;
        F4 e2 = ex * ex + ey * ey;
        const I4 squeeze = t.ellipse & (e2 > 1);
        F4 sq = {std::sqrt(e2[0]), std::sqrt(e2[1]), std::sqrt(e2[2]), std::sqrt(e2[3])};
        // Without force this is a division by zero, but such a lane has e2 = 0 and never selects
        // the result.
        F4 sc = 1 / sq;
        fx = squeeze ? fx * sc : fx;
        fy = squeeze ? fy * sc : fy;
    }
    // The largest force that just removes the slip speed in one sub-step; more would reverse the
    // slip and make the wheel jitter. With an inverse cap of 10000, a slip speed of 0.1 m/s allows
    // 1000 N.
    F4 capX = Abs4(u) * (held ? t.invCapHeld : t.invCapFree);
    fx = Clamp4(fx, -capX, capX);
    F4 capY = Abs4(vS) * t.invCapY;
    fy = Clamp4(fy, -capY, capY);

    F4 absFxR = Abs4(fx) * r;
    F4 free = om - fx * r / inertia * h;
    // A held wheel turns only by the torque beyond the brake's. At 3000 N and radius 0.35 the tyre
    // gives 1050 N·m: a brake of 800 leaves 250 to spin the wheel, one of 1500 keeps it at zero.
    F4 over = om - Sign4(fx) * (absFxR - brake) / inertia * h;  // the tyre overpowers the brake
    om = held ? (absFxR > brake ? over : om) : free;
    // These are the run's own copies of the contact speeds. The Bullet body is not touched until
    // EndTyre, yet the next sub-step already sees this one's effect.
    vL += fx * t.invML * h;
    vS += fy * t.invMS * h;
    t.om = om;
    t.vL = vL;
    t.vS = vS;
    t.sumX += fx;
    t.sumY += fy;
    t.slipF = slipF;
    t.slipS = slipS;
}

// The runs' constants and state into lanes (lanes past n copy the first run, and are dropped).
void Pack(const detail::TyreRun* runs, size_t n, TyreLanes& L) {
    // Spare lanes repeat a real run, so the arithmetic on them works with ordinary numbers instead
    // of unset ones.
    for (int l = 0; l < 4; ++l) {
        const detail::TyreRun& t = runs[size_t(l) < n ? size_t(l) : 0];
        L.h[l] = t.h;
        L.r[l] = t.r;
        L.inertia[l] = t.inertia;
        L.brake[l] = t.brake;
        L.load[l] = t.load;
        L.invML[l] = t.invML;
        L.invMS[l] = t.invMS;
        L.driveStep[l] = t.driveStep;
        L.invDamp[l] = t.invDamp;
        L.db[l] = t.db;
        L.invCapHeld[l] = t.invCapHeld;
        L.invCapFree[l] = t.invCapFree;
        L.invCapY[l] = t.invCapY;
        // Vector masks need all bits set for true, which is -1, not 1.
        L.ellipse[l] = t.ellipse ? -1 : 0;
        L.invPeakX[l] = t.invPeakX;
        L.invPeakY[l] = t.invPeakY;
        for (auto [c, lc] : {std::pair{&t.fc, &L.fc}, std::pair{&t.sc, &L.sc}}) {
            lc->extremumSlip[l] = c->extremumSlip;
            lc->asymptoteSlip[l] = c->asymptoteSlip;
            lc->invExtremum[l] = c->invExtremum;
            lc->invSpan[l] = c->invSpan;
            lc->extremumValue[l] = c->extremumValue;
            lc->fall[l] = c->fall;
            lc->asymptoteValue[l] = c->asymptoteValue;
            lc->stiffness[l] = c->stiffness;
        }
        L.om[l] = t.om;
        L.vL[l] = t.vL;
        L.vS[l] = t.vS;
        L.sumX[l] = t.sumX;
        L.sumY[l] = t.sumY;
        L.slipF[l] = t.slipF;
        L.slipS[l] = t.slipS;
    }
}

// Writes back just what the sub-steps change, for the n real runs; the constants in the runs are
// still as BeginTyre left them.
void Unpack(const TyreLanes& L, detail::TyreRun* runs, size_t n) {
    for (size_t l = 0; l < n; ++l) {
        detail::TyreRun& t = runs[l];
        t.om = L.om[l];
        t.vL = L.vL[l];
        t.vS = L.vS[l];
        t.sumX = L.sumX[l];
        t.sumY = L.sumY[l];
        t.slipF = L.slipF[l];
        t.slipS = L.slipS[l];
    }
}

}  // namespace

void WheelCollider::Drive(std::span<WheelCollider* const> wheels, float dt) {
    // Wheels are taken in their order, up to four at a time with the same number of sub-steps; every
    // wheel's arithmetic is what it would be alone, and the bodies get their forces in the same order.
    constexpr size_t kGroup = 4;
    detail::TyreRun runs[kGroup];
    size_t n = 0;
    auto flush = [&] {
        if (n > 0) {
            TyreLanes lanes;
            Pack(runs, n, lanes);
            // One count serves the whole group, which is why wheels with different counts are
            // never packed together.
            for (int k = 0; k < runs[0].steps; ++k) TyreSubStep(lanes);
            Unpack(lanes, runs, n);
        }
        // EndTyre hands Bullet forces, which it stores until its step. Velocities therefore stay
        // the same for wheels begun after this group, and the grouping does not affect their
        // input.
        for (size_t j = 0; j < n; ++j) runs[j].wheel->EndTyre(runs[j], dt);
        n = 0;
    };
    for (WheelCollider* w : wheels) {
        detail::TyreRun& run = runs[n];
        // A wheel that is asleep or off the ground needs no sub-steps. Its slot is reused because
        // n has not moved on.
        if (!w->BeginTyre(run, dt)) continue;
        if (n > 0 && run.steps != runs[0].steps) {
            // A wheel with another count closes the waiting group and opens the next: counts of 5,
            // 5, 1 run as a pair and then a single wheel.
            detail::TyreRun keep = run;
            flush();
            runs[0] = keep;
        }
        if (++n == kGroup) flush();
    }
    flush();
}

bool WheelCollider::BeginTyre(detail::TyreRun& t, float dt) {
    // Inertia of a solid disc: 20 kg at radius 0.35 gives 1.225 kg·m². The floor keeps the
    // divisions by it bounded for tiny wheels.
    float inertia = std::max(0.5f * def_.mass * def_.radius * def_.radius, 1e-4f);
    float brake = std::max(0.0f, brakeTorque);
    if (asleep_) return false;

    if (!grounded_ || !body_ || !body_->body) {
        // Spinning free: drive, damping, brake.
        float om = (omega_ + motorTorque / inertia * dt) / (1 + def_.dampingRate / inertia * dt);
        float db = brake / inertia * dt;
        // The brake takes spin away down to zero but cannot turn the wheel backwards: 0.5 rad/s
        // against a db of 0.8 gives 0.
        omega_ = std::abs(om) <= db ? 0.0f : om - Sign(om) * db;
        // Wrapped to one turn so the angle does not grow and lose precision; it keeps the sign of
        // the rolling direction.
        spinDeg_ = std::fmod(spinDeg_ + omega_ * dt * 180.0f / kPi, 360.0f);
        return false;
    }

    detail::BodyRec& b = *body_;
    btRigidBody& rb = *b.body;
    Vec3 n = hit_.normal;
    Vec3 up = suspensionUp_;
    Vec3 fwd = AngleAxis(steerAngle, up) * (mountRot_ * kForward);
    // Removes the part along the ground normal, so the rolling direction lies in the surface even
    // on a slope.
    Vec3 fG = fwd - n * glm::dot(fwd, n);
    if (glm::dot(fG, fG) < 1e-8f) fG = glm::cross(mountRot_ * kRight, n);  // wheel standing on its face
    fG = glm::normalize(fG);
    Vec3 sG = glm::cross(n, fG);

    btVector3 contact = ToBt(hit_.point);
    Vec3 v = FromBt(rb.getVelocityInLocalPoint(contact - rb.getCenterOfMassPosition())) - groundVelocity_;
    float load = hit_.force;

    // The share of the body this wheel moves: its effective mass at the contact, split between the
    // wheels on the ground, which all push at once.
    float share = float(std::max(1, b.groundedWheels));
    float denomL = rb.computeImpulseDenominator(contact, ToBt(fG));
    float denomS = rb.computeImpulseDenominator(contact, ToBt(sG));
    float invML = denomL > 1e-9f ? denomL * share : 1e9f;
    float invMS = denomS > 1e-9f ? denomS * share : 1e9f;

    // The sub-steps' constant terms, their divisions as reciprocals: a sub-step divides once (its
    // chain of ten divisions was most of a race's wheel time).
    const FrictionCurve& fcDef = def_.forwardFriction;
    const FrictionCurve& scDef = def_.sidewaysFriction;
    t.fc = Curve(fcDef);
    t.sc = Curve(scDef);
    // The asymptote value may be set above the extremum, so the larger of the two is the curve's
    // peak.
    float peakX = std::max(fcDef.extremumValue, fcDef.asymptoteValue) * fcDef.stiffness * load;
    float peakY = std::max(scDef.extremumValue, scDef.asymptoteValue) * scDef.stiffness * load;
    // With zero load or stiffness there is no ellipse to measure against, and the zero reciprocals
    // avoid dividing by zero.
    t.ellipse = peakX > 0 && peakY > 0;
    t.invPeakX = t.ellipse ? 1 / peakX : 0;
    t.invPeakY = t.ellipse ? 1 / peakY : 0;

    // Taken from the whole body, so a spinning or locked wheel does not change its own sub-step
    // count.
    float speed = rb.getLinearVelocity().length();
    int steps = speed < def_.subStepSpeedThreshold ? def_.subStepsBelow : def_.subStepsAbove;
    float h = dt / float(steps);
    float r = def_.radius;
    t.wheel = this;
    t.steps = steps;
    t.h = h;
    t.r = r;
    t.inertia = inertia;
    t.brake = brake;
    t.load = load;
    t.invML = invML;
    t.invMS = invMS;
    t.driveStep = motorTorque / inertia * h;
    t.invDamp = 1 / (1 + def_.dampingRate / inertia * h);
    t.db = brake / inertia * h;
    // The caps' divisors, for a held and a free wheel.
    t.invCapHeld = 1 / (h * invML);
    // On a free wheel the force changes both the body's speed and the spin, so the slip closes
    // faster and the cap is lower than for a held wheel.
    t.invCapFree = 1 / (h * (invML + r * r / inertia));
    t.invCapY = 1 / (h * invMS);
    t.om = omega_;
    t.vL = glm::dot(v, fG);
    t.vS = glm::dot(v, sG);
    t.sumX = t.sumY = t.slipF = t.slipS = 0;
    t.fG = fG;
    t.sG = sG;
    t.contact = contact;
    return true;
}

void WheelCollider::EndTyre(const detail::TyreRun& t, float dt) {
    btRigidBody& rb = *body_->body;
    omega_ = t.om;
    spinDeg_ = std::fmod(spinDeg_ + omega_ * dt * 180.0f / kPi, 360.0f);
    // The mean over the sub-steps, applied for the full dt, carries the same impulse as the
    // separate sub-step forces.
    float fx = t.sumX / float(t.steps);
    float fy = t.sumY / float(t.steps);

    hit_.forwardDir = t.fG;
    hit_.sidewaysDir = t.sG;
    // The slips are those of the last sub-step, not means.
    hit_.forwardSlip = t.slipF;
    hit_.sidewaysSlip = t.slipS;

    // The load acts along the suspension axis, not the ground normal, and the sum acts at
    // appPoint_, which sets how strongly the body pitches and rolls.
    Vec3 force = suspensionUp_ * t.load + t.fG * fx + t.sG * fy;
    rb.applyForce(ToBt(force), ToBt(appPoint_) - rb.getCenterOfMassPosition());
    if (groundBody_ && groundBody_->body) {
        btRigidBody& g = *groundBody_->body;
        // The ground body gets the opposite force at the contact point and is woken, as a sleeping
        // one would not respond.
        g.applyForce(ToBt(-force), t.contact - g.getCenterOfMassPosition());
        g.activate();
    }
}

}  // namespace engine
