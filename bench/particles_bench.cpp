// Effects per frame: 2,000 live particles simulated and built into a mesh for one camera (dust-like
// billboards, then snow-like ones with drift and noise, then rain-like stretched ones), and four tyre
// tracks of a few hundred points each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/particle_system.h"
#include "engine/render/trail_renderer.h"

namespace {

using engine::Vec3;

// The values double as the benchmark's argument: each is passed to Arg below and cast back with
// Look(state.range(0)), so a new look needs a case in LookDef and an Arg of its own.
enum Look { Dust, Snow, Rain };

// Pool size, emission rate, lifetime and world space are shared by the three looks, so their
// timings differ by shape, motion and render mode rather than by particle count.
engine::ParticleSystemDef LookDef(Look look) {
    engine::ParticleSystemDef d;
    d.maxParticles = 2000;
    // Even at the shortest life of 3 s, 800 a second would keep 2,400 alive, above the cap of
    // 2,000.
    d.emission.rateOverTime = 800;  // more than lifetime allows: the pool stays full
    d.startLifetime = {3, 4};
    d.simulationSpace = engine::SimulationSpace::World;
    switch (look) {
        case Dust:
            d.startSpeed = {0.5f, 2.5f};
            d.startSize = {1.6f, 3.6f};
            d.gravityModifier = -0.03f;
            d.shape.angle = 25;
            d.shape.radius = 0.3f;
            d.colorOverLifetime.enabled = true;
            // Each key is alpha, then time as a share of life: up to 0.7 at 12 %, then fading to 0
            // at the end.
            d.colorOverLifetime.gradient.alphaKeys = {{0, 0}, {0.7f, 0.12f}, {0, 1}};
            d.sizeOverLifetime.enabled = true;
            d.sizeOverLifetime.curve = engine::Curve::Linear(0.4f, 1.6f);
            break;
        case Snow:
            // No launch speed: the fall and drift come from velocityOverLifetime and the noise
            // alone.
            d.startSpeed = 0;
            d.startSize = {0.12f, 0.3f};
            d.shape.shape = engine::EmitterShape::Box;
            d.shape.boxSize = {60, 1, 60};
            d.velocityOverLifetime.enabled = true;
            d.velocityOverLifetime.space = engine::SimulationSpace::World;
            d.velocityOverLifetime.x = {-1, 1};
            d.velocityOverLifetime.y = {-3.6f, -2.2f};
            d.noise.enabled = true;
            d.noise.strength = 0.9f;
            d.noise.frequency = 0.35f;
            break;
        case Rain:
            d.startSpeed = 0;
            d.startSize = 0.045f;
            d.shape.shape = engine::EmitterShape::Box;
            d.shape.boxSize = {90, 24, 90};
            d.velocityOverLifetime.enabled = true;
            d.velocityOverLifetime.space = engine::SimulationSpace::World;
            d.velocityOverLifetime.x = {2, 4};
            d.velocityOverLifetime.y = {-42, -34};
            d.render.mode = engine::ParticleRenderMode::StretchedBillboard;
            d.render.lengthScale = 10;
            d.render.speedScale = 0.05f;
            break;
    }
    return d;
}

void BM_Particles(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    // Frame(0) passes no time of its own; this fixed step moves the simulation, so the work per
    // frame doesn't depend on how fast the machine runs.
    e.time.fastClock = 1.0f / 60;
    engine::Node* node = e.CreateNode("Fx");
    auto* ps = node->AddComponent<engine::ParticleSystem>(LookDef(Look(state.range(0))));
    ps->material = std::make_shared<engine::Material>("Unlit");
    engine::CameraView view;
    view.position = {0, 2, -15};
    std::vector<engine::DrawItem> items;
    // Room set aside up front, and clear() keeps it, so the list's own growth stays out of the
    // allocation count.
    items.reserve(16);
    float x = 0;
    auto frame = [&] {
        x += 0.4f;  // the emitter rides along like a car at 24 m/s
        // The wrap at 200 m keeps the emitter near the camera; world-space particles already
        // emitted stay where they are when it jumps back.
        node->SetPosition({std::fmod(x, 200.0f), 0, 0});
        e.Frame(0);
        items.clear();
        ps->Collect(view, items);
    };
    // 400 frames are about 6.7 s: the pool fills in 2.5 s (2,000 / 800) and the longest life is 4
    // s, so particles are already dying and being replaced when counting starts.
    for (int i = 0; i < 400; ++i) frame();
    uint64_t allocs = engine::AllocationCount();
    int64_t live = 0;
    for (auto _ : state) {
        frame();
        live += ps->ParticleCount();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["particles"] = double(live) / double(state.iterations());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
}
BENCHMARK(BM_Particles)->Arg(Dust)->Arg(Snow)->Arg(Rain)->ArgName("look")->Unit(benchmark::kMicrosecond);

void BM_TyreTracks(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    e.time.fastClock = 1.0f / 60;
    engine::TrailDef d;
    d.time = 9;
    d.minVertexDistance = 0.5f;
    d.width = engine::Curve::Constant(0.34f);
    // The ribbon faces along the node's Z axis, which the 90 degree turn about X below makes
    // vertical, so the track lies flat on the ground.
    d.alignment = engine::TrailAlignment::TransformZ;
    d.color.colorKeys = {{{0.32f, 0.22f, 0.12f, 1}, 0}};
    d.color.alphaKeys = {{0, 0}, {0.55f, 0.05f}, {0, 1}};
    std::vector<engine::Node*> nodes;
    std::vector<engine::TrailRenderer*> trails;
    for (int i = 0; i < 4; ++i) {
        engine::Node* n = e.CreateNode("Track");
        n->SetEulerAngles({90, 0, 0});
        auto* t = n->AddComponent<engine::TrailRenderer>(d);
        t->material = std::make_shared<engine::Material>("Unlit");
        nodes.push_back(n);
        trails.push_back(t);
    }
    engine::CameraView view;
    view.position = {0, 3, -8};
    std::vector<engine::DrawItem> items;
    items.reserve(16);
    float a = 0;
    auto frame = [&] {
        // At radius 200 a frame covers 0.4 m, short of the 0.5 m minimum, so a point comes every
        // second frame: about 270 per track over 9 s.
        a += 0.002f;  // 24 m/s round a 200 m circle: a point about every other frame
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Radii of 200, 201.6, 203.2 and 204.8 m keep the four tracks side by side.
            float r = 200 + float(i) * 1.6f;
            nodes[i]->SetPosition({r * std::sin(a), 0, r * std::cos(a)});
        }
        e.Frame(0);
        items.clear();
        for (auto* t : trails) t->Collect(view, items);
    };
    for (int i = 0; i < 700; ++i) frame();  // past the 9 s a point lives
    uint64_t allocs = engine::AllocationCount();
    int64_t points = 0;
    for (auto _ : state) {
        frame();
        for (auto* t : trails) points += t->PointCount();
        benchmark::DoNotOptimize(items.data());
    }
    // Summed over the four tracks, so about 1,080 in the steady state.
    state.counters["points"] = double(points) / double(state.iterations());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
}
BENCHMARK(BM_TyreTracks)->Unit(benchmark::kMicrosecond);

}  // namespace
