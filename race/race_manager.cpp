// RaceManager's loop: each frame the countdown, the cars' progress, laps and places, the rubber
// band, the HUD and the autopilot; and the race's clean-up.
#include "race/race_manager.h"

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
#include "engine/physics/rigid_body.h"
#include "engine/physics/terrain.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "net/net.h"
#include "progress/profile.h"
#include "race/ai_driver.h"
#include "race/jump_replay.h"
#include "vehicle/autopilot.h"
#include "vehicle/car_input.h"
#include "vehicle/follow_camera.h"
#include "vehicle/rear_mirror.h"
#include "vehicle/roster.h"
#include "world/stages.h"

using engine::Vec3;

namespace {
// Moves a race on by one frame at a time. Update hands the game time to Tick, which does nothing
// until set-up has marked the race ready and the player has a car. Tick then runs LAN traffic, a
// pending reset and the autopilot before the step for the current state. UpdateProgress turns each
// car's movement along the route into progress, laps and a finish, and the places, rubber band and
// HUD read those racer records afterwards, so they must come after it.
constexpr float kNoBest = std::numeric_limits<float>::max();
constexpr const char* kBestLapKey = "BestLap";
constexpr std::array<std::string_view, 4> kDigits{"0", "1", "2", "3"};
}  // namespace

// Falls back to the shared empty HUD, so callers can show things without asking whether there is
// one.
RaceHud& RaceManager::Hud() const {
    RaceHud* h = hud.Get();
    return h ? *h : RaceHud::None();
}

CarController* RaceManager::PlayerCar() const {
    const Racer* m = Me();
    return m ? m->car.Get() : nullptr;
}

void RaceManager::OnDestroy() {
    engine::Engine& e = GetEngine();
    // The references are weak: a node destroyed earlier reads as none and is skipped.
    for (auto& w : spawned)
        if (engine::Node* node = w.Get()) e.Destroy(node);
    spawned.clear();
    JumpReplay::Clear();
    // The input flags are static and outlive the race; without this the autopilot's last gas or
    // steering would stay pressed.
    if (autopilot) CarInput::ReleaseAll();
}

void RaceManager::Update() {
    Tick(GetEngine().time.gameDelta);
}

void RaceManager::Tick(float dt, float realDt) {
    if (!ready) return;
    Racer* m = Me();
    if (!m) return;
    if (net) {
        // LAN traffic runs on unscaled time, so slow motion does not slow the sending or the
        // remote cars.
        if (realDt < 0) realDt = GetEngine().time.realDelta;
        NetSync(realDt);
    }
    CarController* pc = m->car.Get();
    if (!pc) return;

    if (CarInput::ResetRequested || pc->WantsRespawn()) {
        // Cleared before the reset, so one request gives one reset and not one each frame.
        CarInput::ResetRequested = false;
        ResetPlayer();
    }
    Drive();
    Hud().SetSpeed(pc->SpeedKmh(), pc->maxSpeedKmh);

    switch (state) {
        case State::Countdown:
            Countdown(dt);
            break;
        case State::Racing:
            time += dt;
            if (cfg->tutorial) RunHints();
            Hud().SetTime(time);
            for (Racer& r : racers) UpdateProgress(r, dt);
            // The state is read again because a finish in the loop above may have ended the
            // racing.
            if (!net && state == State::Racing) RubberBand(dt);
            RefreshHud();
            break;
        case State::Finished:
            for (Racer& r : racers) UpdateProgress(r, dt);
            RefreshHud();
            break;
    }
}

void RaceManager::Countdown(float dt) {
    countdown -= dt;
    // Rounding up makes 3.99 a 4, which has no digit and shows nothing; from 3.0 down to just
    // above 2 it is 3. lastShown keeps a digit from flashing anew each frame.
    int c = int(std::ceil(countdown));
    // The first second of the 3.99 is a silent "get ready": the count shows 3, 2, 1, one a second.
    if (c > 0 && c < int(kDigits.size()) && c != lastShown) {
        lastShown = c;
        Hud().Flash(kDigits[size_t(c)], 1);
    }
    if (countdown <= 0) {
        for (Racer& r : racers)
            if (CarController* c2 = r.car.Get()) c2->inputEnabled = true;
        state = State::Racing;
        Hud().Flash("BAŞLA!", 1);
    }
}

void RaceManager::RunHints() {
    if (hintStep >= HintCount || time < hintAt) return;
    Hud().Hint(HintText(hintStep, GameSettings::ControlMode), 6);
    hintAt = time + HintPause(hintStep);
    ++hintStep;
}

void RaceManager::UpdateProgress(Racer& r, float dt) {
    CarController* c = r.car.Get();
    RoutePath* rp = route.Get();
    if (!c || !rp || n == 0) return;
    int hint = r.idx;
    int a = rp->Nearest(c->GetNode().Position(), hint, 12);
    r.idx = a;
    // Counts the short way round the loop: with n = 500, going from point 499 to point 1 is +2,
    // not -498.
    int step = StepBetween(hint, a, n);
    r.progress += float(step);

    if (r.isPlayer) {
        // The nearest point moves only every 4 m, so most frames of a car reversing at road speed
        // have step 0: between point changes the car's own motion along the route decides. Going
        // back grows the timer; only going forward resets it (standing still keeps it).
        float along = 0;
        if (engine::RigidBody* b = c->Body()) along = glm::dot(b->Velocity(), rp->Tangent(a));
        bool back = step < 0 || (step == 0 && along < -WrongWayMinSpeed);
        bool forward = step > 0 || (step == 0 && along > WrongWayMinSpeed);
        if (back) {
            wrongWay += dt;
            if (wrongWay > 1.5f) {
                Hud().Flash("TERS YÖN!", 0.5f);
                wrongWay = 0.6f;  // repeats every 0.9 s while it lasts
            }
        } else if (forward) {
            wrongWay = 0;
        }
    }

    // Rounding down matters on the grid: progress -9 of 500 points gives lap -1, where cutting off
    // the fraction would give 0. Crossing the start line begins lap 0, and 3 laps are done at
    // progress 1500.
    r.lap = int(std::floor(r.progress / float(n)));
    // Only a new highest lap counts, so backing over the line and crossing it again gains nothing.
    if (r.lap <= r.maxLap) return;
    r.maxLap = r.lap;
    // Comes before the finish below, so the last lap's time is already in the racer's record when
    // the result is scored or sent.
    if (r.lap >= 1) LapDone(r);

    // In a LAN race only this phone's own cars are judged here; the others' finishes arrive.
    bool mayFinish = !net || r.isPlayer || (r.isBot && lanHost_);
    if (mayFinish && r.lap >= laps && !r.finished) {
        r.finished = true;
        r.finishTime = time;
        if (!net) {
            if (r.isPlayer) ScoreFinish();
        } else if (r.isPlayer) {
            NetLocalFinished(r);
        } else if (Net::I) {
            Net::I->SendBotFinish(r.netId, time);
        }
    }
}

void RaceManager::LapDone(Racer& r) {
    // Reaching lap 0 does not touch lapStart, so with its default of 0 the first lap is timed from
    // the start signal and includes the run from the grid to the line.
    r.lastLap = time - r.lapStart;
    r.lapStart = time;
    if (r.bestLap <= 0 || r.lastLap < r.bestLap) r.bestLap = r.lastLap;
    if (!r.isPlayer) return;
    // bestLap holds the largest float while there is no record, so a first lap always beats it.
    // Flushing at once keeps the record even if the race is left early.
    if (r.lastLap < bestLap) {
        bestLap = r.lastLap;
        engine::Prefs& prefs = GetEngine().prefs;
        prefs.SetFloat(kBestLapKey, bestLap);
        prefs.Flush();
    }
    if (r.lap < laps) Hud().LapBanner(r.lap + 1, laps, FormatRaceTime(r.lastLap));
}

// Starts at 1 and adds one for each racer ahead. While the player still races, a finished car
// counts as ahead whatever its progress; once the player is done, only earlier finish times do. A
// tie leaves the player in front.
int RaceManager::PlayerPosition() const {
    const Racer* m = Me();
    if (!m) return 1;
    int pos = 1;
    for (const Racer& r : racers) {
        if (&r == m) continue;
        bool ahead = m->finished ? (r.finished && r.finishTime < m->finishTime)
                                 : (r.finished || r.progress > m->progress);
        if (ahead) ++pos;
    }
    return pos;
}

void RaceManager::RubberBand(float dt) {
    // Every half second, the first time on the first frame of racing.
    rubberTimer -= dt;
    if (rubberTimer > 0) return;
    rubberTimer = RubberPeriod;
    const Racer* m = Me();
    for (Racer& r : racers) {
        AIDriver* ai = r.ai.Get();
        if (!ai || r.isPlayer) continue;
        // Positive when the computer car is behind: 20 points back is 80 m.
        float gap = (m->progress - r.progress) * MetresPerPoint;
        float f = RubberFactor(gap, cfg->difficulty);
        // Goes half the way to the target each time, so the speed does not jump: from 100 towards
        // 120 it becomes 110, then 115.
        ai->cruiseKmh += (f * r.baseCruise - ai->cruiseKmh) * 0.5f;
    }
}

// Needs a player: Me() is used unchecked, which Tick has made sure of.
void RaceManager::RefreshHud() {
    const Racer* m = Me();
    CarController* pc = m->car.Get();
    RaceHud& h = Hud();
    h.SetBoost(pc && pc->Boosting());
    // Laps count from 0 inside and from 1 on screen. The clamp shows the grid's -1 as lap 1 and
    // keeps a finished 3-lap race at 3 instead of 4.
    h.SetLap(std::clamp(m->lap + 1, 1, laps), laps);
    h.SetPosition(PlayerPosition(), int(racers.size()));
    if (bestLap < kNoBest) h.SetBestLap(bestLap);
    // A car that is gone keeps its last position on the map, so the list stays in step with the
    // racers' indices.
    for (size_t i = 0; i < racers.size() && i < mapPositions_.size(); ++i)
        if (CarController* c = racers[i].car.Get()) mapPositions_[i] = c->GetNode().Position();
    h.UpdateMinimap(mapPositions_, mapColours_, me);
}

void RaceManager::Drive() {
    if (!autopilot) return;
    CarController* pc = PlayerCar();
    RoutePath* rp = route.Get();
    if (!pc || !rp) return;
    if (state == State::Finished) {
        // The parade drives the car now.
        CarInput::Gas = CarInput::Brake = false;
        CarInput::WheelSteer = 0;
        return;
    }
    // The expert line is used only when it has as many points as the route; otherwise the plain
    // autopilot below drives.
    if (autopilotBest && expert.Count() == rp->Count()) {
        const ExpertLine::Pilot e = expert.Drive(*pc, expertIdx_);
        CarInput::WheelSteer = e.steer;
        CarInput::Gas = e.gas;
        CarInput::Brake = e.brake;
        return;
    }
    Autopilot::Pilot p = Autopilot::Steer(*rp, *pc, pilotIdx_);
    CarInput::WheelSteer = p.steer;
    // Full mode takes the steering from the pilot but holds the gas down and never brakes.
    CarInput::Gas = autopilotFull || p.gas;
    CarInput::Brake = !autopilotFull && p.brake;
}

void RaceManager::HideCars() {
    for (Racer& r : racers)
        if (CarController* c = r.car.Get()) c->GetNode().SetActive(false);
}

void RaceManager::ResetPlayer() {
    Racer* m = Me();
    CarController* c = m ? m->car.Get() : nullptr;
    RoutePath* rp = route.Get();
    if (!c || !rp || rp->Count() == 0) return;
    // Puts the car one route point behind its nearest one, facing along the road there.
    c->Respawn(rp->Point(m->idx - 1), engine::LookRotation(rp->Tangent(m->idx)));
}

std::string RaceManager::DebugInfo() const {
    const Racer* m = Me();
    const CarController* pc = m ? m->car.Get() : nullptr;
    // Covers a missing player as well as a missing car, so m is safe to use below.
    if (!pc) return "no player";
    std::string s = fmt::format("{} player={:.0f}kmh progress={:.0f} lap={}/{} pos={} ai:", StateName(state),
                                pc->SpeedKmh(), m->progress, m->lap, laps, PlayerPosition());
    for (const Racer& r : racers) {
        if (&r == m) continue;
        const CarController* c = r.car.Get();
        s += fmt::format(" {:.0f}kmh/{:.0f}", c ? c->SpeedKmh() : 0.0f, r.progress);
    }
    return s;
}
