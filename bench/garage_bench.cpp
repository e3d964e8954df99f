// A steady frame of the garage at 1920 x 1080 drawn offscreen: the hall with the showcase car on its
// turntable behind the garage screen, at quality 0 and 2; it should allocate nothing. The whole
// game's garage frame against a race frame is bench/garage_frame.sh. KARVELO_BENCH_PICTURES=DIR
// keeps the frames as PNGs.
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
#include "ui/garage/garage_set.h"
#include "ui/menu/menu_ui.h"
#include "vehicle/car_controller.h"
#include "vehicle/roster.h"
#include "world/time_of_day.h"

namespace {

void BM_GarageSteadyFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const int quality = int(state.range(0));
    engine::Engine e;
    std::unique_ptr<engine::Backend> backend = engine::MakeOffscreenBackend(e, 1920, 1080, false);
    if (!backend) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    GameSettings::ResetFields();
    GameSettings::Quality = quality;
    GameSettings::Apply(false);
    TimeOfDay::At(2).Apply(e);
    Profile::SetPlayerName("KEDİ");
    e.prefs.SetInt("howto.seen", 1);

    engine::Node* camNode = e.CreateNode("Main Camera");
    camNode->SetTag("MainCamera");
    auto* cam = camNode->AddComponent<engine::Camera>();
    cam->fieldOfView = 42;
    GarageSet* set = GarageSet::Create();
    MenuUI* m = MenuUI::Create();
    engine::Weak<CarController> car;
    m->onScreenChanged = [set](const std::string& s) {
        if (s == "garage")
            set->Enter();
        else
            set->Exit();
    };
    m->onShowcase = [&](const CarDef& def, int livery) {
        if (CarController* old = car.Get()) e.Destroy(&old->GetNode());
        CarController* c = CarController::Create(CarController::Mode::Showcase, def, livery);
        c->GetNode().SetPositionAndRotation(set->carSpot.Get()->Position(),
                                            engine::AngleAxis(GarageSet::CarYaw, engine::kUp));
        car = c;
    };
    m->ShowGarage();
    float orbit = 0;
    std::vector<uint8_t> pixels;
    auto frame = [&] {
        // The menu camera's round in the garage: 14 degrees a second, 8.2 m out, 2.2 m up.
        orbit += 14.0f / 60;
        const engine::Vec3 target = set->carSpot.Get()->Position() + engine::Vec3(0, 1, 0);
        camNode->SetPosition(target + engine::AngleAxis(orbit, engine::kUp) * engine::Vec3(0, 0, -8.2f) +
                             engine::Vec3(0, 2.2f, 0));
        camNode->LookAt(target);
        e.Frame(1.0f / 60);
        backend->Present(e, nullptr);
        e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false);
    };
    for (int i = 0; i < 30; ++i) frame();  // past the fade-in and the first layout
    const uint64_t allocs = engine::AllocationCount();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
    state.counters["draw_calls"] = e.Get<engine::RenderSystem>().Stats().drawCalls;
    if (const char* dir = std::getenv("KARVELO_BENCH_PICTURES"))
        engine::CaptureScreen(e, std::string(dir) + "/garage_q" + std::to_string(quality) + ".png");
    for (size_t i = 0; i < e.StartScene().RootCount(); ++i) e.Destroy(e.StartScene().Root(i));
    e.Frame(1.0f / 60);
}
BENCHMARK(BM_GarageSteadyFrame)->ArgName("q")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
