// The generated stages: how long each takes to load (file read and every build frame, median of five
// loads), and what a race frame costs from the chase camera with ten cars on the grid: triangles drawn
// (shadow passes included, and apart), draw calls, frame time and the slowest frame at each of the
// three qualities, 1280 x 720 offscreen (the median frame and the slowest), with every program and draw
// state warmed up at load as the game does, and the CPU time of every thread (the software rasteriser's
// included) a frame takes, which a busy machine changes less than the wall time. At the end a table of
// the quality-2 frames per stage.
// KARVELO_BENCH_PICTURES=DIR also writes each stage's grid view there as a PNG.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/terrain.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "engine/render/terrain_renderer.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "world/stage_file.h"
#include "world/stages.h"
#include "tests/support/stage_race.h"
#include "world/time_of_day.h"

namespace {

// Loads the stage as the game does: asked whether it exists, then built a frame at a time.
engine::Scene* LoadStage(engine::Engine& e, const StageDef& def, int* frames = nullptr) {
    std::string name = def.SceneName();
    if (!e.CanLoadScene(name)) return nullptr;
    engine::SceneOp op = e.LoadSceneAdditive(name);
    int n = 0;
    while (!op.Done() && n < 1000) {
        e.Frame(1.0f / 60);
        ++n;
    }
    if (frames) *frames = n;
    if (op.Failed()) return nullptr;
    engine::Scene* s = e.SceneByHandle(op.SceneHandle());
    e.SetActiveScene(s);
    return s;
}

// The quality-2 frame of each stage, printed as one table when the benchmarks are done.
struct FrameRow {
    std::string id;
    double triangles = 0, drawCalls = 0, medianMs = 0, worstMs = 0, cpuMs = 0;
};
struct FrameTable {
    std::vector<FrameRow> rows;
    void Put(FrameRow row) {
        for (FrameRow& r : rows)
            if (r.id == row.id) {
                r = std::move(row);
                return;
            }
        rows.push_back(std::move(row));
    }
    ~FrameTable() {
        if (rows.empty()) return;
        std::printf("\nStage frames at quality 2, 1280 x 720, ten cars on the grid:\n");
        std::printf("| stage | triangles | draw calls | median ms | worst ms | cpu ms, all threads |\n"
                    "|---|---|---|---|---|---|\n");
        for (const FrameRow& r : rows)
            std::printf("| %s | %.0f | %.0f | %.1f | %.1f | %.1f |\n", r.id.c_str(), r.triangles, r.drawCalls,
                        r.medianMs, r.worstMs, r.cpuMs);
    }
};
double ProcessCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

FrameTable& Table() {
    static FrameTable t;
    return t;
}

void BM_StageLoad(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const StageDef& def = Stages::At(int(state.range(0)));
    state.SetLabel(std::string(def.id));
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<engine::Engine>();
        StageFiles::Register(*e);
        StageFiles::ForgetCache();  // the file is read and checked again, as on a first load
        state.ResumeTiming();
        if (!LoadStage(*e, def, &frames)) {
            state.SkipWithError("the stage does not load: build the stages first");
            return;
        }
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_StageLoad)
    ->DenseRange(0, Stages::Count - 1)
    ->ArgName("stage")
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_StageFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const StageDef& def = Stages::At(int(state.range(0)));
    int quality = int(state.range(1));
    state.SetLabel(std::string(def.id));
    engine::Engine e;
    auto backend = engine::MakeOffscreenBackend(e, 1280, 720, false);
    if (!backend) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    StageFiles::Register(e);
    e.time.fastClock = 1.0f / 60;  // the chase camera settles the same way on every run
    engine::Node* cam = stage_test::MainCamera(e);
    if (!LoadStage(e, def)) {
        state.SkipWithError("the stage does not load: build the stages first");
        return;
    }
    GameSettings::ResetFields();
    GameSettings::Quality = quality;
    GameSettings::Apply(TimeOfDay::NightNow);
    // Ten cars on the grid, held by the countdown, the chase camera behind the player's car.
    stage_test::StartRace(e, cam, 9);
    auto& rs = e.Get<engine::RenderSystem>();
    rs.WarmUp();  // drawn by the first frame presented, before the measured ones
    e.Frame(1.0f / 60);
    backend->Present(e, nullptr);
    for (int i = 0; i < 60; ++i) e.Frame(1.0f / 60);
    std::vector<uint8_t> sync;
    std::vector<double> times;
    times.reserve(size_t(state.max_iterations));
    const double cpu0 = ProcessCpuMs();
    // Averaged over the frames, since the mirror draws on every second one.
    double triangles = 0, shadowTriangles = 0, drawCalls = 0, shadowDraws = 0, frames = 0, worst = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        e.Frame(1.0f / 60);
        backend->Present(e, nullptr);
        rs.ReadPixels(nullptr, sync, false);  // waits for the frame to finish
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, ms);
        times.push_back(ms);
        triangles += rs.Stats().triangles;
        shadowTriangles += rs.Stats().shadowTriangles;
        drawCalls += rs.Stats().drawCalls;
        shadowDraws += rs.Stats().shadowDrawCalls;
        ++frames;
    }
    const double cpuPerFrame = (ProcessCpuMs() - cpu0) / frames;
    state.counters["cpu_ms_all_threads"] = cpuPerFrame;
    state.counters["triangles"] = triangles / frames;
    state.counters["shadow_triangles"] = shadowTriangles / frames;
    state.counters["draw_calls"] = drawCalls / frames;
    state.counters["worst_ms"] = worst;  // the slowest frame: the aim is none over 33 ms
    std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["cold_draws"] = rs.ColdDrawsSinceWarmUp();  // states the warm-up missed
    if (quality == 2) Table().Put({std::string(def.id), triangles / frames, drawCalls / frames, median, worst, cpuPerFrame});
    state.counters["shadow_draws"] = shadowDraws / frames;
    if (engine::Terrain* t = engine::Terrain::Active())
        if (auto* tr = t->GetNode().GetComponent<engine::TerrainRenderer>())
            state.counters["terrain_all_chunks"] = double(tr->LastTriangles());
    if (const char* dir = std::getenv("KARVELO_BENCH_PICTURES"))
        engine::CaptureScreen(e, std::string(dir) + "/stage_" + std::string(def.id) + "_grid_q" +
                                     std::to_string(quality) + ".png");
}
BENCHMARK(BM_StageFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, Stages::Count - 1, 1), {0, 1, 2}})
    ->ArgNames({"stage", "q"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
