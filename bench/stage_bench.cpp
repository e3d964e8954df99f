// The generated stages: how long each takes to load (file read and every build frame, median of five
// loads), and what one frame costs from a camera on the grid: triangles drawn (shadow passes
// included), draw calls and frame time at each of the three qualities, 1280 x 720 offscreen.
// KARVELO_BENCH_PICTURES=DIR also writes each stage's grid view there as a PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/terrain.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "engine/render/terrain_renderer.h"
#include "game/game_settings.h"
#include "race/route_path.h"
#include "world/stage_file.h"
#include "world/stages.h"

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

// A camera on the grid: behind and above the back car of a six-car grid, looking down the road.
void GridCamera(engine::Node* cam) {
    RoutePath* r = RoutePath::Instance;
    engine::Vec3 p = r->Point(-6) + 3.5f * glm::cross(engine::kUp, r->Tangent(-6));
    engine::Vec3 t = r->Tangent(-6);
    cam->SetPosition(p - 6.0f * t + engine::Vec3(0, 2.4f, 0));
    cam->LookAt(p + 20.0f * t + engine::Vec3(0, 1, 0));
}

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
    engine::Node* cam = e.CreateNode("Main Camera");
    cam->SetTag("MainCamera");
    auto* camera = cam->AddComponent<engine::Camera>();
    camera->farClip = 2500;
    e.MakePersistent(cam);
    if (!LoadStage(e, def)) {
        state.SkipWithError("the stage does not load: build the stages first");
        return;
    }
    GameSettings::ResetFields();
    GameSettings::Quality = quality;
    GameSettings::Apply();
    GridCamera(cam);
    for (int i = 0; i < 3; ++i) {
        e.Frame(1.0f / 60);
        backend->Present(e, nullptr);
    }
    auto& rs = e.Get<engine::RenderSystem>();
    std::vector<uint8_t> sync;
    for (auto _ : state) {
        e.Frame(1.0f / 60);
        backend->Present(e, nullptr);
        rs.ReadPixels(nullptr, sync, false);  // waits for the frame to finish
    }
    state.counters["triangles"] = rs.Stats().triangles;
    state.counters["draw_calls"] = rs.Stats().drawCalls;
    state.counters["shadow_draws"] = rs.Stats().shadowDrawCalls;
    state.counters["shadow_triangles"] = rs.Stats().shadowTriangles;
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
