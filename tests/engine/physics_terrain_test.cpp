// Terrain: sampling that agrees with its collider, normals, bounds, the active terrain, bad input, and
// bodies coming to rest on it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/physics_scene.h"

using engine::Engine;
using engine::PhysicsWorld;
using engine::RayHit;
using engine::Terrain;
using engine::Vec3;
using physics_test::LogCatcher;
using physics_test::MakeTerrain;
using physics_test::Steps;

namespace {

// Heights are stored row by row with z as the row, so sample (x, z) sits at z * n + x. f is given
// metres from the terrain's corner, not world positions. n samples span n - 1 cells: 21 at 2 m
// cover 40 m, which has to match the size given to MakeTerrain.
std::vector<float> Grid(int n, float (*f)(float x, float z), float cell) {
    std::vector<float> h(size_t(n) * size_t(n));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            h[size_t(z) * size_t(n) + size_t(x)] = f(float(x) * cell, float(z) * cell);
    return h;
}

// The ray covers y from 500 down to -500 and takes whatever collider it meets first. A miss gives
// NAN, which fails any EXPECT_NEAR it reaches.
float RayHeight(PhysicsWorld& w, float x, float z) {
    RayHit hit;
    if (!w.Raycast({x, 500, z}, {0, -1, 0}, 1000, hit)) return NAN;
    return hit.point.y;
}

TEST(PhysicsTerrain, HeightAtIsTheSurfaceTheColliderReports) {
    Engine e;
    constexpr int n = 33;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 6);
    std::vector<float> h(size_t(n) * n);
    for (float& v : h) v = 2 + u(rng);  // no sample at 0: the collider's box is not centred on the node
    // One strongly twisted cell, where the two ways of splitting a cell disagree by a metre.
    h[size_t(10) * n + 10] = 0;
    h[size_t(10) * n + 11] = 0;
    h[size_t(11) * n + 10] = 0;
    // At the middle of this cell the diagonal from 0 to 4 gives a height of 2, the other diagonal
    // gives 0.
    h[size_t(11) * n + 11] = 4;
    const Vec3 origin(-20, 3, 10);
    Terrain* t = MakeTerrain(e, origin, 64, 10, h, n);  // 2 m cells
    auto& w = e.Get<PhysicsWorld>();

    EXPECT_NEAR(t->HeightAt(origin.x, origin.z), origin.y + h[0], 1e-4f);
    EXPECT_NEAR(t->HeightAt(origin.x + 64, origin.z + 64), origin.y + h.back(), 1e-4f);
    // Sample (5, 7) is off the grid's diagonal, so swapping x and z would read a different height.
    EXPECT_NEAR(t->HeightAt(origin.x + 2 * 5, origin.z + 2 * 7), origin.y + h[size_t(7) * n + 5], 1e-4f);

    // Staying 1 cm inside the border keeps the rays off the collider's outer edge.
    std::uniform_real_distribution<float> along(0.01f, 63.99f);
    for (int i = 0; i < 400; ++i) {
        float x = origin.x + along(rng), z = origin.z + along(rng);
        ASSERT_NEAR(t->HeightAt(x, z), RayHeight(w, x, z), 2e-3f) << x << ", " << z;
    }
    // Cell 10 starts at 10 * 2 = 20 m, so these offsets stay inside the twisted cell, which is
    // only one of 1024 and easily missed by the loop above.
    std::uniform_real_distribution<float> inCell(0.02f, 1.98f);
    for (int i = 0; i < 100; ++i) {
        float x = origin.x + 20 + inCell(rng), z = origin.z + 20 + inCell(rng);
        ASSERT_NEAR(t->HeightAt(x, z), RayHeight(w, x, z), 2e-3f) << "twisted cell at " << x << ", " << z;
    }
}

TEST(PhysicsTerrain, NormalsFollowTheSlopeAndAreUnitLength) {
    Engine e;
    // A plane rising 1 in 4 along x and 1 in 10 along z.
    auto plane = [](float x, float z) { return 5 + 0.25f * x + 0.1f * z; };
    Terrain* t = MakeTerrain(e, {0, 0, 0}, 40, 50, Grid(21, plane, 2), 21);
    // For a surface y = f(x, z) the upward normal runs along (-df/dx, 1, -df/dz).
    const Vec3 expected = glm::normalize(Vec3(-0.25f, 1, -0.1f));
    // The last point lies outside the terrain, where the normal must still be that of the edge.
    const Vec3 points[] = {{20, 0, 20}, {0, 0, 0}, {40, 0, 40}, {13.3f, 0, 2.7f}, {-10, 0, 55}};
    for (Vec3 p : points) {
        Vec3 got = t->NormalAt(p);
        EXPECT_NEAR(glm::length(got), 1, 1e-5f);
        EXPECT_NEAR(got.x, expected.x, 1e-4f) << p.x << ", " << p.z;
        EXPECT_NEAR(got.y, expected.y, 1e-4f);
        EXPECT_NEAR(got.z, expected.z, 1e-4f);
    }
    // A single bump at (120, 20): the normal leans away from it, and smoothly across cell borders.
    auto bump = [](float x, float z) { return x == 20 && z == 20 ? 3.0f : 0.0f; };
    // The bump is sample (10, 10). Its lambda can compare with == because 10 * 2 is exact in
    // float.
    Terrain* b = MakeTerrain(e, {100, 0, 0}, 40, 50, Grid(21, bump, 2), 21, "Bump");
    EXPECT_GT(b->NormalAt(121, 20).x, 0.1f);
    EXPECT_LT(b->NormalAt(119, 20).x, -0.1f);
    EXPECT_GT(b->NormalAt(120, 21).z, 0.1f);
    EXPECT_NEAR(b->NormalAt(120, 20).y, 1, 1e-5f) << "on top of it";
    // The ground slopes before x = 122 and is flat after it, so a normal taken from the single
    // triangle underneath would jump here.
    Vec3 before = b->NormalAt(121.99f, 20.5f), after = b->NormalAt(122.01f, 20.5f);
    EXPECT_NEAR(glm::length(before - after), 0, 0.01f);
}

TEST(PhysicsTerrain, BoundsClampAndContain) {
    Engine e;
    auto flat = [](float, float) { return 1.0f; };
    // Three samples 50 m apart cover x from -50 to 50 and z from 100 to 200.
    Terrain* t = MakeTerrain(e, {-50, 2, 100}, 100, 10, Grid(3, flat, 50), 3);
    struct Case {
        Vec3 p;
        bool inside;
        Vec3 clamped;
    };
    // Points on the border count as inside. Clamping moves x and z only: (70, 4, 250) becomes (50,
    // 4, 200) with its y kept.
    const Case cases[] = {
        {{0, 9, 150}, true, {0, 9, 150}},    {{-50, 0, 100}, true, {-50, 0, 100}},
        {{50, 0, 200}, true, {50, 0, 200}},  {{-60, 4, 150}, false, {-50, 4, 150}},
        {{70, 4, 250}, false, {50, 4, 200}}, {{0, 4, 99}, false, {0, 4, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->Contains(c.p), c.inside) << c.p.x << ", " << c.p.z;
        Vec3 got = t->ClampInside(c.p);
        EXPECT_EQ(got, c.clamped);
        EXPECT_FLOAT_EQ(t->HeightAt(c.p), 3) << "outside reads the edge";
    }
    EXPECT_EQ(t->Origin(), Vec3(-50, 2, 100));
    EXPECT_EQ(t->CellSize(), Vec3(50, 0, 50));
}

TEST(PhysicsTerrain, TheActiveTerrainIsTheMostRecentlyEnabled) {
    Engine e;
    std::vector<float> flat(4, 0.0f);
    // Active() takes no engine, so this also needs earlier tests in the same process to have left
    // no terrain behind.
    EXPECT_EQ(Terrain::Active(), nullptr);
    Terrain* a = MakeTerrain(e, {0, 0, 0}, 10, 1, flat, 2, "A");
    Terrain* b = MakeTerrain(e, {0, 0, 0}, 10, 1, flat, 2, "B");
    EXPECT_EQ(Terrain::Active(), b);
    // Enabling again puts a ahead of b, although b was created later.
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ(Terrain::Active(), a);
    // Switching off the node counts like disabling the component, and the choice falls back to b,
    // which stayed enabled throughout.
    a->GetNode().SetActive(false);
    EXPECT_EQ(Terrain::Active(), b);
    e.Destroy(&b->GetNode());
    // The frame lets the destruction take effect. a is still inactive, so nothing is left to fall
    // back to.
    e.Frame(0.01f);
    EXPECT_EQ(Terrain::Active(), nullptr);
}

TEST(PhysicsTerrain, BadDataIsLoggedAndTheOldDataKept) {
    Engine e;
    std::vector<float> good = {0, 1, 2, 3};
    Terrain* t = MakeTerrain(e, {0, 0, 0}, 10, 20, good, 2);
    uint32_t revision = t->Revision();
    // Created after the good terrain, so it holds only what the calls below log.
    LogCatcher log;

    std::vector<float> wrongCount(5, 0.0f);
    // Five values cannot fill 2 x 2, one sample per side makes no cell, and a width cannot be
    // negative.
    t->SetHeightsMetres(wrongCount, 2);
    t->SetHeights01(good, 1);
    t->SetSize(-1, 10, 20);
    EXPECT_EQ(t->Resolution(), 2);
    EXPECT_FLOAT_EQ(t->HeightAtSample(1, 1), 3);
    // SetSize takes the height last, while Size() returns it as y.
    EXPECT_EQ(t->Size(), Vec3(10, 20, 10));
    EXPECT_EQ(t->Revision(), revision) << "nothing changed";
    EXPECT_GE(log.lines.size(), 3u);

    // Out of range values are clamped into 0..1, not refused.
    std::vector<float> wild = {-1, 0.5f, 2, NAN};
    // With a height of 20 m the samples become 0, 10, 20 and 0: NAN counts as 0.
    t->SetHeights01(wild, 2);
    EXPECT_FLOAT_EQ(t->HeightAtSample(0, 0), 0);
    EXPECT_FLOAT_EQ(t->HeightAtSample(1, 0), 10);
    EXPECT_FLOAT_EQ(t->HeightAtSample(0, 1), 20);
    EXPECT_FLOAT_EQ(t->HeightAtSample(1, 1), 0);
    EXPECT_TRUE(log.Has("clamped"));
    EXPECT_GT(t->Revision(), revision);

    // A new height scale stretches what is there.
    t->SetSize(10, 10, 40);
    // Samples keep their fraction of the height: 0.5 of 40 is 20.
    EXPECT_FLOAT_EQ(t->HeightAtSample(1, 0), 20);
    EXPECT_FLOAT_EQ(t->MaxHeight(), 40);
}

TEST(PhysicsTerrain, TheColliderFollowsNewHeights) {
    Engine e;
    Terrain* t = MakeTerrain(e, {0, 0, 0}, 10, 20, std::vector<float>(4, 1.0f), 2);
    auto& w = e.Get<PhysicsWorld>();
    EXPECT_NEAR(RayHeight(w, 5, 5), 1, 1e-3f);
    std::vector<float> higher(9, 4.0f);
    // The resolution grows from 2 to 3 as well, so the collider must take a new grid size. No step
    // runs before the next ray.
    t->SetHeightsMetres(higher, 3);
    EXPECT_NEAR(RayHeight(w, 5, 5), 4, 1e-3f);
    t->GetNode().SetPosition({0, 10, 0});
    Steps(e, 1);  // a moved static collider is picked up at the next step
    EXPECT_NEAR(RayHeight(w, 5, 5), 14, 1e-3f);
}

TEST(PhysicsTerrain, ABoxComesToRestOnTheTerrainAtTheSampledHeight) {
    struct Case {
        const char* name;
        float (*f)(float, float);
    };
    const Case cases[] = {
        {"flat", [](float, float) { return 2.3f; }},
        {"tilted plane", [](float x, float z) { return 1 + 0.06f * x + 0.04f * z; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        // The grid is centred on the world origin. The tilted plane tops out at 1 + 3.84 + 2.56 =
        // 7.4 m, well within the 20 m height.
        Terrain* t = MakeTerrain(e, {-32, 5, -32}, 64, 20, Grid(65, c.f, 1), 65);
        auto* rb = physics_test::DynamicBox(e, "Box", {1.3f, 20, -2.2f}, {1, 1, 1}, 50);
        Steps(e, 500);
        EXPECT_LT(glm::length(rb->Velocity()), 0.01f);
        // The middle of the bottom face lies on the surface.
        Vec3 bottom = rb->Position() - rb->Up() * 0.5f;
        EXPECT_NEAR(bottom.y, t->HeightAt(bottom), 0.01f);
        // The tilted plane's normal has y of about 0.9974, so a box left standing level would fail
        // this.
        EXPECT_GT(glm::dot(rb->Up(), t->NormalAt(bottom)), 0.999f) << "lies flat on it";
    }
}

}  // namespace
