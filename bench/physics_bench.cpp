// A race's physics load: 21 test chassis (84 ray-cast wheels) driving on a 1024 x 1024 height grid among
// 500 static box props, one 10 ms step per engine frame. Reports the median time per step and the heap
// allocations per step once the race is under way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/terrain.h"
#include "tests/support/test_chassis.h"

namespace {

constexpr int kGrid = 1024;
constexpr float kWorld = 2400;
constexpr int kCars = 21;
constexpr int kProps = 500;

float Hills(float x, float z) {
    return 40 + 6 * std::sin(x / 60) * std::cos(z / 80) + 3 * std::sin((x + z) / 23) + 1.5f * std::cos(x / 9);
}

// Holds a cruising speed and steers in a wide circle, as a computer driver's inputs would each step;
// a car stuck on a prop or on its roof for two seconds goes back to its start, as the game's recovery
// would put it back on the road.
struct Cruise : engine::Component {
    TestChassis car;
    float steer = 0;
    engine::Vec3 start{0};
    float stuck = 0;
    int respawns = 0;
    void FixedUpdate() override {
        float v = car.ForwardSpeed();
        car.Drive(v < 22 ? 700.0f : 0.0f, v > 26 ? 1500.0f : 0.0f, steer);
        stuck = (v < 3 || car.body->Up().y < 0.3f) ? stuck + 0.01f : 0.0f;
        if (stuck > 2) {
            stuck = 0;
            ++respawns;
            car.body->SetVelocity(engine::Vec3(0));
            car.body->SetAngularVelocity(engine::Vec3(0));
            car.body->SetRotation(engine::Identity());
            car.body->SetPosition(start);
        }
    }
};

struct RaceScene {
    engine::Engine e;
    engine::Terrain* terrain = nullptr;
    std::vector<Cruise*> drivers;

    RaceScene() {
        engine::Node* tn = e.CreateNode("Terrain");
        tn->SetPosition({-kWorld / 2, 0, -kWorld / 2});
        terrain = tn->AddComponent<engine::Terrain>();
        terrain->SetSize(kWorld, kWorld, 100);
        std::vector<float> h(size_t(kGrid) * kGrid);
        float cell = kWorld / float(kGrid - 1);
        for (int z = 0; z < kGrid; ++z)
            for (int x = 0; x < kGrid; ++x)
                h[size_t(z) * kGrid + size_t(x)] =
                    Hills(float(x) * cell - kWorld / 2, float(z) * cell - kWorld / 2);
        terrain->SetHeightsMetres(h, kGrid);
        tn->AddComponent<engine::TerrainCollider>();

        // Props over the middle of the map, where the cars are, and further out.
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> near(-300, 300), far(-1150, 1150), size(1, 4);
        engine::Node* props = e.CreateNode("Props");
        for (int i = 0; i < kProps; ++i) {
            float x = i % 2 ? near(rng) : far(rng), z = i % 2 ? near(rng) : far(rng);
            float s = size(rng);
            engine::Node* p = e.CreateNode("Prop", props);
            p->SetPosition({x, terrain->HeightAt(x, z) + s / 2 - 0.2f, z});
            p->SetEulerAngles({0, float(i * 37 % 360), 0});
            p->AddComponent<engine::BoxCollider>(engine::Vec3(s, s, s));
        }

        // Cars on a grid near the middle, each circling at its own radius.
        for (int i = 0; i < kCars; ++i) {
            float x = float(i % 7) * 14 - 42, z = float(i / 7) * 30 - 30;
            TestChassis car = TestChassis::Make(e, {x, terrain->HeightAt(x, z) + 0.8f, z}, {}, "Car");
            auto* d = car.root->AddComponent<Cruise>();
            d->car = car;
            d->steer = 1.5f + 0.5f * float(i % 5);  // circles of 46 to 107 m: within the tyres' grip
            d->start = car.root->Position();
            drivers.push_back(d);
        }
    }
};

void BM_PhysicsRaceStep(benchmark::State& state) {
    engine::Log::SetConsole(false);
    RaceScene scene;
    engine::Engine& e = scene.e;
    e.time.fastClock = 0.01f;                  // every frame is exactly one physics step
    for (int i = 0; i < 300; ++i) e.Frame(0);  // off the grid and up to speed

    std::vector<double> micros;
    micros.reserve(1 << 20);
    uint64_t allocs = engine::AllocationCount();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        e.Frame(0);
        auto t1 = std::chrono::steady_clock::now();
        double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
        if (micros.size() < micros.capacity()) micros.push_back(us);
        state.SetIterationTime(us * 1e-6);
    }
    uint64_t made = engine::AllocationCount() - allocs;

    std::sort(micros.begin(), micros.end());
    int grounded = 0, moving = 0, respawns = 0;
    for (Cruise* d : scene.drivers) {
        grounded += d->car.Grounded();
        moving += d->car.ForwardSpeed() > 5 ? 1 : 0;
        respawns += d->respawns;
    }
    state.counters["respawns"] = respawns;
    state.counters["median_us"] = micros.empty() ? 0 : micros[micros.size() / 2];
    state.counters["p95_us"] = micros.empty() ? 0 : micros[micros.size() * 95 / 100];
    state.counters["allocs_per_step"] = double(made) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["wheels_grounded"] = grounded;
    state.counters["cars_moving"] = moving;
    state.counters["bodies"] = double(e.Get<engine::PhysicsWorld>().BodyCount());
    state.counters["colliders"] = double(e.Get<engine::PhysicsWorld>().ColliderCount());
}
BENCHMARK(BM_PhysicsRaceStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(12000);

// What one ground probe costs on the same map (the camera and respawns use it).
void BM_PhysicsDownRay(benchmark::State& state) {
    engine::Log::SetConsole(false);
    RaceScene scene;
    auto& world = scene.e.Get<engine::PhysicsWorld>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1100, 1100);
    std::vector<engine::Vec3> at(4096);
    for (auto& p : at) p = {u(rng), 300, u(rng)};
    size_t i = 0, hits = 0;
    engine::RayHit hit;
    for (auto _ : state) {
        const engine::Vec3& p = at[i++ & 4095];
        hits += world.Raycast(p, {0, -1, 0}, 600, hit);
    }
    state.counters["hit_ratio"] = double(hits) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_PhysicsDownRay)->Unit(benchmark::kMicrosecond);

}  // namespace
