// The store pictures and the race-frame probe: every screen-space canvas and the main camera are
// pointed at one render texture, so the pictures have the store's size whatever the window's.
#include "diag/store_shots.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diag/smoke_test.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "game/game_flow.h"
#include "loc/loc.h"
#include "progress/profile.h"
#include "race/race_manager.h"
#include "ui/menu/menu_ui.h"
#include "vehicle/car_input.h"

// Redirection starts with the object and ends with it, so its scope is exactly the time the window
// goes without the main camera's picture and the overlay canvases.
StoreCapture::StoreCapture(engine::Engine& e, int width, int height)
    : e_(e), rt_(std::make_shared<engine::RenderTexture>(width, height, true)) {
    Attach();
}

StoreCapture::~StoreCapture() { Detach(); }

// Made to be called again whenever screens or the scene may have changed. Canvases moved earlier
// are in Texture mode by now and are skipped, so canvases_ gets no duplicates, and only new
// overlays are added. If another camera has become the main one, the old one is let go first.
void StoreCapture::Attach() {
    engine::Camera* cam = engine::Camera::Main();
    if (cam != camera_.Get()) {
        if (engine::Camera* old = camera_.Get()) old->targetTexture = nullptr;
        camera_ = cam;
    }
    if (cam) cam->targetTexture = rt_;
    for (engine::Canvas* c : e_.Get<engine::UiSystem>().Canvases()) {
        if (c->mode != engine::CanvasMode::ScreenOverlay) continue;
        c->mode = engine::CanvasMode::Texture;
        c->targetTexture = rt_;
        // The canvases share the texture with the camera, so one that cleared it would wipe the
        // scene and the canvases drawn before it.
        c->clearTarget = false;
        canvases_.emplace_back(c);
    }
    e_.Get<engine::UiSystem>().MarkChanged();
}

// Only canvases that Attach moved are put back; those that drew into a texture of their own are
// left alone. A camera or canvas destroyed in the meantime gives null from its handle and is
// passed over.
void StoreCapture::Detach() {
    if (engine::Camera* cam = camera_.Get()) cam->targetTexture = nullptr;
    for (const auto& w : canvases_)
        if (engine::Canvas* c = w.Get()) {
            c->mode = engine::CanvasMode::ScreenOverlay;
            c->targetTexture = nullptr;
        }
    canvases_.clear();
    e_.Get<engine::UiSystem>().MarkChanged();
}

// Reads what the texture holds now, so a change to the screen needs frames to pass before this
// call. pixels_ is a member so that its memory serves from one picture to the next.
bool StoreCapture::Write(const std::string& path) {
    int w = 0, h = 0;
    if (!e_.Get<engine::RenderSystem>().ReadPixels(rt_.get(), pixels_, false, &w, &h) || pixels_.empty()) {
        engine::Log::Warn("SMOKE|no picture for {}: nothing is drawn in this run", path);
        return false;
    }
    return SmokeTest::WriteRaw(path, pixels_);
}

// No list means every picture. Otherwise the result follows the order of Pictures, not of the
// list, and a name given twice yields one picture. Unknown names are warned about, and an empty
// list gives none.
std::vector<StoreShots::Picture> StoreShots::Wanted(const std::optional<std::string>& only) {
    if (!only) return {Pictures.begin(), Pictures.end()};
    std::vector<std::string> names;
    std::stringstream in(*only);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) names.push_back(name);
    std::vector<Picture> out;
    for (const Picture& p : Pictures)
        if (std::find(names.begin(), names.end(), p.name) != names.end()) out.push_back(p);
    for (const std::string& n : names)
        if (std::none_of(Pictures.begin(), Pictures.end(), [&n](const Picture& p) { return p.name == n; }))
            engine::Log::Warn("SMOKE|store: no picture \"{}\"; left out", n);
    return out;
}

namespace {

// One picture in every language, each in its own folder under dir.
engine::Routine CaptureAll(SmokeTest& smoke, StoreCapture& cap, const std::string& dir, std::string name) {
    // cap and dir are references, so the caller must keep both alive until this ends; the jobs do
    // so by awaiting it. The language is left at the last one set, and ShotJob puts the player's
    // back.
    for (size_t lang = 0; lang < StoreShots::StoreLang.size(); ++lang) {
        if (smoke.Stopped()) co_return;
        Loc::Language(int(lang));
        cap.Attach();
        // Labels follow the language at the end of the frame; the texture holds the frame before.
        for (int i = 0; i < 6; ++i) co_await engine::NextFrame();
        cap.Write(fmt::format("{}/{}/{}.rgb", dir, StoreShots::StoreLang[lang], name));
    }
}

bool InRaceWithCar(GameFlow& flow) { return flow.InRace() && flow.DebugPlayer() && !flow.busy; }

}  // namespace

// Menu pictures are taken from a shown screen, race pictures from a race started for each. Without
// menus only the menu pictures are left out.
engine::Routine StoreShots::ShotJob(SmokeTest& smoke, GameFlow& flow) {
    engine::Engine& e = smoke.GetEngine();
    MenuUI* menu = flow.DebugMenu();
    const std::string dir = engine::Args::After("-out").value_or("StoreShots");
    const std::vector<Picture> wanted = Wanted(engine::Args::After("-storeonly"));
    const int keptLang = Loc::Language();
    const std::string keptName = Profile::PlayerName();
    Profile::SetPlayerName("PILOT");
    e.prefs.SetInt("howto.seen", 1);
    // These are static and hold for each race started from here on, so they are set before the
    // first and put back at the end.
    RaceManager::DebugGridStep = 1;
    RaceManager::DebugPlayerSlot = 9;
    {
        // The inner block destroys the capture, and so gives the screen back, before the settings
        // below are restored. The loop leaves with break rather than co_return for the same
        // reason: a stopped run must still reach the restoring lines.
        StoreCapture cap(e, Width, Height);
        for (const Picture& p : wanted) {
            if (smoke.Stopped()) break;
            const std::string name(p.name);
            if (!p.race) {
                if (!menu) {
                    engine::Log::Warn("SMOKE|store: no menus in this run; {} left out", name);
                    continue;
                }
                if (name == "01_main") menu->ShowMain();
                else if (name == "02_league") menu->ShowLeague();
                else if (name == "03_garage") menu->ShowGarage();
                else if (name == "04_race") menu->ShowRaceMenu();
                else if (name == "05_free") {
                    menu->SetTimeAttack(false);
                    menu->ShowFree();
                }
                co_await engine::WaitSeconds(3);
                co_await smoke.StartRoutine(CaptureAll(smoke, cap, dir, name));
                engine::Log::Info("SMOKE|store {}", name);
                continue;
            }
            flow.DebugStartRace(p.stage, 3, 19, p.tod, p.weather, 0);
            co_await engine::NextFrame();
            co_await smoke.WaitFor([&flow] { return InRaceWithCar(flow); }, 90, "race");
            if (smoke.Stopped()) break;
            smoke.idx = 0;
            smoke.fullThrottle = true;
            smoke.driving = true;
            const double start = e.time.gameTime;
            while (!smoke.Stopped() && e.time.gameTime - start < RaceDrive) co_await engine::NextFrame();
            const float scale = e.time.timeScale;
            // Freezes the race so that every language shows the same moment. CaptureAll counts
            // frames, not seconds, and so still gets through. The old scale returns before the way
            // back to the menu.
            e.time.timeScale = 0;
            co_await smoke.StartRoutine(CaptureAll(smoke, cap, dir, name));
            engine::Log::Info("SMOKE|store {}", name);
            e.time.timeScale = scale;
            smoke.Release();
            smoke.fullThrottle = false;
            flow.DebugToMenu();
            co_await engine::NextFrame();
            co_await smoke.WaitFor([&flow] { return flow.InMenu(); }, 90, "menu");
        }
    }
    RaceManager::DebugGridStep = 3;
    RaceManager::DebugPlayerSlot = -1;
    Loc::Language(keptLang);
    Profile::SetPlayerName(keptName);
    // Flushed only once the player's own language and name are back in place.
    e.prefs.Flush();
    if (smoke.Stopped()) co_return;
    if (menu) menu->ShowMain();
    engine::Log::Info("SMOKE|store done");
}

// Takes all its pictures from one race that keeps running, unlike ShotJob, which freezes it.
engine::Routine StoreShots::ProbeJob(SmokeTest& smoke, GameFlow& flow) {
    engine::Engine& e = smoke.GetEngine();
    const std::string dir = engine::Args::After("-out").value_or("Probe");
    RaceManager::DebugGridStep = 1;
    RaceManager::DebugPlayerSlot = 9;
    flow.DebugStartRace(0, 3, 19, 2, 0, 0);
    co_await engine::NextFrame();
    co_await smoke.WaitFor([&flow] { return InRaceWithCar(flow); }, 120, "race");
    if (!smoke.Stopped()) {
        // Made only after the race is up, so that it takes hold of the race's camera and canvases.
        StoreCapture cap(e, ProbeWidth, ProbeHeight);
        smoke.idx = 0;
        smoke.fullThrottle = true;
        smoke.driving = true;
        const double start = e.time.gameTime;
        int n = 0;
        // The moments count from one common start, so they have to ascend: one that has already
        // passed is written at once, without a new frame. The files are numbered in that order,
        // probe_0.rgb first.
        for (double at : ProbeMoments) {
            while (!smoke.Stopped() && e.time.gameTime - start < at) co_await engine::NextFrame();
            if (smoke.Stopped()) break;
            cap.Attach();
            cap.Write(fmt::format("{}/probe_{}.rgb", dir, n++));
        }
        smoke.Release();
        smoke.fullThrottle = false;
    }
    // Reached on a stopped run too, so the static settings do not outlast the job.
    RaceManager::DebugGridStep = 3;
    RaceManager::DebugPlayerSlot = -1;
    if (!smoke.Stopped()) engine::Log::Info("SMOKE|probe done");
}
