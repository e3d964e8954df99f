// SmokeTest: the machinery (error count, watchdog, waits, the autopilot) and its jobs.
#include "diag/smoke_test.h"

#include "net/net.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/route_path.h"
#include "diag/car_shots.h"
#include "diag/league_forfeit.h"
#include "diag/podium_shot.h"
#include "diag/season_run.h"
#include "diag/store_shots.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "game/game_flow.h"
#include "progress/profile.h"
#include "race/race_manager.h"
#include "ui/menu/menu_ui.h"
#include "vehicle/autopilot.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_input.h"
#include "world/stages.h"
#include "world/weather.h"

namespace {
const char* Truth(bool b) { return b ? "True" : "False"; }
}  // namespace

bool SmokeTest::Requested() { return engine::Args::Has("-smoke"); }

// The node outlives scene loads, and so do the job routine and the log hook that live on it. A
// single run can therefore go from menu to race and back while keeping one error count and one
// clock.
SmokeTest* SmokeTest::Start(engine::Engine& e) {
    engine::Node* n = e.CreateNode("SmokeTest");
    e.MakePersistent(n);
    return n->AddComponent<SmokeTest>();
}

// The hook goes in before Run starts, so an error logged by any step of a job is counted. With
// "-stage" the limit is that of one stage, 1 * 70 + 60 = 130 s. Update reads watchdogSeconds each
// frame, so a longer job can raise it while it runs, as the season job does.
void SmokeTest::Awake() {
    engine::Engine& e = GetEngine();
    startReal_ = e.time.realTime;
    int stages = engine::Args::Has("-stage") ? 1 : Stages::Count;
    watchdogSeconds = WatchdogFor(stages);
    hook_ = engine::Log::AddHook([this](engine::LogLevel level, std::string_view line) {
        // The Info line written below may come back through this same hook, where the level test
        // drops it. inHook_ covers the other case: an error logged while that line is being
        // written is not counted and does not recurse.
        if (level != engine::LogLevel::Error || inHook_) return;
        inHook_ = true;
        ++errors;
        // The log line is the whole message; a stack is not kept in this build.
        engine::Log::Info("SMOKE|ERROR {} :: {}", line, "(no stack)");
        inHook_ = false;
    });
    StartRoutine(Run());
}

// The hook's lambda holds `this`, so it must be gone before the component is. -1 marks that no
// hook is registered. The pedals and the wheel are static in CarInput and would otherwise stay as
// the autopilot left them.
void SmokeTest::OnDestroy() {
    if (hook_ >= 0) engine::Log::RemoveHook(hook_);
    hook_ = -1;
    Release();
}

// The first code wins and later calls do nothing. A wait that times out ends the run with 2, and
// the Finish(0) a job reaches afterwards cannot turn that into a pass. The call returns to its
// caller, so routines have to look at stopped_ themselves and leave.
void SmokeTest::Finish(int code) {
    if (stopped_) return;
    stopped_ = true;
    driving = false;
    GetEngine().RequestQuit(code);
}

// This catches what WaitFor's own deadline does not. The driving loops count game time, for
// example, and would not end by themselves if game time stood still.
void SmokeTest::Update() {
    engine::Engine& e = GetEngine();
    if (!stopped_ && e.time.realTime - startReal_ > watchdogSeconds) {
        engine::Log::Info("SMOKE|watchdog timeout");
        Finish(3);
    }
}

// The inputs are written on the fixed step, and only while a job has set driving. Clearing driving
// alone leaves the last inputs held; Release is what lets go of them.
void SmokeTest::FixedUpdate() {
    if (driving) Drive();
}

// The flow, the route and the car are looked up again on each step, because each race brings its
// own. With no player car, or a route of fewer than two points, the inputs keep their last values.
// fullThrottle overrides only the pedals: gas held and brake off, while the steering still follows
// the route.
void SmokeTest::Drive() {
    GameFlow* flow = GameFlow::Instance;
    RoutePath* route = RoutePath::Instance;
    engine::Node* n = flow ? flow->DebugPlayer() : nullptr;
    CarController* car = n ? n->GetComponent<CarController>() : nullptr;
    if (!car || !route || route->Count() < 2) return;
    Autopilot::Pilot p = Autopilot::Steer(*route, *car, idx);
    CarInput::WheelSteer = p.steer;
    CarInput::Gas = fullThrottle || p.gas;
    CarInput::Brake = !fullThrottle && p.brake;
}

// fullThrottle is left as it is, so a job that turns it on has to turn it off again or set it
// before the next drive.
void SmokeTest::Release() {
    driving = false;
    CarInput::ReleaseAll();
    CarInput::WheelSteer = 0;
}

// The condition is tested before the first suspension, so one that already holds costs no frame.
// It and `what` are taken by value to live in the coroutine's frame, but anything the condition
// captures by reference must outlast the wait. A timeout returns to the caller like a success
// does, so callers check stopped_ next.
engine::Routine SmokeTest::WaitFor(std::function<bool()> condition, double seconds, std::string what) {
    engine::Engine& e = GetEngine();
    double until = e.time.realTime + seconds;
    while (!stopped_ && !condition()) {
        // The deadline is looked at only after the condition has failed, so a condition that comes
        // true in the very frame the time runs out still counts.
        if (e.time.realTime > until) {
            engine::Log::Info("SMOKE|TIMEOUT waiting for {}", what);
            Finish(2);
            co_return;
        }
        co_await engine::NextFrame();
    }
}

// One job is run per start, and the order of the branches decides which when several switches are
// given. The branches that call Finish(0) here do so for jobs that leave a successful end to Run;
// the others set their exit code themselves. A new job must do one or the other, or the run goes
// on until the watchdog ends it.
engine::Routine SmokeTest::Run() {
    co_await WaitFor([] { return GameFlow::Instance && GameFlow::Instance->InMenu(); }, 90, "menu");
    if (stopped_) co_return;
    engine::Log::Info("SMOKE|menu ready");
    // The instance is not null here: the wait can end without stopping the run only when there is
    // one and it is in the menu.
    GameFlow& flow = *GameFlow::Instance;
    if (CarShots::LogoRequested()) {
        co_await StartRoutine(CarShots::LogoJob(*this));
        if (!stopped_) Finish(0);
    } else if (CarShots::TailRequested()) {
        co_await StartRoutine(CarShots::TailJob(*this));
        if (!stopped_) Finish(0);
    } else if (engine::Args::Has("-podiumshot")) {
        co_await StartRoutine(PodiumShot::Job(*this, flow));
        if (!stopped_) Finish(0);
    } else if (engine::Args::Has("-storeshot") || engine::Args::Has("-storeprobe")) {
        if (engine::Args::Has("-storeshot"))
            co_await StartRoutine(StoreShots::ShotJob(*this, flow));
        else
            co_await StartRoutine(StoreShots::ProbeJob(*this, flow));
        if (!stopped_) Finish(0);
    } else if (engine::Args::Has("-leaguetest")) {
        co_await StartRoutine(LeagueForfeit::Job(*this, flow));
        if (!stopped_) Finish(0);
    } else if (engine::Args::Has("-seasontest")) {
        co_await StartRoutine(SeasonRun::Job(*this, flow));
    } else if (engine::Args::Has("-menushot"))
        co_await StartRoutine(MenuShotJob(flow));
    else if (engine::Args::Has("-forfeittest"))
        co_await StartRoutine(ForfeitJob(flow));
    else if (engine::Args::Has("-weathertest"))
        co_await StartRoutine(WeatherJob(flow));
    else if (engine::Args::Has("-nettest"))
        co_await StartRoutine(NetJob(flow));
    else
        co_await StartRoutine(DefaultJob(flow));
}

// Release comes first so that no held pedal or steering is carried out of the race. The frame in
// between keeps InMenu from being asked in the same frame as the request. A timeout stops the run,
// so callers check stopped_ before going on.
engine::Routine SmokeTest::ToMenu(GameFlow& flow) {
    Release();
    flow.DebugToMenu();
    co_await engine::NextFrame();
    co_await WaitFor([&flow] { return flow.InMenu(); }, 90, "menu");
}

// DefaultJob's (stage, 1, 9, 2, 0, 1) is one lap against nine computer cars, with time of day 2,
// weather 0 and difficulty 1. The wait asks for the player's car as well as the race, since Drive
// has nothing to steer without it. idx goes back to 0 because a hint into the last race's route
// means nothing on the new one.
engine::Routine SmokeTest::RaceOn(GameFlow& flow, int stage, int laps, int ai, int tod, int weather, int diff) {
    flow.DebugStartRace(stage, laps, ai, tod, weather, diff);
    co_await engine::NextFrame();
    co_await WaitFor([&flow] { return flow.InRace() && flow.DebugPlayer() && !flow.busy; }, 90, "race");
    idx = 0;
}

// Shows the garage if the flow offers it, then drives each chosen stage for 40 seconds of game
// time and leaves without waiting for a finish.
engine::Routine SmokeTest::DefaultJob(GameFlow& flow) {
    engine::Engine& e = GetEngine();
    if (flow.DebugGarage) {
        flow.DebugGarage();
        co_await engine::WaitSeconds(1.5);
        engine::Log::Info("SMOKE|garage shown");
        co_await StartRoutine(ToMenu(flow));
        if (stopped_) co_return;
    }
    // -1 stands for every stage. An index out of range falls back to stage 0 alone, which keeps
    // the run within the one-stage limit that Awake set for "-stage".
    int only = -1;
    if (auto s = engine::Args::After("-stage")) {
        only = std::atoi(s->c_str());
        if (only < 0 || only >= Stages::Count) {
            engine::Log::Warn("SMOKE|-stage {} is not a stage index (0..{}); racing stage 0", *s, Stages::Count - 1);
            only = 0;
        }
    }
    for (int stage = 0; stage < Stages::Count; ++stage) {
        if (only >= 0 && stage != only) continue;
        co_await StartRoutine(RaceOn(flow, stage, 1, 9, 2, 0, 1));
        if (stopped_) co_return;
        RoutePath* route = RoutePath::Instance;
        engine::Log::Info("SMOKE|race started on {} ({} route samples)", Stages::At(stage).id,
                          route ? route->Count() : 0);
        driving = true;
        fullThrottle = false;
        double start = e.time.gameTime;
        int logged = 0;
        while (!stopped_ && e.time.gameTime - start < 40) {
            // Whole tens of seconds since the start: at 23.4 s this is 2, and if 1 was logged
            // last, "t=20" is written. The loop ends at 40, so the lines are those for 10, 20 and
            // 30. A frame long enough to skip a ten logs only the later one.
            int tens = int((e.time.gameTime - start) / 10);
            if (tens > logged) {
                logged = tens;
                engine::Log::Info("SMOKE|t={} {}", tens * 10, flow.DebugInfo());
            }
            co_await engine::NextFrame();
        }
        co_await StartRoutine(ToMenu(flow));
        if (stopped_) co_return;
    }
    engine::Log::Info("SMOKE|done errors={}", errors);
    Finish(errors > 0 ? 1 : 0);
}

// Rounds 0 and 1 end the race through OnFinishLast(false) without the car being driven; round 2
// lets the autopilot drive the single lap to its result.
engine::Routine SmokeTest::ForfeitJob(GameFlow& flow) {
    // g++ 12 destroys what a lambda in a co_await expression captured twice (ASan catches it), so the
    // wait below captures a plain pointer, and the result it compares with lives outside the loop.
    RaceResultPtr before;
    for (int n = 0; n < 3 && !stopped_; ++n) {
        co_await StartRoutine(RaceOn(flow, 0, 1, 2, 2, 0, 1));
        if (stopped_) co_return;
        co_await engine::WaitSeconds(n == 1 ? 12 : 9);
        engine::Log::Info("SMOKE|round {} before: {}", n, flow.DebugInfo());
        // Holding the old result keeps its memory in use, so the new one cannot get the same
        // address. The wait below relies on that, as it tells the two apart by pointer alone.
        before = flow.DebugLast;
        if (n < 2) {
            flow.OnFinishLast(false);
        } else {
            driving = true;
            fullThrottle = false;
        }
        const RaceResult* prev = before.get();
        co_await WaitFor([&flow, prev] { return flow.DebugLast && flow.DebugLast.get() != prev; }, 170, "result");
        if (stopped_) co_return;
        Release();
        const RaceResult& r = *flow.DebugLast;
        engine::Log::Info("SMOKE|round {} result: forfeited={} pos={} points={} | {}", n, Truth(r.forfeited),
                          r.position, r.points, flow.DebugInfo());
        co_await engine::WaitSeconds(8);
        co_await StartRoutine(ToMenu(flow));
    }
    if (!stopped_) Finish(0);
}

// Weathers 1 to 3 in turn on stage 0. The car is left alone for 5 seconds and then driven for 25,
// so the figures logged come from a race in motion.
engine::Routine SmokeTest::WeatherJob(GameFlow& flow) {
    engine::Engine& e = GetEngine();
    for (int w = 1; w <= 3 && !stopped_; ++w) {
        co_await StartRoutine(RaceOn(flow, 0, 1, 2, 2, w, 1));
        if (stopped_) co_return;
        co_await engine::WaitSeconds(5);
        driving = true;
        fullThrottle = false;
        co_await engine::WaitSeconds(25);
        engine::Log::Info("SMOKE|drive {} {}", w, flow.DebugInfo());
        // errors is the total since the start of the run, not this weather's own. The first line
        // where it rises shows the round that brought the new errors.
        engine::Log::Info("SMOKE|weather {} particles={} fog={:.4f} grip={} errors={}", w, Weather::DebugParticles(),
                          e.Get<engine::RenderSettings>().fogDensity, Weather::Grip, errors);
        co_await StartRoutine(ToMenu(flow));
    }
    if (!stopped_) Finish(errors > 0 ? 1 : 0);
}

// A LAN room of one with five bots, started at once: the LAN race loop with nobody else in it. Hosting
// broadcasts beacons, so this runs only inside a network namespace of its own (see the README).
engine::Routine SmokeTest::NetJob(GameFlow& flow) {
    Net& lan = Net::Ensure();
    if (!lan.Host(0, 1, 2, 0, 5)) {
        engine::Log::Error("SMOKE|net could not host");
        Finish(1);
        co_return;
    }
    lan.StartRace();
    co_await WaitFor([&flow] { return flow.InRace() && flow.DebugPlayer() && !flow.busy; }, 90, "race");
    if (stopped_) co_return;
    // Six rounds of 8 seconds. The first wait passes before any pedal is pressed, so the first
    // line logged shows the car before this job has driven it. Later rounds set the same inputs
    // again, which restores them should something have let go of them.
    for (int i = 0; i < 6 && !stopped_; ++i) {
        co_await engine::WaitSeconds(8);
        driving = false;  // full throttle straight ahead, no steering
        CarInput::Gas = true;
        CarInput::Brake = false;
        CarInput::WheelSteer = 0;
        engine::Log::Info("SMOKE|net {}", flow.DebugInfo());
    }
    if (stopped_) co_return;
    engine::Log::Info("SMOKE|net done errors={}", errors);
    Finish(errors > 0 ? 1 : 0);
}

// Each name is at once a word "-shots" accepts, a part of the file name and a branch in
// MenuShotJob. A name added here without a branch there would picture whatever screen was up
// before.
const std::vector<std::string>& SmokeTest::MenuShotScreens() {
    static const std::vector<std::string> screens{"main",     "garage", "race",   "career", "league",
                                                  "free",     "scores", "settings", "pause", "result",
                                                  "lgmenu",   "netmenu", "timeatk", "loading"};
    return screens;
}

// A null target reads the screen itself, where StoreCapture::Write passes its texture. The dump
// has no header, so the size handed back here is what a reader needs to make sense of the bytes.
bool SmokeTest::DumpScreen(const std::string& path, int& width, int& height) {
    std::vector<uint8_t> pixels;
    if (!GetEngine().Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, false, &width, &height)) {
        engine::Log::Warn("SMOKE|no picture for {}: nothing is drawn in this run", path);
        return false;
    }
    return WriteRaw(path, pixels);
}

bool SmokeTest::WriteRaw(const std::string& path, const std::vector<uint8_t>& pixels) {
    std::error_code ec;
    // A bare file name has no parent folder and skips this. The error code form does not throw
    // when the folder cannot be made; the failure then shows at the stream test below, which
    // covers both opening and writing.
    if (auto dir = std::filesystem::path(path).parent_path(); !dir.empty()) std::filesystem::create_directories(dir, ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    if (!out) {
        engine::Log::Warn("SMOKE|cannot write {}", path);
        return false;
    }
    return true;
}

engine::Routine SmokeTest::MenuShotJob(GameFlow& flow) {
    MenuUI* menu = flow.DebugMenu();
    if (!menu) {
        engine::Log::Warn("SMOKE|menushot: no menus in this run");
        Finish(0);
        co_return;
    }
    const std::string out = engine::Args::After("-out").value_or("MenuShots");
    // "-shots a,b": only those; a name that is not a screen is said once and left out.
    std::vector<std::string> wanted;
    // The order and any repeats of the list are kept: "pause,main" pictures pause first.
    // StoreShots::Wanted differs, as it follows its own table.
    if (auto list = engine::Args::After("-shots")) {
        std::stringstream in(*list);
        for (std::string name; std::getline(in, name, ',');) {
            if (name.empty()) continue;
            const auto& all = MenuShotScreens();
            if (std::find(all.begin(), all.end(), name) == all.end())
                engine::Log::Warn("SMOKE|menushot: no screen \"{}\"; left out", name);
            else
                wanted.push_back(name);
        }
    } else {
        wanted = MenuShotScreens();
    }
    // The pictures show a named player past the first-run screens.
    if (Profile::PlayerName().empty()) Profile::SetPlayerName("PILOT");
    GetEngine().prefs.SetInt("howto.seen", 1);

    for (const std::string& name : wanted) {
        if (stopped_) co_return;
        if (name == "main") menu->ShowMain();
        else if (name == "garage") menu->ShowGarage();
        else if (name == "race") menu->ShowRaceMenu();
        else if (name == "career") menu->ShowCareer();
        else if (name == "league") menu->ShowLeague();
        else if (name == "free" || name == "timeatk") {
            // One screen serves both names. The flag is set either way, so "free" after "timeatk"
            // is not left in time attack.
            menu->SetTimeAttack(name == "timeatk");
            menu->ShowFree();
        } else if (name == "scores") menu->ShowScores();
        else if (name == "settings") menu->ShowSettings([menu] { menu->ShowMain(); });
        else if (name == "pause") menu->ShowPause();
        else if (name == "result") {
            if (flow.DebugResult) flow.DebugResult(false);
            // Done after the result screen has been asked for, so that the card is not in the
            // picture.
            if (menu->bonusCard) menu->bonusCard->SetActive(false);
        } else if (name == "lgmenu") menu->ShowLeagueNew();
        else if (name == "netmenu") menu->ShowNetMenu();
        else if (name == "loading") {
            menu->ShowLoading();
            menu->SetLoadProgress(0.5f);
        }
        co_await engine::WaitSeconds(2.5);
        const std::string file = out + "/menu_" + name + ".rgb";
        int w = 0, h = 0;
        if (DumpScreen(file, w, h)) engine::Log::Info("SMOKE|menushot {} {}x{} {}", name, w, h, file);
    }
    menu->ShowMain();
    engine::Log::Info("SMOKE|menushot done errors={}", errors);
    Finish(0);
}
