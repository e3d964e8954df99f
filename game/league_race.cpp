// GameFlow's championship side: starting the season's next race and recording a finished one in the
// season, so that the championship screen and the result screen's next-race button share one path.
#include "common/race_records.h"
#include "engine/core/log.h"
#include "game/game_flow.h"
#include "progress/league.h"
#include "race/race_manager.h"

void GameFlow::StartLeague() {
    if (League::SeasonOver()) return;
    // Swapping cfg under a race that is still being set up would let that race's result be taken for
    // a championship race.
    if (busy) return;
    const int index = League::RaceIndex();
    const League::Race next = League::GetRace(index);
    auto c = std::make_shared<RaceConfig>();
    c->stage = next.stage;
    c->laps = next.laps;
    c->timeOfDay = next.timeOfDay;
    c->difficulty = next.difficulty;
    c->weather = next.weather;
    c->aiCount = League::Opponents();
    c->league = true;
    c->leagueRace = index;
    cfg = std::move(c);
    leagueRestarts = 0;
    StartRoutine(StartRaceRoutine());
}

void GameFlow::RecordLeagueRace(RaceResult& r) {
    // The race's own config: cfg may already name the next race.
    RaceManager* manager = race.Get();
    const RaceConfig* config = manager && manager->cfg ? manager->cfg.get() : cfg.get();
    if (!config || !config->league || r.net) return;
    if (config->leagueRace != League::RaceIndex()) {
        // Only a race started for the season's next race counts, so no race is scored twice.
        engine::Log::Warn("LEAGUE|result of season race {} while race {} is next; not counted",
                          config->leagueRace + 1, League::RaceIndex() + 1);
        return;
    }
    r.leaguePoints = League::Submit(r.driverPlaces, r.fastestLap ? 1 : 0);
}
