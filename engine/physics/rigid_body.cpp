// RigidBody: settings kept on the component, state read from and written to its Bullet body.
#include "engine/physics/rigid_body.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/bullet_impl.h"

namespace engine {
namespace {

using detail::Finite;
using detail::FromBt;
using detail::ToBt;

// Passes v when it is finite and at least lo; there is no upper bound. On false the setter returns
// before it stores anything, so the old value stays in force.
bool CheckValue(const RigidBody& rb, const char* what, float v, float lo) {
    if (std::isfinite(v) && v >= lo) return true;
    Log::Warn("PHYS|\"{}\": {} {} is out of range: kept", rb.GetNode().Name(), what, v);
    return false;
}

// I·v for the body's inertia in world axes, from Bullet's inverse diagonal (a frozen axis has none).
btVector3 InertiaTimes(const btRigidBody& b, const btVector3& v) {
    const btMatrix3x3& basis = b.getWorldTransform().getBasis();
    // A row vector times the basis equals the transposed basis times the vector, which undoes the
    // rotation because a rotation's transpose is its inverse.
    btVector3 local = v * basis;  // into body axes
    btVector3 inv = b.getInvInertiaDiagLocal();
    // Dividing by the inverse inertia multiplies by the inertia: an inverse of 0.5 means 2 kg·m²,
    // so a component of 3 becomes 6. An inverse of 0 yields 0 instead of a division by zero.
    btVector3 out(inv.x() > 0 ? local.x() / inv.x() : 0, inv.y() > 0 ? local.y() / inv.y() : 0,
                  inv.z() > 0 ? local.z() / inv.z() : 0);
    return basis * out;
}

}  // namespace

RigidBody::~RigidBody() = default;

void RigidBody::OnEnable() {
    GetEngine().Get<PhysicsWorld>().impl_->AddBody(this);
}

void RigidBody::OnDisable() {
    if (PhysicsWorld* w = GetEngine().Find<PhysicsWorld>()) w->impl_->RemoveBody(this);
}

// Calls Flush when the body is missing or marked for building, then tests rec_ and its body afresh
// instead of assuming that the build succeeded. Methods here fetch the record anew in each call,
// because ShapeChanged may have unbuilt the body since the last one.
detail::BodyRec* RigidBody::Ready() const {
    if (!rec_) return nullptr;
    if (rec_->needsBuild || !rec_->body) rec_->world->Flush();
    return rec_ && rec_->body ? rec_ : nullptr;
}

// Pushes the stored settings to a body that exists already. Without one, the new value just waits
// in the component's field.
void RigidBody::SettingsChanged() {
    if (rec_ && rec_->body) rec_->world->ApplySettings(*rec_);
}

// Mass, centre of mass and the kinematic flag take this route instead of ApplySettings: the body
// is unbuilt here and Ready has it built again when next asked for it.
void RigidBody::ShapeChanged() {
    if (!rec_) return;
    rec_->world->UnbuildBody(*rec_);
}

void RigidBody::SetMass(float kg) {
    // The lower bound keeps the mass above zero, which Bullet takes to mean a body that cannot
    // move.
    if (!CheckValue(*this, "mass", kg, 1e-6f)) return;
    mass_ = kg;
    ShapeChanged();
}

void RigidBody::SetLinearDamping(float d) {
    if (!CheckValue(*this, "linear damping", d, 0)) return;
    linearDamping_ = d;
    SettingsChanged();
}

void RigidBody::SetAngularDamping(float d) {
    if (!CheckValue(*this, "angular damping", d, 0)) return;
    angularDamping_ = d;
    SettingsChanged();
}

void RigidBody::SetMaxAngularVelocity(float w) {
    if (!CheckValue(*this, "maximum angular velocity", w, 0)) return;
    maxAngularVelocity_ = w;
}

void RigidBody::SetCenterOfMass(Vec3 local) {
    if (!Finite(local)) {
        Log::Warn("PHYS|\"{}\": centre of mass is not finite: kept", GetNode().Name());
        return;
    }
    centerOfMass_ = local;
    ShapeChanged();
}

void RigidBody::SetKinematic(bool on) {
    // Setting the same value again must not cost the body an unbuild and a new build.
    if (kinematic_ == on) return;
    kinematic_ = on;
    ShapeChanged();
}

void RigidBody::SetUseGravity(bool on) {
    useGravity_ = on;
    SettingsChanged();
}

void RigidBody::SetDetectCollisions(bool on) {
    if (detectCollisions_ == on) return;
    detectCollisions_ = on;
    if (rec_) rec_->world->RefreshFilters();
}

void RigidBody::SetContinuousCollision(bool on) {
    continuous_ = on;
    SettingsChanged();
}

void RigidBody::SetConstraints(uint32_t freeze) {
    // Drops bits outside the six axis flags, so 0xFF is stored as 0x3F.
    constraints_ = freeze & (FreezePosition | FreezeRotation);
    SettingsChanged();
}

void RigidBody::SetSleepThreshold(float v) {
    if (!CheckValue(*this, "sleep threshold", v, 0)) return;
    sleepThreshold_ = v;
    SettingsChanged();
}

Vec3 RigidBody::Velocity() const {
    auto* r = Ready();
    return r ? FromBt(r->body->getLinearVelocity()) : Vec3(0);
}

void RigidBody::SetVelocity(Vec3 v) {
    auto* r = Ready();
    if (!r || kinematic_) return;
    if (!Finite(v)) {
        Log::Warn("PHYS|\"{}\": velocity is not finite: kept", GetNode().Name());
        return;
    }
    r->body->setLinearVelocity(ToBt(v));
    // A zero velocity does not wake a sleeping body, so code that holds a body still leaves it
    // asleep.
    if (glm::dot(v, v) > 0) r->body->activate(true);
}

Vec3 RigidBody::AngularVelocity() const {
    auto* r = Ready();
    return r ? FromBt(r->body->getAngularVelocity()) : Vec3(0);
}

void RigidBody::SetAngularVelocity(Vec3 w) {
    auto* r = Ready();
    if (!r || kinematic_) return;
    if (!Finite(w)) {
        Log::Warn("PHYS|\"{}\": angular velocity is not finite: kept", GetNode().Name());
        return;
    }
    float len = glm::length(w);
    // Scaling the whole vector keeps the axis and limits the rate: with a limit of 7, a length of
    // 14 is halved. A zero length never gets here, so the division is by a positive number.
    if (len > maxAngularVelocity_) w *= maxAngularVelocity_ / len;
    r->body->setAngularVelocity(ToBt(w));
    if (len > 0) r->body->activate(true);
}

Vec3 RigidBody::Position() const {
    auto* r = Ready();
    return r ? r->curPos : GetNode().Position();
}

Quat RigidBody::Rotation() const {
    auto* r = Ready();
    return r ? r->curRot : GetNode().Rotation();
}

void RigidBody::SetPosition(Vec3 p) {
    if (!Finite(p)) {
        Log::Warn("PHYS|\"{}\": position is not finite: kept", GetNode().Name());
        return;
    }
    auto* r = Ready();
    if (!r) {
        GetNode().SetPosition(p);
        return;
    }
    // The other half of the pose comes from the record, not from the node, which may be showing an
    // interpolated rotation.
    Quat q = r->curRot;
    r->world->Teleport(*r, p, q);
    GetNode().SetPositionAndRotation(p, q);
    // Records what the node reports after the write instead of p and q, since a pose that passes
    // through parent transforms can come back with different rounding.
    r->writtenPos = GetNode().Position();
    r->writtenRot = GetNode().Rotation();
}

void RigidBody::SetRotation(Quat q) {
    // The last test rejects quaternions shorter than 1e-6, which have no dependable direction to
    // normalise.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w) ||
        glm::dot(q, q) < 1e-12f) {
        Log::Warn("PHYS|\"{}\": rotation is not a usable quaternion: kept", GetNode().Name());
        return;
    }
    q = glm::normalize(q);
    auto* r = Ready();
    if (!r) {
        GetNode().SetRotation(q);
        return;
    }
    Vec3 p = r->curPos;
    r->world->Teleport(*r, p, q);
    GetNode().SetPositionAndRotation(p, q);
    r->writtenPos = GetNode().Position();
    r->writtenRot = GetNode().Rotation();
}

void RigidBody::MovePosition(Vec3 p) {
    auto* r = Ready();
    if (!r || !Finite(p)) return;
    // With no target pending, the rotation half is filled from the current pose, so a lone
    // MovePosition does not turn the body. With one pending, the rotation given by an earlier
    // MoveRotation is kept, and the two calls combine in either order.
    if (!r->hasMoveTarget) r->moveRot = r->curRot;
    r->movePos = p;
    r->hasMoveTarget = true;
}

void RigidBody::MoveRotation(Quat q) {
    auto* r = Ready();
    if (!r || glm::dot(q, q) < 1e-12f) return;
    if (!r->hasMoveTarget) r->movePos = r->curPos;
    r->moveRot = glm::normalize(q);
    r->hasMoveTarget = true;
}

Vec3 RigidBody::WorldCenterOfMass() const {
    auto* r = Ready();
    // Bullet places a body's origin at its centre of mass, so this is not the node's position when
    // the centre is offset.
    return r ? FromBt(r->body->getCenterOfMassPosition()) : GetNode().TransformPoint(centerOfMass_);
}

Vec3 RigidBody::PointVelocity(Vec3 worldPoint) const {
    auto* r = Ready();
    if (!r) return Vec3(0);
    // Bullet wants the offset from the centre of mass in world axes and returns v + ω × r. Turning
    // at 2 rad/s about y, a point 3 m along x gains 6 m/s along -z.
    return FromBt(r->body->getVelocityInLocalPoint(ToBt(worldPoint) - r->body->getCenterOfMassPosition()));
}

Vec3 RigidBody::InertiaTensor() const {
    auto* r = Ready();
    if (!r) return Vec3(0);
    btVector3 inv = r->body->getInvInertiaDiagLocal();
    // An axis with an inverse of 0, such as a frozen one, is reported as 0 and not as infinity.
    return {inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0, inv.z() > 0 ? 1 / inv.z() : 0};
}

namespace {
// Shared gate of the force and torque methods. A missing or kinematic body is skipped silently; a
// value that is not finite is logged once per record, so a bad force applied at each step does not
// flood the log.
bool ForceReady(const RigidBody& rb, detail::BodyRec* r, Vec3 v) {
    if (!r || rb.IsKinematic()) return false;
    if (Finite(v)) return true;
    if (!r->warnedBadForce)
        Log::Warn("PHYS|\"{}\": a force or torque is not finite: ignored", rb.GetNode().Name());
    r->warnedBadForce = true;
    return false;
}
}  // namespace

void RigidBody::AddForce(Vec3 f, ForceMode mode) {
    auto* r = Ready();
    if (!ForceReady(*this, r, f)) return;
    btRigidBody& b = *r->body;
    // Bullet gathers forces until its next step, while impulses change the velocity at once. Both
    // get divided by the mass, so the two modes that ignore mass multiply by it first: 3 m/s² on
    // 1000 kg is applied as 3000 N.
    switch (mode) {
        case ForceMode::Force:
            b.applyCentralForce(ToBt(f));
            break;
        case ForceMode::Acceleration:
            b.applyCentralForce(ToBt(f * mass_));
            break;
        case ForceMode::Impulse:
            b.applyCentralImpulse(ToBt(f));
            break;
        case ForceMode::VelocityChange:
            b.applyCentralImpulse(ToBt(f * mass_));
            break;
    }
    b.activate();
}

void RigidBody::AddRelativeForce(Vec3 localF, ForceMode mode) {
    AddForce(Rotation() * localF, mode);
}

void RigidBody::AddTorque(Vec3 t, ForceMode mode) {
    auto* r = Ready();
    if (!ForceReady(*this, r, t)) return;
    btRigidBody& b = *r->body;
    switch (mode) {
        case ForceMode::Force:
            b.applyTorque(ToBt(t));
            break;
        case ForceMode::Acceleration:
            // Torque is inertia times angular acceleration, and the inertia differs by axis, so a
            // single factor like the mass in AddForce would not do.
            b.applyTorque(InertiaTimes(b, ToBt(t)));
            break;
        case ForceMode::Impulse:
            b.applyTorqueImpulse(ToBt(t));
            break;
        case ForceMode::VelocityChange:
            b.applyTorqueImpulse(InertiaTimes(b, ToBt(t)));
            break;
    }
    b.activate();
}

void RigidBody::AddRelativeTorque(Vec3 localT, ForceMode mode) {
    AddTorque(Rotation() * localT, mode);
}

void RigidBody::AddForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode) {
    auto* r = Ready();
    if (!ForceReady(*this, r, f) || !Finite(worldPoint)) return;
    btRigidBody& b = *r->body;
    btVector3 rel = ToBt(worldPoint) - b.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force:
            b.applyForce(ToBt(f), rel);
            break;
        case ForceMode::Acceleration:
            // The mass factor makes the centre of mass accelerate by f. The turning that the
            // offset causes still depends on the body's inertia.
            b.applyForce(ToBt(f * mass_), rel);
            break;
        case ForceMode::Impulse:
            b.applyImpulse(ToBt(f), rel);
            break;
        case ForceMode::VelocityChange:
            b.applyImpulse(ToBt(f * mass_), rel);
            break;
    }
    b.activate();
}

bool RigidBody::IsSleeping() const {
    auto* r = Ready();
    return r && r->body->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::Sleep() {
    auto* r = Ready();
    if (!r || kinematic_) return;
    // Motion is cleared first, so the body does not resume its old velocity when it is woken.
    r->body->setLinearVelocity(btVector3(0, 0, 0));
    r->body->setAngularVelocity(btVector3(0, 0, 0));
    // The forced form sets the state even on a body whose current state forbids deactivation,
    // where setActivationState would be ignored.
    r->body->forceActivationState(ISLAND_SLEEPING);
}

void RigidBody::WakeUp() {
    auto* r = Ready();
    if (r && !kinematic_) r->body->activate(true);
}

}  // namespace engine
