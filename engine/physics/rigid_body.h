// A simulated body on a node: mass, damping, centre of mass, forces and velocities. Its shape is the
// colliders on its node and below it. Reads and writes here are the physics pose; the node itself shows
// the pose interpolated between the last two steps.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class PhysicsWorld;
class WheelCollider;

namespace detail {
struct BodyRec;
struct WorldImpl;
}  // namespace detail

enum class ForceMode {
    Force,           // N, spread over the next step
    Acceleration,    // m/s², spread over the next step, whatever the mass
    Impulse,         // N·s, at once
    VelocityChange,  // m/s, at once, whatever the mass
};

// Axes a body may not move along or turn about (world axes).
enum BodyConstraints : uint32_t {
    FreezeNone = 0,
    FreezePositionX = 1u << 0,
    FreezePositionY = 1u << 1,
    FreezePositionZ = 1u << 2,
    FreezeRotationX = 1u << 3,
    FreezeRotationY = 1u << 4,
    FreezeRotationZ = 1u << 5,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
};

class RigidBody : public Component {
public:
    RigidBody() = default;
    ~RigidBody() override;

    // Settings. Each applies at once; bad values are logged and clamped.
    float Mass() const { return mass_; }
    void SetMass(float kg);
    float LinearDamping() const { return linearDamping_; }
    void SetLinearDamping(float d);
    float AngularDamping() const { return angularDamping_; }
    void SetAngularDamping(float d);
    float MaxAngularVelocity() const { return maxAngularVelocity_; }  // rad/s
    void SetMaxAngularVelocity(float w);
    Vec3 CenterOfMass() const { return centerOfMass_; }  // in the node's frame
    void SetCenterOfMass(Vec3 local);
    bool IsKinematic() const { return kinematic_; }
    void SetKinematic(bool on);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    // Off: the body touches nothing (ray casts still find its colliders).
    bool DetectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool on);
    bool ContinuousCollision() const { return continuous_; }
    void SetContinuousCollision(bool on);
    // On: the node shows the pose interpolated between steps; off: the pose of the latest step.
    bool Interpolate() const { return interpolate_; }
    void SetInterpolate(bool on) { interpolate_ = on; }
    uint32_t Constraints() const { return constraints_; }
    void SetConstraints(uint32_t freeze);
    // Below this speed (m/s, and rad/s for turning) for two seconds the body falls asleep.
    float SleepThreshold() const { return sleepThreshold_; }
    void SetSleepThreshold(float v);

    // State, in the physics frame.
    Vec3 Velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 AngularVelocity() const;  // rad/s, world axes
    void SetAngularVelocity(Vec3 w);
    Vec3 Position() const;  // of the node
    Quat Rotation() const;
    // Teleports: no sweep, no interpolation smear, velocity kept.
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    // Kinematic bodies: reach this pose by the next step, pushing what is in the way.
    void MovePosition(Vec3 p);
    void MoveRotation(Quat q);
    Vec3 WorldCenterOfMass() const;
    Vec3 PointVelocity(Vec3 worldPoint) const;
    Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(Rotation()) * world; }
    Vec3 Forward() const { return TransformDirection(kForward); }
    Vec3 Right() const { return TransformDirection(kRight); }
    Vec3 Up() const { return TransformDirection(kUp); }
    // Diagonal of the inertia tensor about the centre of mass, body axes (kg·m²).
    Vec3 InertiaTensor() const;

    void AddForce(Vec3 f, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vec3 localF, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 t, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vec3 localT, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class WheelCollider;
    friend struct detail::WorldImpl;
    // The Bullet body, built first when needed; null while the body is not in a world.
    detail::BodyRec* Ready() const;
    void SettingsChanged();
    void ShapeChanged();

    float mass_ = 1;
    float linearDamping_ = 0;
    float angularDamping_ = 0.05f;
    float maxAngularVelocity_ = 7;
    Vec3 centerOfMass_{0};
    bool kinematic_ = false;
    bool useGravity_ = true;
    bool detectCollisions_ = true;
    bool continuous_ = false;
    bool interpolate_ = true;
    uint32_t constraints_ = FreezeNone;
    float sleepThreshold_ = 0.05f;
    detail::BodyRec* rec_ = nullptr;
};

}  // namespace engine
