// A race's worth of cars: 21 CarControllers (84 ray-cast wheels) on the fallback stage's ring, each
// driven by the autopilot's rule through its computer inputs, one 10 ms physics step per engine frame
// with no window or sound card. Once every car is under way it reports the physics step (the cars'
// steps, the wheels and the rigid-body world) and the whole frame (inputs, engine voices, dust, tracks
// and wheel visuals too): median and 95th percentile microseconds, and heap allocations per step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "vehicle/car_controller.h"
#include "vehicle/autopilot.h"
#include "vehicle/roster.h"

namespace {

constexpr int kCars = 21;
constexpr int kRing = 440;

// Drives its car by the autopilot's rule, as a computer driver writes its inputs each frame.
struct Pilot : engine::Component {
    CarController* car = nullptr;
    int idx = 0;
    void Update() override {
        Autopilot::Pilot p = Autopilot::Steer(*RoutePath::Instance, *car, idx);
        car->aiSteer = p.steer;
        car->aiThrottle = p.gas ? 1.0f : (p.brake ? -1.0f : 0.0f);
    }
};

using Clock = std::chrono::steady_clock;

// Made before any car, so its FixedUpdate is the first of each step: the step's start.
struct StepStart : engine::Component {
    Clock::time_point at;
    uint64_t allocs = 0;
    void FixedUpdate() override {
        at = Clock::now();
        allocs = engine::AllocationCount();
    }
};

struct RingScene {
    engine::Engine e;
    std::vector<CarController*> cars;
    StepStart* start = nullptr;
    double stepMicros = 0;
    uint64_t stepAllocs = 0;

    RingScene() {
        GameSettings::Quality = 1;
        // The game always has its main camera; the sound device's listener looks for it.
        engine::Node* cam = e.CreateNode("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<engine::Camera>();
        start = e.CreateNode("StepClock")->AddComponent<StepStart>();
        // The step's end: after the physics world's own hook.
        e.Get<engine::PhysicsWorld>();
        e.Hooks().fixedStep.push_back([this](float) {
            stepMicros = std::chrono::duration<double, std::micro>(Clock::now() - start->at).count();
            stepAllocs += engine::AllocationCount() - start->allocs;
        });
        engine::Node* ground = e.CreateNode("TestGround");
        ground->SetLocalScale({400, 1, 400});
        ground->AddComponent<engine::MeshCollider>()->SetMesh(
            {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
        auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
        for (int i = 0; i < kRing; ++i) {
            double a = 2 * 3.14159265358979323846 * i / kRing;
            route->points.push_back({float(400 + 280 * std::cos(a)), 0, float(400 + 280 * std::sin(a))});
        }
        // A grid of three abreast, two route points apart, every car of the catalogue and some twice.
        for (int i = 0; i < kCars; ++i) {
            int at = (i / 3) * 3;
            engine::Vec3 t = route->Tangent(at), side = glm::cross(engine::kUp, t);
            engine::Vec3 p = route->Point(at) + side * (float(i % 3) - 1) * 4.0f;
            CarController* c = CarController::Create(CarController::Mode::AI,
                                                     Roster::All[size_t(i) % Roster::All.size()], 0);
            c->Respawn(p, engine::LookRotation(t));
            c->inputEnabled = true;
            c->GetNode().AddComponent<Pilot>()->car = c;
            cars.push_back(c);
        }
    }
};

void BM_CarRaceStep(benchmark::State& state) {
    engine::Log::SetConsole(false);
    RingScene scene;
    engine::Engine& e = scene.e;
    e.time.fastClock = 0.01f;                   // every frame is exactly one physics step
    for (int i = 0; i < 1500; ++i) e.Frame(0);  // off the grid and up to speed

    std::vector<double> micros, steps;
    micros.reserve(1 << 20);
    steps.reserve(1 << 20);
    uint64_t allocs = engine::AllocationCount();
    scene.stepAllocs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        e.Frame(0);
        auto t1 = Clock::now();
        double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
        if (micros.size() < micros.capacity()) {
            micros.push_back(us);
            steps.push_back(scene.stepMicros);
        }
        state.SetIterationTime(scene.stepMicros * 1e-6);
    }
    uint64_t made = engine::AllocationCount() - allocs;

    std::sort(micros.begin(), micros.end());
    std::sort(steps.begin(), steps.end());
    int grounded = 0, moving = 0, respawns = 0;
    float slowest = 1e9f;
    for (CarController* c : scene.cars) {
        grounded += c->GroundedNow();
        moving += c->SpeedKmh() > 20 ? 1 : 0;
        respawns += c->Respawns() - 1;  // the grid placement is the first
        slowest = std::min(slowest, c->SpeedKmh());
    }
    double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["step_median_us"] = steps.empty() ? 0 : steps[steps.size() / 2];
    state.counters["step_p95_us"] = steps.empty() ? 0 : steps[steps.size() * 95 / 100];
    state.counters["step_allocs"] = double(scene.stepAllocs) / n;
    state.counters["frame_median_us"] = micros.empty() ? 0 : micros[micros.size() / 2];
    state.counters["frame_p95_us"] = micros.empty() ? 0 : micros[micros.size() * 95 / 100];
    state.counters["frame_allocs"] = double(made) / n;
    state.counters["wheels_grounded"] = grounded;
    state.counters["cars_moving"] = moving;
    state.counters["slowest_kmh"] = slowest;
    state.counters["respawns"] = respawns;
}
BENCHMARK(BM_CarRaceStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(6000);

}  // namespace
