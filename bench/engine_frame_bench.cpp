// One engine frame with 10,000 nodes and 1,000 active components (each turning its node a little).
#include <benchmark/benchmark.h>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

// Gives each of the three update phases some work. LateUpdate reads the world position after the
// turns made in Update, and DoNotOptimize keeps that read from being dropped.
struct Spinner : engine::Component {
    float angle = 0;
    void FixedUpdate() override { angle += 0.5f; }
    void Update() override { GetNode().SetLocalEulerAngles({0, angle, 0}); }
    void LateUpdate() override { benchmark::DoNotOptimize(GetNode().Position()); }
};

void BM_EngineFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    e.time.fastClock = 1.0f / 60;
    // 100 roots of 100 nodes in chains of 10: every tenth node carries a component.
    std::vector<engine::Node*> nodes;
    for (int r = 0; r < 100; ++r) {
        engine::Node* parent = e.CreateNode("Root" + std::to_string(r));
        nodes.push_back(parent);
        for (int i = 1; i < 100; ++i) {
            // Each node hangs from the one before, except that every tenth returns to the root:
            // node 9 is under node 8, node 10 under the root, node 11 under node 10.
            engine::Node* n = e.CreateNode("N", (i % 10) ? parent : nodes[size_t(r) * 100]);
            n->SetLocalPosition({float(i), 0, 0});
            nodes.push_back(n);
            parent = n;
        }
    }
    // With 100 nodes per root, the multiples of ten are the root and the nine chain heads below
    // it, so each turn also moves the nodes beneath.
    for (size_t i = 0; i < nodes.size(); i += 10) nodes[i]->AddComponent<Spinner>();
    // Run before the count, so first-frame work is not charged to the steady frames.
    e.Frame(0);
    uint64_t allocs = engine::AllocationCount();
    for (auto _ : state) e.Frame(0);
    state.counters["nodes"] = double(nodes.size());
    state.counters["components"] = double(e.ComponentCount());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
