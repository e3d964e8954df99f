// Particle systems driven through engine frames without a GL context: emission counts, the pool cap,
// per-particle overrides, simulation spaces, the over-lifetime modules, shapes and the billboard mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/particle_system.h"

using engine::Color;
using engine::ColorRange;
using engine::Curve;
using engine::EmitParams;
using engine::EmitterShape;
using engine::Engine;
using engine::Gradient;
using engine::Node;
using engine::ParticleRenderMode;
using engine::ParticleSystem;
using engine::ParticleSystemDef;
using engine::SimulationSpace;
using engine::Vec3;

namespace {

// The fixed step for these tests. Expected counts follow from it, for instance 600 births a second
// make ten a frame.
constexpr float kFrame = 1.0f / 60;

// One engine with one particle system on a node named "Fx".
struct Fx {
    // The engine is a member, so it lives as long as the fixture. The node and the system are
    // plain pointers obtained from it, and nothing here deletes them.
    Engine e;
    Node* node = nullptr;
    ParticleSystem* ps = nullptr;

    explicit Fx(const ParticleSystemDef& def) {
        // Without this a headless system pauses: no births and no movement, as the ParticleUnseen
        // tests show.
        e.quality.simulateUnseenEffects = true;  // no camera draws here: the simulation is the subject
        node = e.CreateNode("Fx");
        ps = node->AddComponent<ParticleSystem>(def);
        // Collect adds no draw item for a system without a material, so the mesh tests depend on
        // this one.
        ps->material = std::make_shared<engine::Material>("Unlit");
    }
    void Run(float seconds) {
        // Rounds to whole frames rather than truncating: 0.1 s is six frames, and a quotient of
        // 5.9999 must not become five.
        int frames = int(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i) e.Frame(kFrame);
    }
};

// A definition that only emits on demand: nothing moves it but what a test asks for.
ParticleSystemDef Quiet() {
    // Tests start from this and switch on just the module they study, so a change in a particle
    // can be traced to that module. World space also means that stored positions can be compared
    // with world coordinates directly.
    ParticleSystemDef d;
    d.playOnAwake = false;
    d.looping = false;
    d.emission.enabled = false;
    d.shape.enabled = false;
    d.startSpeed = 0;
    d.simulationSpace = SimulationSpace::World;
    return d;
}

// Collects warning lines for as long as it is in scope; other levels are ignored. The hook
// captures this, so the object must stay where it was built and not be copied. Where it is
// declared decides what it sees: before Fx it catches warnings about the definition, after Fx only
// those from later calls.
struct WarnLog {
    std::vector<std::string> lines;
    int id;
    WarnLog() {
        id = engine::Log::AddHook([this](engine::LogLevel level, std::string_view line) {
            if (level == engine::LogLevel::Warning) lines.emplace_back(line);
        });
    }
    ~WarnLog() { engine::Log::RemoveHook(id); }
    bool Has(std::string_view part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

engine::CameraView CameraAt(Vec3 pos) {
    engine::CameraView v;
    v.position = pos;  // looking along +z, right +x, up +y
    return v;
}

// Relies on the mesh layout of four consecutive vertices per particle. Their average is the
// particle's position for a plain billboard, whatever its size or spin.
Vec3 QuadCentre(const engine::Mesh& m, size_t quad) {
    Vec3 c(0);
    for (size_t k = 0; k < 4; ++k) c += m.positions[quad * 4 + k];
    return c * 0.25f;
}

// ---- Emission ----

struct RateCase {
    // The expected count is the rate times the shorter of lifetime and run time: 50 a second for 3
    // s with a life of 5 s gives 150, while 200 a second with a life of 0.5 s levels off at 100.
    // The steady case allows 4 because one frame brings 200 / 60, or about 3.3, births.
    const char* name;
    float rate;
    float lifetime;
    float seconds;
    int expected;
    int tolerance;
};

class ParticleRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(ParticleRate, LiveCountFollowsRateAndLifetime) {
    const RateCase& c = GetParam();
    ParticleSystemDef d;
    d.emission.rateOverTime = c.rate;
    d.startLifetime = c.lifetime;
    // Far above the largest expected count, so the pool cap can't hide an emission error.
    d.maxParticles = 5000;
    Fx fx(d);
    fx.Run(c.seconds);
    EXPECT_NEAR(fx.ps->ParticleCount(), c.expected, c.tolerance);
    EXPECT_TRUE(fx.ps->IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(
    Particles, ParticleRate,
    ::testing::Values(RateCase{"fifty_a_second", 50, 5, 1, 50, 1}, RateCase{"ten_a_second", 10, 5, 1, 10, 1},
                      RateCase{"rate_zero", 0, 5, 1, 0, 0}, RateCase{"three_seconds", 50, 5, 3, 150, 1},
                      // Births and deaths balance at rate × lifetime, give or take one frame's births.
                      RateCase{"steady_state", 200, 0.5f, 2, 100, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParticleEmission, PoolCapsEveryWayOfEmitting) {
    ParticleSystemDef d;
    d.emission.rateOverTime = 1000;
    d.maxParticles = 30;
    Fx fx(d);
    // A second at this rate would give 1000 particles, so the pool is full long before the end.
    // The Emit that follows finds no free place and adds nothing, rather than replacing a live
    // particle or growing the pool.
    fx.Run(1);
    EXPECT_EQ(fx.ps->ParticleCount(), 30);
    fx.ps->Emit(10);
    EXPECT_EQ(fx.ps->ParticleCount(), 30);
    EXPECT_EQ(fx.ps->Particles().size(), 30u);
}

TEST(ParticleEmission, RateChangedEveryFrameEmitsItsSum) {
    ParticleSystemDef d;
    d.emission.rateOverTime = 0;
    // Longer than the whole test, so nothing dies and the live count equals the number of births.
    d.startLifetime = 100;
    Fx fx(d);
    // A ramp of 0, 6, 12 ... particles a second, one value per frame: 6 × (0 + ... + 59) / 60 = 177.
    for (int k = 0; k < 60; ++k) {
        // Frame k is due 0.1 × k births, which is less than one for the first ten frames. The
        // fraction has to carry over from frame to frame even as the rate changes; rounding each
        // frame down would lose dozens of particles.
        fx.ps->SetEmissionRate(6.0f * k);
        fx.e.Frame(kFrame);
    }
    EXPECT_NEAR(fx.ps->ParticleCount(), 177, 1);
    // And nothing more once it drops to zero.
    fx.ps->SetEmissionRate(0);
    int before = fx.ps->ParticleCount();
    fx.Run(1);
    EXPECT_EQ(fx.ps->ParticleCount(), before);
}

TEST(ParticleEmission, OneShotStopsEmittingAfterItsDurationAndDiesWithItsParticles) {
    ParticleSystemDef d;
    d.looping = false;
    d.duration = 0.5f;
    d.emission.rateOverTime = 100;
    d.startLifetime = 2;
    Fx fx(d);
    fx.Run(1);
    // Emission runs for 0.5 s at 100 a second, so 50 are born. With a life of 2 s they are all
    // still there at 1 s, when the system no longer plays but is still alive; the last of them die
    // at about 2.5 s, before the next check at 3 s.
    EXPECT_NEAR(fx.ps->ParticleCount(), 50, 1);
    EXPECT_FALSE(fx.ps->IsPlaying());
    EXPECT_TRUE(fx.ps->IsAlive());
    fx.Run(2);
    EXPECT_EQ(fx.ps->ParticleCount(), 0);
    EXPECT_FALSE(fx.ps->IsAlive());
}

TEST(ParticleEmission, StopLetsParticlesAgeOutClearRemovesThemPlayStartsAgain) {
    ParticleSystemDef d;
    d.emission.rateOverTime = 60;
    d.startLifetime = 1;
    Fx fx(d);
    fx.Run(0.5f);
    int live = fx.ps->ParticleCount();
    // Stops the test here if emission failed, since the later comparisons with this count would
    // mean little. About 30 are expected.
    ASSERT_GT(live, 25);

    fx.ps->Stop();
    EXPECT_FALSE(fx.ps->IsPlaying());
    EXPECT_TRUE(fx.ps->IsAlive());
    // The oldest particle is now about 0.75 s old, still under its life of 1 s. After one second
    // more even the youngest is past it.
    fx.Run(0.25f);
    EXPECT_EQ(fx.ps->ParticleCount(), live);  // none born, none old enough to die yet
    fx.Run(1);
    EXPECT_EQ(fx.ps->ParticleCount(), 0);
    EXPECT_FALSE(fx.ps->IsAlive());

    fx.ps->Play();
    fx.Run(0.5f);
    EXPECT_NEAR(fx.ps->ParticleCount(), 30, 1);
    // With true, Stop removes the live particles at once instead of letting them age out.
    fx.ps->Stop(true);
    EXPECT_EQ(fx.ps->ParticleCount(), 0);
    fx.ps->Play();
    fx.Run(0.5f);
    fx.ps->Clear();
    EXPECT_EQ(fx.ps->ParticleCount(), 0);
    EXPECT_TRUE(fx.ps->IsPlaying());  // Clear keeps a playing system playing
}

TEST(ParticleEmission, NotPlayingOnAwakeWaitsForPlay) {
    ParticleSystemDef d;
    d.playOnAwake = false;
    d.emission.rateOverTime = 50;
    Fx fx(d);
    fx.Run(1);
    EXPECT_EQ(fx.ps->ParticleCount(), 0);
    EXPECT_FALSE(fx.ps->IsAlive());
    fx.ps->Play();
    fx.Run(1);
    EXPECT_NEAR(fx.ps->ParticleCount(), 50, 1);
}

TEST(ParticleEmission, GameTimeStopsWithThePauseUnscaledTimeDoesNot) {
    ParticleSystemDef d;
    d.emission.rateOverTime = 50;
    Fx fx(d);
    // A copy of the same definition that differs in its clock alone, so both systems sit in one
    // engine under the same pause and any difference comes from the time they read.
    ParticleSystemDef ud = d;
    ud.useUnscaledTime = true;
    auto* menu = fx.e.CreateNode("MenuFx")->AddComponent<ParticleSystem>(ud);
    // A scale of zero makes game time stand still while frames keep coming. The first system is
    // given no time to emit in; the second still gets a full second and its 50 births.
    fx.e.time.timeScale = 0;
    fx.Run(1);
    EXPECT_EQ(fx.ps->ParticleCount(), 0);
    EXPECT_NEAR(menu->ParticleCount(), 50, 1);
}

TEST(ParticleEmission, InactiveNodeNeitherEmitsNorAges) {
    ParticleSystemDef d;
    d.emission.rateOverTime = 50;
    d.startLifetime = 0.5f;
    Fx fx(d);
    fx.Run(0.2f);
    int live = fx.ps->ParticleCount();
    // Some ten particles with a life of 0.5 s are alive here. Two seconds would kill them all if
    // they aged, so an unchanged count proves that both births and ageing stop.
    fx.node->SetActive(false);
    fx.Run(2);
    EXPECT_EQ(fx.ps->ParticleCount(), live);
    fx.node->SetActive(true);
    fx.Run(2);
    // Back at the steady state of rate times lifetime, 50 × 0.5 = 25.
    EXPECT_NEAR(fx.ps->ParticleCount(), 25, 2);
}

// ---- Emit with overrides ----

TEST(ParticleEmit, PerParticleOverridesReplaceTheDefinition) {
    Fx fx(Quiet());
    // A field set here replaces the definition's value for this call; a field left unset falls
    // back to the definition, as the stretched billboard test does with its size.
    EmitParams p;
    p.position = Vec3(1, 2, 3);
    p.velocity = Vec3(0, 0, 4);
    p.startSize = 0.5f;
    p.startLifetime = 1;
    p.startRotation = 0.25f;
    p.startColor = Color{0.85f, 0.93f, 1, 0.75f};
    fx.ps->Emit(p, 5);
    ASSERT_EQ(fx.ps->ParticleCount(), 5);
    EXPECT_FALSE(fx.ps->IsPlaying());  // Emit does not start the system
    for (const auto& q : fx.ps->Particles()) {
        EXPECT_EQ(q.position, Vec3(1, 2, 3));
        EXPECT_EQ(q.velocity, Vec3(0, 0, 4));
        EXPECT_FLOAT_EQ(q.size, 0.5f);
        EXPECT_FLOAT_EQ(q.lifetime, 1);
        EXPECT_FLOAT_EQ(q.rotation, 0.25f);
        // The extra parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(q.color, (Color{0.85f, 0.93f, 1, 0.75f}));
    }
    // Emitted particles move even though the system is not playing, and die at their own lifetime.
    fx.Run(0.5f);
    ASSERT_EQ(fx.ps->ParticleCount(), 5);
    // Starts at z = 3 and flies at 4 a second for half a second: 3 + 2 = 5.
    for (const auto& q : fx.ps->Particles()) EXPECT_NEAR(q.position.z, 5, 1e-3);
    // Brings the age to 1.1 s, just past the override's life of 1 s.
    fx.Run(0.6f);
    EXPECT_EQ(fx.ps->ParticleCount(), 0);
}

TEST(ParticleEmit, WithoutOverridesUsesTheShapeAtTheNodeAndCanOffsetFromIt) {
    ParticleSystemDef d = Quiet();
    d.shape.enabled = true;
    d.shape.shape = EmitterShape::Box;
    // A box of no size leaves the shape switched on but takes away its random spread, so positions
    // can be compared exactly.
    d.shape.boxSize = Vec3(0);
    d.startSize = 2;
    d.startLifetime = 3;
    Fx fx(d);
    fx.node->SetPosition({10, 0, 0});
    fx.ps->Emit(1);
    EmitParams offset;
    offset.position = Vec3(0, 1, 0);
    // Turns the given position into an offset from the point the shape picks: (10, 0, 0) from the
    // node plus (0, 1, 0) makes (10, 1, 0).
    offset.applyShapeToPosition = true;
    fx.ps->Emit(offset, 1);
    ASSERT_EQ(fx.ps->ParticleCount(), 2);
    auto ps = fx.ps->Particles();
    EXPECT_EQ(ps[0].position, Vec3(10, 0, 0));
    EXPECT_FLOAT_EQ(ps[0].size, 2);
    EXPECT_FLOAT_EQ(ps[0].lifetime, 3);
    EXPECT_EQ(ps[1].position, Vec3(10, 1, 0));
}

TEST(ParticleEmit, BadOverridesAreClampedAndLogged) {
    Fx fx(Quiet());
    WarnLog log;
    EmitParams p;
    p.startLifetime = -3;
    p.startSize = std::nanf("");
    p.position = Vec3(std::nanf(""), 0, 0);
    fx.ps->Emit(p, 1);
    // A negative count must add nothing, so the one particle counted below is from the call
    // before.
    fx.ps->Emit(-4);
    ASSERT_EQ(fx.ps->ParticleCount(), 1);
    const auto& q = fx.ps->Particles()[0];
    EXPECT_GT(q.lifetime, 0);
    EXPECT_TRUE(std::isfinite(q.size));
    EXPECT_TRUE(std::isfinite(q.position.x));
    // The line is tagged with the node's name, so a bad value can be traced to its effect in the
    // scene.
    EXPECT_TRUE(log.Has("FX|Fx"));
}

struct GravityCase {
    const char* name;
    float modifier;
};

class ParticleGravity : public ::testing::TestWithParam<GravityCase> {};

TEST_P(ParticleGravity, PullsByTheModifierTimesG) {
    ParticleSystemDef d = Quiet();
    d.gravityModifier = GetParam().modifier;
    d.startLifetime = 10;
    Fx fx(d);
    fx.ps->Emit(1);
    fx.Run(1);
    const auto& q = fx.ps->Particles()[0];
    float g = 9.81f * GetParam().modifier;
    EXPECT_NEAR(q.velocity.y, -g, 1e-3);
    // The tolerance covers stepping error: 60 steps that update speed before position overshoot ½g
    // by g / 120, about 0.008 g. The small constant keeps the bound above zero when the modifier
    // is 0.
    EXPECT_NEAR(q.position.y, -0.5f * g, 0.03f * std::abs(g) + 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Particles, ParticleGravity,
                         ::testing::Values(GravityCase{"spray", 1.4f}, GravityCase{"rising_dust", -0.03f},
                                           GravityCase{"none", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Spaces ----

struct SpaceCase {
    const char* name;
    SimulationSpace space;
    float expectedX;  // where the particle is drawn after the emitter moved to x = 10
};

class ParticleSpace : public ::testing::TestWithParam<SpaceCase> {};

// The particle is born with the emitter at the origin, which then jumps to x = 10. A world
// particle stays behind at 0; a local one is stored relative to the node and goes along.
TEST_P(ParticleSpace, MovingTheEmitterDragsOnlyLocalParticles) {
    ParticleSystemDef d = Quiet();
    d.simulationSpace = GetParam().space;
    d.startLifetime = 10;
    Fx fx(d);
    fx.ps->Emit(1);
    fx.Run(0.1f);
    fx.node->SetPosition({10, 0, 0});
    fx.Run(0.1f);
    std::vector<engine::DrawItem> items;
    fx.ps->Collect(CameraAt({0, 0, -10}), items);
    ASSERT_EQ(items.size(), 1u);
    // The vertices themselves are expected at x = 10 for the local system too, so Collect has to
    // turn local positions into world ones while building the mesh.
    EXPECT_NEAR(QuadCentre(*items[0].mesh, 0).x, GetParam().expectedX, 1e-4);
    EXPECT_NEAR(fx.ps->WorldBounds().Center().x, GetParam().expectedX, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Particles, ParticleSpace,
                         ::testing::Values(SpaceCase{"world_stays", SimulationSpace::World, 0},
                                           SpaceCase{"local_follows", SimulationSpace::Local, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParticleSpaceSpread, AFramesBirthsSpreadAlongTheEmittersPath) {
    ParticleSystemDef d;
    d.simulationSpace = SimulationSpace::World;
    d.shape.enabled = false;
    d.startSpeed = 0;
    d.emission.rateOverTime = 600;  // ten a frame
    Fx fx(d);
    fx.e.Frame(kFrame);
    // The first frame is run so that the system has seen the emitter at x = 0. Clear then drops
    // that frame's births, leaving just those from the move to be counted.
    fx.ps->Clear();
    fx.node->SetPosition({1, 0, 0});
    fx.e.Frame(kFrame);
    ASSERT_EQ(fx.ps->ParticleCount(), 10);
    // Start values outside 0 to 1 on the wrong side, so the first particle replaces both.
    float lo = 2, hi = -1;
    for (const auto& q : fx.ps->Particles()) {
        lo = std::min(lo, q.position.x);
        hi = std::max(hi, q.position.x);
    }
    EXPECT_NEAR(hi, 1, 1e-5);  // the newest sits where the emitter is now
    // Ten births share the path evenly, at x = 0.1, 0.2 and so on up to 1. Births all placed at
    // the node's new position would leave gaps in the trail of a fast emitter.
    EXPECT_NEAR(lo, 0.1f, 1e-4);
}

// The space the particle is stored in and the space its drift is given in are independent, so all
// four pairs are tried. The outcome depends on the drift's space alone: a local +2 on x becomes -2
// on world z under the quarter turn.
struct DriftCase {
    const char* name;
    SimulationSpace simulation;
    SimulationSpace drift;
    Vec3 expected;  // world displacement after 1 s with a drift of +2 on x
};

class ParticleDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(ParticleDrift, VelocityOverLifetimeHonoursItsSpaceOnATurnedEmitter) {
    const DriftCase& c = GetParam();
    ParticleSystemDef d = Quiet();
    d.simulationSpace = c.simulation;
    d.startLifetime = 10;
    // With no size the bounds shrink to the particle's own point, so their centre gives its world
    // position in either simulation space. The stored position would be in node coordinates for a
    // local system.
    d.startSize = 0;
    d.velocityOverLifetime.enabled = true;
    d.velocityOverLifetime.space = c.drift;
    d.velocityOverLifetime.x = 2;
    Fx fx(d);
    fx.node->SetEulerAngles({0, 90, 0});  // local +x now points along world -z
    fx.ps->Emit(1);
    Vec3 start = fx.ps->WorldBounds().Center();
    fx.Run(1);
    Vec3 moved = fx.ps->WorldBounds().Center() - start;
    EXPECT_NEAR(moved.x, c.expected.x, 1e-3);
    EXPECT_NEAR(moved.y, c.expected.y, 1e-3);
    EXPECT_NEAR(moved.z, c.expected.z, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Particles, ParticleDrift,
    ::testing::Values(
        DriftCase{"world_drift_in_local_system", SimulationSpace::Local, SimulationSpace::World, {2, 0, 0}},
        DriftCase{"local_drift_in_local_system", SimulationSpace::Local, SimulationSpace::Local, {0, 0, -2}},
        DriftCase{"local_drift_in_world_system", SimulationSpace::World, SimulationSpace::Local, {0, 0, -2}},
        DriftCase{"world_drift_in_world_system", SimulationSpace::World, SimulationSpace::World, {2, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParticleDriftRange, EachParticleDrawsItsOwnDriftWithinTheRanges) {
    ParticleSystemDef d = Quiet();
    d.velocityOverLifetime.enabled = true;
    d.velocityOverLifetime.x = {-1.5f, 1.5f};
    d.velocityOverLifetime.y = {-0.2f, 0.2f};
    d.velocityOverLifetime.z = {10, 15};
    Fx fx(d);
    // No frame is run: the drift is drawn once at birth and kept in the particle, so it can be
    // read straight away.
    fx.ps->Emit(200);
    float loX = 9, hiX = -9;
    for (const auto& q : fx.ps->Particles()) {
        EXPECT_GE(q.drift.x, -1.5f);
        EXPECT_LE(q.drift.x, 1.5f);
        EXPECT_GE(q.drift.y, -0.2f);
        EXPECT_LE(q.drift.y, 0.2f);
        EXPECT_GE(q.drift.z, 10);
        EXPECT_LE(q.drift.z, 15);
        loX = std::min(loX, q.drift.x);
        hiX = std::max(hiX, q.drift.x);
    }
    // The x range is 3 wide, so 200 separate draws are all but sure to span more than 2, while one
    // shared value would span 0.
    EXPECT_GT(hiX - loX, 2);  // spread over the range, not one value for all
}

// ---- Over-lifetime modules ----

TEST(ParticleCurves, GradientAndCurveValuesAtGivenTimes) {
    Gradient storm;
    // Alpha keys are written as value then time, so {1, 0.25} means opaque at a quarter of the
    // life. Curve keys go the other way, time then value, which is easily mixed up when adding
    // cases.
    storm.alphaKeys = {{0, 0}, {1, 0.25f}, {1, 0.7f}, {0, 1}};
    struct AlphaAt {
        float t, alpha;
    };
    // At t = 0.125 the alpha is half way up the ramp that ends at 0.25, and at 0.85 half way down
    // from 0.7 to 1, so both give 0.5. Times outside 0 to 1 take the nearest end key.
    for (AlphaAt c : {AlphaAt{0, 0}, AlphaAt{0.125f, 0.5f}, AlphaAt{0.5f, 1}, AlphaAt{0.85f, 0.5f},
                      AlphaAt{1, 0}, AlphaAt{-1, 0}, AlphaAt{2, 0}}) {
        Color got = storm.Evaluate(c.t);
        EXPECT_NEAR(got.a, c.alpha, 1e-5) << "t=" << c.t;
        EXPECT_EQ(got.r, 1);  // no colour keys: white
    }

    Gradient confetti;
    confetti.colorKeys = {
        {{1, 0.8f, 0.2f}, 0}, {{0.9f, 0.2f, 0.2f}, 0.33f}, {{0.2f, 0.7f, 1}, 0.66f}, {{0.4f, 0.9f, 0.4f}, 1}};
    struct ColorAt {
        float t;
        Color c;
    };
    // The times between keys are midpoints: 0.165 lies half way to 0.33, so red is (1 + 0.9) / 2 =
    // 0.95 and green (0.8 + 0.2) / 2 = 0.5.
    for (ColorAt c : {ColorAt{0, {1, 0.8f, 0.2f, 1}}, ColorAt{0.165f, {0.95f, 0.5f, 0.2f, 1}},
                      ColorAt{0.83f, {0.3f, 0.8f, 0.7f, 1}}, ColorAt{1, {0.4f, 0.9f, 0.4f, 1}}}) {
        Color got = confetti.Evaluate(c.t);
        EXPECT_NEAR(got.r, c.c.r, 1e-4) << "t=" << c.t;
        EXPECT_NEAR(got.g, c.c.g, 1e-4) << "t=" << c.t;
        EXPECT_NEAR(got.b, c.c.b, 1e-4) << "t=" << c.t;
        EXPECT_EQ(got.a, 1);  // no alpha keys: opaque
    }

    Curve grow = Curve::Linear(0.4f, 1.6f);
    EXPECT_FLOAT_EQ(grow.Evaluate(0), 0.4f);
    EXPECT_FLOAT_EQ(grow.Evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(grow.Evaluate(1), 1.6f);
    EXPECT_FLOAT_EQ(grow.Evaluate(3), 1.6f);
    // A curve without keys reads as 1, so multiplying by it changes nothing.
    EXPECT_FLOAT_EQ(Curve{}.Evaluate(0.3f), 1);
    EXPECT_FLOAT_EQ(Curve::Constant(0.34f).Evaluate(0.7f), 0.34f);
}

TEST(ParticleCurves, ValidationSortsKeysClampsTimesAndDropsNonNumbers) {
    WarnLog log;
    // The NaN key goes, 1.5 is clamped to 1 and the rest are sorted, leaving (0, 0), (1, 2) and
    // (1, 4).
    Curve c{{{1, 2}, {0, 0}, {std::nanf(""), 5}, {1.5f, 4}}};
    engine::ValidateCurve(c, "Test");
    ASSERT_EQ(c.keys.size(), 3u);
    // Half way from (0, 0) to (1, 2) gives 1. The key that was clamped to time 1 has to stay
    // behind the one already there; in front of it, the answer would be 2.
    EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 1);
    EXPECT_FLOAT_EQ(c.keys.back().time, 1);
    EXPECT_TRUE(log.Has("FX|Test"));

    Gradient g;
    // Value comes first here, so these are alpha 2 at time 1, which is clamped to 1, and alpha 0.5
    // at time 0. They are also out of order.
    g.alphaKeys = {{2, 1}, {0.5f, 0}};
    engine::ValidateGradient(g, "Test");
    EXPECT_FLOAT_EQ(g.Evaluate(0).a, 0.5f);
    EXPECT_FLOAT_EQ(g.Evaluate(1).a, 1);  // clamped to 0..1
}

// Lifetime is 2 s, so t in the formulas is the age divided by 2. Both results multiply the start
// value by the module's value at t, rather than replacing it.
struct AgeCase {
    float age;
    float size;   // 2 × (0.4 + 1.2 t)
    float alpha;  // 0.6 × (0 → 0.7 at 12 % → 0)
};

class ParticleOverLifetime : public ::testing::TestWithParam<AgeCase> {};

TEST_P(ParticleOverLifetime, DustColourAndSizeAtAge) {
    ParticleSystemDef d = Quiet();
    d.startLifetime = 2;
    d.startSize = 2;
    d.startColor = Color{0.95f, 0.86f, 0.7f, 0.6f};
    d.colorOverLifetime.enabled = true;
    d.colorOverLifetime.gradient.alphaKeys = {{0, 0}, {0.7f, 0.12f}, {0, 1}};
    d.sizeOverLifetime.enabled = true;
    d.sizeOverLifetime.curve = Curve::Linear(0.4f, 1.6f);
    Fx fx(d);
    fx.ps->Emit(1);
    // Moves just this system on by the age in one step, without engine frames, so the age is exact
    // and not a multiple of the frame time. An age of 0 must also leave the modules applied.
    fx.ps->Simulate(GetParam().age);
    ASSERT_EQ(fx.ps->ParticleCount(), 1);
    const auto& q = fx.ps->Particles()[0];
    EXPECT_NEAR(q.size, GetParam().size, 1e-4);
    EXPECT_NEAR(q.color.a, GetParam().alpha, 1e-4);
    EXPECT_NEAR(q.color.r, 0.95f, 1e-5);
    EXPECT_NEAR(q.color.b, 0.7f, 1e-5);
}

// At 0.24 s, t is 0.12 and alpha is at its peak: 0.6 × 0.7 = 0.42, with size 2 × 0.544 = 1.088.
// From there alpha falls over the remaining 0.88 of the life, so at t = 0.5 it has lost 0.38 /
// 0.88 of the peak, and at 0.95 just 0.05 / 0.88 of it is left.
INSTANTIATE_TEST_SUITE_P(
    Particles, ParticleOverLifetime,
    ::testing::Values(AgeCase{0, 0.8f, 0}, AgeCase{0.24f, 2 * (0.4f + 1.2f * 0.12f), 0.42f},
                      AgeCase{1, 2.0f, 0.6f * 0.7f * (1 - 0.38f / 0.88f)},
                      AgeCase{1.9f, 2 * (0.4f + 1.2f * 0.95f), 0.6f * 0.7f * (0.05f / 0.88f)}));

TEST(ParticleSpin, RotationOverLifetimeTurnsFromTheStartRotation) {
    ParticleSystemDef d = Quiet();
    d.startLifetime = 10;
    d.startRotation = {0, 6.28f};
    d.rotationOverLifetime.enabled = true;
    d.rotationOverLifetime.angularVelocity = {-3, 3};
    Fx fx(d);
    fx.ps->Emit(50);
    std::vector<float> start;
    for (const auto& q : fx.ps->Particles()) {
        EXPECT_GE(q.rotation, 0);
        EXPECT_LE(q.rotation, 6.28f);
        EXPECT_GE(q.spin, -3);
        EXPECT_LE(q.spin, 3);
        start.push_back(q.rotation);
    }
    fx.ps->Simulate(1);
    auto ps = fx.ps->Particles();
    // One second passes, so the angle grows by exactly the spin. It isn't wrapped: a start of 1
    // with a spin of -3 is expected to read -2.
    for (size_t i = 0; i < ps.size(); ++i) EXPECT_NEAR(ps[i].rotation, start[i] + ps[i].spin, 1e-4);
}

TEST(ParticleStartColor, RandomColoursComeFromTheirRangeOrGradient) {
    Color a{1, 0, 0, 1}, b{0, 0, 1, 0.5f};
    engine::Rng rng(5);
    ColorRange two(a, b);
    for (int i = 0; i < 100; ++i) {
        Color c = two.Sample(rng);
        // One mix for all channels: the colour lies on the line from a to b.
        float t = 1 - c.r;
        EXPECT_NEAR(c.b, t, 1e-5);
        EXPECT_NEAR(c.a, 1 - 0.5f * t, 1e-5);
        EXPECT_EQ(c.g, 0);
    }
    Gradient g;
    g.colorKeys = {
        {{1, 0.8f, 0.2f}, 0}, {{0.9f, 0.2f, 0.2f}, 0.33f}, {{0.2f, 0.7f, 1}, 0.66f}, {{0.4f, 0.9f, 0.4f}, 1}};
    ColorRange along = ColorRange::Along(g);
    for (int i = 0; i < 100; ++i) {
        Color c = along.Sample(rng);
        // Finds the nearest of 1001 points along the gradient. In the steepest stretch, red to
        // blue, the channels change by 2.0 in total over 0.33, so half a step of 0.0005 costs
        // about 0.003, well within the limit of 0.01.
        float best = 1;
        for (int k = 0; k <= 1000; ++k) {
            Color e = g.Evaluate(k / 1000.0f);
            best = std::min(best, std::abs(e.r - c.r) + std::abs(e.g - c.g) + std::abs(e.b - c.b));
        }
        EXPECT_LT(best, 0.01f);
        EXPECT_EQ(c.a, 1);
    }
}

TEST(ParticleNoise, NoiseSwaysParticlesWithinItsStrength) {
    // The run without noise is the control: it shows that nothing else in the definition moves the
    // particles.
    for (bool on : {false, true}) {
        ParticleSystemDef d = Quiet();
        d.startLifetime = 10;
        d.shape.enabled = true;
        d.shape.shape = EmitterShape::Box;
        // A wide box puts the particles at well separated places, so they don't all read the same
        // part of the noise.
        d.shape.boxSize = Vec3(40);
        d.noise.enabled = on;
        d.noise.strength = 0.9f;
        d.noise.frequency = 0.35f;
        Fx fx(d);
        fx.ps->Emit(100);
        std::vector<Vec3> start;
        for (const auto& q : fx.ps->Particles()) start.push_back(q.position);
        fx.Run(1);
        int moved = 0;
        auto ps = fx.ps->Particles();
        for (size_t i = 0; i < ps.size(); ++i) {
            Vec3 dp = ps[i].position - start[i];
            // Over one second a strength of 0.9 may shift a particle by at most 0.9 on each axis;
            // the extra 1e-4 is for rounding.
            EXPECT_LE(std::abs(dp.x), 0.9f + 1e-4f);
            EXPECT_LE(std::abs(dp.y), 0.9f + 1e-4f);
            EXPECT_LE(std::abs(dp.z), 0.9f + 1e-4f);
            if (glm::length(dp) > 0.02f) ++moved;
        }
        if (on) {
            // Not all 100 are required, since some may sit where the noise happens to be close to
            // zero.
            EXPECT_GT(moved, 80) << "noise should move nearly every particle";
        } else {
            EXPECT_EQ(moved, 0);
        }
    }
}

// ---- Shapes ----

struct ShapeCase {
    const char* name;
    EmitterShape shape;
    float angle, radius;
    Vec3 box;
    Vec3 euler;  // the emitter's turn
    // Receives a particle whose position is relative to the node, but with the node's turn still
    // in it. The bounds in a check are therefore along world axes.
    std::function<void(const ParticleSystem::Particle&)> check;
};

class ParticleShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ParticleShape, PointsAndHeadingsStayInsideTheShape) {
    const ShapeCase& c = GetParam();
    ParticleSystemDef d = Quiet();
    d.shape.enabled = true;
    d.shape.shape = c.shape;
    d.shape.angle = c.angle;
    d.shape.radius = c.radius;
    d.shape.boxSize = c.box;
    d.startSpeed = 2;
    Fx fx(d);
    fx.node->SetPosition({5, 1, -3});
    fx.node->SetEulerAngles(c.euler);
    fx.ps->Emit(300);
    for (const auto& q : fx.ps->Particles()) {
        // The shape supplies a direction of length 1 and startSpeed the speed, so each velocity
        // has length 2 whichever way it points.
        EXPECT_NEAR(glm::length(q.velocity), 2, 1e-4);
        // A copy, because the pool is only lent for reading; the check then works on numbers
        // centred on the origin.
        ParticleSystem::Particle rel = q;
        rel.position -= Vec3(5, 1, -3);
        c.check(rel);
    }
}

float AngleDeg(Vec3 a, Vec3 b) {
    // Rounding can push the dot product of two parallel unit vectors just past 1, where acos
    // returns NaN and the comparison would fail for a perfectly aligned particle.
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

INSTANTIATE_TEST_SUITE_P(
    Particles, ParticleShape,
    ::testing::Values(
        // The dust emitter: pitched -90° about x, so its cone opens upwards.
        ShapeCase{"dust_cone_up",
                  EmitterShape::Cone,
                  25,
                  0.3f,
                  {},
                  {-90, 0, 0},
                  [](const auto& p) {
                      EXPECT_LE(AngleDeg(p.velocity, {0, 1, 0}), 25.01f);
                      // The particles start on the cone's base disc. With the pitch of -90° the
                      // disc lies flat, so y stays 0 and the distance from the centre is at most
                      // the radius.
                      EXPECT_NEAR(p.position.y, 0, 1e-4);
                      EXPECT_LE(glm::length(p.position), 0.3f + 1e-4f);
                  }},
        ShapeCase{"cone_without_radius",
                  EmitterShape::Cone,
                  10,
                  0,
                  {},
                  {0, 0, 0},
                  [](const auto& p) {
                      EXPECT_LE(AngleDeg(p.velocity, {0, 0, 1}), 10.01f);
                      EXPECT_LE(glm::length(p.position), 1e-5f);
                  }},
        ShapeCase{"sphere",
                  EmitterShape::Sphere,
                  0,
                  2,
                  {},
                  {0, 30, 0},
                  [](const auto& p) {
                      EXPECT_LE(glm::length(p.position), 2 + 1e-4f);
                      // Close to the centre the direction outwards is lost: a zero offset can't be
                      // normalised, and removing the node's position leaves few correct digits in
                      // a tiny one.
                      if (glm::length(p.position) > 0.05f) {
                          EXPECT_LT(AngleDeg(p.velocity, p.position), 0.5f);
                      }
                  }},
        // The snow box, on an emitter turned a quarter about y: 60 × 1 × 60 stays 60 × 1 × 60.
        ShapeCase{"snow_box",
                  EmitterShape::Box,
                  0,
                  0,
                  {60, 1, 60},
                  {0, 90, 0},
                  [](const auto& p) {
                      EXPECT_LE(std::abs(p.position.x), 30 + 1e-3f);
                      EXPECT_LE(std::abs(p.position.y), 0.5f + 1e-3f);
                      EXPECT_LE(std::abs(p.position.z), 30 + 1e-3f);
                      // The quarter turn about y carries forward from +z to +x, so the whole speed
                      // of 2 is on x.
                      EXPECT_NEAR(p.velocity.x, 2, 1e-4);  // heading along the emitter's forward
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Definitions ----

struct BadDefCase {
    const char* name;
    // Damages one field of a default definition; its partner then looks at the definition the
    // component kept, to see what the value was corrected to.
    std::function<void(ParticleSystemDef&)> spoil;
    std::function<bool(const ParticleSystemDef&)> fixed;
};

class ParticleBadDef : public ::testing::TestWithParam<BadDefCase> {};

TEST_P(ParticleBadDef, IsClampedAndLogged) {
    ParticleSystemDef d;
    GetParam().spoil(d);
    // Must come before Fx, because the definition is checked while the component is being added
    // and the warning would otherwise be missed.
    WarnLog log;
    Fx fx(d);
    EXPECT_TRUE(GetParam().fixed(fx.ps->Def()));
    EXPECT_TRUE(log.Has("FX|Fx")) << "no warning naming the node";
    fx.Run(0.5f);  // and it runs
}

INSTANTIATE_TEST_SUITE_P(
    Particles, ParticleBadDef,
    ::testing::Values(BadDefCase{"negative_pool", [](auto& d) { d.maxParticles = -5; },
                                 [](const auto& d) { return d.maxParticles == 0; }},
                      BadDefCase{"huge_pool", [](auto& d) { d.maxParticles = 5000000; },
                                 [](const auto& d) { return d.maxParticles == 100000; }},
                      BadDefCase{
                          "lifetime_backwards",
                          [](auto& d) {
                              d.startLifetime = {3, 1};
                          },
                          [](const auto& d) { return d.startLifetime.min == 1 && d.startLifetime.max == 3; }},
                      BadDefCase{"zero_lifetime", [](auto& d) { d.startLifetime = 0; },
                                 [](const auto& d) { return d.startLifetime.min > 0; }},
                      BadDefCase{"gravity_nan", [](auto& d) { d.gravityModifier = std::nanf(""); },
                                 [](const auto& d) { return d.gravityModifier == 0; }},
                      BadDefCase{"cone_too_wide", [](auto& d) { d.shape.angle = 120; },
                                 [](const auto& d) { return d.shape.angle == 90; }},
                      BadDefCase{"negative_size", [](auto& d) { d.startSize = -1; },
                                 [](const auto& d) { return d.startSize.min == 0; }},
                      BadDefCase{"negative_rate", [](auto& d) { d.emission.rateOverTime = -10; },
                                 [](const auto& d) { return d.emission.rateOverTime == 0; }},
                      BadDefCase{"colour_out_of_range",
                                 [](auto& d) {
                                     d.startColor = Color{2, -1, 0.5f, 1};
                                 },
                                 [](const auto& d) {
                                     // Only the channels out of range change: red 2 becomes 1,
                                     // green -1 becomes 0, and blue and alpha stay as given.
                                     return d.startColor.min == Color{1, 0, 0.5f, 1};
                                 }},
                      BadDefCase{"unknown_shape", [](auto& d) { d.shape.shape = EmitterShape(9); },
                                 [](const auto& d) { return d.shape.shape == EmitterShape::Cone; }},
                      BadDefCase{"size_curve_below_zero",
                                 [](auto& d) {
                                     d.sizeOverLifetime.enabled = true;
                                     d.sizeOverLifetime.curve = Curve::Linear(-1, 1);
                                 },
                                 [](const auto& d) { return d.sizeOverLifetime.curve.keys[0].value == 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParticleRuntime, BadRatesAreClampedWithOneWarning) {
    Fx fx(ParticleSystemDef{});
    WarnLog log;
    fx.ps->SetEmissionRate(-5);
    fx.ps->SetEmissionRate(std::nanf(""));
    EXPECT_EQ(fx.ps->Def().emission.rateOverTime, 0);
    // Two bad calls give one line, so a game that sets a bad rate each frame doesn't flood the
    // log.
    EXPECT_EQ(log.lines.size(), 1u);
    fx.ps->SetEmissionRate(95);
    // A good value is taken as usual after bad ones.
    EXPECT_EQ(fx.ps->Def().emission.rateOverTime, 95);
}

TEST(ParticleRuntime, ChangingTheStartColourAffectsOnlyNewParticles) {
    ParticleSystemDef d = Quiet();
    d.startColor = Color{0.95f, 0.86f, 0.7f, 0.6f};
    Fx fx(d);
    fx.ps->Emit(1);
    // The colour is copied into a particle at birth, so the one already alive keeps the old
    // colour.
    fx.ps->SetStartColor(Color{0.96f, 0.97f, 1, 0.6f});
    fx.ps->Emit(1);
    auto ps = fx.ps->Particles();
    EXPECT_EQ(ps[0].color, (Color{0.95f, 0.86f, 0.7f, 0.6f}));
    EXPECT_EQ(ps[1].color, (Color{0.96f, 0.97f, 1, 0.6f}));
}

TEST(ParticleRuntime, TheSameGlobalSeedGivesTheSameParticles) {
    ParticleSystemDef d;
    d.startSpeed = {0.5f, 2.5f};
    d.startSize = {1.6f, 3.6f};
    d.emission.rateOverTime = 100;
    std::vector<Vec3> first;
    for (int run = 0; run < 2; ++run) {
        // The seed is set before Fx is built, so any random number the system draws during its
        // setup is repeated too.
        engine::Random::Seed(42);
        Fx fx(d);
        fx.Run(0.5f);
        std::vector<Vec3> got;
        // Folds the size into the position, so one exact comparison covers both. Equal seeds must
        // give identical floats, not merely close ones.
        for (const auto& q : fx.ps->Particles()) got.push_back(q.position + Vec3(q.size));
        if (run == 0) {
            first = got;
        } else {
            EXPECT_EQ(got, first);
        }
    }
    // Two empty lists would also be equal, so this makes sure the comparison had something to
    // compare.
    EXPECT_FALSE(first.empty());
}

// ---- The mesh ----

TEST(ParticleCollect, FourVerticesAndTwoTrianglesPerBillboardFacingTheCamera) {
    ParticleSystemDef d = Quiet();
    d.startSize = 0.5f;
    d.startRotation = {0, 6.28f};
    d.startLifetime = 5;
    d.shape.enabled = true;
    d.shape.shape = EmitterShape::Sphere;
    d.shape.radius = 3;
    Fx fx(d);
    fx.ps->Emit(7);
    Vec3 cam{0, 2, -20};
    std::vector<engine::DrawItem> items;
    fx.ps->Collect(CameraAt(cam), items);
    ASSERT_EQ(items.size(), 1u);
    const engine::Mesh& m = *items[0].mesh;
    // Seven particles at four vertices each make 28, and at two triangles each 14.
    EXPECT_EQ(m.positions.size(), 28u);
    EXPECT_EQ(m.uvs.size(), 28u);
    EXPECT_EQ(m.colors.size(), 28u);
    EXPECT_EQ(m.TriangleCount(), 14u);
    // The vertices are already in world space, so a model matrix other than identity would move
    // them twice.
    EXPECT_EQ(items[0].model, engine::Mat4(1));
    EXPECT_EQ(items[0].material, fx.ps->material.get());
    EXPECT_FALSE(items[0].castShadows);
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        Vec3 a = m.positions[m.indices[t * 3]], b = m.positions[m.indices[t * 3 + 1]],
             c = m.positions[m.indices[t * 3 + 2]];
        // The renderer's front: counter-clockwise from the viewer, normal cross(c - a, b - a).
        EXPECT_GT(glm::dot(glm::cross(c - a, b - a), cam - a), 0) << "triangle " << t << " faces away";
    }
    for (size_t q = 0; q < 7; ++q) {
        // Vertices 1 and 3 are the neighbours of vertex 0 around the quad, so both edges have the
        // particle's size whatever its random rotation.
        EXPECT_NEAR(glm::length(m.positions[q * 4 + 1] - m.positions[q * 4]), 0.5f, 1e-4);
        EXPECT_NEAR(glm::length(m.positions[q * 4 + 3] - m.positions[q * 4]), 0.5f, 1e-4);
        // The camera looks along +z, so an edge lying flat in the view has no z part, even for
        // particles away from the centre of the picture.
        EXPECT_NEAR(glm::dot(m.positions[q * 4 + 1] - m.positions[q * 4], Vec3(0, 0, 1)), 0,
                    1e-4);  // in view plane
    }
}

TEST(ParticleCollect, StretchedBillboardsRunAlongTheMotion) {
    ParticleSystemDef d = Quiet();
    d.render.mode = ParticleRenderMode::StretchedBillboard;
    d.render.lengthScale = 10;
    d.render.speedScale = 0.05f;
    d.startSize = 0.05f;
    Fx fx(d);
    EmitParams rain;
    rain.velocity = Vec3(0, -40, 0);
    fx.ps->Emit(rain, 1);
    std::vector<engine::DrawItem> items;
    fx.ps->Collect(CameraAt({0, 0, -10}), items);
    ASSERT_EQ(items.size(), 1u);
    const auto& p = items[0].mesh->positions;
    ASSERT_EQ(p.size(), 4u);
    // Taking the extent over all four corners keeps the test free of any assumption about which
    // corner comes first.
    Vec3 lo = glm::min(glm::min(p[0], p[1]), glm::min(p[2], p[3]));
    Vec3 hi = glm::max(glm::max(p[0], p[1]), glm::max(p[2], p[3]));
    // In numbers: 0.05 × 10 = 0.5 from the size plus 40 × 0.05 = 2 from the speed, so the streak
    // is 2.5 long. The width stays at the plain size.
    EXPECT_NEAR(hi.y - lo.y, 0.05f * 10 + 40 * 0.05f, 1e-4);  // size × length scale + speed × speed scale
    EXPECT_NEAR(hi.x - lo.x, 0.05f, 1e-4);
}

TEST(ParticleCollect, EachCameraInAFrameGetsItsOwnMesh) {
    ParticleSystemDef d = Quiet();
    Fx fx(d);
    fx.ps->Emit(3);
    fx.e.Frame(kFrame);
    std::vector<engine::DrawItem> main, mirror;
    fx.ps->Collect(CameraAt({0, 0, -10}), main);
    // A copy of the vertices, since a second Collect that wrote into the same mesh would change
    // what the pointer shows.
    auto kept = main[0].mesh->positions;
    engine::CameraView back;
    back.position = {0, 0, 10};
    back.forward = {0, 0, -1};
    // Looking back along -z puts right at -x; with the default right the view would be mirrored.
    back.right = {-1, 0, 0};
    fx.ps->Collect(back, mirror);
    ASSERT_EQ(mirror.size(), 1u);
    EXPECT_NE(main[0].mesh, mirror[0].mesh);
    EXPECT_EQ(main[0].mesh->positions, kept);
    // The next frame uses the first mesh again.
    fx.e.Frame(kFrame);
    std::vector<engine::DrawItem> next;
    fx.ps->Collect(CameraAt({0, 0, -10}), next);
    // Meshes are recycled from frame to frame, so a draw item's mesh holds its contents only until
    // the system is collected in a later frame.
    EXPECT_EQ(next[0].mesh, main[0].mesh);
}

TEST(ParticleCollect, NothingToDrawWithoutParticlesOrMaterial) {
    Fx fx(Quiet());
    std::vector<engine::DrawItem> items;
    fx.ps->Collect(CameraAt({0, 0, -10}), items);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(fx.ps->WorldBounds().empty);
    fx.ps->Emit(2);
    fx.ps->material.reset();
    WarnLog log;
    fx.ps->Collect(CameraAt({0, 0, -10}), items);
    // Called twice to show that the missing material is reported once and not on each draw.
    fx.ps->Collect(CameraAt({0, 0, -10}), items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(ParticleCollect, SteadyFramesAllocateNothing) {
    ParticleSystemDef d;
    d.maxParticles = 2000;
    d.emission.rateOverTime = 500;
    d.startLifetime = 4;
    d.colorOverLifetime.enabled = true;
    d.colorOverLifetime.gradient.alphaKeys = {{0, 0}, {1, 0.25f}, {0, 1}};
    d.sizeOverLifetime.enabled = true;
    d.sizeOverLifetime.curve = Curve::Linear(0.4f, 1.6f);
    d.noise.enabled = true;
    d.simulationSpace = SimulationSpace::World;
    Fx fx(d);
    std::vector<engine::DrawItem> items;
    // Room for the test's own list, so that a growing vector here isn't counted against the
    // particle system.
    items.reserve(8);
    auto frame = [&] {
        // Moving the node keeps the spreading of births along its path in use, so that work is
        // covered by the count as well.
        fx.node->SetPosition(fx.node->Position() + Vec3(0.3f, 0, 0));
        fx.e.Frame(kFrame);
        items.clear();
        fx.ps->Collect(CameraAt({0, 0, -10}), items);
    };
    // 300 frames are 5 s, longer than the 4 s life, so births and deaths are both under way and
    // the buffers have reached their full size before counting starts.
    for (int i = 0; i < 300; ++i) frame();  // fill the pool: 500/s for 4 s caps at 2000
    ASSERT_EQ(fx.ps->ParticleCount(), 2000);
    uint64_t before = engine::AllocationCount();
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(engine::AllocationCount() - before, 0u);
}

// ---- Effects nobody sees ----

TEST(ParticleUnseen, HeadlessASystemPausesAndItsParticlesGoOnceTheirLifeIsOver) {
    ParticleSystemDef d = Quiet();
    d.startLifetime = 1;
    d.startSpeed = 2;
    d.emission.enabled = true;
    d.emission.rateOverTime = 100;
    d.playOnAwake = true;
    d.looping = true;
    // Fx isn't used here because it turns on the simulation of unseen effects, and the pause is
    // what this test is about.
    Engine e;  // no GL: nothing ever draws
    ParticleSystem* ps = e.CreateNode("Fx")->AddComponent<ParticleSystem>(d);
    // Direct emission works while the system is paused, which gives the test five particles to
    // watch although the rate produces none.
    ps->Emit(5);
    std::vector<Vec3> at;
    for (const auto& p : ps->Particles()) at.push_back(p.position);
    for (int i = 0; i < 30; ++i) e.Frame(kFrame);  // half a second
    ASSERT_EQ(ps->ParticleCount(), 5) << "no births while paused";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ps->Particles()[size_t(i)].position, at[size_t(i)]);
    EXPECT_NEAR(ps->PausedTime(), 0.5f, 1e-3f);
    // Brings the total to 61 frames, one more than the life of 1 s. The particles never moved, yet
    // the paused time has to count towards their age.
    for (int i = 0; i < 31; ++i) e.Frame(kFrame);
    EXPECT_EQ(ps->ParticleCount(), 0) << "a second later their lives are over";
    // With no particles left there is nothing to catch up on, so the paused time starts again from
    // 0.
    EXPECT_EQ(ps->PausedTime(), 0);

    // The system's own setting outranks the engine's choice to pause what nobody sees. The 60
    // frames that follow give 100 births, with a tolerance of 3 for the first ones reaching the
    // end of their 1 s life.
    ps->culling = engine::EffectCulling::AlwaysSimulate;
    for (int i = 0; i < 60; ++i) e.Frame(kFrame);
    EXPECT_NEAR(ps->ParticleCount(), 100, 3) << "a system told to always run does, headless too";
}

TEST(ParticleUnseen, CatchingUpMovesParticlesOnAsIfTheyHadFlown) {
    ParticleSystemDef d = Quiet();
    d.startLifetime = 10;
    d.gravityModifier = 1;
    d.velocityOverLifetime.enabled = true;
    d.velocityOverLifetime.x = 1;
    d.velocityOverLifetime.space = SimulationSpace::World;
    // Two engines with the same definition and the same particle; the only difference is that one
    // is allowed to pause.
    Fx paused(d), running(d);
    paused.e.quality.simulateUnseenEffects = false;
    EmitParams up;
    up.velocity = Vec3(0, 5, 0);
    paused.ps->Emit(up, 1);
    running.ps->Emit(up, 1);
    paused.Run(1);
    running.Run(1);
    ASSERT_EQ(paused.ps->Particles()[0].position, Vec3(0)) << "headless: paused";
    // Seen again: the next frame makes up the missed second in one step, then runs on as usual.
    paused.e.quality.simulateUnseenEffects = true;
    paused.Run(kFrame);
    running.Run(kFrame);
    const auto& a = paused.ps->Particles()[0];
    const auto& b = running.ps->Particles()[0];
    // The missed second is taken in one long step against 60 short ones, so the paths under
    // gravity differ by up to about g / 120, or 0.08. Speed and age grow evenly with time and must
    // agree much more closely.
    EXPECT_NEAR(glm::length(a.position - b.position), 0, 0.1f);
    EXPECT_NEAR(glm::length(a.velocity - b.velocity), 0, 1e-3f);
    EXPECT_NEAR(a.age, b.age, 1e-4f);
}

TEST(ParticleCurves, TheLifetimeTableReadsWhatTheCurvesSay) {
    struct TableCase {
        const char* name;
        Curve size;
        Gradient color;
    };
    Gradient dust;
    dust.colorKeys = {{{1, 1, 1, 1}, 0}, {{1, 1, 1, 1}, 1}};
    dust.alphaKeys = {{0, 0}, {0.7f, 0.12f}, {0, 1}};
    Gradient steps;  // a jump at 0.5 (two keys at one time) and flat ends inside 0..1
    steps.colorKeys = {{{1, 0, 0, 1}, 0.2f}, {{0, 1, 0, 1}, 0.5f}, {{0, 0, 1, 1}, 0.5f}, {{0.5f, 0.5f, 0.5f, 1}, 0.9f}};
    steps.alphaKeys = {{0.2f, 0.1f}, {1, 0.33f}, {0.4f, 0.77f}};
    const TableCase cases[] = {
        {"dust", Curve::Linear(0.4f, 1.6f), dust},
        {"steps", Curve{{{0.1f, 2}, {0.3f, 0.5f}, {0.3f, 3}, {0.95f, 1}}}, steps},
        {"empty", Curve{}, Gradient{}},
        {"constant", Curve::Constant(0.34f), Gradient::Constant({0.2f, 0.3f, 0.4f, 0.5f})},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LifetimeTable table;
        table.Build(&c.size, &c.color);
        // Runs from -0.01 to 1.01, so the clamping at both ends is compared as well as the inside.
        for (int i = -10; i <= 1010; ++i) {
            float t = float(i) / 1000;
            // On a jump, two keys share one time and either value is a fair answer, so those two
            // points are left out. The points 0.001 to each side are still checked.
            if (std::abs(t - 0.5f) < 1e-6f || std::abs(t - 0.3f) < 1e-6f) continue;  // on a jump
            float size;
            Color col;
            table.Sample(t, size, col);
            Color want = c.color.Evaluate(t);
            ASSERT_NEAR(size, c.size.Evaluate(t), 2e-5f) << "t=" << t;
            ASSERT_NEAR(col.r, want.r, 2e-5f) << "t=" << t;
            ASSERT_NEAR(col.g, want.g, 2e-5f) << "t=" << t;
            ASSERT_NEAR(col.b, want.b, 2e-5f) << "t=" << t;
            ASSERT_NEAR(col.a, want.a, 2e-5f) << "t=" << t;
        }
    }
    engine::LifetimeTable none;
    // Null stands for a curve or gradient that isn't in use. Sampling then gives the neutral size
    // 1 and full alpha, and even a NaN time must not upset that.
    none.Build(nullptr, nullptr);
    float size;
    Color col;
    none.Sample(std::nanf(""), size, col);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(col.a, 1);
}

}  // namespace

namespace {

// Optical depth of a set of layers: what two layers of alpha a add up to equals one of 1 - (1 - a)².
double Depth(const engine::Mesh& m, float zMin, float zMax, int* count) {
    double sum = 0;
    *count = 0;
    for (size_t q = 0; q < m.positions.size() / 4; ++q) {
        float z = QuadCentre(m, q).z;
        if (z < zMin || z > zMax) continue;
        ++*count;
        // One corner's alpha stands for the whole quad. It has to stay below 1, where the
        // logarithm would become infinite.
        sum += -std::log(1.0 - double(m.colors[q * 4].w));
    }
    return sum;
}

TEST(ParticleCollect, BigSpritesNearTheLensAreThinnedKeepingTheCloudAsThick) {
    ParticleSystemDef d = Quiet();
    d.startSize = 1.5f;
    d.startColor = Color{1, 1, 1, 0.3f};
    d.maxParticles = 1200;
    d.render.thinShare = 0.1f;
    Fx fx(d);
    engine::Rng rng(7);
    // 400 puffs two metres before the camera (each most of the view's height: a quarter stay), 400
    // at 6.5 m (twice the share: half stay) and 400 far down the road (all stay); a fifth of each
    // dies in the next step. Lives differ, as the dust's do.
    const float zs[3] = {2.0f, 0.75f / (std::tan(glm::radians(30.0f)) * 0.1f * 2), 60.0f};
    for (int i = 0; i < 1200; ++i) {
        EmitParams p;
        p.position = Vec3(rng.Range(-0.2f, 0.2f), rng.Range(-0.2f, 0.2f), zs[i / 400]);
        // Each fifth puff lives at most 0.08 s and is gone after the 0.1 s step further down; the
        // rest last at least 1 s. The dead are spread through the pool, so removing them makes the
        // survivors change places.
        p.startLifetime = i % 5 == 0 ? rng.Range(0.02f, 0.08f) : rng.Range(1.0f, 3.0f);
        fx.ps->Emit(p, 1);
    }
    std::vector<engine::DrawItem> items;
    fx.ps->Collect(CameraAt({0, 0, 0}), items);
    ASSERT_EQ(items.size(), 1u);
    const engine::Mesh& m = *items[0].mesh;
    // The depth of 400 untouched layers, about 142.7. When half are dropped, each one left must
    // rise from 0.3 to 1 - 0.7² = 0.51 to keep this sum; when a quarter stay, to 1 - 0.7⁴ = 0.76.
    const double all = 400 * -std::log(1.0 - 0.3);
    struct Band {
        float z;
        double share;  // of the 400 drawn
    } bands[3] = {{zs[0], 0.25}, {zs[1], 0.5}, {zs[2], 1.0}};
    for (const Band& b : bands) {
        int drawn = 0;
        double depth = Depth(m, b.z - 0.3f, b.z + 0.3f, &drawn);
        if (b.share == 1.0) {
            EXPECT_EQ(drawn, 400) << "small sprites far away are never thinned";
            EXPECT_NEAR(depth, all, 1e-3);
        } else {
            // The share kept is allowed to be off by 30 %, so 70 to 130 puffs pass in the nearest
            // group and 140 to 260 in the middle one.
            EXPECT_NEAR(drawn, 400 * b.share, 400 * b.share * 0.3) << "at " << b.z << " m";
            EXPECT_NEAR(depth, all, all * 0.25) << "the cloud thinned at " << b.z << " m";
        }
    }

    // Which ones stay does not change as others die and the pool is packed.
    std::vector<Vec3> kept;
    for (size_t q = 0; q < m.positions.size() / 4; ++q)
        if (QuadCentre(m, q).z < 10) kept.push_back(QuadCentre(m, q));
    fx.ps->Simulate(0.1f);
    // The 240 short-lived puffs are gone and 960 remain. Had nobody died, the pool wouldn't have
    // been repacked and the test would show nothing.
    ASSERT_LT(fx.ps->ParticleCount(), 1000);
    std::vector<engine::DrawItem> next;
    fx.ps->Collect(CameraAt({0, 0, 0}), next);
    ASSERT_EQ(next.size(), 1u);
    const engine::Mesh& n = *next[0].mesh;
    std::vector<Vec3> survivors;
    for (const auto& q : fx.ps->Particles())
        if (q.position.z < 10) survivors.push_back(q.position);
    int stillKept = 0, keptBefore = 0;
    for (const Vec3& s : survivors) {
        bool before = false, now = false;
        // The puffs stand still, so a position identifies one across both meshes. A choice based
        // on the place in the pool would change for many of them after the packing, and sprites
        // would flicker.
        for (const Vec3& k : kept) before = before || glm::length(k - s) < 1e-4f;
        for (size_t q = 0; q < n.positions.size() / 4; ++q) now = now || glm::length(QuadCentre(n, q) - s) < 1e-4f;
        keptBefore += before;
        stillKept += before && now;
        EXPECT_EQ(before, now) << "a surviving puff switched between kept and dropped";
    }
    // Around 240 of the kept puffs should survive; this guards against an empty match, where the
    // equality below would hold for no reason.
    EXPECT_GT(keptBefore, 100);
    EXPECT_EQ(stillKept, keptBefore);
}

}  // namespace
