// The start-up intro's costs: painting its artwork and building its canvas, one frame of it drawn
// offscreen at 1280 x 720 at several moments of its timeline (beside the same frame without it), and
// the first stage load from start-up to the menu with and without the intro over it.
// KARVELO_BENCH_PICTURES=DIR keeps each measured intro frame as a PNG.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "engine/core/alloc_count.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "ui/intro/intro_ui.h"

namespace {

constexpr int W = 1280, H = 720;

void BM_IntroBuild(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    e.Get<engine::UiSystem>().SetScreenSize(W, H);
    for (auto _ : state) {
        IntroUI* intro = e.CreateNode("Intro")->AddComponent<IntroUI>();
        state.PauseTiming();
        e.Destroy(&intro->GetNode());
        e.Frame(1.0f / 60);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IntroBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// A frame at the moment range(0) / 10 s of the intro (0: no intro, the bare clear and read-back),
// drawn and read back offscreen. The clock is held at that moment, so each iteration is one frame of
// it, dust and streaks moving on as they would.
void BM_IntroFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    std::unique_ptr<engine::Backend> backend = engine::MakeOffscreenBackend(e, W, H, false);
    if (!backend) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    e.quality.antiAliasing = 0;
    auto* cam = e.CreateNode("Cam")->AddComponent<engine::Camera>();
    cam->clear = engine::ClearMode::SolidColor;
    const float moment = float(state.range(0)) / 10;
    IntroUI* intro = moment > 0 ? e.CreateNode("Intro")->AddComponent<IntroUI>() : nullptr;
    std::vector<uint8_t> pixels;
    auto frame = [&] {
        if (intro) intro->t = moment - 1.0f / 60;
        e.Frame(1.0f / 60);
        backend->Present(e, nullptr);
        e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false);
    };
    for (int i = 0; i < 30; ++i) frame();  // dust and grains at their usual numbers
    const uint64_t allocs = engine::AllocationCount();
    for (auto _ : state) frame();
    if (intro && intro->GetCanvas()) state.counters["draw_calls"] = intro->GetCanvas()->DrawCalls();
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
    if (const char* dir = std::getenv("KARVELO_BENCH_PICTURES"); dir && intro) {
        e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, true);
        engine::WritePng(std::string(dir) + "/intro_" + std::to_string(state.range(0)) + ".png", W, H, 4,
                         pixels);
    }
    for (size_t i = 0; i < e.StartScene().RootCount(); ++i) e.Destroy(e.StartScene().Root(i));
    e.Frame(1.0f / 60);
}
BENCHMARK(BM_IntroFrame)->Arg(0)->Arg(5)->Arg(20)->Arg(40)->Arg(55)->Unit(benchmark::kMillisecond);

// Start-up to the menu on the backdrop stage, every frame drawn at 1280 x 720 on the wall clock:
// range(0) 1 with the intro over it, 0 without. Each run starts a fresh season, whose first stage (the
// backdrop, named in the label) is drawn by lot; the flat ring stands in without the built stages.
// Counters: the frames the load took and the seconds to the menu.
void BM_FirstLoad(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const bool withIntro = state.range(0) != 0;
    double seconds = 0;
    int frames = 0;
    std::string stage;
    for (auto _ : state) {
        engine::Args::Set({"-noads"});
        GameSettings::ResetFields();
        IntroUI::Suppressed = !withIntro;
        auto e = std::make_unique<engine::Engine>();
        std::unique_ptr<engine::Backend> backend = engine::MakeOffscreenBackend(*e, W, H, false);
        if (!backend) {
            state.SkipWithError("no offscreen GL");
            return;
        }
        e->quality.simulateUnseenEffects = true;
        const auto began = std::chrono::steady_clock::now();
        auto last = began;
        GameBootstrap::Init(*e);
        frames = 0;
        while (!(GameFlow::Instance && GameFlow::Instance->InMenu()) && frames < 3000) {
            const auto now = std::chrono::steady_clock::now();
            e->Frame(std::chrono::duration<float>(now - last).count());
            last = now;
            backend->Present(*e, nullptr);
            ++frames;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (withIntro && !IntroUI::Showing) state.SkipWithError("the intro did not show");
        if (GameFlow::Instance) stage = GameFlow::Instance->loadedStage.value_or("none");
        state.PauseTiming();
        for (size_t i = 0; i < e->StartScene().RootCount(); ++i) e->Destroy(e->StartScene().Root(i));
        e->Frame(1.0f / 60);
        e.reset();
        backend.reset();
        state.ResumeTiming();
    }
    IntroUI::Suppressed = false;
    engine::Args::Set(std::vector<std::string>{});
    state.SetLabel(std::string(withIntro ? "with intro, stage " : "without intro, stage ") + stage);
    state.counters["frames"] = frames;
    state.counters["seconds"] = seconds;
}
BENCHMARK(BM_FirstLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace
