/*
 * Moves the game between loading, the menu, a race and its pause. Requests from the menu, the HUD,
 * a LAN start or the debug hooks end in one of two routines, ToMenuRoutine and StartRaceRoutine;
 * both return at once while busy is set, clear away the old race and showcase car, and share
 * LoadStage. cfg carries the race settings from the request to the routine, and loadedStage lets
 * either routine keep a stage that is already up. Start has to run before any of this, since it
 * creates the HUD, the menu and the garage and connects their callbacks. After that, Update
 * handles the back key and the frame log, and LateUpdate turns the camera round the car in the
 * menu.
 */
#include "game/game_flow.h"

#include <algorithm>
#include <cmath>

#include "ads/ads.h"
#include "engine/core/alloc_count.h"
#include "engine/core/alloc_trace.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "common/game_settings.h"
#include "race/race_manager.h"
#include "net/net.h"
#include "common/route_path.h"
#include "ui/garage/garage_set.h"
#include "ui/hud_ui.h"
#include "ui/intro/intro_ui.h"
#include "ui/menu/menu_ui.h"
#include "ui/menu_music.h"
#include "progress/profile.h"
#include "vehicle/car_controller.h"
#include "vehicle/roster.h"
#include "world/ground.h"
#include "engine/physics/terrain.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "common/mats.h"
#include "vehicle/car_input.h"
#include "vehicle/rear_mirror.h"
#include "world/fallback_stage.h"
#include "world/stages.h"
#include "world/time_of_day.h"
#include "world/weather.h"
#include "vehicle/follow_camera.h"

GameFlow* GameFlow::Instance = nullptr;
// When set, LoadStage does not try the stage's scene and goes straight to the fallback stage.
bool GameFlow::Flat = false;
bool GameFlow::NoWarmUp = false;


const char* GameFlow::StateName(State s) {
    switch (s) {
        case State::Loading: return "Loading";
        case State::Menu: return "Menu";
        case State::Race: return "Race";
        case State::Paused: return "Paused";
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn about a
    // State that has no name here.
    return "?";
}

void GameFlow::Awake() {
    Instance = this;
    Flat = engine::Args::Has("-flat");
    NoWarmUp = engine::Args::Has("-nowarmup");
}

void GameFlow::OnDestroy() {
    // The handler holds this object's pointer, so it has to go before the object does.
    Net::RaceStart.Remove(netStartToken_);
    // If another GameFlow has taken Instance over in its Awake, the shared intro hooks are left
    // alone.
    if (Instance == this) {
        Instance = nullptr;
        IntroUI::gameReady = nullptr;
        IntroUI::gameInMenu = nullptr;
        IntroUI::gameLoad = nullptr;
    }
}

bool GameFlow::NetActive() const { return Net::Active(); }

void GameFlow::OnNetRaceStart() {
    Net* lan = Net::I;
    // Tested before cfg is touched. StartRaceRoutine would return on busy as well, but by then cfg
    // would describe a race that never started, and InLeagueRace and RestartsLeft read it.
    if (!lan || state == State::Race || busy) {
        engine::Log::Info("LAN|race start ignored ({})", !lan ? "no session" : busy ? "busy" : "racing");
        return;
    }
    auto c = std::make_shared<RaceConfig>();
    c->net = true;
    c->aiCount = 0;
    c->difficulty = 1;
    c->laps = lan->laps;
    c->stage = Stages::Clamp(lan->stage);
    c->timeOfDay = lan->tod;
    c->weather = lan->weather;
    cfg = std::move(c);
    StartRoutine(StartRaceRoutine());
}

void GameFlow::Start() {
    // The menus, HUD, garage, ads and intro are wired here as they arrive; the order is the order of
    // their wiring: camera, HUD, menu shell, LAN race start, garage, ads, back to the menu, intro.
    cam = GetEngine().FindWithTag("MainCamera");
    if (engine::Node* c = cam.Get()) follow = c->GetComponent<FollowCamera>();
    // HUD: hidden until a race has been set up; its pause button pauses the race.
    if (!hud.Get()) {
        HudUI* h = HudUI::Create();
        h->onPause = [this] { Pause(); };
        // Pause may decline, for instance once the race is finished, so the state is checked
        // before the settings open. Closing the settings leads back to the pause screen.
        h->onSettings = [this] {
            Pause();
            if (state == State::Paused)
                if (MenuUI* m = menu.Get()) m->ShowSettings([m] { m->ShowPause(); });
        };
        h->SetVisible(false);
        hud = h;
    }
    if (!menu.Get()) WireMenu();
    MenuMusic::Ensure();
    netStartToken_ = Net::RaceStart.Add([this] { OnNetRaceStart(); });  // LAN race start
    if (!garage.Get()) garage = GarageSet::Create();
    Ads::Init(GetEngine());  // ads
    StartRoutine(ToMenuRoutine());
    // The intro covers the first load; it reads the load and the state through these.
    IntroUI::gameReady = [this] { return InMenu() || InRace(); };
    IntroUI::gameInMenu = [this] { return InMenu(); };
    IntroUI::gameLoad = [this] { return loadShown; };
    IntroUI::Play();
}

// The callbacks look up the HUD, camera, showcase car and menu when they are called instead of
// capturing pointers, because those objects can be replaced or gone by then; each lookup that
// gives null does nothing.
void GameFlow::WireMenu() {
    MenuUI* m = MenuUI::Create();
    m->onStartLeague = [this] { StartLeague(); };
    m->onFinishLast = [this](bool thenMenu) { OnFinishLast(thenMenu); };
    m->onPodium = [this] { OnPodium(); };
    m->onStartFree = [this](RaceConfigPtr c) { StartFree(std::move(c)); };
    m->onResume = [this] { Resume(); };
    m->onRestart = [this] { Restart(); };
    m->onQuitToMenu = [this] { QuitToMenu(); };
    m->onQuitThen = [this](std::function<void()> next) { QuitThen(std::move(next)); };
    m->onCameraNext = [this] {
        if (FollowCamera* f = follow.Get()) f->NextMode();
    };
    m->onSettingsChanged = [this] {
        if (HudUI* h = hud.Get()) h->ApplyControlVisibility();
    };
    m->onShowcase = [this](const CarDef& def, int livery) { SpawnShowcase(def, livery); };
    m->onPaint = [this](int body, int trim) {
        if (CarController* c = showcase.Get()) c->SetPaint(body, trim);
    };
    m->onScreenChanged = [this](const std::string& name) { OnScreenChanged(name); };
    m->onQuit = [this] { GetEngine().RequestQuit(0); };
    m->restartsLeft = [this] { return RestartsLeft(); };
    m->inLeagueRace = [this] { return InLeagueRace(); };
    DebugGarage = [this] {
        if (MenuUI* mu = menu.Get()) mu->ShowGarage();
    };
    DebugResult = [this](bool net) {
        // As a finished race shows it: the clock at normal speed and no HUD under the screen.
        GetEngine().time.timeScale = 1;
        if (HudUI* h = hud.Get()) h->SetVisible(false);
        if (MenuUI* mu = menu.Get()) mu->ShowResult(SampleResult(net));
    };
    menu = m;
}

// A made-up result for DebugResult that agrees with itself: second of ten, with 17 position points
// and the fastest lap making 18. A LAN sample is marked as not belonging to the league.
RaceResult GameFlow::SampleResult(bool net) {
    RaceResult r;
    r.position = 2;
    r.count = 10;
    r.time = 252.6f;
    r.bestLap = 82.4f;
    r.positionPoints = 17;
    r.fastestLap = true;
    r.points = 18;
    r.leaguePoints = 18;
    r.cup = 2;
    r.league = !net;
    r.net = net;
    r.standings = {RaceResult::StandingLine(1, "DERYA", true, 250.1f),
                   RaceResult::StandingLine(2, "PİLOT", true, 252.6f),
                   RaceResult::StandingLine(3, "KAAN", true, 259.8f),
                   RaceResult::StandingLine(4, "", false, 0)};
    return r;
}

// False during a pause, when state is Paused. The race manager's isLive asks this, so the race
// does not count as live while loading or paused.
bool GameFlow::InRace() const { return state == State::Race && race.Get() != nullptr; }

bool GameFlow::InLeagueRace() const {
    RaceManager* r = race.Get();
    return r && cfg && !cfg->tutorial && !r->IsFinished();
}

// -1 stands for no limit, as Restart counts only league races. A league race gives 1 until its
// restart is used and 0 afterwards, the same point at which Restart refuses.
int GameFlow::RestartsLeft() const { return (cfg && cfg->league) ? 1 - leagueRestarts : -1; }

engine::Node* GameFlow::DebugPlayer() const {
    RaceManager* r = race.Get();
    CarController* car = r ? r->PlayerCar() : nullptr;
    return car ? &car->GetNode() : nullptr;
}

// Uses whatever cfg holds; if there is none, the routine fills in a default RaceConfig.
void GameFlow::StartRace() { StartRoutine(StartRaceRoutine()); }

void GameFlow::StartFree(RaceConfigPtr config) {
    cfg = std::move(config);
    StartRoutine(StartRaceRoutine());
}

void GameFlow::ToMenu() { StartRoutine(ToMenuRoutine()); }

// Drops a follow-up left by QuitThen, so this way out does not run it.
void GameFlow::QuitToMenu() {
    afterMenu = nullptr;
    StartRoutine(ToMenuRoutine());
}

// next waits in afterMenu until ToMenuRoutine has the menu ready, and then runs in place of
// opening the main screen.
void GameFlow::QuitThen(std::function<void()> next) {
    afterMenu = std::move(next);
    StartRoutine(ToMenuRoutine());
}

void GameFlow::Pause() {
    RaceManager* r = race.Get();
    // Every refusal is silent, so a caller that depends on the pause has to look at state
    // afterwards.
    if (state != State::Race || !r || r->IsFinished()) return;
    engine::Engine& e = GetEngine();
    if (!NetActive()) {  // a LAN race goes on underneath the pause screen
        e.time.timeScale = 0;
        e.gameAudioPaused = true;
    }
    CarInput::ReleaseAll();  // a finger on the gas when the pause came must not drive on after it
    if (MenuUI* m = menu.Get()) m->ShowPause();
    state = State::Paused;
}

void GameFlow::Resume() {
    if (state != State::Paused) return;
    engine::Engine& e = GetEngine();
    // Restored without asking whether a LAN session is active: Pause left both values alone in
    // that case, so writing them back does no more than confirm them.
    e.time.timeScale = 1;
    e.gameAudioPaused = false;
    if (MenuUI* m = menu.Get()) m->HideAll();
    state = State::Race;
}

void GameFlow::Restart() {
    // The LAN session serves a single race, so a restart leaves for the menu, where ToMenuRoutine
    // stops the session.
    if (NetActive()) {
        StartRoutine(ToMenuRoutine());
        return;
    }
    if (!cfg) return;
    // A request that cannot start a race (a routine is already running) must not use up the one
    // championship restart.
    if (busy) return;
    if (cfg->league) {
        // The first league restart takes the count from 0 to 1; the next request finds it above 0
        // and is refused with cfg untouched.
        if (leagueRestarts > 0) return;
        leagueRestarts += 1;
    }
    cfg->carId.clear();  // a trial car is not kept
    StartRoutine(StartRaceRoutine());
}

// Maps a step's own 0..1 onto the part of the bar between loadLo and loadHi. With 0.55 and 1, a v
// of 0.5 shows 0.775; clamping keeps one step from running into the next one's part.
void GameFlow::LoadProgress(float v) { ShowLoading(loadLo + std::clamp(v, 0.0f, 1.0f) * (loadHi - loadLo)); }

void GameFlow::ShowLoading(float progress) {
    // Kept even without a menu, because the intro reads it through gameLoad.
    loadShown = progress;
    if (MenuUI* m = menu.Get()) {
        // Progress arrives many times per load, so the screen is opened only when another one is
        // showing.
        if (m->ShownName() != "loading") m->ShowLoading();
        m->SetLoadProgress(progress);
    }
}

void GameFlow::DestroyRaceAndShowcase() {
    if (RaceManager* r = race.Get()) GetEngine().Destroy(&r->GetNode());
    // The handles are emptied right after Destroy, so InRace, DebugPlayer and MenuCamera stop
    // seeing the old objects at once, whenever the engine removes the nodes.
    race.Reset();
    if (CarController* c = showcase.Get()) GetEngine().Destroy(&c->GetNode());
    showcase.Reset();
}

// Everything before the first co_await runs without a break, so state and busy are set before
// another request can get past the check. The old race is gone before the backdrop stage is
// touched.
engine::Routine GameFlow::ToMenuRoutine() {
    if (busy) co_return;
    engine::Engine& e = GetEngine();
    StopCeremony();
    state = State::Loading;
    busy = true;
    ShowLoading(0);
    if (HudUI* h = hud.Get()) h->SetVisible(false);  // HUD
    Net::Stop();  // a LAN session lasts one race
    Weather::Clear();
    DestroyRaceAndShowcase();
    e.time.timeScale = 1;
    e.gameAudioPaused = false;
    CarInput::ReleaseAll();
    if (FollowCamera* f = follow.Get()) {  // the menu moves the camera itself
        f->car = nullptr;
        f->SetEnabled(false);
    }

    // The backdrop: the stage already loaded, else the championship's next stage while the season
    // runs, else stage 0.
    int index = 0;
    if (loadedStage) {
        index = IndexOfLoaded();
    } else if (MenuUI::readSeason) {
        const SeasonView season = MenuUI::readSeason();
        if (!season.over && season.stage >= 0) index = season.stage;
    }
    co_await LoadStage(index, 2);

    const CarDef& selected = Roster::Selected();
    SpawnShowcase(selected, Profile::GetLivery(selected.id));
    state = State::Menu;
    MenuMusic::Play();
    // Cleared before the hooks below run: a follow-up that starts a race would otherwise be turned
    // away by the busy check.
    busy = false;
    // A hook that returns true takes over from here; neither the follow-up nor the main screen
    // comes after it.
    if (DebugOnMenu && DebugOnMenu(*this)) co_return;
    if (afterMenu) {
        // Moved out and cleared before the call, so that next can itself use QuitThen without its
        // new follow-up being wiped afterwards.
        auto next = std::move(afterMenu);
        afterMenu = nullptr;
        next();
    } else if (MenuUI* m = menu.Get()) {
        m->ShowMain();
    }
}

// Builds the race described by cfg behind the loading screen. busy stays set to the end, across
// all the waits, so no other routine can tear down the half-built race.
engine::Routine GameFlow::StartRaceRoutine() {
    if (busy) co_return;
    engine::Engine& e = GetEngine();
    StopCeremony();
    if (!cfg) cfg = std::make_shared<RaceConfig>();
    state = State::Loading;
    busy = true;
    ShowLoading(0);
    DestroyRaceAndShowcase();
    e.time.timeScale = 1;
    e.gameAudioPaused = false;
    CarInput::ReleaseAll();
    co_await engine::NextFrame();
    co_await engine::NextFrame();

    MenuMusic::Stop();
    // The stage gets the first 55 percent of the bar and the race's own set-up the rest. LoadStage
    // ends at 0.93, which shows as about 0.51 here.
    loadLo = 0;
    loadHi = 0.55f;
    RaceConfigPtr config = cfg;  // a restart may swap cfg while this runs; this race keeps its own
    co_await LoadStage(config->stage, config->timeOfDay);
    Weather::Set(config->weather);
    co_await engine::NextFrame();

    loadLo = 0.55f;
    loadHi = 1;
    engine::Node* node = e.CreateNode("Race");
    auto* manager = node->AddComponent<RaceManager>();
    manager->onFinished = [this](RaceResultPtr r) { OnFinished(std::move(r)); };
    race = manager;
    if (HudUI* h = hud.Get()) manager->hud = h;  // HUD
    // The manager exists well before the race may run. This stays false until the last step of the
    // routine sets state to Race.
    manager->isLive = [this] { return InRace(); };
    co_await manager->StartRoutine(
        manager->BeginRoutine(config, follow.Get(), [this](float v) { LoadProgress(v); }));

    // Behind the loading screen, every program and draw state of the race is built before the
    // countdown: the stage, the cars and their effects by the render system's warm-up, the HUD by
    // drawing it under the loading screen. A first-time state mid-race stalls the software renderer.
    co_await engine::NextFrame();  // what the race set up builds its looks as it starts (pickups, the mirror)
    if (HudUI* h = hud.Get()) h->SetVisible(true);
    if (RearMirror* mirror = e.FindComponent<RearMirror>(); mirror && !NoWarmUp) mirror->warmFrames = 2;
    e.Get<engine::RenderSystem>().WarmUp(!NoWarmUp);
    co_await engine::NextFrame();

    // Back to the full range, because ToMenuRoutine does not set one and its load would otherwise
    // show only between 0.55 and 1.
    loadLo = 0;
    loadHi = 1;
    co_await engine::NextFrame();
    if (MenuUI* m = menu.Get()) m->HideAll();
    if (FollowCamera* f = follow.Get()) f->SetEnabled(true);
    if (HudUI* h = hud.Get()) h->SetVisible(true);  // HUD
    busy = false;
    LogFrameWindow();  // the race's lines hold race frames only, not the load's
    // Set after the frame window is closed, so that line is logged as Loading and allocation
    // tracing does not begin with it.
    state = State::Race;
}

// Keeps the stage if its id is already loaded. Otherwise the old scene goes, the new one is added,
// and the fallback stage steps in when Flat is set, the scene cannot be loaded or the load fails.
// The time of day is applied on every path, so the same stage can change its light without a
// reload.
engine::Routine GameFlow::LoadStage(int stageIndex, int timeOfDay) {
    engine::Engine& e = GetEngine();
    const StageDef& def = Stages::At(stageIndex);

    if (loadedStage && *loadedStage == def.id) {
        LoadProgress(0.93f);
        co_await engine::NextFrame();
    } else {
        LoadProgress(0.05f);
        // The unload is waited for, so the old stage has finished leaving before the new one
        // starts to load.
        if (engine::Scene* old = e.SceneByHandle(stageScene); old && old->Loaded()) {
            engine::SceneOp unload = e.UnloadScene(old);
            while (!unload.Done()) co_await engine::NextFrame();
        }
        // Both are cleared before the attempt, so a failed load leaves no record of the stage that
        // was just removed.
        stageScene = 0;
        loadedStage.reset();

        std::string sceneName = def.SceneName();
        bool loaded = false;
        if (!Flat && e.CanLoadScene(sceneName)) {
            engine::SceneOp op = e.LoadSceneAdditive(sceneName);
            while (!op.Done()) {
                float p = op.Progress();
                // A negative progress holds the bar at 0.1. Otherwise the operation's 0..0.9 is
                // stretched over 0.1..0.85: 0.45 gives 0.1 + 0.75 * 0.5 = 0.475.
                LoadProgress(p < 0 ? 0.1f : 0.1f + 0.75f * std::clamp(p / 0.9f, 0.0f, 1.0f));
                co_await engine::NextFrame();
            }
            if (!op.Failed()) {
                LoadProgress(0.9f);
                stageScene = op.SceneHandle();
                e.SetActiveScene(e.SceneByHandle(stageScene));
                // A fallback ring left from an earlier missing stage would lie under this one.
                if (engine::Node* f = fallbackRoot_.Get()) e.Destroy(f);
                co_await engine::NextFrame();
                loadedStage = std::string(def.id);
                LoadProgress(0.93f);
                co_await engine::NextFrame();
                loaded = true;
            }
        }
        if (!loaded) {
            EnsureFallbackStage();
            // Recorded under its own name and not the requested stage's id, so the next request
            // for that stage tries its scene again.
            loadedStage = "fallback";
            LoadProgress(0.93f);
            co_await engine::NextFrame();
        }
    }
    TimeOfDay::At(timeOfDay).Apply(e);
    co_await engine::NextFrame();
    // NightNow is read after the new time of day has been applied and a frame has passed, not
    // before.
    GameSettings::Apply(TimeOfDay::NightNow);
}

void GameFlow::EnsureFallbackStage() {
    // A route already in place, such as that of an earlier fallback stage, is used again instead
    // of building a second one.
    if (RoutePath::Instance) return;
    fallbackRoot_ = FallbackStage::Build(GetEngine());
}

int GameFlow::IndexOfLoaded() const { return loadedStage ? Stages::IndexOf(*loadedStage) : 0; }

void GameFlow::OnScreenChanged(const std::string& s) {
    if (s != screen) engine::Log::Info("MENU|screen {}", s);
    screen = s;
    const bool toGarage = s == "garage";
    // Moving between two screens outside the garage ends here, so the showcase car is not rebuilt
    // each time.
    if (toGarage == inGarage) return;
    // Has to change before SpawnShowcase runs, as that picks the car's place by it.
    inGarage = toGarage;
    if (GarageSet* set = garage.Get()) {
        if (inGarage)
            set->Enter();
        else
            set->Exit();
    }
    // Leaving the garage for one of these screens puts the selected car back beside the road, in
    // place of whichever one was on show. Other screens spawn nothing.
    if (!toGarage && (s == "main" || s == "league" || s == "leaguemenu" || s == "free" || s == "settings")) {
        const CarDef& selected = Roster::Selected();
        SpawnShowcase(selected, Profile::GetLivery(selected.id));
    }
}

// Puts the car on the garage's spot while the garage is open, or beside the stage's route
// otherwise. The old car is destroyed only once there is a place for the new one, so without a
// route the current car stays. If Create fails, no showcase car is left.
void GameFlow::SpawnShowcase(const CarDef& def, int livery) {
    engine::Engine& e = GetEngine();
    GarageSet* set = garage.Get();
    if (inGarage && set && set->carSpot.Get()) {
        if (CarController* old = showcase.Get()) e.Destroy(&old->GetNode());
        showcase.Reset();
        CarController* car = CarController::Create(CarController::Mode::Showcase, def, livery);
        if (!car) return;
        showcase = car;
        engine::Node& n = car->GetNode();
        const engine::Vec3 at = set->carSpot.Get()->Position();
        n.SetPositionAndRotation(at, engine::AngleAxis(GarageSet::CarYaw, engine::kUp));
        RestOn(n, at.y);
        car->SetLocked(!def.IsUnlocked());
        const int body = Profile::GetBodyPaint(def.id), trim = Profile::GetTrimPaint(def.id);
        // A negative paint means none was chosen. With both negative the livery keeps its own
        // colours; with one chosen, the other's negative value is passed on as it is.
        if (body >= 0 || trim >= 0) car->SetPaint(body, trim);
        return;
    }
    RoutePath* route = RoutePath::Instance;
    if (!route || route->Count() == 0) return;
    if (CarController* old = showcase.Get()) e.Destroy(&old->GetNode());
    showcase.Reset();
    CarController* car = CarController::Create(CarController::Mode::Showcase, def, livery);
    if (!car) return;
    showcase = car;
    const int body = Profile::GetBodyPaint(def.id), trim = Profile::GetTrimPaint(def.id);
    if (body >= 0 || trim >= 0) car->SetPaint(body, trim);
    engine::Node& n = car->GetNode();
    engine::Vec3 spot;
    // The result needs no check: it fails only without a route or with an empty one, and both were
    // ruled out above.
    ShowcaseSpot(spot);
    const engine::Vec3 t = route->Tangent(22);
    engine::Vec3 hit;
    // The spot lies to the side of the route but has a height worked out from it, so the ground's
    // real height replaces it where one is found.
    if (Ground::Find(spot, &n, hit)) spot.y = hit.y;
    engine::Vec3 normal = engine::kUp;
    if (auto* terrain = e.FindComponent<engine::Terrain>()) {
        // The sideways step may leave the terrain, so the slope is read at the nearest point
        // ClampInside gives; the car itself stays at spot.
        engine::Vec3 inside = terrain->ClampInside(spot);
        normal = terrain->NormalAt(inside);
    }
    engine::Vec3 flat(t.x, 0, t.z);
    // A tangent with no horizontal part would make normalize divide by zero, so the z axis stands
    // in.
    if (glm::length(flat) < 1e-4f) flat = engine::Vec3(0, 0, 1);
    const engine::Quat look = engine::AngleAxis(35, engine::kUp) * engine::LookRotation(glm::normalize(flat));
    n.SetPosition(spot);
    // The right-hand rotation acts first: the car is turned off the road's direction while
    // upright, then tilted from straight up to the ground's normal.
    n.SetRotation(engine::FromToRotation(engine::kUp, normal) * look);
    RestOn(n, spot.y);
}

// The node's origin need not be at the bottom of the wheels, so the car moves by the gap that is
// left: lowest point 1.7 and height 2 raise it by 0.3. Call it after the rotation is set, as a
// tilt changes the bounds. Without any mesh the car stays put.
void GameFlow::RestOn(engine::Node& car, float height) {
    // The merged bounds' lowest point goes to the given height.
    std::vector<engine::MeshRenderer*> parts;
    car.GetComponentsInChildren(parts);
    engine::Bounds b;
    for (engine::MeshRenderer* r : parts) b.Encapsulate(r->WorldBounds());
    if (!b.empty) car.SetPosition(car.Position() + engine::Vec3(0, height - b.min.y, 0));
}


std::string GameFlow::DebugInfo() const {
    RaceManager* r = race.Get();
    return r ? r->DebugInfo() : "no race";
}

void GameFlow::DebugStartRace(int stage, int laps, int ai, int tod, int weather, int difficulty) {
    auto c = std::make_shared<RaceConfig>();
    c->stage = stage;
    c->laps = laps;
    c->aiCount = ai;
    c->timeOfDay = tod;
    c->weather = weather;
    c->difficulty = difficulty;
    cfg = std::move(c);
    StartRoutine(StartRaceRoutine());
}

std::string GameFlow::DebugCfg() const {
    if (!cfg) return "nocfg";
    return "league=" + std::string(cfg->league ? "True" : "False") + " idx=" + std::to_string(cfg->leagueRace) +
           " stage=" + std::to_string(cfg->stage);
}

void GameFlow::Update() {
    LogFrameRate();
    engine::Engine& e = GetEngine();
    // The back key, or a gamepad's pause button.
    if (e.input.BackPressed() || e.input.PadPressed(engine::PadAction::Pause)) {
        // The order of the branches matters: a finished race still has state Race, so it is tested
        // before the plain Race branch, whose Pause would refuse it. While loading, no branch
        // matches and the key does nothing.
        MenuUI* m = menu.Get();
        // Over the pause screen, a card or the settings close first; the pause itself resumes.
        if (state == State::Paused && m && m->ShownName() == "pause" && !(m->loseCard && m->loseCard->ActiveSelf()))
            Resume();
        else if (state == State::Paused && m)
            m->PressBack();
        else if (state == State::Race && race.Get() && race.Get()->IsFinished() && m)
            m->PressBack();  // the result screen: a card over it closes first
        else if (state == State::Race)
            Pause();
        else if (state == State::Menu && m)
            m->PressBack();
    }
}

void GameFlow::LogFrameRate() {
    const engine::Engine& e = GetEngine();
    float dt = e.time.realDelta;
    fpsT += dt;
    fpsFrames += 1;
    fpsWorst = std::max(fpsWorst, dt);
    // A window closes with the first frame that brings it to two seconds; 120 frames in 2 s print
    // as 60.0.
    if (fpsT < 2) return;
    LogFrameWindow();
}

void GameFlow::LogFrameWindow() {
    // StartRaceRoutine also calls this directly, possibly just after a window was closed; with no
    // frames the average would be 0 / 0.
    if (fpsFrames == 0) return;
    const engine::Engine& e = GetEngine();
    // Read before the text below is put together, and gcLast is read again at the very end, so the
    // allocations made by logging fall into no window.
    uint64_t allocs = engine::AllocationCount();
    engine::StopAllocationTrace();  // the line's own text is no frame's
    std::string timing;
    if (e.frameTiming)
        timing = fmt::format(" cpu={:.1f}ms gpu={:.1f}ms scale={:.2f}", e.frameTiming->cpuMs, e.frameTiming->gpuMs,
                             e.quality.sceneScale);
    engine::Log::Info("FPS|{:.1f} worst={:.0f}ms gc={}{} state={} q={}", fpsFrames / fpsT, fpsWorst * 1000,
                      allocs - gcLast, timing, StateName(state), GameSettings::Quality);
    fpsT = 0;
    fpsFrames = 0;
    fpsWorst = 0;
    TraceRaceAllocations();
    gcLast = engine::AllocationCount();
}

// KARVELO_ALLOC_STACKS=N: from the second FPS line of a race (the first holds the race's start), each
// FPS line is followed by the N call stacks that allocated most in its window.
void GameFlow::TraceRaceAllocations() {
    static const int asked = engine::AllocationStacksAsked();
    if (!asked) return;
    // tracingRace still speaks of the window that has just ended, so the report comes before it is
    // updated for the next one.
    if (tracingRace) engine::LogAllocationSites(asked, "last 2 s");
    tracingRace = state == State::Race;
    if (tracingRace) engine::StartAllocationTrace();
}

// Steps 7 units sideways from the route. For a tangent of (0, 0, 1) the cross product is (1, 0,
// 0), so the spot is the route point with 7 added to x. On false, out is left as it was.
bool GameFlow::ShowcaseSpot(engine::Vec3& out) const {
    RoutePath* route = RoutePath::Instance;
    if (!route || route->Count() == 0) return false;
    engine::Vec3 p = route->Point(22), t = route->Tangent(22);
    out = p + 7.0f * glm::cross(engine::kUp, t);
    return true;
}

void GameFlow::LateUpdate() {
    // ToMenuRoutine has switched the follow camera off by now, so the two do not pull at the same
    // node. A ceremony or the debug hook can keep the camera for itself.
    if (state == State::Menu && !ceremony && !(DebugHoldsCamera && DebugHoldsCamera())) MenuCamera();
}

void GameFlow::MenuCamera() {
    engine::Node* camNode = cam.Get();
    if (!camNode) return;
    // Round the showcase car; until it exists, round the spot where it will stand.
    engine::Vec3 carPos;
    if (CarController* c = showcase.Get())
        carPos = c->GetNode().Position();
    else if (!ShowcaseSpot(carPos))
        return;
    const engine::Engine& e = GetEngine();
    float dt = e.time.realDelta;
    orbit += dt * (inGarage ? 14.0f : 7.0f);
    float h = inGarage ? 2.2f : 2.4f;
    float d = inGarage ? 8.2f : (screen == "main" ? 14.0f : 9.0f);
    // Aims one unit above the car's origin, so the view centres on the body and not on the ground
    // under it.
    engine::Vec3 target = carPos + engine::Vec3(0, 1, 0);
    engine::Vec3 pos = target + engine::AngleAxis(orbit, engine::kUp) * engine::Vec3(0, 0, -d) + engine::Vec3(0, h, 0);
    // Taken from the direction of view, so the shifts below stay sideways in the picture wherever
    // the orbit has got to.
    engine::Vec3 right = engine::LookRotation(target - pos) * engine::kRight;
    engine::Vec3 look = target;
    // Looking to the right of the car moves it to the left of the picture on the main screen; the
    // other screens look to its left and so show it on the right. In the garage it stays in the
    // middle.
    if (screen == "main")
        look = target + 5.0f * right + engine::Vec3(0, 1.1f, 0);
    else if (screen != "garage")
        look = target - 2.4f * right;
    camNode->SetPosition(pos);
    camNode->LookAt(look);
    // Eased towards 42 instead of set, so a different angle left on the camera does not make the
    // view jump.
    if (auto* c = camNode->GetComponent<engine::Camera>())
        c->fieldOfView = engine::Approach(c->fieldOfView, 42.0f, 4.0f, dt);
}
