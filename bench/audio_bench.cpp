// The sound device's share of a frame: a race's worth of 3D engine voices moving, re-pitched and
// mixed on the null output in step with a 60 Hz clock.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_source.h"
#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

// Times whole engine frames with range(0) looping voices, so the cost of a voice shows in the
// difference between the runs.
void BM_AudioFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    e.time.fastClock = 1.0f / 60;
    engine::AudioConfig null;
    null.output = engine::AudioOutput::Null;
    engine::AudioDevice::Open(e, null);
    // The sound device's listener looks for the main camera.
    engine::Node* cam = e.CreateNode("Main Camera");
    cam->SetTag("MainCamera");

    std::vector<float> wave(44100);
    // One second at 44100 Hz holds exactly 76 cycles of the sine, so the loop joins without a
    // click.
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = 0.3f * std::sin(6.2831853f * 76 * float(i) / 44100);
    engine::AudioClip clip = engine::AudioClip::Create("engine76", wave, 44100);
    std::vector<engine::AudioSource*> cars;
    for (int i = 0; i < state.range(0); ++i) {
        engine::Node* n = e.CreateNode("Car");
        // Five abreast, 4 apart, in rows 8 apart: voice 7 stands at (8, 0, 8).
        n->SetPosition({float(i % 5) * 4, 0, float(i / 5) * 8});
        auto* s = n->AddComponent<engine::AudioSource>();
        s->clip = clip;
        s->loop = true;
        s->spatial = true;
        s->minDistance = 8;
        s->maxDistance = 150;
        s->Play();
        cars.push_back(s);
    }
    // One frame before the count, to keep first-frame set-up out of the allocations.
    e.Frame(0);
    const uint64_t allocs = engine::AllocationCount();
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        for (size_t i = 0; i < cars.size(); ++i) {
            // Pitch swings between 0.7 and 1.7, each voice at its own phase, so they do not all
            // change alike.
            cars[i]->pitch = 1.2f + 0.5f * std::sin(t + float(i));
            // 0.3 a frame is 18 units a second at 60 Hz.
            cars[i]->GetNode().SetPosition(cars[i]->GetNode().Position() + engine::Vec3(0, 0, 0.3f));
        }
        e.Frame(0);
    }
    state.counters["voices"] = double(cars.size());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
}
BENCHMARK(BM_AudioFrame)->Arg(1)->Arg(21)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
