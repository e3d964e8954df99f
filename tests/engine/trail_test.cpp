// Trails driven through engine frames without a GL context: laying and expiring points, the emitting
// flag and Clear, and the ribbon mesh (facing, lying flat, width and colour by age).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/trail_renderer.h"

using engine::Color;
using engine::Curve;
using engine::Engine;
using engine::Node;
using engine::TrailAlignment;
using engine::TrailDef;
using engine::TrailRenderer;
using engine::Vec3;

namespace {

// Runs a trail component inside an engine without a GL context, 1/60 s at a time, and checks the
// points it keeps and the mesh it builds from them. Track owns the engine, node and trail; Drive
// moves the node and then runs a frame, and Collect asks the trail for its draw item as seen from
// a camera. A definition must be filled in before the Track is built, because the component takes
// it at construction; later changes go through the live trail, node or clock. Sixty frames make
// one second throughout.
constexpr float kFrame = 1.0f / 60;

struct Track {
    Engine e;
    Node* node = nullptr;
    TrailRenderer* trail = nullptr;

    explicit Track(const TrailDef& def) {
        e.quality.simulateUnseenEffects = true;  // no camera draws here: the trail itself is the subject
        // The log tests search for this name in the warnings, so changing it here means changing
        // it there.
        node = e.CreateNode("Track0");
        trail = node->AddComponent<TrailRenderer>(def);
        trail->material = std::make_shared<engine::Material>("Unlit");
    }
    // Moves the node by step each frame for that many frames.
    void Drive(Vec3 step, int frames) {
        for (int i = 0; i < frames; ++i) {
            // The move comes before the frame, so the trail first sees the node one step along:
            // from the origin at 1 m a frame, point 0 lies at x = 1, not 0.
            node->SetPosition(node->Position() + step);
            e.Frame(kFrame);
        }
    }
    const engine::Mesh* Collect(Vec3 camera = {0, 10, -10}) {
        // Emptied first so that items[0] and the null result speak for this call alone. Clearing
        // keeps the vector's capacity, which the allocation test relies on.
        items.clear();
        engine::CameraView v;
        v.position = camera;
        trail->Collect(v, items);
        return items.empty() ? nullptr : items[0].mesh;
    }
    std::vector<engine::DrawItem> items;
};

// Nine seconds are 540 frames, longer than any drive here that keeps this time, so expiry does not
// disturb the point counts unless a test shortens it.
TrailDef Tyre() {
    TrailDef d;
    d.time = 9;
    d.minVertexDistance = 0.5f;
    d.width = Curve::Constant(0.34f);
    return d;
}

// ---- Points ----

struct SpacingCase {
    const char* name;
    float step;  // m per frame
    int frames;
    float minDistance;
    int expected;
};

class TrailSpacing : public ::testing::TestWithParam<SpacingCase> {};

// Spacing counts from the last point laid, not from the last frame. At 0.25 m a frame with a 0.5 m
// minimum, frame 1 lays a point, frame 2 is too close and frame 3 lays the next, so 40 frames give
// 20. A node that never moves still gets its first point.
TEST_P(TrailSpacing, APointEveryMinimumVertexDistance) {
    const SpacingCase& c = GetParam();
    TrailDef d = Tyre();
    d.minVertexDistance = c.minDistance;
    Track t(d);
    t.Drive({c.step, 0, 0}, c.frames);
    EXPECT_EQ(t.trail->PointCount(), c.expected);
    for (int i = 1; i < t.trail->PointCount(); ++i)
        EXPECT_GE(glm::length(t.trail->PointPosition(i) - t.trail->PointPosition(i - 1)),
                  c.minDistance - 1e-5f);
    EXPECT_EQ(t.trail->PointPosition(0), Vec3(c.step, 0, 0));  // the first where the node was first seen
}

INSTANTIATE_TEST_SUITE_P(Trails, TrailSpacing,
                         ::testing::Values(SpacingCase{"every_second_frame", 0.25f, 40, 0.5f,
                                                       20},  // 0.25, 0.75 ... 9.75
                                           SpacingCase{"every_frame", 1, 30, 0.5f, 30},
                                           SpacingCase{"standing_still", 0, 60, 0.5f, 1},
                                           SpacingCase{"no_minimum", 0.01f, 50, 0, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrailPoints, PointsExpireAfterTheTrailTime) {
    TrailDef d = Tyre();
    d.time = 0.5f;
    Track t(d);
    t.Drive({1, 0, 0}, 120);
    // One point a frame, each living half a second.
    EXPECT_NEAR(t.trail->PointCount(), 30, 1);
    for (int i = 0; i < t.trail->PointCount(); ++i) EXPECT_LT(t.trail->PointAge(i), 0.5f);
    EXPECT_GT(t.trail->PointAge(0), t.trail->PointAge(t.trail->PointCount() - 1));  // oldest first
}

// After 10 + 20 frames the oldest point is about half a second old, inside its 1 s life. Another
// 60 frames carry even the newest past it, to about 1.33 s, and an empty trail gives neither a
// mesh nor a box.
TEST(TrailPoints, NotEmittingLaysNothingAndTheRestAgeOut) {
    TrailDef d = Tyre();
    d.time = 1;
    Track t(d);
    t.Drive({0.5f, 0, 0}, 10);
    int laid = t.trail->PointCount();
    ASSERT_EQ(laid, 10);
    t.trail->emitting = false;
    t.Drive({0.5f, 0, 0}, 20);
    EXPECT_EQ(t.trail->PointCount(), laid);  // none new, none expired yet
    t.Drive({0.5f, 0, 0}, 60);
    EXPECT_EQ(t.trail->PointCount(), 0);
    EXPECT_EQ(t.Collect(), nullptr);
    EXPECT_TRUE(t.trail->WorldBounds().empty);
}

TEST(TrailPoints, StartsNotEmittingWhenTheDefinitionSaysSo) {
    TrailDef d = Tyre();
    d.emitting = false;
    Track t(d);
    EXPECT_FALSE(t.trail->emitting);
    t.Drive({1, 0, 0}, 30);
    EXPECT_EQ(t.trail->PointCount(), 0);
    t.trail->emitting = true;
    // Five frames give exactly five points: the 30 m covered while silent are not filled in
    // afterwards.
    t.Drive({1, 0, 0}, 5);
    EXPECT_EQ(t.trail->PointCount(), 5);
}

TEST(TrailPoints, ClearEmptiesItAndTheNextPointStartsAfresh) {
    Track t(Tyre());
    t.Drive({0.5f, 0, 0}, 10);
    ASSERT_EQ(t.trail->PointCount(), 10);
    t.trail->Clear();
    EXPECT_EQ(t.trail->PointCount(), 0);
    EXPECT_EQ(t.Collect(), nullptr);
    // Put back 50 m away: the trail resumes there without a ribbon across the jump.
    t.node->SetPosition({50, 0, 0});
    t.Drive({0.5f, 0, 0}, 4);
    ASSERT_EQ(t.trail->PointCount(), 4);
    EXPECT_EQ(t.trail->PointPosition(0), Vec3(50.5f, 0, 0));
    // The points cleared lay between x = 0.5 and 5, so a box that still remembered them would
    // reach far below 49.
    EXPECT_TRUE(t.trail->WorldBounds().min.x > 49);
}

TEST(TrailPoints, AFullRingDropsTheOldestAndSaysSoOnce) {
    TrailDef d = Tyre();
    d.maxPoints = 16;
    Track t(d);
    int warnings = 0;
    int hook = engine::Log::AddHook([&](engine::LogLevel l, std::string_view s) {
        // Counts only warnings that name this trail, so other engine warnings cannot upset the
        // total.
        if (l == engine::LogLevel::Warning && s.find("FX|Track0") != std::string_view::npos) ++warnings;
    });
    t.Drive({1, 0, 0}, 40);
    // The hook holds a reference to the local counter, so it must be removed before the test
    // returns.
    engine::Log::RemoveHook(hook);
    EXPECT_EQ(t.trail->PointCount(), 16);
    // Points were laid at x = 1 ... 40 and the ring holds 16, which leaves 25 ... 40 with index 0
    // the oldest. The 24 dropped points share a single warning.
    EXPECT_EQ(t.trail->PointPosition(15), Vec3(40, 0, 0));
    EXPECT_EQ(t.trail->PointPosition(0), Vec3(25, 0, 0));
    EXPECT_EQ(warnings, 1);
}

// ---- The ribbon ----

// Ways a trail stops following its node for a while.
enum class Gap { NotEmitting, NodeInactive };

class TrailGap : public ::testing::TestWithParam<Gap> {};

TEST_P(TrailGap, TwoVerticesPerPointPlusTheHeadAndNoTrianglesAcrossTheGap) {
    Track t(Tyre());
    // Switches following off and on in the way under test. The node is moved in both cases, so
    // either way it comes back 3 m further on.
    auto follow = [&](bool on) {
        if (GetParam() == Gap::NotEmitting)
            t.trail->emitting = on;
        else
            t.node->SetActive(on);
    };
    t.Drive({0.5f, 0, 0}, 4);  // points at 0.5 ... 2
    follow(false);
    t.Drive({0.5f, 0, 0}, 6);  // the wheel in the air
    follow(true);
    t.Drive({0.5f, 0, 0}, 3);  // points at 5.5 ... 6.5
    t.Drive({0.2f, 0, 0}, 1);  // the head, 0.2 m on from the last point
    ASSERT_EQ(t.trail->PointCount(), 7);
    const engine::Mesh* m = t.Collect();
    ASSERT_NE(m, nullptr);
    // The head is the ribbon's live end at the node and is not part of PointCount: 7 points and
    // the head make 8 pairs of vertices.
    EXPECT_EQ(m->positions.size(), 2u * 8);
    // 3 joins before the gap, 3 after it (two between points, one to the head).
    EXPECT_EQ(m->TriangleCount(), 2u * 6);
    // Measures each triangle along x, the direction of travel. A proper join covers at most 0.5 m,
    // while one across the gap would run from 2 to 5.5, so a limit of 1 m tells them apart.
    for (size_t i = 0; i < m->indices.size(); i += 3) {
        float lo = 1e9f, hi = -1e9f;
        for (int k = 0; k < 3; ++k) {
            float x = m->positions[m->indices[i + k]].x;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        EXPECT_LT(hi - lo, 1.0f) << "a triangle spans the gap";
    }
    // The vertices are already in world space, so any other model matrix would move the ribbon a
    // second time.
    EXPECT_EQ(t.items[0].model, engine::Mat4(1));
    EXPECT_FALSE(t.items[0].castShadows);
}

INSTANTIATE_TEST_SUITE_P(Trails, TrailGap, ::testing::Values(Gap::NotEmitting, Gap::NodeInactive),
                         [](const auto& info) {
                             return std::string(info.param == Gap::NotEmitting ? "not_emitting"
                                                                               : "node_inactive");
                         });

TEST(TrailRibbon, FacesTheCameraWithTheWidthAtEachAge) {
    TrailDef d = Tyre();
    d.time = 2;
    d.width = Curve::Linear(1, 0);  // 1 m when laid, nothing when it expires
    Track t(d);
    // One second of a two-second life: no point has expired, and the widths run from 1 m at the
    // newest down to about 0.51 m at the oldest.
    t.Drive({1, 0, 0}, 60);
    Vec3 cam{30, 5, -20};
    const engine::Mesh* m = t.Collect(cam);
    ASSERT_NE(m, nullptr);
    for (size_t i = 0; i < m->indices.size(); i += 3) {
        Vec3 a = m->positions[m->indices[i]], b = m->positions[m->indices[i + 1]],
             c = m->positions[m->indices[i + 2]];
        // The operand order fixes the winding that counts as the front; swapping b and c would
        // reverse the test. Being strict, it also rejects triangles of no area, such as a join
        // from the newest point to a head at the same place.
        EXPECT_GT(glm::dot(glm::cross(c - a, b - a), cam - a), 0) << "triangle " << i / 3 << " faces away";
    }
    for (int p = 0; p < t.trail->PointCount(); ++p) {
        // Point p owns vertices 2p and 2p + 1, one on each edge, so their distance is the width.
        // At an age of 0.5 s that is 1 - 0.5 / 2 = 0.75 m.
        float width = glm::length(m->positions[2 * p + 1] - m->positions[2 * p]);
        EXPECT_NEAR(width, 1 - t.trail->PointAge(p) / 2, 1e-4) << "point " << p;
        // Across the ribbon and across the line of sight.
        Vec3 across = m->positions[2 * p + 1] - m->positions[2 * p];
        // Normalizing a vector of almost no length would give a meaningless direction, so very
        // narrow pairs are left out.
        if (width > 0.01f) {
            EXPECT_NEAR(glm::dot(across, Vec3(1, 0, 0)), 0, 1e-3);
            EXPECT_NEAR(glm::dot(glm::normalize(across), glm::normalize(cam - t.trail->PointPosition(p))), 0,
                        1e-3);
        }
    }
}

TEST(TrailRibbon, ATrackNodePitchedDownLaysItFlatFacingUp) {
    TrailDef d = Tyre();
    d.alignment = TrailAlignment::TransformZ;
    Track t(d);
    // Pitching by 90 degrees stands the node's Z axis upright. With TransformZ the ribbon faces
    // along that axis instead of towards the camera.
    t.node->SetEulerAngles({90, 0, 0});
    t.node->SetPosition({0, 0.2f, 0});
    // A curving drive: the ribbon must stay flat whatever the camera does.
    for (int i = 0; i < 40; ++i) {
        // Steps of 0.05 rad on a 10 m circle are chords of about 0.4999 m, just under the 0.5 m
        // minimum, so a point takes two frames here rather than one.
        float a = i * 0.05f;
        t.node->SetPosition({10 * std::sin(a), 0.2f, 10 * (1 - std::cos(a))});
        t.e.Frame(kFrame);
    }
    const engine::Mesh* m = t.Collect({3, 1, -30});
    ASSERT_NE(m, nullptr);
    // The camera is low and far off, so a ribbon turned towards it would stand nearly upright and
    // lift its edges well away from y = 0.2.
    for (const Vec3& p : m->positions) EXPECT_NEAR(p.y, 0.2f, 1e-4);
    for (size_t i = 0; i < m->indices.size(); i += 3) {
        Vec3 a = m->positions[m->indices[i]], b = m->positions[m->indices[i + 1]],
             c = m->positions[m->indices[i + 2]];
        EXPECT_GT(glm::cross(c - a, b - a).y, 0) << "triangle " << i / 3 << " faces down";
    }
    // Covers every pair, including those in the bend, where the width must not grow or shrink as
    // the direction changes.
    for (size_t p = 0; p + 1 < m->positions.size(); p += 2)
        EXPECT_NEAR(glm::length(m->positions[p + 1] - m->positions[p]), 0.34f, 1e-4);
}

TEST(TrailRibbon, ColourAndAlphaFollowThePointsAge) {
    TrailDef d = Tyre();
    d.time = 1;
    Color track{0.32f, 0.22f, 0.12f, 0.55f};
    // A single key holds the colour constant for the whole life, so only alpha varies with age.
    d.color.colorKeys = {{track, 0}};
    // Each key is a value followed by its time as a share of the life: clear when laid, 0.55 at 5
    // %, clear again at the end.
    d.color.alphaKeys = {{0, 0}, {track.a, 0.05f}, {0, 1}};
    Track t(d);
    t.Drive({1, 0, 0}, 30);  // points aged 0 ... 29 frames
    const engine::Mesh* m = t.Collect();
    ASSERT_NE(m, nullptr);
    for (int p = 0; p < t.trail->PointCount(); ++p) {
        float age = t.trail->PointAge(p);
        // The life is one second, so age in seconds equals the share of life. Alpha rises over the
        // first 0.05 and falls over the other 0.95: an age of 0.025 gives 0.275, and so does
        // 0.525.
        float want = age < 0.05f ? track.a * age / 0.05f : track.a * (1 - (age - 0.05f) / 0.95f);
        EXPECT_NEAR(m->colors[2 * p].w, want, 1e-4) << "age " << age;
        EXPECT_NEAR(m->colors[2 * p + 1].w, want, 1e-4);
        EXPECT_NEAR(m->colors[2 * p].x, track.r, 1e-5);
        EXPECT_NEAR(m->uvs[2 * p].x, age, 1e-4);  // along the ribbon by age
    }
    // The newest point, just laid, is clear: the track fades in behind the wheel.
    EXPECT_NEAR(m->colors[2 * (t.trail->PointCount() - 1)].w, 0, 1e-5);
}

TEST(TrailRibbon, GameTimeAgesItUnscaledTimeKeepsAgeingInAPause) {
    for (bool unscaled : {false, true}) {
        TrailDef d = Tyre();
        d.time = 1;
        d.useUnscaledTime = unscaled;
        Track t(d);
        t.Drive({1, 0, 0}, 10);
        t.trail->emitting = false;  // so a standing node lays no fresh point once the others go
        // Stopped only after the ten points are laid, so both runs enter the pause with the same
        // trail.
        t.e.time.timeScale = 0;
        // Two seconds of frames are twice the life, so every point goes if it ages in unscaled
        // time, while none ages at all in stopped game time.
        t.Drive({0, 0, 0}, 120);
        EXPECT_EQ(t.trail->PointCount(), unscaled ? 0 : 10) << (unscaled ? "unscaled" : "game time");
    }
}

TEST(TrailRibbon, SteadyFramesAllocateNothing) {
    TrailDef d = Tyre();
    d.time = 2;
    d.color.alphaKeys = {{0, 0}, {1, 0.05f}, {0, 1}};
    Track t(d);
    auto frame = [&](int i) {
        float a = i * 0.02f;
        t.node->SetPosition({20 * std::sin(a), 0, 20 * std::cos(a)});
        t.e.Frame(kFrame);
        t.Collect();
    };
    // Makes room in the test's own list beforehand, so its growth is not counted against the
    // trail.
    t.items.reserve(4);
    // The warm-up must outlast the 120 frames of a point's life, so that laying and expiring have
    // reached a balance. At 0.4 m a frame a point falls every second frame, which settles at about
    // 60 points.
    for (int i = 0; i < 200; ++i) frame(i);
    ASSERT_GT(t.trail->PointCount(), 50);
    // Taken as a difference, because setting up and warming up may allocate. The measured stretch
    // is one more full life, so the whole set of points is replaced within it.
    uint64_t before = engine::AllocationCount();
    for (int i = 200; i < 320; ++i) frame(i);
    EXPECT_EQ(engine::AllocationCount() - before, 0u);
}

// One way to break a definition and the check that it was repaired. Both are plain function
// pointers, so the lambdas in the table cannot capture anything.
struct BadTrailCase {
    const char* name;
    void (*spoil)(TrailDef&);
    bool (*fixed)(const TrailDef&);
};

class TrailBadDef : public ::testing::TestWithParam<BadTrailCase> {};

TEST_P(TrailBadDef, IsClampedAndLoggedAndStillWorks) {
    TrailDef d = Tyre();
    GetParam().spoil(d);
    std::vector<std::string> lines;
    // Must be in place before the Track is built, since the definition is checked and the warnings
    // are logged while the component is being added.
    int hook = engine::Log::AddHook([&](engine::LogLevel l, std::string_view s) {
        if (l == engine::LogLevel::Warning) lines.emplace_back(s);
    });
    Track t(d);
    engine::Log::RemoveHook(hook);
    EXPECT_TRUE(GetParam().fixed(t.trail->Def()));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("FX|Track0"), std::string::npos) << lines[0];
    // A repaired definition must also survive laying points and building a mesh; the result itself
    // is not compared.
    t.Drive({1, 0, 0}, 10);
    t.Collect();
}

// Each row spoils one field of an otherwise good definition. Some values are clamped to the
// nearest usable one, such as a ring of 1 raised to 2, while NaN and an unknown alignment fall
// back to a fixed value: 0.1 and View.
INSTANTIATE_TEST_SUITE_P(
    Trails, TrailBadDef,
    ::testing::Values(BadTrailCase{"zero_time", [](TrailDef& d) { d.time = 0; },
                                   [](const TrailDef& d) { return d.time > 0; }},
                      BadTrailCase{"nan_distance", [](TrailDef& d) { d.minVertexDistance = std::nanf(""); },
                                   [](const TrailDef& d) { return d.minVertexDistance == 0.1f; }},
                      BadTrailCase{"negative_width", [](TrailDef& d) { d.width = Curve::Linear(-1, 0.3f); },
                                   [](const TrailDef& d) { return d.width.keys[0].value == 0; }},
                      BadTrailCase{"one_point_ring", [](TrailDef& d) { d.maxPoints = 1; },
                                   [](const TrailDef& d) { return d.maxPoints == 2; }},
                      BadTrailCase{"unknown_alignment", [](TrailDef& d) { d.alignment = TrailAlignment(7); },
                                   [](const TrailDef& d) { return d.alignment == TrailAlignment::View; }},
                      BadTrailCase{"alpha_keys_backwards",
                                   [](TrailDef& d) {
                                       // The times run 1, 0.05, 0. The repair must put the keys in
                                       // rising order, which the check reads from the first and
                                       // last.
                                       d.color.alphaKeys = {{0, 1}, {0.55f, 0.05f}, {0, 0}};
                                   },
                                   [](const TrailDef& d) {
                                       return d.color.alphaKeys[0].time == 0 &&
                                              d.color.alphaKeys[2].time == 1;
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds its own engine because Track switches on simulateUnseenEffects. The life and ring size
// stay at their defaults, so the final count also needs those to hold 60 points laid over one
// second.
TEST(TrailUnseen, HeadlessATrailLaysNothingUnlessToldToRunUnseen) {
    TrailDef d;
    d.minVertexDistance = 0.5f;
    Engine e;  // no GL: nothing ever draws
    Node* n = e.CreateNode("Track0");
    TrailRenderer* t = n->AddComponent<TrailRenderer>(d);
    for (int i = 0; i < 60; ++i) {
        n->SetPosition(n->Position() + Vec3(1, 0, 0));
        e.Frame(kFrame);
    }
    EXPECT_EQ(t->PointCount(), 0);
    // Takes effect on a trail that already exists. The 60 points all come from the second drive;
    // the first 60 m leave none behind.
    e.quality.simulateUnseenEffects = true;
    for (int i = 0; i < 60; ++i) {
        n->SetPosition(n->Position() + Vec3(1, 0, 0));
        e.Frame(kFrame);
    }
    EXPECT_EQ(t->PointCount(), 60);
}

// Checks two opposite demands on the box: it must hold every live point on every frame, yet it
// must shrink again once old points are gone.
TEST(TrailBounds, TheBoxGrowsWithThePointsAndHoldsThemAsTheOldOnesExpire) {
    TrailDef d;
    d.time = 1;
    d.minVertexDistance = 0.5f;
    d.width = Curve::Constant(0.4f);
    Track t(d);
    // 600 frames of 0.02 rad are 12 rad, nearly two laps, so the trail passes each side of the
    // circle more than once with other points expiring.
    for (int i = 0; i < 600; ++i) {
        // A circle of 20 m: the points cover every side of it in turn while the old ones expire.
        float a = float(i) * 0.02f;
        t.node->SetPosition({20 * std::cos(a), 0, 20 * std::sin(a)});
        t.e.Frame(kFrame);
        engine::Bounds b = t.trail->WorldBounds();
        // Holds from the first frame on, when the trail has a single point and no ribbon yet.
        ASSERT_FALSE(b.empty);
        for (int p = 0; p < t.trail->PointCount(); ++p) {
            Vec3 q = t.trail->PointPosition(p);
            ASSERT_TRUE(glm::all(glm::lessThanEqual(b.min, q)) && glm::all(glm::lessThanEqual(q, b.max)))
                << "frame " << i << " point " << p;
        }
        // Stale by at most a quarter of its points: never the whole circle's box for a one-second arc.
        if (i > 120) ASSERT_LT(b.Size().x * b.Size().z, 0.8f * 40 * 40) << "frame " << i;
    }
}

}  // namespace
