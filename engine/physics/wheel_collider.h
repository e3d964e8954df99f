// A ray-cast wheel: suspension spring and damper along the node's down axis, tyre forces from slip
// curves, motor and brake torque, steering, and the pose to draw the wheel at. The wheel's node sits at
// the top of its suspension, a child of (or on) the node of the rigid body it carries.
//
// Tyre model. Each step the suspension ray gives the load N = max(0, spring · (x − target · travel) +
// damper · dx/dt), x the compression. The contact's speed splits into v (along the wheel's rolling
// direction on the ground) and s (sideways). The step is cut into sub-steps; in each, the wheel spins up
// by motor torque, loses spin to damping and brake (a brake that can stop it holds it still), and the
// tyre works on the slip: forward slip (ω·r − v) / max(|v|, 0.5 m/s) and sideways slip
// atan(|s| / max(|v|, 0.5 m/s)) each read off its curve (rising to the extremum, easing to the
// asymptote, flat beyond), times the curve's stiffness and N, then squeezed into the friction ellipse so
// a tyre spinning or locked loses side grip. Each force is finally capped at what would bring its slip
// speed to zero within the sub-step, given the wheel's inertia and its share of the body's mass at the
// contact; the tyre force drives the local wheel and body speeds, and the average over the sub-steps is
// what the body gets. That cap is why it is stable at 100 Hz: however steep a curve is at low speed
// (where slip ratios explode), a force can stop a slide but never reverse it, so nothing overshoots and
// rings, and a parked or braked car stands still instead of jittering.
#pragma once

#include <cmath>
#include <span>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Collider;
class PhysicsWorld;
class RigidBody;

namespace detail {
struct BodyRec;
struct WorldImpl;
struct TyreRun;
}  // namespace detail

// Grip against slip: from (0, 0) up to the extremum, then easing down to the asymptote, flat beyond.
// Values are friction coefficients before stiffness.
struct FrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;

    // Grip at |slip|, stiffness included. Inline: every wheel asks twice in each of its sub-steps.
    float Evaluate(float slip) const {
        float s = std::abs(slip);
        float v;
        if (s < extremumSlip) {
            float t = s / extremumSlip;
            v = extremumValue * t * (2 - t);  // steepest at rest, flat at the extremum
        } else if (s < asymptoteSlip) {
            float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
            t = t * t * (3 - 2 * t);
            v = extremumValue + (asymptoteValue - extremumValue) * t;
        } else {
            v = asymptoteValue;
        }
        return v * stiffness;
    }
};

struct WheelDef {
    float radius = 0.45f;             // m
    float mass = 20;                  // kg: the wheel's spin inertia is mass · radius² / 2
    float dampingRate = 0.25f;        // N·m per rad/s of spin
    float suspensionTravel = 0.3f;    // m, from full extension to full compression
    float forceAppPointDistance = 0;  // m below the wheel centre where tyre forces act
    float spring = 35000;             // N/m
    float damper = 4500;              // N per m/s
    float targetPosition = 0.5f;      // 0..1 of the travel where the spring is relaxed
    FrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    FrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    float subStepSpeedThreshold = 5;  // m/s
    int subStepsBelow = 8;
    int subStepsAbove = 4;

    // A copy with every bad value logged and replaced by a safe one.
    WheelDef Validated(const char* who = "wheel") const;
};

struct WheelHit {
    Vec3 point{0};
    Vec3 normal{0, 1, 0};
    Vec3 forwardDir{0, 0, 1};   // the tyre's rolling direction on the ground
    Vec3 sidewaysDir{1, 0, 0};  // to the tyre's right on the ground
    float force = 0;            // suspension load, N
    float forwardSlip = 0;      // positive when the tyre spins faster than the ground passes
    float sidewaysSlip = 0;     // radians; positive when the contact slides to the right
    Collider* collider = nullptr;
};

class WheelCollider : public Component {
public:
    explicit WheelCollider(const WheelDef& def = {});

    const WheelDef& Def() const { return def_; }
    void SetDef(const WheelDef& def);
    // Stiffness factors of the two friction curves, the rest of each curve kept.
    void SetStiffness(float forward, float sideways);
    void SetForwardFriction(const FrictionCurve& c);
    void SetSidewaysFriction(const FrictionCurve& c);
    // Sub-stepping for the whole vehicle: every wheel on the same body takes these.
    void ConfigureSubSteps(float speedThreshold, int stepsBelow, int stepsAbove);

    // Inputs, read at each physics step.
    float motorTorque = 0;  // N·m, positive drives forward
    float brakeTorque = 0;  // N·m, >= 0
    float steerAngle = 0;   // degrees about the wheel node's up axis, positive turns right

    bool IsGrounded() const { return grounded_; }
    bool GetGroundHit(WheelHit& hit) const;
    float Rpm() const;
    float AngularVelocity() const { return omega_; }  // rad/s
    // Mount to wheel centre, 0 .. travel; travel when airborne.
    float SuspensionLength() const { return length_; }
    // SuspensionLength / travel: 0 fully compressed, 1 fully extended or airborne.
    float TravelFraction() const;
    // Where to draw the wheel: the node's drawn pose, moved down the suspension, turned by steer and spin.
    void GetWorldPose(Vec3& position, Quat& rotation) const;
    RigidBody* AttachedRigidBody() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend struct detail::WorldImpl;
    // The two halves of a step: cast the ray and find the load, then work the tyres. Drive takes the
    // wheels a few at a time and runs their sub-steps side by side.
    void Probe(detail::WorldImpl& w, float dt);
    static void Drive(std::span<WheelCollider* const> wheels, float dt);
    // A grounded wheel's sub-step constants and starting state; false when it has no sub-steps to run.
    bool BeginTyre(detail::TyreRun& run, float dt);
    void EndTyre(const detail::TyreRun& run, float dt);

    WheelDef def_;
    detail::BodyRec* body_ = nullptr;
    bool registered_ = false;
    bool grounded_ = false;
    WheelHit hit_;
    float omega_ = 0;
    float spinDeg_ = 0;
    float length_ = 0;
    float prevLength_ = 0;
    float compressionSpeed_ = 0;
    // Set by Probe for Drive.
    Vec3 appPoint_{0};
    Vec3 suspensionUp_{0, 1, 0};
    Quat mountRot_{1, 0, 0, 0};
    bool asleep_ = false;
    float lastMotor_ = 0, lastBrake_ = 0, lastSteer_ = 0;  // a change of input wakes a parked body
    Vec3 groundVelocity_{0};
    detail::BodyRec* groundBody_ = nullptr;  // a dynamic body under the wheel takes the reaction
};

}  // namespace engine
