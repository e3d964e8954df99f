// Wheel colliders: friction curves, definition checks, suspension at rest, and the test chassis
// accelerating, braking, drifting and parking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/physics_scene.h"
#include "support/test_chassis.h"

using engine::Engine;
using engine::FrictionCurve;
using engine::Node;
using engine::PhysicsWorld;
using engine::Vec3;
using engine::WheelCollider;
using engine::WheelDef;
using physics_test::LogCatcher;
using physics_test::Steps;

namespace {

// A 2 x 0.5 x 4 m box body 1.2 m over a ground plane, kept from turning, for wheels to be mounted on.
engine::RigidBody* UprightCarOnGround(Engine& e, float mass) {
    // The box is centred 1 m above the car's node, so its underside starts at 1.95 m and the
    // wheels alone carry the car.
    e.CreateNode("Ground")->AddComponent<engine::PlaneCollider>();
    Node* car = e.CreateNode("Car");
    car->SetPosition({0, 1.2f, 0});
    car->AddComponent<engine::BoxCollider>(Vec3(2, 0.5f, 4), Vec3(0, 1, 0));
    auto* rb = car->AddComponent<engine::RigidBody>();
    rb->SetMass(mass);
    // Without rotation the body cannot pitch or roll, which keeps the mounts level and the load
    // evenly shared.
    rb->SetConstraints(engine::FreezeRotation);
    return rb;
}

// The expected loads are worked out from this, so it has to agree with the gravity the world
// applies.
constexpr float kG = 9.81f;

TEST(WheelFriction, CurvesRiseToTheExtremumThenSettleOnTheAsymptote) {
    struct Case {
        FrictionCurve curve;
        float slip;
        float expected;
    };
    // The table below is written for the default curves, so changing the defaults in WheelDef
    // means changing it too.
    const FrictionCurve forward = WheelDef{}.forwardFriction;
    const FrictionCurve sideways = WheelDef{}.sidewaysFriction;
    FrictionCurve stiff = forward;
    stiff.stiffness = 2;
    // Half the extremum slip already gives 0.75 of the peak, not 0.5. The forward curve then falls
    // from 1 at 0.4 to 0.5 at 0.8, passing 0.75 at 0.6. The sign of the slip is ignored, and
    // stiffness scales the result: 2 turns the peak of 1 into 2.
    const Case cases[] = {
        {forward, 0, 0},         {forward, 0.2f, 0.75f}, {forward, 0.4f, 1},      {forward, -0.4f, 1},
        {forward, 0.6f, 0.75f},  {forward, 0.8f, 0.5f},  {forward, 5, 0.5f},      {sideways, 0.2f, 1},
        {sideways, 0.5f, 0.75f}, {sideways, 3, 0.75f},   {sideways, 0.1f, 0.75f}, {stiff, 0.4f, 2},
        {stiff, 1, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.slip), c.expected, 1e-5f) << c.slip;
    EXPECT_FLOAT_EQ(forward.extremumSlip, 0.4f);
    EXPECT_FLOAT_EQ(forward.asymptoteValue, 0.5f);
    EXPECT_FLOAT_EQ(sideways.extremumSlip, 0.2f);
    EXPECT_FLOAT_EQ(sideways.asymptoteValue, 0.75f);
    // No dip or jump on the way up, and never below the asymptote after the peak.
    float last = 0;
    // The comparison is strict, so the loop ends before the peak at 0.4, after which the curve
    // falls.
    for (float s = 0.01f; s < 0.4f; s += 0.01f) {
        float v = forward.Evaluate(s);
        EXPECT_GT(v, last);
        last = v;
    }
    for (float s = 0.4f; s < 3; s += 0.05f) EXPECT_GE(forward.Evaluate(s), 0.5f - 1e-6f);
}

TEST(WheelDefinition, BadValuesAreLoggedAndReplacedOnce) {
    LogCatcher log;
    WheelDef d;
    d.radius = -1;
    d.spring = NAN;
    d.targetPosition = 1.5f;
    d.subStepsBelow = 0;
    d.forwardFriction.asymptoteSlip = 0.1f;  // before its extremum
    d.sidewaysFriction.extremumSlip = 0;
    // The corrected definition comes back as the result, so v is what the checks read.
    WheelDef v = d.Validated("Test");
    const WheelDef base;
    EXPECT_EQ(v.radius, base.radius);
    EXPECT_EQ(v.spring, base.spring);
    EXPECT_EQ(v.targetPosition, base.targetPosition);
    EXPECT_EQ(v.subStepsBelow, base.subStepsBelow);
    // For the curves only the order and sign of the slips are checked, not which replacement was
    // chosen.
    EXPECT_GT(v.forwardFriction.asymptoteSlip, v.forwardFriction.extremumSlip);
    EXPECT_GT(v.sidewaysFriction.extremumSlip, 0);
    // Six fields were spoiled above, and each gives one line.
    EXPECT_EQ(log.lines.size(), 6u);
    for (const auto& line : log.lines) EXPECT_NE(line.find("PHYS|Test:"), std::string::npos) << line;

    log.lines.clear();
    // Validating its own result must find nothing to report, so the replacement values have to
    // pass the same checks.
    WheelDef again = v.Validated("Test");
    EXPECT_TRUE(log.lines.empty()) << "a good definition passes silently";
    EXPECT_EQ(again.radius, v.radius);
}

// A body on four wheels, kept level, over a plane: each wheel carries a quarter of the weight.
TEST(WheelSuspension, RestCompressionIsTheLoadOverTheSpring) {
    struct Case {
        float mass;
        float spring;
        float target;
        float travel;
    };
    // For the first row each wheel bears 300 kg, so 2943 N on 50000 N/m gives 0.059 m.
    const Case cases[] = {
        {1200, 50000, 0, 0.35f},
        {1200, 50000, 0.5f, 0.35f},
        {800, 30000, 0.3f, 0.4f},
        {2000, 120000, 0.2f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        Engine e;
        engine::RigidBody* rb = UprightCarOnGround(e, c.mass);
        Node* car = &rb->GetNode();
        WheelDef w;
        w.spring = c.spring;
        // Critical damping is 2 * sqrt(k * m) with the quarter mass a wheel carries: about 7750
        // N·s/m for the first row. The body then settles without bouncing, well within the 4 s
        // below.
        w.damper = 2 * std::sqrt(c.spring * c.mass / 4);  // critically damped
        w.targetPosition = c.target;
        w.suspensionTravel = c.travel;
        w.radius = 0.4f;
        std::vector<WheelCollider*> wheels;
        // The mounts are symmetrical about the body's centre, which is what makes a quarter each
        // the right share.
        for (Vec3 p : {Vec3(-1, 0, 1.5f), Vec3(1, 0, 1.5f), Vec3(-1, 0, -1.5f), Vec3(1, 0, -1.5f)}) {
            Node* n = e.CreateNode("Wheel", car);
            n->SetLocalPosition(p);
            wheels.push_back(n->AddComponent<WheelCollider>(w));
        }
        Steps(e, 400);
        const float expected = c.mass / 4 * kG / c.spring;
        for (WheelCollider* wc : wheels) {
            ASSERT_TRUE(wc->IsGrounded());
            // Compression is measured up from full droop, where the suspension is as long as its
            // travel.
            float compression = c.travel - wc->SuspensionLength();
            // The target position moves the point where the spring pushes with no force, so that
            // part is taken off first. In the second row it is 0.5 * 0.35 = 0.175 m, which leaves
            // the same 0.059 m as the first.
            EXPECT_NEAR(compression - c.target * c.travel, expected, 0.05f * expected);
            engine::WheelHit hit;
            ASSERT_TRUE(wc->GetGroundHit(hit));
            // At rest the four forces together balance the weight, whatever the spring or target.
            EXPECT_NEAR(hit.force, c.mass / 4 * kG, 0.05f * c.mass / 4 * kG);
            EXPECT_GT(hit.normal.y, 0.999f);
            EXPECT_NEAR(hit.point.y, 0, 1e-3f);
            EXPECT_EQ(wc->AttachedRigidBody(), rb);
        }
        EXPECT_LT(std::abs(rb->Velocity().y), 0.01f) << "settled, not bouncing";
    }
}

// A wheel's ray meets what lies under it however far its mount sits from its body's box: near ones are
// cast against the props found around the body, far ones through the whole world.
TEST(WheelSuspension, EveryWheelFindsThePropUnderItNearOrFarFromItsBody) {
    struct Case {
        float x;  // the mount, sideways from the body's centre (its box is 1 m either side)
        bool step;
    };
    const Case cases[] = {{1, true}, {2.5f, true}, {2.5f, false}, {3.5f, true}, {7, true}, {7, false}};
    Engine e;
    Node* car = &UprightCarOnGround(e, 1200)->GetNode();
    WheelDef w;
    w.radius = 0.4f;
    w.suspensionTravel = 0.35f;
    std::vector<WheelCollider*> wheels;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The wheels stand 0.6 m apart along z and the steps are 0.4 m wide, so no ray can land on
        // a neighbour's step.
        const float z = -1.5f + float(i) * 0.6f;
        Node* n = e.CreateNode("Wheel", car);
        n->SetLocalPosition({cases[i].x, 0, z});
        wheels.push_back(n->AddComponent<WheelCollider>(w));
        // A step 0.3 m high under the mount (the mount is 1.2 m up, its ray 0.75 m long).
        if (cases[i].step) physics_test::StaticBox(e, "Step", {cases[i].x, 0.3f, z}, {0.4f, 0.6f, 0.4f});
    }
    // One step only: the body has hardly begun to fall, so the mounts are still about 1.2 m up.
    Steps(e, 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].x);
        engine::WheelHit hit;
        if (!cases[i].step) {
            // The ray ends at 1.2 - 0.75 = 0.45 m, below a step's top at 0.6 m but above the
            // ground at 0.
            EXPECT_FALSE(wheels[i]->GetGroundHit(hit)) << "the ground is out of reach";
            continue;
        }
        ASSERT_TRUE(wheels[i]->GetGroundHit(hit));
        ASSERT_NE(hit.collider, nullptr);
        EXPECT_EQ(hit.collider->GetNode().Name(), "Step");
        EXPECT_NEAR(hit.point.y, 0.6f, 1e-3f);
    }
}

TEST(WheelSuspension, AWheelOffTheGroundHangsAtFullTravelAndSpinsFreely) {
    Engine e;
    Node* car = e.CreateNode("Car");
    car->SetPosition({0, 50, 0});
    auto* rb = car->AddComponent<engine::RigidBody>();
    // Without gravity the body stays where it is, so the wheel's spin is all that changes.
    rb->SetUseGravity(false);
    Node* n = e.CreateNode("Wheel", car);
    WheelDef d;
    // Any damping would eat into the spin-up that is compared with torque over inertia below.
    d.dampingRate = 0;
    auto* w = n->AddComponent<WheelCollider>(d);
    w->motorTorque = 10;
    Steps(e, 100);
    EXPECT_FALSE(w->IsGrounded());
    engine::WheelHit hit;
    EXPECT_FALSE(w->GetGroundHit(hit));
    EXPECT_FLOAT_EQ(w->SuspensionLength(), d.suspensionTravel);
    EXPECT_FLOAT_EQ(w->TravelFraction(), 1);
    // A wheel's inertia is that of a solid disc, half m r².
    const float inertia = 0.5f * d.mass * d.radius * d.radius;
    EXPECT_NEAR(w->AngularVelocity(), 10 / inertia * 1.0f, 1e-2f) << "one second of free spin-up";
    EXPECT_NEAR(w->Rpm(), w->AngularVelocity() * 60 / (2 * 3.14159265f), 1e-3f);
    w->motorTorque = 0;
    w->brakeTorque = 1000;
    Steps(e, 1);
    // 10 N·m for one second stored 10 N·m·s, and 1000 N·m over one 0.01 s step takes off just that
    // much. The result is compared with exactly 0, so the brake must not turn the wheel backwards
    // or leave a remainder.
    EXPECT_EQ(w->AngularVelocity(), 0) << "a brake that can stop it, stops it";
}

// The chassis on a wide flat terrain.
struct ChassisRig {
    // The engine is declared before the car so that it is destroyed after it: the chassis holds
    // pointers to nodes and components living in this engine.
    Engine e;
    TestChassis car;
    explicit ChassisRig(const ChassisDef& def = {}, float slope = 0) {
        const int n = 65;
        std::vector<float> h(size_t(n) * n);
        // 64 cells over 800 m are 12.5 m each. Height changes with z only, so the ground is level
        // from side to side.
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) h[size_t(z) * n + size_t(x)] = 50 + slope * float(z) * (800.0f / 64);
        physics_test::MakeTerrain(e, {-400, 0, -400}, 800, 200, h, n);
        // The car starts at world z = 0, which is 400 m in from the terrain's corner. With a slope
        // of 0.15 the ground there is 50 + 60 = 110 m, and the far edge at 170 m still fits the
        // 200 m height.
        float ground = 50 + slope * 400;
        car = TestChassis::Make(e, {0, ground + 0.8f, 0}, def);
        Steps(e, 150);  // settle on the springs
    }
};

TEST(WheelChassis, MotorTorqueDrivesItForwardAndBackward) {
    struct Case {
        float motor;
        float minSpeed, maxSpeed;  // after 3 s, along the car's forward axis
    };
    // 4 × 800 N·m at 0.45 m pushes 7.1 kN against 1300 kg: about 5.5 m/s² while the tyres hold.
    const Case cases[] = {{800, 12, 17.5f}, {-400, -9, -5}, {0, -0.05f, 0.05f}};
    // The reverse row has half the torque, so about 2.7 m/s² and 8 m/s after 3 s. The row without
    // torque shows that the car does not creep by itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motor);
        ChassisRig rig;
        TestChassis& car = rig.car;
        // Stops here if a wheel hangs in the air, since the speeds below assume four driven tyres.
        ASSERT_EQ(car.Grounded(), 4);
        car.Drive(c.motor, 0);
        Steps(rig.e, 300);
        float v = car.ForwardSpeed();
        EXPECT_GT(v, c.minSpeed);
        EXPECT_LT(v, c.maxSpeed);
        EXPECT_LT(std::abs(car.LocalVelocity().x), 0.05f) << "straight ahead";
        EXPECT_LT(std::abs(car.body->Position().x), 0.1f);
        // The tyres roll rather than spin: wheel speed matches ground speed.
        for (WheelCollider* w : car.wheels) {
            // 0.45 m is the wheel radius. The fixed 0.05 m/s keeps the margin from shrinking to
            // nothing in the row where the car stands still.
            EXPECT_NEAR(w->AngularVelocity() * 0.45f, v, 0.08f * std::abs(v) + 0.05f);
            engine::WheelHit hit;
            ASSERT_TRUE(w->GetGroundHit(hit));
            EXPECT_LT(std::abs(hit.forwardSlip), 0.2f);
            if (c.motor > 0) {
                EXPECT_GT(hit.forwardSlip, 0) << "a driven tyre turns a little faster than the ground";
            }
        }
    }
}

TEST(WheelChassis, BrakeTorqueStopsItAndHoldsIt) {
    ChassisRig rig;
    TestChassis& car = rig.car;
    car.Drive(900, 0);
    // The run may end at its limit without reaching the speed, which the assertion after it
    // catches.
    rig.e.RunUntil([&] { return car.ForwardSpeed() > 15; }, 1000, 0.01f);
    ASSERT_GT(car.ForwardSpeed(), 15);
    float startZ = car.body->Position().z;
    car.Drive(0, 3500);
    int steps = 0;
    // The limit of 600 steps ends the loop even if the brakes fail to hold, and the check below
    // then reports it.
    while (car.ForwardSpeed() > 0.05f && steps < 600) {
        Steps(rig.e, 1);
        ++steps;
    }
    EXPECT_LT(steps, 400) << "stopped within 4 s";
    float distance = car.body->Position().z - startZ;
    // The tyres pass their 2 g peak on the way to locking, then slide at about 1 g: from 15 m/s that is
    // between 5.7 and 11.5 m.
    EXPECT_GT(distance, 5.5f);
    EXPECT_LT(distance, 12);
    float stopZ = car.body->Position().z;
    float worst = 0;
    for (int i = 0; i < 200; ++i) {
        Steps(rig.e, 1);
        // The highest speed over two seconds is kept, because a car shaking on the spot could
        // still end up where it began.
        worst = std::max(worst, glm::length(car.body->Velocity()));
    }
    EXPECT_LT(worst, 0.05f) << "no creeping or jitter once stopped";
    EXPECT_NEAR(car.body->Position().z, stopZ, 0.02f);
    // Exactly 0: the brake locks the wheels instead of leaving a slow turn.
    for (WheelCollider* w : car.wheels) EXPECT_EQ(w->AngularVelocity(), 0);
}

TEST(WheelChassis, ParkedOnASlopeWithTheBrakeItStays) {
    ChassisRig rig({}, 0.15f);  // 15 % up along +z
    TestChassis& car = rig.car;
    car.Drive(0, 3500);
    // The rig settles without setting a brake, so the car may already be rolling. It gets a second
    // to stop before its position is taken.
    Steps(rig.e, 100);
    Vec3 start = car.body->Position();
    Steps(rig.e, 500);
    EXPECT_LT(glm::length(car.body->Position() - start), 0.05f);
    car.Drive(0, 0);
    Steps(rig.e, 300);
    // Height rises with z, so downhill is towards smaller z. Rolling freely at about 1.46 m/s² for
    // 3 s would cover some 6.5 m, so 1 m leaves room for losses.
    EXPECT_LT(car.body->Position().z, start.z - 1) << "released, it rolls down";
}

// Sideslip: the angle between where the car points and where it goes, in degrees.
float SideSlipDeg(const TestChassis& car) {
    Vec3 v = car.LocalVelocity();
    // Both parts are taken without sign, so sliding left or right, or reversing, reads the same.
    // The floor of 0.1 m/s tames the angle near standstill: 0.01 m/s sideways reads 5.7 degrees,
    // not 90.
    return std::atan2(std::abs(v.x), std::max(std::abs(v.z), 0.1f)) * 180 / 3.14159265f;
}

TEST(WheelChassis, LessSidewaysStiffnessMakesItDrift) {
    struct Result {
        float maxSlip = 0;
        float yawRate = 0;
    };
    // Each call builds its own rig and drives the same way, so the stiffness is the only
    // difference between the two results.
    auto corner = [](float sideways) {
        ChassisRig rig;
        TestChassis& car = rig.car;
        car.Drive(900, 0);
        rig.e.RunUntil([&] { return car.ForwardSpeed() > 16; }, 1000, 0.01f);
        // Changed only once the car is up to speed, so both runs enter the corner from the same
        // straight.
        car.SetSidewaysStiffness(sideways);
        car.Drive(300, 0, 20);
        Result r;
        for (int i = 0; i < 150; ++i) {
            Steps(rig.e, 1);
            // The largest angle during the 1.5 s corner, while the yaw rate below is read at its
            // end.
            r.maxSlip = std::max(r.maxSlip, SideSlipDeg(car));
        }
        r.yawRate = std::abs(car.body->AngularVelocity().y);
        return r;
    };
    Result grip = corner(1.5f);
    Result drift = corner(0.25f);
    EXPECT_LT(grip.maxSlip, 8) << "with grip it follows its wheels";
    EXPECT_GT(drift.maxSlip, 2 * grip.maxSlip);
    // A fixed limit as well, because twice a very small grip angle would prove little.
    EXPECT_GT(drift.maxSlip, 6);
    // A car that ignored its steering would also show a small slip angle, so the turn itself is
    // checked.
    EXPECT_GT(grip.yawRate, 0.3f) << "it does turn";
}

TEST(WheelChassis, WorldPoseFollowsSuspensionSteerAndSpin) {
    ChassisRig rig;
    TestChassis& car = rig.car;
    car.Drive(0, 0, 25);
    Steps(rig.e, 5);
    WheelCollider* front = car.wheels[0];
    Vec3 pos;
    engine::Quat rot;
    front->GetWorldPose(pos, rot);
    const Node& n = front->GetNode();
    // The wheel's centre hangs below its mount by the suspension length, along the mount's own up
    // axis.
    EXPECT_NEAR(glm::length(pos - (n.Position() - n.Up() * front->SuspensionLength())), 0, 0.01f);
    Vec3 heading = rot * engine::kForward;
    Vec3 carForward = car.root->Forward();
    // The heading is flattened so that only steering counts, not the wheel's roll. The clamp is
    // needed because rounding can push the dot product past 1, where acos gives NaN.
    float angle =
        std::acos(std::clamp(glm::dot(glm::normalize(Vec3(heading.x, 0, heading.z)), carForward), -1.f, 1.f));
    EXPECT_NEAR(angle * 180 / 3.14159265f, 25, 0.5f);
    EXPECT_GT(glm::dot(heading, car.root->Right()), 0.3f) << "steered right";

    // Rolling forward turns the wheel about the car's right axis, by the distance rolled over the radius.
    car.Drive(500, 0);
    Steps(rig.e, 100);
    engine::Quat rot0;
    front->GetWorldPose(pos, rot0);
    Steps(rig.e, 1);
    front->GetWorldPose(pos, rot);
    // The rotation made during one step, expressed in world axes, which is why its axis can be
    // compared with the car's right.
    engine::Quat turn = rot * glm::inverse(rot0);
    // q and -q are the same rotation. Taking the one with w >= 0 gives the short way round, so the
    // axis points the way the wheel turned.
    if (turn.w < 0) turn = -turn;
    Vec3 axis(turn.x, turn.y, turn.z);
    EXPECT_GT(glm::dot(glm::normalize(axis), car.root->Right()), 0.85f);
    // The vector part of a unit quaternion has length sin(angle / 2). min keeps rounding from
    // taking asin out of its range.
    float radians = 2 * std::asin(std::min(1.0f, glm::length(axis)));
    // One step lasts 0.01 s, so the angle should be the wheel's speed times that.
    EXPECT_NEAR(radians, front->AngularVelocity() * 0.01f, 0.01f);
}

TEST(WheelChassis, TwoRunsOfTheSameDriveMatchExactly) {
    auto run = [] {
        ChassisRig rig;
        std::vector<float> trace;
        // Full drive for 250 steps, with steering from step 121 to 199, then braking to the end,
        // so that speeding up, cornering and stopping all enter the trace.
        for (int i = 0; i < 400; ++i) {
            rig.car.Drive(i < 250 ? 900.0f : 0.0f, i < 250 ? 0.0f : 3000.0f,
                          i > 120 && i < 200 ? 18.0f : 0.0f);
            Steps(rig.e, 1);
            Vec3 p = rig.car.body->Position();
            // Four values per step. Wheel speed is included because it could differ while the
            // body's position still agreed.
            trace.insert(trace.end(), {p.x, p.y, p.z, rig.car.wheels[3]->AngularVelocity()});
        }
        return trace;
    };
    std::vector<float> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    // Compared without tolerance: a difference in the last bit of any value fails the test.
    EXPECT_TRUE(a == b) << "the same inputs give the same car, step for step";
    // The fourth value from the end is the last step's x, so this also shows that the steering
    // moved the car sideways.
    EXPECT_GT(std::abs(a[a.size() - 4]), 1) << "and it did go somewhere";
}

TEST(WheelChassis, SubSteppingIsSetForTheWholeVehicle) {
    ChassisRig rig;
    for (WheelCollider* w : rig.car.wheels) {
        EXPECT_EQ(w->Def().subStepSpeedThreshold, 5);
        EXPECT_EQ(w->Def().subStepsBelow, 12);
        EXPECT_EQ(w->Def().subStepsAbove, 15);
    }
    // Called on one wheel, yet the loop after it expects the new value on all four.
    rig.car.wheels[2]->ConfigureSubSteps(8, 3, 2);
    for (WheelCollider* w : rig.car.wheels) EXPECT_EQ(w->Def().subStepsBelow, 3);
}

}  // namespace
