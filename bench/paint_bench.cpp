// What recolouring one car body costs: its texture run once through the "RallyHue" material into its
// render texture with mips, as every change of livery or paint does, drawn for real offscreen. The
// atlas side is the generated bodies' own (256) or a 1024 stand-in for a detailed body. The median
// of the repetitions is the figure to read; the read-back of the result waits for the GPU.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "vehicle/car_controller.h"
#include "vehicle/roster.h"

namespace {

void BM_PaintBody(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const int side = int(state.range(0));
    const bool livery = state.range(1) != 0;
    engine::Engine e;
    auto backend = engine::MakeOffscreenBackend(e, 64, 64, false);
    if (!backend) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    CarController* car = CarController::Create(CarController::Mode::Player, Roster::Get("Dakar"), 0);
    if (!car->body.atlas) {
        state.SkipWithError("no body model: is the build's assets folder there?");
        return;
    }
    if (side != car->body.atlas->Width()) {
        // The same atlas, scaled up by repeating each texel: same colours, more pixels.
        const engine::Texture& own = *car->body.atlas;
        auto big = std::make_shared<engine::Texture>(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                big->SetPixel(x, y, own.GetPixel(x * own.Width() / side, y * own.Height() / side));
        big->Apply();
        car->body.atlas = big;
    }
    auto& rs = e.Get<engine::RenderSystem>();
    std::vector<uint8_t> sync;
    int k = 0;
    auto paint = [&] {
        if (livery) car->SetLivery(1 + k % 5);
        else car->SetPaint(k % 11, k % 6);
        ++k;
        rs.ReadPixels(car->body.liveryRt.get(), sync, true);
    };
    for (int i = 0; i < 3; ++i) paint();  // shader compiled, textures uploaded
    for (auto _ : state) paint();
    state.counters["side"] = side;
}
BENCHMARK(BM_PaintBody)
    ->ArgNames({"side", "livery"})
    ->Args({256, 1})
    ->Args({256, 0})
    ->Args({1024, 0})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->MinTime(0.3);

}  // namespace
