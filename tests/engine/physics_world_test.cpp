// The physics world as the game sees it: ray casts, triggers, contacts, layers, materials, forces and
// the poses nodes show between steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/physics_scene.h"

using engine::Engine;
using engine::Node;
using engine::PhysicsWorld;
using engine::RayHit;
using engine::RigidBody;
using engine::Vec3;
using physics_test::DynamicBox;
using physics_test::EventCounter;
using physics_test::LogCatcher;
using physics_test::StaticBox;
using physics_test::Steps;

namespace {

// Exercises the physics engine through its public calls. A typical test builds a fresh Engine,
// places boxes with the StaticBox and DynamicBox helpers, sets velocities, forces or layers, and
// advances time with Steps in 10 ms steps. It then reads the outcome from ray hits, from body and
// node poses, or from EventCounter components that tally trigger and contact callbacks.
// Table-driven tests mostly rebuild the Engine for each case, so sleep state, contacts and layer
// rules cannot carry over. Tolerances and step counts are derived from the scene's sizes and
// speeds, so changing one usually means recomputing the other.
std::vector<std::string> Names(std::span<const RayHit> hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.node->Name());
    return out;
}

TEST(PhysicsRaycast, AllHitsComeNearestFirstWhateverOrderTheyWereMadeIn) {
    Engine e;
    // Made in a scrambled order, so the order Bullet meets them in is not the distance order.
    const float zs[] = {14, 3, 9, 5, 12, 7, 4, 10};
    // Each box is 0.5 m thick along the ray, so its near face lies 0.25 m before its centre: Z3 is
    // met at 2.75. The number in the name lets the expected order be read directly.
    for (float z : zs) StaticBox(e, "Z" + std::to_string(int(z)), {0, 0, z}, {1, 1, 0.5f});
    auto& world = e.Get<PhysicsWorld>();

    // No step has run yet, so queries must already see colliders that were only just added. The
    // direction has length 2 to show that distances come back in metres: counted in multiples of
    // the direction, Z3 would report 1.375 instead of 2.75.
    auto hits = world.RaycastAll({0, 0, 0}, {0, 0, 2}, 20);  // direction need not be unit length
    EXPECT_THAT(Names(hits), ::testing::ElementsAre("Z3", "Z4", "Z5", "Z7", "Z9", "Z10", "Z12", "Z14"));
    for (size_t i = 0; i < hits.size(); ++i) {
        // The ray starts at the origin and runs along +z, so the hit point's z is also the
        // expected distance.
        float z = hits[i].point.z;
        EXPECT_NEAR(hits[i].distance, z, 1e-3f);
        EXPECT_NEAR(hits[i].normal.z, -1, 1e-4f) << "faces the ray";
        if (i > 0) {
            EXPECT_LT(hits[i - 1].distance, hits[i].distance);
        }
    }
    EXPECT_NEAR(hits[0].distance, 2.75f, 1e-3f);

    RayHit closest;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, 20, closest));
    EXPECT_EQ(closest.node->Name(), "Z3");
    EXPECT_NEAR(closest.point.z, 2.75f, 1e-3f);
    // Too short to reach anything.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 2.5f, closest));
    // The ray ends at 2.5, a quarter metre short of the first face at 2.75.
    EXPECT_TRUE(world.RaycastAll({0, 0, 0}, {0, 0, 1}, 2.5f).empty());
}

TEST(PhysicsRaycast, LayerMasksChooseWhatIsHitAndTriggersAreNeverHit) {
    Engine e;
    StaticBox(e, "A", {0, 0, 3}, {1, 1, 1});
    // The trigger spans z 4 to 5, between A (2.5 to 3.5) and B (5.5 to 6.5). If triggers were
    // reported it would show up as a second entry in the AllLayers case. It shares A's layer, so
    // no mask separates the two.
    Node* t = StaticBox(e, "Trigger", {0, 0, 4.5f}, {1, 1, 1});
    t->GetComponent<engine::BoxCollider>()->SetTrigger(true);
    StaticBox(e, "B", {0, 0, 6}, {1, 1, 1})->SetLayer(4);
    StaticBox(e, "C", {0, 0, 9}, {1, 1, 1})->SetLayer(8);
    auto& world = e.Get<PhysicsWorld>();

    struct Case {
        uint32_t mask;
        std::vector<std::string> all;
    };
    // Bit n of the mask admits layer n. A stays on the default layer and drops out as soon as only
    // bits 4 or 8 are set. A mask of 0 means nothing is hit, not that there is no filter.
    const Case cases[] = {
        {PhysicsWorld::AllLayers, {"A", "B", "C"}},
        {1u << 4, {"B"}},
        {(1u << 4) | (1u << 8), {"B", "C"}},
        {1u << 8, {"C"}},
        {1u << 30, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Names(world.RaycastAll({0, 0, 0}, {0, 0, 1}, 20, c.mask)), c.all);
        RayHit hit;
        bool found = world.Raycast({0, 0, 0}, {0, 0, 1}, 20, hit, c.mask);
        // The single-hit query must agree with the full list: it finds something exactly when the
        // list is not empty, and then the list's first entry. The hit is read only after success.
        ASSERT_EQ(found, !c.all.empty());
        if (found) {
            EXPECT_EQ(hit.node->Name(), c.all.front());
        }
    }
}

TEST(PhysicsRaycast, ABodysColliderReportsItsBodyAndBadRaysAreLoggedNotCast) {
    Engine e;
    RigidBody* rb = DynamicBox(e, "Crate", {0, 5, 0}, {1, 1, 1});
    // The lid hangs under the crate's node but has no body of its own, and its collider is added
    // after the body exists, so it has to join that body. Its top is at 5 + 1 + 0.1 = 6.1, above
    // the crate's top at 5.5, so a ray from above meets the lid first.
    Node* child = e.CreateNode("Lid", &rb->GetNode());
    child->SetLocalPosition({0, 1, 0});
    child->AddComponent<engine::BoxCollider>(Vec3(1, 0.2f, 1));
    auto& world = e.Get<PhysicsWorld>();

    auto hits = world.RaycastAll({0, 20, 0}, {0, -1, 0}, 30);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].node, child) << "a child's collider is part of the body, and named by its own node";
    EXPECT_EQ(hits[0].body, rb);
    EXPECT_EQ(hits[1].node, &rb->GetNode());
    EXPECT_EQ(hits[1].body, rb);
    EXPECT_NEAR(hits[1].point.y, 5.5f, 1e-3f);
    EXPECT_EQ(child->GetComponent<engine::BoxCollider>()->AttachedRigidBody(), rb);

    LogCatcher log;
    RayHit hit;
    // A zero direction cannot be normalised and a NaN origin has no place in the world, so both
    // report a miss. Logging starts just above, which keeps messages from the valid cast out of
    // the check.
    EXPECT_FALSE(world.Raycast({0, 20, 0}, {0, 0, 0}, 30, hit));
    EXPECT_FALSE(world.Raycast({0, NAN, 0}, {0, -1, 0}, 30, hit));
    EXPECT_TRUE(world.RaycastAll({0, 20, 0}, {0, 0, 0}, 30).empty());
    EXPECT_TRUE(log.Has("PHYS|ray cast"));
}

// A sphere drifting through (or parked in) a static trigger box, with gravity off.
TEST(PhysicsTriggers, EnterOnceStayEveryStepExitOnceOnBothSides) {
    struct Case {
        const char* name;
        Vec3 start;
        Vec3 velocity;
        int steps;
        int enter, exit;
        int stayMin, stayMax;
    };
    // The 1.5 is the box's half width of 1 plus the sphere's radius of 0.5. Sixty overlapping
    // steps less the enter step leave about 59 stays, and the range 57 to 61 absorbs rounding at
    // the edges. Two hundred steps carry the ball from -5 to 5, well past the exit. The parked
    // ball enters on its first step and stays for the other 399. The one passing beside has its
    // underside at 2.5, above the zone's top at 1.
    const Case cases[] = {
        // Overlapping while |x| < 1.5: 3 m at 5 m/s is 60 steps, the first being the enter.
        {"drives through", {-5, 0, 0}, {5, 0, 0}, 200, 1, 1, 57, 61},
        // Parked inside it falls asleep, and still stays every step.
        {"parked inside", {0, 0, 0}, {0, 0, 0}, 400, 1, 0, 399, 399},
        {"passes beside", {-5, 3, 0}, {5, 0, 0}, 200, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        Node* zone = StaticBox(e, "Zone", {0, 0, 0}, {2, 2, 2});
        auto* trigger = zone->GetComponent<engine::BoxCollider>();
        trigger->SetTrigger(true);
        auto* zoneEars = zone->AddComponent<EventCounter>();

        Node* ball = e.CreateNode("Ball");
        ball->SetPosition(c.start);
        auto* sphere = ball->AddComponent<engine::SphereCollider>(0.5f);
        auto* rb = ball->AddComponent<RigidBody>();
        rb->SetUseGravity(false);
        // Damping would slow the ball, lengthen the overlap and spoil both the stay count and the
        // final speed check.
        rb->SetLinearDamping(0);
        rb->SetVelocity(c.velocity);
        auto* ballEars = ball->AddComponent<EventCounter>();

        Steps(e, c.steps);
        // The zone has no body and the ball has one, yet both nodes must hear the same events.
        for (EventCounter* ears : {zoneEars, ballEars}) {
            EXPECT_EQ(ears->triggerEnter, c.enter);
            EXPECT_EQ(ears->triggerExit, c.exit);
            EXPECT_GE(ears->triggerStay, c.stayMin);
            EXPECT_LE(ears->triggerStay, c.stayMax);
            EXPECT_EQ(ears->contactBegin, 0) << "a trigger is never a solid contact";
        }
        EXPECT_EQ(zoneEars->triggerStay, ballEars->triggerStay);
        if (c.enter) {
            // The event names the other collider, so each side sees its partner's shape rather
            // than its own.
            EXPECT_EQ(zoneEars->lastOther, sphere);
            EXPECT_EQ(ballEars->lastOther, trigger);
        }
        EXPECT_NEAR(rb->Velocity().x, c.velocity.x, 1e-3f) << "a trigger does not hold anything back";
    }
}

TEST(PhysicsTriggers, ATriggerOnABodyRidesAlongAndIgnoresItsOwnBody) {
    Engine e;
    RigidBody* car = DynamicBox(e, "Car", {-6, 0, 0}, {1, 1, 1});
    car->SetUseGravity(false);
    car->SetLinearDamping(0);
    // The sensor sphere is centred on the car and so overlaps the car's own box from the first
    // step. If that pair counted, the enter count below would be 2 instead of 1.
    Node* sensor = e.CreateNode("Sensor", &car->GetNode());
    auto* s = sensor->AddComponent<engine::SphereCollider>(1.5f);
    s->SetTrigger(true);
    auto* carEars = car->GetNode().AddComponent<EventCounter>();
    // The post's underside is at 1.6 - 0.25 = 1.35. The sensor reaches up to 1.5 but the car's box
    // only to 0.5, so the post sets off the trigger without ever touching the box.
    StaticBox(e, "Post", {0, 1.6f, 0}, {0.5f, 0.5f, 0.5f});  // above the box, within the sensor
    car->SetVelocity({4, 0, 0});

    // Three seconds at 4 m/s take the car from -6 to 6, far enough past the post for the exit to
    // arrive.
    Steps(e, 300);
    EXPECT_EQ(s->AttachedRigidBody(), car);
    EXPECT_EQ(carEars->triggerEnter, 1) << "the body's node hears its child trigger";
    EXPECT_EQ(carEars->triggerExit, 1);
    EXPECT_EQ(carEars->contactBegin, 0);
}

TEST(PhysicsContacts, BeginCarriesTheImpactSpeedAndWhetherTheOtherHasABody) {
    // A 1 m box falling onto a static slab from rest: it meets the slab at sqrt(2 g h).
    for (float h : {1.25f, 5.0f}) {
        SCOPED_TRACE(h);
        Engine e;
        Node* slab = StaticBox(e, "Slab", {0, -0.5f, 0}, {10, 1, 10});
        auto* slabEars = slab->AddComponent<EventCounter>();
        // With its centre at 0.5 + h, the box has its underside exactly h above the slab's top at
        // y = 0. The impact speeds are then about 4.95 m/s for 1.25 m and 9.90 m/s for 5 m.
        RigidBody* box = DynamicBox(e, "Box", {0, 0.5f + h, 0}, {1, 1, 1}, 3);
        auto* ears = box->GetNode().AddComponent<EventCounter>();
        Steps(e, 300);

        // A bounce may begin more than one contact, so the count is only bounded from below and
        // the impact is read from firstBegin, which later landings do not disturb.
        ASSERT_GE(ears->contactBegin, 1);
        // Speed grows by about 0.1 m/s per step and the contact is noticed on a step, so the
        // measured speed can differ a little from the ideal; 5 percent covers that.
        EXPECT_NEAR(ears->firstBegin.relativeSpeed, std::sqrt(2 * 9.81f * h),
                    0.05f * std::sqrt(2 * 9.81f * h));
        EXPECT_FALSE(ears->firstBegin.OtherHasBody());
        EXPECT_EQ(ears->firstBegin.other, slab->GetComponent<engine::BoxCollider>());
        EXPECT_GT(ears->firstBegin.normal.y, 0.99f) << "points from the slab towards the box";
        EXPECT_LT(slabEars->firstBegin.normal.y, -0.99f);
        EXPECT_TRUE(slabEars->firstBegin.OtherHasBody());
        EXPECT_EQ(slabEars->firstBegin.otherBody, box);
        // The longer fall takes about 101 of the 300 steps, which leaves nearly 200 at rest, so
        // 100 stays is a cautious floor for both heights.
        EXPECT_GT(ears->contactStay, 100) << "resting is staying";
        EXPECT_NEAR(box->Position().y, 0.5f, 0.02f);

        // Lifted off: the contact ends.
        box->SetPosition({0, 4, 0});
        // In three steps the box falls less than a centimetre from y = 4, so it cannot land again
        // and begin a new contact before the counts are compared.
        Steps(e, 3);
        // Comparing ends with begins, rather than with 1, holds however often the box bounced on
        // landing.
        EXPECT_EQ(ears->contactEnd, ears->contactBegin);
        EXPECT_EQ(slabEars->contactEnd, slabEars->contactBegin);
    }
}

TEST(PhysicsContacts, TwoBodiesMeetingHeadOnSeeTheirClosingSpeed) {
    Engine e;
    RigidBody* a = DynamicBox(e, "A", {-3, 0, 0}, {1, 1, 1}, 2);
    RigidBody* b = DynamicBox(e, "B", {3, 0, 0}, {1, 1, 1}, 2);
    for (RigidBody* rb : {a, b}) {
        rb->SetUseGravity(false);
        rb->SetLinearDamping(0);
    }
    a->SetVelocity({4, 0, 0});
    b->SetVelocity({-6, 0, 0});
    auto* ea = a->GetNode().AddComponent<EventCounter>();
    auto* eb = b->GetNode().AddComponent<EventCounter>();
    // The facing sides start 5 m apart and close at 10 m/s, so they meet around step 50, and the
    // remaining steps show the state after the impact.
    Steps(e, 100);
    ASSERT_GE(ea->contactBegin, 1);
    ASSERT_GE(eb->contactBegin, 1);
    EXPECT_NEAR(ea->firstBegin.relativeSpeed, 10, 0.1f);
    EXPECT_NEAR(eb->firstBegin.relativeSpeed, 10, 0.1f);
    // 4 - (-6) = 10. The sign matters here: this is A's view, whereas relativeSpeed above is the
    // same positive number for both.
    EXPECT_NEAR(ea->firstBegin.relativeVelocity.x, 10, 0.1f) << "A's own velocity minus B's";
    EXPECT_EQ(ea->firstBegin.otherBody, b);
    EXPECT_EQ(eb->firstBegin.otherBody, a);
    EXPECT_LT(ea->firstBegin.normal.x, -0.99f) << "pushes A back the way it came";
    EXPECT_GT(eb->firstBegin.normal.x, 0.99f);
    // Both masses are 2, so the velocities must sum to the same value before and after the impact:
    // 4 - 6 = -2. How the speed is split depends on bounce and is left open.
    EXPECT_NEAR(a->Velocity().x + b->Velocity().x, -2, 0.05f) << "momentum kept";
}

TEST(PhysicsLayers, TheMatrixDecidesWhoTouches) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        Engine e;
        auto& world = e.Get<PhysicsWorld>();
        StaticBox(e, "Ground", {0, -0.5f, 0}, {10, 1, 10})->SetLayer(9);
        RigidBody* box = DynamicBox(e, "Box", {0, 2, 0}, {1, 1, 1});
        box->GetNode().SetLayer(2);
        // The rule is set as (2, 9) and read back as (9, 2), so a matrix that stored only one half
        // would fail. In the mask for layer 2, a cleared bit 9 means that layer 9 is ignored.
        world.IgnoreLayerCollision(2, 9, ignore);
        EXPECT_EQ(world.GetIgnoreLayerCollision(9, 2), ignore) << "the matrix is symmetric";
        EXPECT_EQ(((world.LayerCollisionMask(2) >> 9) & 1u) == 0, ignore);
        Steps(e, 200);
        if (ignore) {
            // Two seconds of free fall from y = 2 end near -17, so -5 leaves a wide margin while
            // still being far below the ground.
            EXPECT_LT(box->Position().y, -5);
        } else {
            EXPECT_NEAR(box->Position().y, 0.5f, 0.02f);
        }
    }
}

TEST(PhysicsLayers, ChangingANodesLayerLaterStillCounts) {
    Engine e;
    auto& world = e.Get<PhysicsWorld>();
    // Only layers 3 and 0 ignore each other. The box first rests on the ground normally, which
    // shows that the rule does nothing until the box moves to layer 3.
    world.IgnoreLayerCollision(3, 0);
    StaticBox(e, "Ground", {0, -0.5f, 0}, {10, 1, 10});
    RigidBody* box = DynamicBox(e, "Box", {0, 0.5f, 0}, {1, 1, 1});
    Steps(e, 50);
    EXPECT_NEAR(box->Position().y, 0.5f, 0.02f);
    // The two are already touching, so the new layer has to be applied to an existing pair and not
    // just to pairs that form later. One second of falling is about 4.9 m, well beyond the -2
    // checked below.
    box->GetNode().SetLayer(3);
    Steps(e, 100);
    EXPECT_LT(box->Position().y, -2);
}

TEST(PhysicsLayers, ABadLayerIsLoggedWhenSeenNotEveryStepAndReadsAsLayerZero) {
    Engine e;
    StaticBox(e, "Ground", {0, -0.5f, 0}, {10, 1, 10});
    RigidBody* box = DynamicBox(e, "Box", {0, 0.5f, 0}, {1, 1, 1});
    Steps(e, 1);
    LogCatcher log;
    // Layer masks are 32 bits wide, so 40 has no bit of its own. The step taken before the catcher
    // was created keeps start-up messages out of the exact line count.
    box->GetNode().SetLayer(40);
    Steps(e, 1);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Has("layer 40"));
    Steps(e, 100);
    // The count is still 1 after another 100 steps, so the complaint is tied to the change of
    // layer and a bad value cannot flood the log.
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_NEAR(box->Position().y, 0.5f, 0.02f) << "still stands on the layer 0 ground";
}

TEST(PhysicsMaterial, CombineRulesWithTheHigherRuleWinning) {
    using engine::CombineMode;
    struct Case {
        float a;
        CombineMode ma;
        float b;
        CombineMode mb;
        float expected;
    };
    // When the two modes differ, one of them decides for both values. In the second row Minimum
    // beats Average and gives min(0.2, 0.6) = 0.2; in the third Multiply beats Average and gives
    // 0.2 * 0.6 = 0.12. The rows with a zero check that 0 is treated as a real value.
    const Case cases[] = {
        {0.2f, CombineMode::Average, 0.6f, CombineMode::Average, 0.4f},
        {0.2f, CombineMode::Minimum, 0.6f, CombineMode::Average, 0.2f},
        {0.2f, CombineMode::Average, 0.6f, CombineMode::Multiply, 0.12f},
        {0.2f, CombineMode::Minimum, 0.6f, CombineMode::Maximum, 0.6f},
        {0.0f, CombineMode::Minimum, 0.6f, CombineMode::Average, 0.0f},
        {0.15f, CombineMode::Maximum, 0.0f, CombineMode::Average, 0.15f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(engine::CombineValues(c.a, c.ma, c.b, c.mb), c.expected);
        // Value and mode are swapped together, so each number keeps its own rule.
        EXPECT_FLOAT_EQ(engine::CombineValues(c.b, c.mb, c.a, c.ma), c.expected) << "order does not matter";
    }
}

TEST(PhysicsMaterial, FrictionOfTheTwoMaterialsDecidesHowFarABoxSlides) {
    struct Case {
        float friction;
        engine::CombineMode mode;
        bool stops;
    };
    // Against the ground's default material (0.6, average).
    const Case cases[] = {
        {0, engine::CombineMode::Minimum, false},  // 0: slides on
        {0, engine::CombineMode::Average, true},   // 0.3: stops after about 4 m
        {1, engine::CombineMode::Maximum, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        Engine e;
        // The ground is 200 m wide because the frictionless box covers about 15 m in three seconds
        // and must not slide off.
        StaticBox(e, "Ground", {0, -0.5f, 0}, {200, 1, 200});
        RigidBody* box = DynamicBox(e, "Box", {0, 0.5f, 0}, {1, 1, 1});
        engine::PhysicsMaterial m;
        m.staticFriction = m.dynamicFriction = c.friction;
        m.frictionCombine = c.mode;
        box->GetNode().GetComponent<engine::BoxCollider>()->SetMaterial(m);
        // The box settles into contact first, so friction acts from the moment it is given its
        // speed.
        Steps(e, 20);
        box->SetVelocity({5, 0, 0});
        Steps(e, 300);
        if (c.stops) {
            EXPECT_NEAR(box->Velocity().x, 0, 0.05f);
            // Stopping distance is v² / (2 μ g). For 0.3 that is 25 / 5.9, about 4.2 m in 1.7 s;
            // for a friction of 1 it is about 1.3 m. Both fit below 5.5 m and within the 300
            // steps.
            EXPECT_LT(box->Position().x, 5.5f);
        } else {
            EXPECT_GT(box->Velocity().x, 4.8f);
        }
    }
}

TEST(PhysicsBody, ForceModesChangeVelocityByTheirRules) {
    struct Case {
        const char* name;
        engine::ForceMode mode;
        bool torque;
        float expected;  // velocity (or angular velocity about y) after one step
    };
    // Mass 2, push 4 along x (or turn 4 about y), once, then one 10 ms step.
    const Case cases[] = {
        {"force", engine::ForceMode::Force, false, 4.0f / 2 * 0.01f},
        {"acceleration", engine::ForceMode::Acceleration, false, 4 * 0.01f},
        {"impulse", engine::ForceMode::Impulse, false, 4.0f / 2},
        {"velocity change", engine::ForceMode::VelocityChange, false, 4},
        {"angular acceleration", engine::ForceMode::Acceleration, true, 4 * 0.01f},
        {"angular velocity change", engine::ForceMode::VelocityChange, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        RigidBody* rb = DynamicBox(e, "Box", {0, 0, 0}, {1, 2, 3}, 2);
        rb->SetUseGravity(false);
        rb->SetAngularDamping(0);
        // The cap is raised well above 4 rad/s so that it cannot clip the angular velocity change
        // case.
        rb->SetMaxAngularVelocity(100);
        if (c.torque)
            rb->AddTorque({0, 4, 0}, c.mode);
        else
            rb->AddForce({4, 0, 0}, c.mode);
        Steps(e, 1);
        float got = c.torque ? rb->AngularVelocity().y : rb->Velocity().x;
        EXPECT_NEAR(got, c.expected, 1e-4f);
        // A push away from the centre of mass also turns the body.
        rb->AddForceAtPosition({0, 0, 10}, rb->WorldCenterOfMass() + Vec3(1, 0, 0),
                               engine::ForceMode::Impulse);
        Steps(e, 1);
        // An arm of +1 along x crossed with a push of +10 along z gives a torque of -10 about y,
        // so the spin must drop. With an inertia of 2 / 12 * (1 + 9) = 1.67 the change is about -6
        // rad/s, far more than the 0.1 asked for.
        EXPECT_LT(rb->AngularVelocity().y, c.torque ? c.expected - 0.1f : -0.1f);
    }
}

TEST(PhysicsBody, AngularSpeedIsCappedAndBadInputIsLoggedAndIgnored) {
    Engine e;
    RigidBody* rb = DynamicBox(e, "Box", {0, 0, 0}, {1, 1, 1});
    rb->SetUseGravity(false);
    rb->SetAngularDamping(0);
    rb->SetMaxAngularVelocity(3.5f);
    rb->AddTorque({0, 1000, 0}, engine::ForceMode::VelocityChange);
    Steps(e, 2);
    // The request for 1000 rad/s is cut to the cap instead of being refused. The length is checked
    // because the limit applies to the overall spin.
    EXPECT_NEAR(glm::length(rb->AngularVelocity()), 3.5f, 1e-3f);

    LogCatcher log;
    rb->SetMass(-1);
    rb->SetVelocity({NAN, 0, 0});
    rb->AddForce({INFINITY, 0, 0});
    Steps(e, 1);
    // The rejected mass leaves the earlier value of 1 untouched; it is neither clamped nor reset
    // to zero.
    EXPECT_EQ(rb->Mass(), 1);
    EXPECT_TRUE(std::isfinite(rb->Velocity().x));
    EXPECT_TRUE(log.Has("mass"));
    EXPECT_TRUE(log.Has("not finite"));
}

TEST(PhysicsBody, NodesShowThePoseBetweenStepsWhenInterpolating) {
    // 10 m/s along x, frames of 15 ms: after the first frame one step has run with 5 ms left over, after
    // the second three steps with none left.
    struct Case {
        bool interpolate;
        float afterFirst, afterSecond;
    };
    // With interpolation the node lies between the last two steps, placed by the leftover time.
    // After the first frame that is 5 of 10 ms, halfway from 0 to 0.1, so 0.05. The second frame
    // leaves nothing over, so the node shows the earlier of the last two poses, 0.2, while the
    // body is already at 0.3. Without interpolation the node shows the newest step.
    const Case cases[] = {{true, 0.05f, 0.2f}, {false, 0.1f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interpolate);
        Engine e;
        RigidBody* rb = DynamicBox(e, "Box", {0, 0, 0}, {1, 1, 1});
        rb->SetUseGravity(false);
        rb->SetInterpolate(c.interpolate);
        rb->SetVelocity({10, 0, 0});
        e.Frame(0.015f);
        EXPECT_NEAR(rb->Position().x, 0.1f, 1e-4f) << "the body itself is at the latest step";
        EXPECT_NEAR(rb->GetNode().Position().x, c.afterFirst, 1e-4f);
        e.Frame(0.015f);
        EXPECT_NEAR(rb->Position().x, 0.3f, 1e-4f);
        EXPECT_NEAR(rb->GetNode().Position().x, c.afterSecond, 1e-4f);
    }
}

TEST(PhysicsBody, MovingTheNodeTeleportsTheBodyAndKeepsItsVelocity) {
    Engine e;
    RigidBody* rb = DynamicBox(e, "Box", {0, 0, 0}, {1, 1, 1});
    rb->SetUseGravity(false);
    rb->SetVelocity({1, 0, 0});
    Steps(e, 10);
    // The move is made on the node, so the body has to pick it up before the next step. That step
    // then adds 1 m/s * 0.01 s, giving 50.01.
    rb->GetNode().SetPosition({50, 5, 0});
    Steps(e, 1);
    EXPECT_NEAR(rb->Position().x, 50.01f, 1e-3f);
    EXPECT_NEAR(rb->Position().y, 5, 1e-4f);
    EXPECT_NEAR(rb->Velocity().x, 1, 1e-4f);
    // The pose from before the jump must be moved as well. Otherwise the node would be blended
    // from its old place near 0.1 and appear somewhere along the way to 50.
    EXPECT_NEAR(rb->GetNode().Position().x, 50, 0.011f) << "drawn there too, between its last two steps";
}

TEST(PhysicsBody, AKinematicBodyMovedByHandPushesADynamicOne) {
    Engine e;
    RigidBody* pusher = DynamicBox(e, "Pusher", {0, 0, 0}, {1, 1, 1});
    pusher->SetKinematic(true);
    RigidBody* crate = DynamicBox(e, "Crate", {2, 0, 0}, {1, 1, 1});
    crate->SetUseGravity(false);
    for (int i = 1; i <= 100; ++i) {
        // The target is set before each step and advances by 2 cm, so it is reached within that
        // step. The pusher first meets the crate at x = 1, around step 50.
        pusher->MovePosition({0.02f * float(i), 0, 0});  // 2 m/s
        Steps(e, 1);
    }
    EXPECT_NEAR(pusher->Position().x, 2, 1e-4f);
    // Two 1 m boxes in contact have centres 1 m apart, so with the pusher at 2 the crate should be
    // near 3; 2.9 allows for slight overlap.
    EXPECT_GT(crate->Position().x, 2.9f) << "pushed ahead of it";
    // The crate must take on most of the pusher's 2 m/s, which shows that it was given speed and
    // not merely shifted out of the way.
    EXPECT_GT(crate->Velocity().x, 1.5f);
}

TEST(PhysicsBody, OffCentreCollidersSitWhereTheirCentreSays) {
    struct Case {
        const char* name;
        bool sphere;
        Vec3 center;
        Vec3 centerOfMass;
        bool second;  // a second collider makes the body a compound
    };
    const Case cases[] = {
        {"box", false, {0.3f, 1, -0.2f}, {0, 0, 0}, false},
        {"box, mass off centre", false, {0.3f, 1, -0.2f}, {0.1f, 0.4f, 0.1f}, false},
        {"box with a neighbour", false, {0.3f, 1, -0.2f}, {0.1f, 0.4f, 0.1f}, true},
        {"sphere, mass off centre", true, {0.3f, 1, -0.2f}, {0, 0.3f, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        StaticBox(e, "Ground", {0, -0.5f, 0}, {20, 1, 20});
        Node* n = e.CreateNode("Thing");
        n->SetPosition({0, 5, 0});
        if (c.sphere) {
            n->AddComponent<engine::SphereCollider>(0.5f)->SetCenter(c.center);
        } else {
            n->AddComponent<engine::BoxCollider>(Vec3(1), c.center);
        }
        if (c.second) {
            Node* side = e.CreateNode("Side", n);
            // The neighbour spans z 0.5 to 1.1 and the main box -0.7 to 0.3, so the ray at z =
            // -0.2 misses the neighbour. Their undersides are level, so the compound can rest
            // flat.
            side->SetLocalPosition({0.3f, 1, 0.8f});
            side->AddComponent<engine::BoxCollider>(Vec3(1, 1, 0.6f));
        }
        auto* rb = n->AddComponent<RigidBody>();
        rb->SetCenterOfMass(c.centerOfMass);
        RayHit hit;
        ASSERT_TRUE(e.Get<PhysicsWorld>().Raycast({0.3f, 20, -0.2f}, {0, -1, 0}, 30, hit));
        // Node height 5, centre offset 1 and half size or radius 0.5 give 6.5. Moving the centre
        // of mass must leave the shape where it is, so every case expects the same height.
        EXPECT_NEAR(hit.point.y, 6.5f, 0.01f);
        EXPECT_EQ(hit.body, rb);
        EXPECT_NEAR(glm::length(rb->WorldCenterOfMass() - (Vec3(0, 5, 0) + c.centerOfMass)), 0, 1e-4f);
        if (c.sphere) continue;  // a ball with its weight off centre rolls away
        Steps(e, 300);
        // The box's underside is 0.5 above the node's origin, so when it rests on the ground at y
        // = 0 the node lies at -0.5. In the box cases the centre of mass is horizontally within
        // the box's footprint, which is why it stays upright.
        EXPECT_NEAR(rb->Position().y, -0.5f, 0.02f) << "the box's centre rests half a metre up";
        EXPECT_GT(rb->Up().y, 0.999f);
    }
}

// Continuous collision: a small fast box does not pass through a thin wall within a step; a body whose
// centre of mass lies below its box (as a car's does) is not stopped by a low kerb that only its centre
// of mass would meet.
TEST(PhysicsBody, ContinuousCollisionStopsAtThinWallsAndSweepsNothingBelowTheShape) {
    struct Case {
        const char* name;
        Vec3 boxSize;
        Vec3 centerOfMass;  // in the node's frame; the box is centred 1 m up
        bool wall;          // a 5 cm wall ahead, else a kerb 0.3 m high, under the box
        float speed;        // m/s along +z, from z = 0
        float minZ, maxZ;   // where the body may be half a second later
    };
    // At 100 m/s the first box moves 1 m per step, twenty times the wall's thickness, and would be
    // near z = 50 if it got through. The second box has its underside at 0.7, clear of the kerb's
    // top at 0.3, while its centre of mass at 0.25 is below that top. Undisturbed it covers 40 *
    // 0.5 = 20 m, and any false stop puts it outside 19 to 21.
    const Case cases[] = {
        {"small box at a thin wall", {0.5f, 0.5f, 0.5f}, {0, 1, 0}, true, 100, 0, 10},
        {"car-like body over a kerb", {1.9f, 0.6f, 4}, {0, 0.25f, 0}, false, 40, 19, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        if (c.wall)
            StaticBox(e, "Wall", {0, 1, 10}, {6, 3, 0.05f});
        else
            StaticBox(e, "Kerb", {0, 0.15f, 10}, {6, 0.3f, 1});
        Node* n = e.CreateNode("Mover");
        n->AddComponent<engine::BoxCollider>(c.boxSize, Vec3(0, 1, 0));
        auto* rb = n->AddComponent<RigidBody>();
        rb->SetMass(1500);
        rb->SetUseGravity(false);
        rb->SetCenterOfMass(c.centerOfMass);
        rb->SetContinuousCollision(true);
        rb->SetVelocity({0, 0, c.speed});
        Steps(e, 50);
        EXPECT_GT(rb->Position().z, c.minZ);
        EXPECT_LT(rb->Position().z, c.maxZ);
    }
}

TEST(PhysicsBody, ColliderOwnershipFollowsBodiesComingAndGoing) {
    Engine e;
    Node* n = e.CreateNode("Thing");
    auto* box = n->AddComponent<engine::BoxCollider>();
    EXPECT_EQ(box->AttachedRigidBody(), nullptr);
    auto* rb = n->AddComponent<RigidBody>();  // added after its collider
    EXPECT_EQ(box->AttachedRigidBody(), rb);
    // Disabling the body must release the collider without removing it, and enabling must claim it
    // again, so the link cannot be something set up only once when the body is added.
    rb->SetEnabled(false);
    EXPECT_EQ(box->AttachedRigidBody(), nullptr) << "static again";
    rb->SetEnabled(true);
    EXPECT_EQ(box->AttachedRigidBody(), rb);
    EXPECT_EQ(e.Get<PhysicsWorld>().BodyCount(), 1u);
    e.Destroy(n);
    // The counts are read after a frame has passed, so the test does not demand that removal
    // happens inside Destroy itself.
    e.Frame(0.01f);
    EXPECT_EQ(e.Get<PhysicsWorld>().BodyCount(), 0u);
    EXPECT_EQ(e.Get<PhysicsWorld>().ColliderCount(), 0u);
}

TEST(PhysicsBody, ABodyAtRestFallsAsleepAndWakesWhenPushed) {
    Engine e;
    StaticBox(e, "Ground", {0, -0.5f, 0}, {10, 1, 10});
    RigidBody* rb = DynamicBox(e, "Box", {0, 0.5f, 0}, {1, 1, 1});
    Steps(e, 400);
    EXPECT_TRUE(rb->IsSleeping());
    rb->AddForce({0, 0, 5}, engine::ForceMode::VelocityChange);
    // The body must be awake straight after the push, before any step has run; a push to a body
    // left asleep could be lost.
    EXPECT_FALSE(rb->IsSleeping());
    Steps(e, 1);
    // Slightly less than 5 is expected, since friction with the ground already acts during this
    // step.
    EXPECT_GT(rb->Velocity().z, 4);
}

}  // namespace

namespace {

// Sleep is decided per island: bodies resting on each other sleep and wake together, a body apart
// keeps its own state, including after a static prop arrives (which renumbers the world's objects).
TEST(PhysicsBody, TouchingBodiesSleepAndWakeAsOneIsland) {
    Engine e;
    StaticBox(e, "Ground", {0, -0.5f, 0}, {40, 1, 40});
    // Top rests on Bottom, while Apart stands 10 m away on the same ground. The shared static
    // ground must not join them into one island, or waking Bottom would wake Apart too.
    RigidBody* bottom = DynamicBox(e, "Bottom", {0, 0.5f, 0}, {1, 1, 1});
    RigidBody* top = DynamicBox(e, "Top", {0, 1.5f, 0}, {1, 1, 1});
    RigidBody* apart = DynamicBox(e, "Apart", {10, 0.5f, 0}, {1, 1, 1});
    Steps(e, 500);
    ASSERT_TRUE(bottom->IsSleeping());
    ASSERT_TRUE(top->IsSleeping());
    ASSERT_TRUE(apart->IsSleeping());

    // The post stands clear of all three boxes, so its arrival changes only the world's set of
    // objects and no resting contact.
    StaticBox(e, "LatePost", {-10, 1, 0}, {1, 2, 1});
    Steps(e, 3);
    for (int round = 0; round < 2; ++round) {  // the step after the new prop, then a step like any other
        // The nudge is small on purpose: at 0.5 m/s friction stops the box within a few
        // centimetres, so Top stays on it and is carried along instead of falling off.
        bottom->AddForce({0, 0, 0.5f}, engine::ForceMode::VelocityChange);
        Steps(e, 2);
        EXPECT_FALSE(bottom->IsSleeping()) << round;
        EXPECT_FALSE(top->IsSleeping()) << "woken with the box it rests on, round " << round;
        EXPECT_TRUE(apart->IsSleeping()) << round;
        // Six seconds let the pair settle again, so the second round also starts from sleeping
        // bodies.
        Steps(e, 600);
        EXPECT_TRUE(top->IsSleeping()) << round;
        EXPECT_NEAR(top->Position().z, bottom->Position().z, 0.2f) << "carried along, round " << round;
    }
}

}  // namespace
