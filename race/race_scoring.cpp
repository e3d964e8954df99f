// RaceManager's scoring: the player's finish (or giving up) scored into a RaceResult and written
// to the profile.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/game_settings.h"
#include "common/mats.h"
#include "common/net_link.h"
#include "common/race_hud.h"
#include "common/race_time.h"
#include "common/route_path.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/terrain.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "race/ai_driver.h"
#include "race/race_manager.h"
#include "vehicle/autopilot.h"
#include "vehicle/car_input.h"
#include "vehicle/follow_camera.h"
#include "vehicle/rear_mirror.h"
#include "vehicle/roster.h"
#include "world/stages.h"

using engine::Vec3;

namespace {
// Ends an offline race and turns it into a result. FinishLast marks the player as having given up
// and passes into ScoreFinish, which hands the cars to computer drivers, ranks the racers, scores
// the player, writes the profile and calls onFinished. Both share forceLast, which changes the
// ranking and decides which records are kept. The player's finish time must be set before
// ScoreFinish runs.
constexpr float kNoBest = std::numeric_limits<float>::max();
constexpr const char* kBestLapKey = "BestLap";
constexpr std::array<std::string_view, 4> kDigits{"0", "1", "2", "3"};
}  // namespace

// The same conditions FinishLast checks, for callers that need to know beforehand whether giving
// up will be accepted.
bool RaceManager::CanFinishLast() const {
    return ready && (state == State::Countdown || state == State::Racing) && Me() && !net;
}

// A second call does nothing, because ScoreFinish has already moved the state to Finished.
void RaceManager::FinishLast() {
    Racer* m = Me();
    if (!ready || state == State::Finished || !m || net) return;
    forceLast = true;
    m->finished = true;
    m->finishTime = time;
    ScoreFinish();
}

void RaceManager::ScoreFinish() {
    state = State::Finished;
    if (FollowCamera* f = follow.Get()) f->heli = true;

    // Every car on this phone parades on slowly under computer control, the player's too.
    for (Racer& r : racers) {
        // Another phone's car has its position set from the network, so a driver here would work
        // against it.
        if (!r.isPlayer && r.netId >= 0) continue;
        CarController* c = r.car.Get();
        if (!c) continue;
        AIDriver* ai = r.ai.Get();
        // An opponent keeps the driver it raced with; only a car without one gets a new component.
        if (!ai) {
            c->autoPark = true;
            ai = c->GetNode().AddComponent<AIDriver>();
            ai->Init(c, ParadeKmh, 1);
            r.ai = ai;
        }
        ai->parade = true;
        ai->cruiseKmh = ParadeKmh;
    }

    // Finishers by time, then the rest by distance; a forfeit goes last; the player wins a tie.
    std::vector<int> order(racers.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int ia, int ib) {
        const Racer& a = racers[size_t(ia)];
        const Racer& b = racers[size_t(ib)];
        // This must come first: a player who gives up is marked finished and would otherwise rank
        // ahead of cars still racing. Giving up against three unfinished cars gives place 4, not
        // 1.
        if (forceLast && a.isPlayer != b.isPlayer) return b.isPlayer;
        if (a.finished != b.finished) return a.finished;
        if (a.finished && a.finishTime != b.finishTime) return a.finishTime < b.finishTime;
        if (!a.finished && a.progress != b.progress) return a.progress > b.progress;
        return a.isPlayer && !b.isPlayer;
    });

    Racer& m = *Me();
    auto res = std::make_shared<RaceResult>();
    res->count = int(racers.size());
    res->league = cfg->league;
    for (size_t place = 0; place < order.size(); ++place) {
        const Racer& r = racers[size_t(order[place])];
        // The driver number indexes driverPlaces, so one outside the array is logged instead of
        // written.
        if (r.driver >= 0 && r.driver < RaceResult::MaxDrivers)
            res->driverPlaces[size_t(r.driver)] = int(place) + 1;
        else
            engine::Log::Warn("RACE|driver number {} has no place in the result", r.driver);
        if (r.isPlayer) res->position = int(place) + 1;
    }
    res->positionPoints = League::PointsFor(res->position);
    res->bonusPoints = sessionBonus;
    res->time = m.finishTime;
    res->forfeited = forceLast;
    // The one scoring rule, judged on the player's best lap of this race; the result then carries the
    // all-time best the race loop reports.
    std::vector<float> others;
    for (const Racer& r : racers)
        if (!r.isPlayer) others.push_back(r.bestLap);
    // Score reads this value, so the race's own best lap must be in place before the call; the
    // all-time best replaces it further down.
    res->bestLap = m.bestLap;
    res->Score(others);
    if (res->cup > 0) Profile::AddCup(res->position);

    if (forceLast) {
        // The amount is capped by the points still held: with 300 earned in this race and 200
        // left, 200 are cancelled.
        Profile::CancelStunt(std::min(sessionStunt, Profile::StuntPoints()));
        // Cleared only after Score has run; a lap from a forfeited race is not added to the
        // stage's scores either.
        m.bestLap = 0;
    } else if (m.bestLap > 0 && cfg->stage >= 0 && cfg->stage < Stages::Count) {
        Profile::AddScore(Stages::At(cfg->stage).id, Profile::PlayerName(), m.bestLap);
    }
    // Without a stored best, bestLap holds the huge kNoBest, which the result reports as 0.
    res->bestLap = bestLap < kNoBest ? bestLap : 0;

    Profile::AddPoints(res->points);
    Profile::AddRace();
    if (!res->forfeited) {
        CarController* pc = m.car.Get();
        std::string_view car = pc ? pc->Def().id : Roster::Selected().id;
        Profile::RecordRace(res->position, car, res->time);
    }
    if (res->position == 1) Profile::AddWin();
    // Flushed before the callback, so whatever onFinished starts comes after the write.
    GetEngine().prefs.Flush();

    if (onFinished) onFinished(res);
}
