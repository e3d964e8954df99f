// The UI's costs: building and laying out 2,000 nodes (cards, icons, labels and bars), a steady frame
// over them, moving all of them, and a full 1920 x 1080 screen of Japanese text laid out and drawn
// offscreen. KARVELO_BENCH_PICTURES=DIR also keeps the text screen as a PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "ui/ui_kit.h"

namespace {

using engine::Vec2;

constexpr int kRows = 500;  // four nodes each

// 2,000 nodes under one list: a sliced card per row holding an icon, a label and a filled bar.
engine::Node* BuildList(engine::Node* canvas) {
    engine::Node* list = &UiKit::Rect(canvas, "List", {0.5f, 1}, {0, 0}, {1800, 0})->GetNode();
    for (int i = 0; i < kRows; ++i) {
        const float x = float(i % 10) * 180 - 900, y = -float(i / 10) * 110;
        engine::Image* card = UiKit::Img(list, "Row", {0.5f, 1}, {x + 90, y}, {170, 100}, UiKit::PanelColor,
                                         UiKit::Rounded(), true);
        card->type = engine::ImageType::Sliced;
        engine::Node* c = &card->GetNode();
        UiKit::Img(c, "Icon", {0, 0.5f}, {8, 0}, {40, 40}, UiKit::Accent, UiKit::Circle());
        UiKit::Txt(c, "Name", "SATIR " + std::to_string(i), 24, engine::TextAlign::MiddleLeft, {1, 1, 1, 1},
                   {0, 1}, {56, -10}, {110, 40});
        engine::Image* bar = UiKit::Img(c, "Bar", {0, 0}, {8, 8}, {154, 10}, UiKit::Cyan);
        bar->type = engine::ImageType::Filled;
        bar->fillAmount = float(i % 7) / 7;
    }
    return list;
}

struct Headless {
    engine::Engine e;
    engine::Node* canvas;
    Headless() {
        engine::Log::SetConsole(false);
        e.Get<engine::UiSystem>().SetScreenSize(1920, 1080);
        canvas = &UiKit::NewCanvas("BenchCanvas", 20)->GetNode();
    }
};

void BM_BuildAndLayout2000Nodes(benchmark::State& state) {
    Headless h;
    // Glyphs and sprites are made once a run; warm them so the loop measures the UI.
    h.e.Destroy(BuildList(h.canvas));
    h.e.Frame(1.0f / 60);
    for (auto _ : state) {
        engine::Node* list = BuildList(h.canvas);
        h.e.Get<engine::UiSystem>().Refresh();
        state.PauseTiming();
        h.e.Destroy(list);
        h.e.Frame(1.0f / 60);
        state.ResumeTiming();
    }
    state.counters["nodes"] = kRows * 4;
}
BENCHMARK(BM_BuildAndLayout2000Nodes)->Unit(benchmark::kMillisecond);

// Nothing changed: the frame walks the tree, finds nothing to rebuild, allocates nothing.
void BM_SteadyFrame2000Nodes(benchmark::State& state) {
    Headless h;
    BuildList(h.canvas);
    for (int i = 0; i < 3; ++i) h.e.Frame(1.0f / 60);
    const uint64_t builds = h.e.Get<engine::UiSystem>().MeshBuilds(), allocs = engine::AllocationCount();
    for (auto _ : state) h.e.Frame(1.0f / 60);
    state.counters["mesh_builds"] = double(h.e.Get<engine::UiSystem>().MeshBuilds() - builds);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
}
BENCHMARK(BM_SteadyFrame2000Nodes)->Unit(benchmark::kMillisecond);

// The whole list scrolled: every node moves, the batch is rebuilt, no mesh is.
void BM_MoveAll2000Nodes(benchmark::State& state) {
    Headless h;
    engine::UiRect* list = engine::UiRect::Of(BuildList(h.canvas));
    for (int i = 0; i < 3; ++i) h.e.Frame(1.0f / 60);
    float y = 0;
    for (auto _ : state) {
        list->offset.y = (y += 1);
        h.e.Frame(1.0f / 60);
    }
    state.counters["vertices"] =
        double(h.canvas->GetComponent<engine::Canvas>()->BatchMesh().positions.size());
}
BENCHMARK(BM_MoveAll2000Nodes)->Unit(benchmark::kMillisecond);

const char* const kJapanese =
    "レースを完走してポイントを稼ぎ、新しい車を手に入れよう。"
    "砂丘、峡谷、雪原、森、火山、海岸のステージで、"
    "ラリーカーやバギー、ピックアップ、トラックが砂と雪と砂利の上を走る。"
    "チャンピオンシップでは四十人のライバルと競い、表彰台を目指せ。";

struct TextScreen {
    engine::Engine e;
    std::unique_ptr<engine::Backend> backend;
    engine::Label* label = nullptr;
    std::vector<uint8_t> sync;

    explicit TextScreen(bool withText) {
        engine::Log::SetConsole(false);
        backend = engine::MakeOffscreenBackend(e, 1920, 1080, false);
        if (!backend) return;
        e.quality.antiAliasing = 0;
        auto* cam = e.CreateNode("Cam")->AddComponent<engine::Camera>();
        cam->clear = engine::ClearMode::SolidColor;
        cam->background = {0.05f, 0.06f, 0.09f, 1};
        if (!withText) return;
        engine::Node* canvas = &UiKit::NewCanvas("TextCanvas", 20)->GetNode();
        std::string text;
        while (text.size() < 6000) text += kJapanese;
        label = UiKit::Txt(canvas, "Page", text, 40, engine::TextAlign::UpperLeft, {1, 1, 1, 1}, {0, 1},
                           {20, -10}, {1880, 1060}, engine::FontStyle::Regular);
        label->horizontalOverflow = engine::HorizontalOverflow::Wrap;
        label->verticalOverflow = engine::VerticalOverflow::Truncate;
    }
    void Frame() {
        e.Frame(1.0f / 60);
        backend->Present(e, nullptr);
        e.Get<engine::RenderSystem>().ReadPixels(nullptr, sync, false);  // waits for the frame
    }
};

// One frame of a screen full of Japanese text (with the kit's outline: five copies of each glyph), and
// the same frame with no UI, to subtract.
void BM_JapaneseScreenFrame(benchmark::State& state) {
    TextScreen t(state.range(0) != 0);
    if (!t.backend) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    for (int i = 0; i < 3; ++i) t.Frame();
    const uint64_t allocs = engine::AllocationCount();
    for (auto _ : state) t.Frame();
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
    if (t.label) {
        state.counters["glyphs"] = double(t.label->Layout().quads.size());
        state.counters["draw_calls"] = t.label->GetCanvas()->DrawCalls();
        if (const char* dir = std::getenv("KARVELO_BENCH_PICTURES"))
            engine::CaptureScreen(t.e, std::string(dir) + "/ui_japanese_screen.png");
    }
}
BENCHMARK(BM_JapaneseScreenFrame)->ArgName("text")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The page's text changed: laid out, meshed, batched and drawn again (glyphs already in the atlas).
void BM_JapaneseScreenRelayout(benchmark::State& state) {
    TextScreen t(true);
    if (!t.backend) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    t.Frame();
    const std::string a = t.label->text, b = "・" + a;
    t.label->text = b;
    t.Frame();
    bool flip = false;
    for (auto _ : state) {
        t.label->text = (flip = !flip) ? a : b;
        t.Frame();
    }
}
BENCHMARK(BM_JapaneseScreenRelayout)->Unit(benchmark::kMillisecond);

// The first frame of the page: every glyph rasterised into the atlas, then laid out and drawn.
void BM_JapaneseScreenFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        TextScreen t(true);
        if (!t.backend) {
            state.SkipWithError("no offscreen GL");
            return;
        }
        t.Frame();
        state.PauseTiming();
        t.label = nullptr;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JapaneseScreenFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
