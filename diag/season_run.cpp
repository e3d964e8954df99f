// A season raced unattended: set up through the championship menu, each race started by the game
// flow's championship start (the championship screen's and the result screen's button), driven by the
// autopilot, and carried through the race end, the ceremony and the result screen.
#include "diag/season_run.h"

#include <fmt/format.h>

#include <cstdlib>

#include "diag/smoke_test.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "game/game_flow.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "race/race_manager.h"
#include "ui/menu/menu_ui.h"
#include "vehicle/car_controller.h"
#include "world/stages.h"

namespace {

// Presses the button named `name` (its label as built) under `root`, as a finger on it would.
bool Press(engine::Node* root, std::string_view name) {
    engine::Node* n = root ? root->Find(name) : nullptr;
    engine::Button* b = n ? n->GetComponent<engine::Button>() : nullptr;
    if (!b || !b->ActiveAndEnabled()) {
        engine::Log::Warn("SMOKE|season: no button \"{}\" on the screen", name);
        return false;
    }
    b->Click();
    return true;
}

// Steps an option row of the setup until it reads `want` (at most 40 presses).
bool StepTo(engine::Node* panel, std::string_view row, int want, int (*now)()) {
    engine::Node* r = panel ? panel->Find(row) : nullptr;
    for (int i = 0; i < 40 && r && now() != want; ++i)
        if (!Press(r, now() < want ? ">" : "<")) return false;
    return r && now() == want;
}

}  // namespace

std::string SeasonRun::StandingsText() {
    std::string s;
    for (int d : League::Standings()) s += fmt::format("{}{}:{}", s.empty() ? "" : ",", d, League::Points(d));
    return s;
}

std::string SeasonRun::PlacesText(const RaceResult& r, int drivers) {
    std::string s;
    for (int d = 0; d < drivers && d < RaceResult::MaxDrivers; ++d)
        s += fmt::format("{}{}", d ? "," : "", r.driverPlaces[size_t(d)]);
    return s;
}

bool SeasonRun::SetUpSeason(MenuUI& menu) {
    menu.ShowLeagueNew();
    // A season of another field under way asks first.
    if (menu.leagueStep == 1 && !Press(menu.Shown(), "EVET, YENİ OYUN")) return false;
    engine::Node* panel = menu.Shown();
    if (!StepTo(panel, "Opt_RAKİP SAYISI", Opponents, &League::PendingOpponents)) return false;
    if (!StepTo(panel, "Opt_YARIŞ SAYISI", Races, &League::PendingRaces)) return false;
    engine::Node* setup = panel ? panel->Find("Setup") : nullptr;
    return Press(setup, "BAŞLA");
}

engine::Routine SeasonRun::Job(SmokeTest& smoke, GameFlow& flow) {
    engine::Engine& e = smoke.GetEngine();
    // A season is longer than the stage-by-stage job the watchdog is set for: 15 minutes of game time
    // a race is far more than the autopilot needs on the longest stage.
    smoke.watchdogSeconds = e.time.realTime + Races * 900.0 + 60;
    MenuUI* menu = flow.DebugMenu();
    if (!menu) {
        engine::Log::Error("SMOKE|season: no menus in this run");
        smoke.Quit(1);
        co_return;
    }
    const bool underWay = !League::SeasonOver() && League::Opponents() == Opponents &&
                          League::RaceCount() == Races && !e.prefs.GetString("lg.order", "").empty();
    if (underWay) {
        engine::Log::Info("SMOKE|season {} continued at race {}/{}: car={} titles={} standings={}", League::Season(),
                          League::RaceIndex() + 1, League::RaceCount(), League::SeasonCar(),
                          Profile::LeagueTitles(), StandingsText());
    } else {
        if (!SetUpSeason(*menu)) {
            engine::Log::Error("SMOKE|season: the championship menu could not set up a season");
            smoke.Quit(1);
            co_return;
        }
        engine::Log::Info("SMOKE|season {} started: opponents={} races={} difficulty={} car={} titles={} screen={}",
                          League::Season(), League::Opponents(), League::RaceCount(), League::Difficulty(),
                          League::SeasonCar(), Profile::LeagueTitles(), menu->ShownName());
        co_await engine::WaitSeconds(1);
    }

    // "-seasonlaps N": every race of the season over N laps instead of its own 2 or 3, so a test can
    // race the whole season in less time.
    int laps = 0;
    if (auto text = engine::Args::After("-seasonlaps")) {
        laps = std::atoi(text->c_str());
        if (laps < 1 || laps > 9) {
            engine::Log::Warn("SMOKE|-seasonlaps {} is not 1..9; the season's own laps are raced", *text);
            laps = 0;
        }
    }
    const int drivers = League::DriverCount();
    while (!smoke.Stopped() && !League::SeasonOver()) {
        const int index = League::RaceIndex();
        const League::Race next = League::GetRace(index);
        const RaceResult* before = flow.DebugLast.get();
        flow.DebugStartLeague();
        // The race reads its config once its loading begins, a frame or two from now.
        if (laps > 0 && flow.cfg && flow.cfg->league) flow.cfg->laps = laps;
        co_await engine::NextFrame();
        co_await smoke.WaitFor([&flow] { return flow.InRace() && flow.DebugPlayer() && !flow.busy; }, 90, "race");
        if (smoke.Stopped()) co_return;
        CarController* car = flow.race.Get() ? flow.race.Get()->PlayerCar() : nullptr;
        engine::Log::Info("SMOKE|season race {}/{} on {}: laps={} tod={} weather={} difficulty={} car={}", index + 1,
                          League::RaceCount(), Stages::At(next.stage).id, flow.cfg ? flow.cfg->laps : next.laps,
                          next.timeOfDay, next.weather, next.difficulty, car ? car->Def().id : "none");
        smoke.idx = 0;
        smoke.driving = true;
        smoke.fullThrottle = false;
        co_await smoke.WaitFor([&flow, before] { return flow.DebugLast && flow.DebugLast.get() != before; }, 3000,
                               "result");
        smoke.Release();
        if (smoke.Stopped()) co_return;
        const RaceResult& r = *flow.DebugLast;
        engine::Log::Info(
            "SMOKE|season race {} result: pos={}/{} time={:.1f} fastest={} league={} forfeited={} places={}",
            index + 1, r.position, r.count, r.time, r.fastestLap ? 1 : 0, r.leaguePoints, r.forfeited ? 1 : 0,
            PlacesText(r, drivers));
        // The race end goes on as after any race: the parade, the ceremony, the result screen.
        co_await smoke.WaitFor([menu] { return menu->ShownName() == "result"; }, 300, "result screen");
        if (smoke.Stopped()) co_return;
        engine::Log::Info("SMOKE|season race {} recorded: raceIndex={} rank={} standings={}", index + 1,
                          League::RaceIndex(), League::PlayerRank(), StandingsText());
    }
    if (smoke.Stopped()) co_return;
    engine::Log::Info("SMOKE|season over: season={} rank={} lastrank={} titles={} car={} selected={} standings={}",
                      League::Season(), League::PlayerRank(), League::LastRank(), Profile::LeagueTitles(),
                      League::SeasonCar(), Profile::SelectedCar(), StandingsText());
    engine::Log::Info("SMOKE|season done errors={}", smoke.errors);
    smoke.Quit(smoke.errors > 0 ? 1 : 0);
}
