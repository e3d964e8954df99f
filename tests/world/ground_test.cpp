// Ground.Find: the highest surface under a point, at most 6 m above it, never the ignored object or
// anything below it in the scene tree, never a trigger.
#include "world/ground.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/physics_scene.h"

using engine::Engine;
using engine::Node;
using engine::Vec3;
using physics_test::StaticBox;

namespace {

// Runs Ground::Find over a small world with known heights and compares the point it hands back.
// GroundScene lays out a slab, a raised deck, a two-part car, a trigger box and a sloping terrain;
// a table of query points then runs over that one scene, which the queries leave unchanged, so the
// rows do not depend on their order. The second test starts from an empty engine, adds one small
// slab and ends with a NaN coordinate. A hit must keep the x and z of the query, and a miss must
// hand back the query position.
struct GroundScene {
    Engine e;
    Node* ground;
    Node* deck;
    Node* car;
    engine::Terrain* terrain;
    GroundScene() {
        ground = StaticBox(e, "Ground", {0, -0.5f, 0}, {120, 1, 120});  // top at 0
        deck = StaticBox(e, "Deck", {0, 9.75f, 0}, {20, 0.5f, 20});     // top at 10
        // A car: its body on the root, its roof on a child, over the ground at x = 40.
        car = e.CreateNode("Car");
        car->SetPosition({40, 0, 0});
        auto* rb = car->AddComponent<engine::RigidBody>();
        rb->SetKinematic(true);
        car->AddComponent<engine::BoxCollider>(Vec3(2, 1, 4), Vec3(0, 1, 0));
        // The roof is a separate collider on a child node. Ignoring s.car at (40, 4, 0) gives the
        // road at 0 only if the whole subtree is skipped; skipping just the root would leave the
        // roof's 2.25.
        Node* roof = e.CreateNode("Roof", car);
        roof->SetLocalPosition({0, 2, 0});
        roof->AddComponent<engine::BoxCollider>(Vec3(1.5f, 0.5f, 2));  // top at 2.25
        // The box spans y 0 to 2 and the query at (-40, 1, 0) starts inside it. If triggers
        // counted, the answer would be 2 instead of the ground's 0.
        Node* zone = StaticBox(e, "Zone", {-40, 1, 0}, {6, 2, 6});
        zone->GetComponent<engine::BoxCollider>()->SetTrigger(true);
        std::vector<float> h(17 * 17);
        for (int z = 0; z < 17; ++z)
            for (int x = 0; x < 17; ++x)
                h[size_t(z) * 17 + size_t(x)] = 20 + 0.5f * float(x) + 0.25f * float(z);
        terrain = physics_test::MakeTerrain(e, {200, 0, 200}, 64, 50, h, 17);
    }
};

TEST(GroundFind, TheHighestSurfaceNotMoreThanSixMetresAbove) {
    GroundScene s;
    struct Case {
        const char* name;
        Vec3 pos;
        const Node* ignore;
        bool found;
        float y;  // of the point found
    };
    // The deck's top at 10 is 9 m above the queries at y = 1, so it is out of reach there with or
    // without being ignored. The terrain row stands on sample (4, 8), 16 m and 32 m from the
    // corner at 4 m a sample, which gives 20 + 2 + 2 = 24.
    const Case cases[] = {
        {"5 m below the ground snaps up to it", {0, -5, 0}, nullptr, true, 0},
        {"just inside the limit", {0, -5.99f, 0}, nullptr, true, 0},
        {"just past the limit", {0, -6.01f, 0}, nullptr, false, 0},
        {"7 m below: nothing", {0, -7, 0}, nullptr, false, 0},
        {"under the deck: the ground", {0, 1, 0}, nullptr, true, 0},
        {"ignoring the deck changes nothing", {0, 1, 0}, s.deck, true, 0},
        {"ignoring the ground: nothing", {0, 1, 0}, s.ground, false, 0},
        {"on the deck: the deck", {0, 12, 0}, nullptr, true, 10},
        {"on the deck ignoring it: the ground", {0, 12, 0}, s.deck, true, 0},
        {"over the car: its roof", {40, 4, 0}, nullptr, true, 2.25f},
        {"the car ignoring itself: the road", {40, 4, 0}, s.car, true, 0},
        {"in a trigger: the ground", {-40, 1, 0}, nullptr, true, 0},
        {"over the terrain", {216, 40, 232}, nullptr, true, 20 + 0.5f * 4 + 0.25f * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row has an x of -1, so a Find that forgets to write the point cannot pass by luck.
        Vec3 point(-1);
        bool found = Ground::Find(c.pos, c.ignore, point);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_NEAR(point.y, c.y, 0.01f);  // a 900 m ray meets boxes to a few millimetres
            EXPECT_NEAR(point.x, c.pos.x, 1e-3f);
            EXPECT_NEAR(point.z, c.pos.z, 1e-3f);
        } else {
            EXPECT_EQ(point, c.pos) << "a miss leaves the point where it was";
        }
    }
}

TEST(GroundFind, NothingBelowOrABadPointFindsNothing) {
    Engine e;
    Vec3 point(0);
    EXPECT_FALSE(Ground::Find({10, 3, 10}, nullptr, point));
    EXPECT_EQ(point, Vec3(10, 3, 10));

    // The first query above ran with no collider in the world. This slab covers only -5 to 5 in x
    // and z, so (500, 3, 500) misses it and (0, 3, 0) hits.
    StaticBox(e, "Island", {0, -0.5f, 0}, {10, 1, 10});
    EXPECT_FALSE(Ground::Find({500, 3, 500}, nullptr, point)) << "beside it";
    EXPECT_EQ(point, Vec3(500, 3, 500));
    EXPECT_TRUE(Ground::Find({0, 3, 0}, nullptr, point));

    physics_test::LogCatcher log;
    Vec3 bad(NAN, 0, 0);
    // NaN is unequal to itself, so the point cannot be compared with the query as after the other
    // misses; the return value and the log line are checked instead.
    EXPECT_FALSE(Ground::Find(bad, nullptr, point));
    EXPECT_TRUE(log.Has("GROUND|"));
}

}  // namespace
