// The podium picture job: frames of the ceremony as raw RGB dumps, and what a frame of it costs.
#include "diag/podium_shot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag/smoke_test.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "game/game_flow.h"
#include "progress/league.h"
#include "world/stages.h"

namespace {

// Running totals over the frames that have timing. Add is meant to be called once a frame; it
// leaves a frame without timing out altogether, so the times and the triangle counts share one
// divisor.
struct FrameCost {
    double sum = 0, worst = 0, triangles = 0, shadowTriangles = 0;
    int frames = 0;
    void Add(engine::Engine& e) {
        if (!e.frameTiming) return;
        sum += e.frameTiming->cpuMs;
        worst = std::max(worst, e.frameTiming->cpuMs);
        const engine::RenderStats& st = e.Get<engine::RenderSystem>().Stats();
        triangles += st.triangles;
        shadowTriangles += st.shadowTriangles;
        ++frames;
    }
    double Mean() const { return frames ? sum / frames : 0; }
    void Log(const char* what) const {
        // With no frame counted the divisor is 1, so the line shows zeros instead of dividing by
        // zero.
        double n = frames ? frames : 1;
        engine::Log::Info("SMOKE|{} frame cpu mean={:.1f}ms worst={:.0f}ms triangles={:.0f} (shadows {:.0f}) frames={}",
                          what, Mean(), worst, triangles / n, shadowTriangles / n, frames);
    }
};

// Writes through out after every wait, so the target has to outlive the routine. Job awaits it,
// which keeps its local FrameCost alive.
engine::Routine Measure(engine::Engine& e, double seconds, FrameCost* out) {
    double until = e.time.realTime + seconds;
    while (e.time.realTime < until) {
        co_await engine::NextFrame();
        out->Add(e);
    }
}

bool Dump(engine::Engine& e, const std::string& path) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!e.Get<engine::RenderSystem>().ReadPixels(nullptr, px, false, &w, &h)) {
        engine::Log::Warn("SMOKE|no picture for {}: nothing is drawn in this run", path);
        return false;
    }
    // The file gets bare pixels with no size in it, so a reader has to know the size beforehand.
    // Another size is only warned about, and the picture is still written.
    if (w != PodiumShot::Width || h != PodiumShot::Height)
        engine::Log::Warn("SMOKE|the screen is {}x{}, not {}x{} (give -res {}x{})", w, h, PodiumShot::Width,
                          PodiumShot::Height, PodiumShot::Width, PodiumShot::Height);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    // One test covers both failures: a write to a stream that did not open fails too.
    if (!f) {
        engine::Log::Warn("SMOKE|cannot write {}", path);
        return false;
    }
    engine::Log::Info("SMOKE|podium frame {} ({}x{})", path, w, h);
    return true;
}

}  // namespace

engine::Routine PodiumShot::Job(SmokeTest& smoke, GameFlow& flow) {
    engine::Engine& e = smoke.GetEngine();
    std::string out = engine::Args::After("-out").value_or("PodiumShots");
    std::error_code ec;
    // With ec the call does not throw. A folder that could not be made shows up later as "cannot
    // write" for each picture.
    std::filesystem::create_directories(out, ec);
    if (auto s = engine::Args::After("-stage")) {
        // atoi gives 0 for a word that is no number, and the clamp brings the rest into range, so
        // "x" and "-3" both load stage 0.
        int stage = std::clamp(std::atoi(s->c_str()), 0, Stages::Count - 1);
        co_await flow.StartRoutine(flow.LoadStage(stage, 2));
    }
    if (engine::Args::Has("-podiumrace")) {
        // Races on the stage that is loaded now, so both cost lines are for the same scenery.
        flow.DebugStartRace(flow.IndexOfLoaded(), 1, 9, 2, 0, 1);
        co_await engine::NextFrame();
        co_await smoke.WaitFor([&flow] { return flow.InRace() && flow.DebugPlayer() && !flow.busy; }, 90, "race");
        if (smoke.Stopped()) co_return;
        smoke.driving = true;
        co_await engine::WaitSeconds(8);
        FrameCost race;
        co_await smoke.StartRoutine(Measure(e, 5, &race));
        smoke.Release();
        race.Log("race");
    } else {
        co_await engine::WaitSeconds(2);
    }
    double start = e.time.realTime;
    // Started but not awaited: the ceremony has to run beside the loop below, which samples and
    // photographs it.
    flow.StartRoutine(flow.PodiumRoutine(League::Standings(), "ŞAMPİYON!", nullptr));
    FrameCost ceremony;
    // Each moment counts from start, not from the one before, so Moments has to stay in rising
    // order; one smaller than its predecessor would be dumped at once. Dump's result is not looked
    // at, so one failed picture does not stop the others.
    for (double at : Moments) {
        while (e.time.realTime - start < at) {
            co_await engine::NextFrame();
            // The first second of the ceremony is kept out of the cost.
            if (e.time.realTime - start > 1) ceremony.Add(e);
        }
        Dump(e, fmt::format("{}/podium_{}.rgb", out, at));
    }
    ceremony.Log("podium");
    engine::Log::Info("SMOKE|podiumshot done");
}
