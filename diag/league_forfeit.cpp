// The championship's give-up rounds: what a player who leaves a season race for the menu does to the
// season, seen from the log.
#include "diag/league_forfeit.h"

#include "diag/smoke_test.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/game_flow.h"
#include "progress/league.h"

namespace {
const char* Truth(bool b) { return b ? "True" : "False"; }
}  // namespace

engine::Routine LeagueForfeit::Job(SmokeTest& smoke, GameFlow& flow) {
    engine::Engine& e = smoke.GetEngine();
    League::NewSeason();
    for (int n = 0; n < Rounds && !smoke.Stopped(); ++n) {
        engine::Log::Info("SMOKE|L round {} start: raceIndex={}", n, League::RaceIndex());
        const RaceResult* before = flow.DebugLast.get();
        flow.DebugStartLeague();
        co_await engine::NextFrame();
        co_await smoke.WaitFor([&flow] { return flow.InRace() && flow.DebugPlayer() && !flow.busy; }, 90, "race");
        if (smoke.Stopped()) co_return;
        co_await engine::WaitSeconds(n == 0 ? 0.5 : 10);
        engine::Log::Info("SMOKE|L round {} cfg: {}", n, flow.DebugCfg());
        flow.OnFinishLast(true);
        // A result may not come (a race that cannot be finished last goes to the menu without one):
        // that is logged, not a failed wait.
        double until = e.time.realTime + 30;
        while (!(flow.DebugLast && flow.DebugLast.get() != before) && e.time.realTime < until)
            co_await engine::NextFrame();
        const bool last = flow.DebugLast && flow.DebugLast.get() != before;
        engine::Log::Info("SMOKE|L round {} after forfeit: raceIndex={} last={} menu={}", n, League::RaceIndex(),
                          Truth(last), Truth(flow.InMenu()));
        co_await engine::WaitSeconds(8);
        engine::Log::Info("SMOKE|L round {} later: raceIndex={} menu={}", n, League::RaceIndex(),
                          Truth(flow.InMenu()));
    }
}
