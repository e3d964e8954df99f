// The menus' costs: building the shell with all seventeen panels (aim: under 100 ms), showing a
// screen with its refresh (under 5 ms), and a steady menu frame at 1920 x 1080 drawn offscreen, which
// should allocate nothing. KARVELO_BENCH_PICTURES=DIR keeps the frame as a PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "progress/profile.h"
#include "ui/menu/menu_ui.h"

namespace {

struct Headless {
    engine::Engine e;
    Headless() {
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        e.Get<engine::UiSystem>().SetScreenSize(1920, 1080);
        Profile::SetPlayerName("KEDİ");
        e.prefs.SetInt("howto.seen", 1);
    }
};

void BM_MenuBuildAllPanels(benchmark::State& state) {
    Headless h;
    h.e.Destroy(&MenuUI::Create()->GetNode());  // the kit's sprites are painted once a run
    h.e.Frame(1.0f / 60);
    for (auto _ : state) {
        MenuUI* m = MenuUI::Create();
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        h.e.Destroy(&m->GetNode());
        h.e.Frame(1.0f / 60);
        state.ResumeTiming();
    }
    state.SetLabel("17 panels");
}
BENCHMARK(BM_MenuBuildAllPanels)->Unit(benchmark::kMillisecond);

// The same, then the main menu shown and laid out once (its texts shaped), as at start-up.
void BM_MenuBuildAndFirstMain(benchmark::State& state) {
    Headless h;
    h.e.Destroy(&MenuUI::Create()->GetNode());
    h.e.Frame(1.0f / 60);
    for (auto _ : state) {
        MenuUI* m = MenuUI::Create();
        m->ShowMain();
        h.e.Frame(1.0f / 60);
        state.PauseTiming();
        h.e.Destroy(&m->GetNode());
        h.e.Frame(1.0f / 60);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuBuildAndFirstMain)->Unit(benchmark::kMillisecond);

// Show with its refresh, and the first layout of the screen shown, alternating two screens.
void BM_MenuShowWithRefresh(benchmark::State& state) {
    Headless h;
    MenuUI* m = MenuUI::Create();
    m->ShowFree();
    m->ShowMain();
    h.e.Frame(1.0f / 60);
    bool free = false;
    for (auto _ : state) {
        free = !free;
        if (free)
            m->ShowFree();
        else
            m->ShowMain();
        h.e.Frame(1.0f / 60);
    }
}
BENCHMARK(BM_MenuShowWithRefresh)->Unit(benchmark::kMillisecond);

// A steady frame of the main menu drawn offscreen at 1920 x 1080.
void BM_MenuSteadyFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    std::unique_ptr<engine::Backend> backend = engine::MakeOffscreenBackend(e, 1920, 1080, false);
    if (!backend) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    GameSettings::ResetFields();
    Profile::SetPlayerName("KEDİ");
    e.prefs.SetInt("howto.seen", 1);
    e.quality.antiAliasing = 0;
    auto* cam = e.CreateNode("Cam")->AddComponent<engine::Camera>();
    cam->clear = engine::ClearMode::SolidColor;
    cam->background = {0.1f, 0.12f, 0.16f, 1};
    MenuUI* m = MenuUI::Create();
    m->ShowMain();
    std::vector<uint8_t> pixels;
    auto frame = [&] {
        e.Frame(1.0f / 60);
        backend->Present(e, nullptr);
        e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false);
    };
    for (int i = 0; i < 30; ++i) frame();  // past the fade-in
    const uint64_t allocs = engine::AllocationCount();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
    if (const char* dir = std::getenv("KARVELO_BENCH_PICTURES")) {
        e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, true);
        engine::WritePng(std::string(dir) + "/menu_main.png", 1920, 1080, 4, pixels);
    }
}
BENCHMARK(BM_MenuSteadyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
