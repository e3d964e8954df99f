// A whole race with no window or sound card: 21 cars (20 computer drivers and the player's car on the
// autopilot) over two laps of the fallback stage's ring, on the fast clock, until the player finishes.
// Reports simulated race seconds per wall-clock second and per CPU second, the peak resident memory of
// the process, and heap allocations per frame once the race is under way.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/render/trail_renderer.h"
#include "common/game_settings.h"
#include "race/race_manager.h"
#include "common/route_path.h"

namespace {

constexpr int kRing = 440;
constexpr float kFrame = 0.0166f;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// state.range(0) = 0: the race as the game runs it; 1: the cars' dust and tyre tracks switched off, to
// show what the race costs without the effects nobody sees headless.
void BM_RaceTwoLaps21Cars(benchmark::State& state) {
    const bool noEffects = state.range(0) == 1;
    engine::Log::SetConsole(false);
    GameSettings::ResetFields();
    for (auto _ : state) {
        engine::Engine e;
        e.time.fastClock = kFrame;
        // The game always has its main camera; the sound device's listener looks for it.
        engine::Node* cam = e.CreateNode("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<engine::Camera>();
        engine::Node* ground = e.CreateNode("TestGround");
        ground->SetLocalScale({400, 1, 400});
        ground->AddComponent<engine::MeshCollider>()->SetMesh(
            {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
        auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
        for (int i = 0; i < kRing; ++i) {
            double a = 2 * 3.14159265358979323846 * i / kRing;
            route->points.push_back({float(400 + 280 * std::cos(a)), 0, float(400 + 280 * std::sin(a))});
        }
        route->worldSize = 800;

        auto cfg = std::make_shared<RaceConfig>();
        cfg->aiCount = 20;
        cfg->laps = 2;
        auto* race = e.CreateNode("Race")->AddComponent<RaceManager>();
        race->autopilot = true;
        race->Begin(cfg, nullptr);
        if (noEffects) {
            for (RaceManager::Racer& r : race->racers) {
                CarController* c = r.car.Get();
                for (int i = 0; i < 2; ++i) {
                    if (engine::ParticleSystem* d = c->Dust(i)) d->SetEnabled(false);
                    if (engine::TrailRenderer* t = c->Trail(i)) t->SetEnabled(false);
                }
            }
        }

        auto wall0 = std::chrono::steady_clock::now();
        double cpu0 = CpuSeconds();
        uint64_t frames = 0, steadyFrames = 0, steadyAllocs = 0;
        while (!race->IsFinished() && frames < 60000) {
            uint64_t before = engine::AllocationCount();
            e.Frame(0);
            ++frames;
            // Off the grid and spread out: every frame from here on is the steady state.
            if (race->time > 20) {
                steadyAllocs += engine::AllocationCount() - before;
                ++steadyFrames;
            }
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        double cpu = CpuSeconds() - cpu0;
        double simulated = double(frames) * kFrame;
        state.SetIterationTime(wall);

        int finished = 0;
        for (const RaceManager::Racer& r : race->racers) finished += r.finished ? 1 : 0;
        state.counters["race_s"] = race->time;
        state.counters["simulated_s"] = simulated;
        state.counters["sim_s_per_wall_s"] = simulated / wall;
        state.counters["sim_s_per_cpu_s"] = simulated / cpu;
        state.counters["peak_rss_MB"] = PeakMegabytes();
        state.counters["steady_allocs_per_frame"] =
            steadyFrames ? double(steadyAllocs) / double(steadyFrames) : 0;
        state.counters["cars_finished"] = finished;
        state.counters["player_place"] = race->PlayerPosition();
    }
}
BENCHMARK(BM_RaceTwoLaps21Cars)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
