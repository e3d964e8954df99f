// A plain test car for the physics tests and benchmarks: a box body on four ray-cast wheels, with the
// game's usual proportions and suspension, and nothing else of a car.
#pragma once

#include <array>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel_collider.h"

// Assembles a four-wheeled car from a handful of tunable numbers and offers the controls and
// readings a test needs. The definition's values are copied into the body and wheels while the car
// is built, so changing it afterwards has no effect on that car. Drive inputs are then written
// straight to the wheels, and speed and ground contact are read back from the same components once
// frames have run.
struct ChassisDef {
    float mass = 1300;
    float forwardStiffness = 2.0f;
    float sidewaysStiffness = 1.5f;
    float spring = 50000;
    float damper = 9500;
    float travel = 0.35f;
    float targetPosition = 0.5f;
    float radius = 0.45f;
};

// Holds plain pointers, so a copy refers to the same car. They are null until Make fills them, and
// the methods below need them set.
struct TestChassis {
    engine::Node* root = nullptr;
    engine::RigidBody* body = nullptr;
    engine::BoxCollider* box = nullptr;
    std::array<engine::WheelCollider*, 4> wheels{};  // front left, front right, rear left, rear right

    static TestChassis Make(engine::Engine& e, engine::Vec3 position, const ChassisDef& def = {},
                            const std::string& name = "TestChassis") {
        TestChassis c;
        c.root = e.CreateNode(name);
        c.root->SetPosition(position);
        c.body = c.root->AddComponent<engine::RigidBody>();
        c.body->SetMass(def.mass);
        c.body->SetLinearDamping(0.02f);
        c.body->SetAngularDamping(1.1f);
        c.body->SetMaxAngularVelocity(3.5f);
        c.body->SetCenterOfMass({0, 0.25f, 0.05f});
        // The box is centred 1 m above the root, so its 0.6 m height spans 0.7 to 1.3, just above
        // the wheel mounts at 0.65.
        c.box =
            c.root->AddComponent<engine::BoxCollider>(engine::Vec3(1.9f, 0.6f, 4.0f), engine::Vec3(0, 1, 0));
        engine::PhysicsMaterial carBody;
        carBody.staticFriction = carBody.dynamicFriction = 0;
        carBody.bounciness = 0.15f;
        // The minimum of 0 and any other friction is 0, so where this mode decides, the body
        // slides along what it touches and grip is left to the wheels.
        carBody.frictionCombine = engine::CombineMode::Minimum;
        carBody.bounceCombine = engine::CombineMode::Maximum;
        c.box->SetMaterial(carBody);

        engine::WheelDef w;
        w.radius = def.radius;
        w.mass = 60;
        w.suspensionTravel = def.travel;
        w.spring = def.spring;
        w.damper = def.damper;
        w.targetPosition = def.targetPosition;
        w.dampingRate = 0.5f;
        w.forceAppPointDistance = 0;
        w.forwardFriction.stiffness = def.forwardStiffness;
        w.sidewaysFriction.stiffness = def.sidewaysStiffness;
        // The order must match the wheels array, since steering takes the first two as the front
        // pair. These offsets from the root give a 1.9 m track and a 2.8 m wheelbase.
        const engine::Vec3 at[4] = {
            {-0.95f, 0.65f, 1.4f}, {0.95f, 0.65f, 1.4f}, {-0.95f, 0.65f, -1.4f}, {0.95f, 0.65f, -1.4f}};
        for (int i = 0; i < 4; ++i) {
            engine::Node* n = e.CreateNode("Wheel" + std::to_string(i), c.root);
            n->SetLocalPosition(at[i]);
            c.wheels[size_t(i)] = n->AddComponent<engine::WheelCollider>(w);
        }
        c.wheels[0]->ConfigureSubSteps(5, 12, 15);
        return c;
    }

    // Motor and brake torque on all four wheels, steering on the front pair.
    void Drive(float motor, float brake, float steerDeg = 0) {
        // Torques are per wheel, not shared out: a motor value of 400 puts 1600 on the car in
        // total. Leaving out the steering angle straightens the front wheels.
        for (size_t i = 0; i < 4; ++i) {
            wheels[i]->motorTorque = motor;
            wheels[i]->brakeTorque = brake;
            wheels[i]->steerAngle = i < 2 ? steerDeg : 0.0f;
        }
    }

    void SetSidewaysStiffness(float s) {
        // SetStiffness takes both values, so each wheel's own forward stiffness is passed back in
        // to change only the sideways one.
        for (auto* w : wheels) w->SetStiffness(w->Def().forwardFriction.stiffness, s);
    }

    // Velocity in the car's own axes (x right, y up, z forward).
    engine::Vec3 LocalVelocity() const { return body->InverseTransformDirection(body->Velocity()); }
    // Signed: negative when the car rolls backwards, and a purely sideways slide reads as zero.
    float ForwardSpeed() const { return LocalVelocity().z; }
    int Grounded() const {
        int n = 0;
        for (auto* w : wheels) n += w->IsGrounded() ? 1 : 0;
        return n;
    }
};
