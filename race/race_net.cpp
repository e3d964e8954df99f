// RaceManager's LAN side: this phone's cars go out about 30 times a second, the other phones' cars are
// puppets placed from their last state (extrapolated a little, then smoothed), finishes and departures
// come from the LAN session, and the LAN result waits for the last human.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

#include "common/race_hud.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "net/net.h"
#include "progress/profile.h"
#include "race/ai_driver.h"
#include "race/race_manager.h"
#include "vehicle/follow_camera.h"

using engine::Quat;
using engine::Vec3;

// Runs a LAN race's traffic and its end. NetSync sends this phone's state when its timer is due,
// then walks the racers simulated elsewhere, taking in finishes and departures before it moves
// their cars towards NetTarget through NetFollow and NetTurn. NetLocalFinished sets netFinished,
// the flag that lets NetSync test for the end of the race. NetCheckEnd then ranks the racers with
// NetOrder and delivers the result once.
Vec3 RaceManager::NetTarget(Vec3 statePos, Vec3 stateVel, float age) {
    return statePos + stateVel * std::clamp(age, 0.0f, NetExtrapolateCap);
}

// Closes a share of the gap that depends on elapsed time, so the smoothing behaves alike at
// different frame rates: with NetPosRate * realDt at 0.1, the car covers about 9.5 % of the way. A
// gap beyond NetSnapDistance is jumped in one step.
Vec3 RaceManager::NetFollow(Vec3 current, Vec3 target, float realDt) {
    Vec3 d = target - current;
    if (glm::dot(d, d) > NetSnapDistance * NetSnapDistance) return target;
    float k = std::clamp(1 - std::exp(-NetPosRate * realDt), 0.0f, 1.0f);
    return current + d * k;
}

// Eases the rotation with the same exponential share, at its own rate. Normalising again keeps
// rounding from building up over many calls.
Quat RaceManager::NetTurn(Quat current, Quat target, float realDt) {
    float k = std::clamp(1 - std::exp(-NetRotRate * realDt), 0.0f, 1.0f);
    return glm::normalize(glm::slerp(current, target, k));
}

void RaceManager::NetSync(float realDt) {
    const auto t0 = std::chrono::steady_clock::now();
    // The destructor adds the elapsed time, so the early return below is counted too.
    struct Clock {
        std::chrono::steady_clock::time_point t0;
        ~Clock() { Net::busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }
    } clockGuard{t0};
    Net* lan = Net::I;
    Racer* m = Me();
    CarController* pc = m ? m->car.Get() : nullptr;
    if (!lan || !pc) return;
    // A NaN added to netTimer would stay there and stop the sending for good.
    if (!std::isfinite(realDt) || realDt < 0) realDt = 0;

    netTimer += realDt;
    if (netTimer >= NetSendEvery) {
        // Reset, not reduced by NetSendEvery, so a long stall is followed by one send and not by a
        // burst.
        netTimer = 0;
        engine::RigidBody* b = pc->Body();
        lan->SendMine(pc->GetNode().Position(), pc->GetNode().Rotation(), b ? b->Velocity() : Vec3(0));
        if (lanHost_) {
            for (const Racer& r : racers) {
                if (!r.isBot) continue;
                if (CarController* c = r.car.Get()) {
                    engine::RigidBody* cb = c->Body();
                    lan->SendBot(r.netId, c->GetNode().Position(), c->GetNode().Rotation(),
                                 cb ? cb->Velocity() : Vec3(0));
                }
            }
        }
    }

    const float now = lan->Now();
    for (Racer& r : racers) {
        // Cars simulated on this phone are skipped: its own and, on the host, the bots.
        if (r.netId < 0 || r.isPlayer || (r.isBot && lanHost_)) continue;
        float t = 0;
        // A finish is taken only once, so the first time received stands.
        if (!r.finished && lan->TryFinish(r.netId, t)) {
            r.finished = true;
            r.finishTime = t;
        }
        // Leaving after the finish does not cost a racer the place, because NetOrder puts departed
        // racers last.
        r.left = r.finished ? false : lan->IsLeft(r.netId);
        Net::State s;
        CarController* c = r.car.Get();
        if (!c || !lan->TryGet(r.netId, s)) continue;
        Vec3 target = NetTarget(s.pos, s.vel, now - s.time);
        Vec3 pos = NetFollow(c->GetNode().Position(), target, realDt);
        Quat rot = NetTurn(c->GetNode().Rotation(), s.rot, realDt);
        if (engine::RigidBody* b = c->Body()) {
            b->SetPosition(pos);
            b->SetRotation(rot);
            b->SetVelocity(s.vel);
        } else {
            c->GetNode().SetPositionAndRotation(pos, rot);
        }
    }
    if (netFinished && !netResultShown) NetCheckEnd();
}

void RaceManager::NetLocalFinished(Racer& r) {
    state = State::Finished;
    if (FollowCamera* f = follow.Get()) f->heli = true;
    netFinished = true;
    if (Net::I) Net::I->SendFinish(r.finishTime);
    if (CarController* c = r.car.Get()) {
        c->autoPark = true;
        AIDriver* ai = r.ai.Get();
        if (!ai) {
            ai = c->GetNode().AddComponent<AIDriver>();
            ai->Init(c, ParadeKmh, 1);
            r.ai = ai;
        }
        ai->parade = true;
        ai->cruiseKmh = ParadeKmh;
    }
    Hud().Flash("BİTİRDİN!", 2.5f);
    Hud().Hint("Diğer yarışçılar bekleniyor...", 600);
    engine::Log::Info("LAN|finished {:.3f}", r.finishTime);
}

// Returns indices into racers, leaving racers itself in grid order. Finishers come by time, then
// the others by progress, then those who left; equals keep their order. Finishes at 92.1 and 90.4,
// an unfinished car and a departed one, listed in that order, give {1, 0, 2, 3}.
std::vector<int> RaceManager::NetOrder(const std::vector<Racer>& racers) {
    std::vector<int> order(racers.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int ia, int ib) {
        const Racer& a = racers[size_t(ia)];
        const Racer& b = racers[size_t(ib)];
        if (a.left != b.left) return b.left;
        if (a.finished != b.finished) return a.finished;
        if (a.finished) return a.finishTime < b.finishTime;
        return a.progress > b.progress;
    });
    return order;
}

// Only other humans who are still driving hold the result back; an unfinished bot is ranked by its
// progress.
void RaceManager::NetCheckEnd() {
    for (const Racer& r : racers)
        if (!r.isPlayer && !r.isBot && !r.finished && !r.left) return;
    netResultShown = true;
    Hud().Hint("", 0);

    const Racer& m = *Me();
    auto res = std::make_shared<RaceResult>();
    res->net = true;
    res->count = int(racers.size());
    res->time = m.finishTime;
    res->bestLap = m.bestLap;
    const std::vector<int> order = NetOrder(racers);
    for (size_t place = 0; place < order.size(); ++place) {
        const Racer& r = racers[size_t(order[place])];
        const std::string name = r.isPlayer ? Profile::PlayerName() : r.name;
        const bool done = r.finished && !r.left;
        res->standings.push_back(RaceResult::StandingLine(int(place) + 1, name, done, r.finishTime));
        if (r.isPlayer) res->position = int(place) + 1;
    }
    res->cup = (res->count >= 2 && res->position >= 1 && res->position <= 3) ? res->position : 0;
    if (res->cup > 0) Profile::AddCup(res->position);
    for (const std::string& line : res->standings) engine::Log::Info("LAN|standing {}", line);
    if (onFinished) onFinished(res);
}
