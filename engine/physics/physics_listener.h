// What the physics world tells the components of a node about its colliders: trigger overlaps and
// solid contacts. A component that wants them also inherits PhysicsListener.
#pragma once

#include "engine/core/math.h"

namespace engine {

class Collider;
class RigidBody;

// One solid contact, seen from the receiving side.
struct Contact {
    Collider* collider = nullptr;    // the receiver's own collider
    Collider* other = nullptr;       // the collider it touches
    RigidBody* otherBody = nullptr;  // null when the other collider has no rigid body
    Vec3 point{0};                   // the deepest contact point, world space
    Vec3 normal{0, 1, 0};            // points from the other collider towards the receiver
    Vec3 relativeVelocity{0};        // receiver minus other at the point, from just before the step
    float relativeSpeed = 0;         // its length: the impact speed on begin

    bool OtherHasBody() const { return otherBody != nullptr; }
};

// Called after the physics step that saw the change, on every enabled component of the collider's node
// (and of its rigid body's node, when that is another node). "Stay" comes once per step.
class PhysicsListener {
public:
    virtual ~PhysicsListener() = default;
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnContactBegin(const Contact& /*contact*/) {}
    virtual void OnContactStay(const Contact& /*contact*/) {}
    virtual void OnContactEnd(const Contact& /*contact*/) {}
};

}  // namespace engine
