// PerfProbe: the race, the measurements and what is switched off between them.
#include "diag/perf_probe.h"
#include "diag/jump_probe.h"

#include "net/net.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "common/game_settings.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/terrain.h"
#include "engine/render/terrain_renderer.h"
#include "game/game_flow.h"
#include "race/race_manager.h"
#include "vehicle/car_controller.h"
#include "world/time_of_day.h"

bool PerfProbe::Requested() { return engine::Args::Has("-perf"); }

PerfProbe* PerfProbe::Start(engine::Engine& e) {
    engine::Node* n = e.CreateNode("PerfProbe");
    e.MakePersistent(n);
    return n->AddComponent<PerfProbe>();
}

// Two kinds of bad value end differently: a word that is no number gives the fallback, a number
// out of range gives the nearest bound. For "-tod", with fallback 2 and range 0..3, "x" gives 2
// and "9" gives 3. A number too large for an int fails in from_chars and so gives the fallback,
// not hi.
int PerfProbe::ArgOr(const char* name, int fallback, int lo, int hi) {
    auto text = engine::Args::After(name);
    if (!text) return fallback;
    int v = 0;
    auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || ptr != text->data() + text->size()) {
        engine::Log::Warn("PERF|{} {} is not a whole number; using {}", name, *text, fallback);
        return fallback;
    }
    if (v < lo || v > hi) {
        engine::Log::Warn("PERF|{} {} is outside {}..{}; clamped", name, v, lo, hi);
        v = std::clamp(v, lo, hi);
    }
    return v;
}

void PerfProbe::Awake() { StartRoutine(Run()); }

// The name is taken by value, so the text lives in the coroutine's own frame through the waits.
// The 2 s before the first sample let the last change settle; with the 4 s measured, each call
// takes about 6 s of real time.
engine::Routine PerfProbe::Measure(std::string name) {
    engine::Engine& e = GetEngine();
    co_await engine::WaitSeconds(2);
    double cpu = 0, gpu = 0, worst = 0;
    int samples = 0;
    double until = e.time.realTime + 4;
    while (e.time.realTime < until) {
        co_await engine::NextFrame();
        // The worst frame is taken from the clock and counts every frame, while the cpu and gpu
        // means cover only frames that have timing. Without any, samples is 0 and the means are
        // logged as 0.0.
        worst = std::max(worst, double(e.time.realDelta));
        if (e.frameTiming) {
            cpu += e.frameTiming->cpuMs;
            gpu += e.frameTiming->gpuMs;
            ++samples;
        }
    }
    engine::Log::Info("PERF|{} cpu={:.1f}ms gpu={:.1f}ms worst={:.0f}ms samples={}", name,
                      samples ? cpu / samples : 0.0, samples ? gpu / samples : 0.0, worst * 1000, samples);
}

// Waits for the menu, starts one race and then follows a single branch: "-nettest", the result
// screens and "-jump" each end the routine early. Otherwise a baseline is measured, and then one
// change at a time is made, measured and undone, so that each line can be set against the
// baseline: 12.0 ms there and 9.0 ms without a part puts that part at about 3 ms.
engine::Routine PerfProbe::Run() {
    engine::Engine& e = GetEngine();
    while (!(GameFlow::Instance && GameFlow::Instance->InMenu())) co_await engine::NextFrame();
    co_await engine::WaitSeconds(3);
    GameSettings::Quality = 1;
    GameSettings::Apply(TimeOfDay::NightNow);
    GameFlow& flow = *GameFlow::Instance;

    if (engine::Args::Has("-nettest")) {  // a LAN room of one with five bots (in a namespace only)
        Net& lan = Net::Ensure();
        if (lan.Host(0, 1, 2, 0, 5)) lan.StartRace();
        co_await engine::NextFrame();
        while (!(flow.InRace() && flow.DebugPlayer() && !flow.busy)) co_await engine::NextFrame();
        for (int i = 0; i < 6; ++i) {
            co_await engine::WaitSeconds(10);
            engine::Log::Info("PERF|net {}", flow.DebugInfo());
        }
        engine::Log::Info("PERF|net done");
        co_return;
    }
    int stage = ArgOr("-pstage", 0, 0, 19), tod = ArgOr("-tod", 2, 0, 3), weather = ArgOr("-weather", 0, 0, 3);
    flow.DebugStartRace(stage, 2, 3, tod, weather, 1);
    co_await engine::NextFrame();
    while (!(flow.InRace() && flow.DebugPlayer() && !flow.busy)) co_await engine::NextFrame();

    if (engine::Args::Has("-result") || engine::Args::Has("-netresult")) {
        co_await engine::WaitSeconds(5);
        if (flow.DebugResult) {
            flow.DebugResult(engine::Args::Has("-netresult"));
            engine::Log::Info("PERF|result screen shown");
        } else {
            engine::Log::Warn("PERF|no result screen in this build");
        }
        co_return;
    }
    if (engine::Args::Has("-jump")) {
        // A name before :: is looked up among types and namespaces only, so this is the struct
        // from jump_probe.h and not this class's member of the same name.
        co_await StartRoutine(JumpProbe::Run(flow));
        co_return;
    }

    co_await StartRoutine(Measure("baseline"));
    if (engine::Node* stageNode = e.Find("Stage")) {
        for (const char* part : Parts) {
            engine::Node* child = nullptr;
            for (size_t i = 0; i < stageNode->ChildCount(); ++i)
                if (stageNode->Child(i)->Name() == part) child = stageNode->Child(i);
            // A part that is already off is skipped: measuring it would show nothing, and the
            // SetActive(true) below would switch on something the stage had off.
            if (!child || !child->ActiveSelf()) continue;
            child->SetActive(false);
            co_await StartRoutine(Measure(std::string("without ") + part));
            child->SetActive(true);
        }
    }
    if (engine::Terrain* t = engine::Terrain::Active()) {
        engine::Node& tn = t->GetNode();
        auto* tr = tn.GetComponent<engine::TerrainRenderer>();
        if (tr) {
            // Only the renderer is disabled; the Terrain component itself is left as it is.
            tr->SetEnabled(false);
            co_await StartRoutine(Measure("without terrain"));
            tr->SetEnabled(true);
        }
    }
    // The list is made before anything is switched off, so exactly the cars that were active come
    // back afterwards. The player's car stays in the scene.
    std::vector<engine::Node*> others;
    if (RaceManager* race = flow.race.Get())
        for (auto& r : race->racers)
            if (CarController* c = r.car.Get(); c && !r.isPlayer && c->GetNode().ActiveSelf()) others.push_back(&c->GetNode());
    for (engine::Node* n : others) n->SetActive(false);
    co_await StartRoutine(Measure("without opponents"));
    for (engine::Node* n : others) n->SetActive(true);

    engine::QualitySettings& q = e.quality;
    engine::ShadowMode shadows = q.shadows;
    q.shadows = engine::ShadowMode::Off;
    co_await StartRoutine(Measure("shadows off"));
    q.shadows = shadows;
    float scale = q.resolutionScale;
    q.resolutionScale = 0.5f;
    co_await StartRoutine(Measure("resolution 50%"));
    q.resolutionScale = scale;
    // These two settings are measured together and stay at zero, as nothing is measured after
    // them. A measurement added below has to save and restore them first, as is done for the
    // shadows and the scale.
    q.antiAliasing = 0;
    q.pixelLightCount = 0;
    co_await StartRoutine(Measure("no pixel lights"));
    engine::Log::Info("PERF|done");
}
