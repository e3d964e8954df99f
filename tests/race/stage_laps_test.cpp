// Every generated stage can be raced: ten cars driven by computer drivers start from the grid and each
// completes a lap by the race's own progress rules, within a generous time, with fewer than two
// put-backs (stuck resets and recoveries) per car on average. The player's car, driven the same way,
// is thrown by the stage's jump zones and lands on the road each time. A failure names the stage, the car and
// the route points where it was put back or where it stopped getting on; with KARVELO_TEST_PICTURES
// set, a picture from above of each put-back is kept there.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_listener.h"
#include "engine/physics/physics_world.h"
#include "race/ai_driver.h"
#include "race/jump_zone.h"
#include "vehicle/autopilot.h"
#include "race/race_manager.h"
#include "common/route_path.h"
#include "support/stage_loading.h"
#include "tests/race/stuck_map.h"
#include "tests/vehicle/car_scene.h"
#include "world/stage_file.h"
#include "world/stages.h"

namespace {

using engine::Vec3;

constexpr int ComputerCars = 9;  // and the player's car, driven by a computer driver too
constexpr int Difficulty = 2;    // the boldest drivers: the most torque, the least braking for bends
constexpr float Frame = 1.0f / 30;
// Generous: a lap at an average of 40 km/h, where the drivers cruise at well over 100.
constexpr float SlowestKmh = 40;
constexpr float MaxPutBacksPerCar = 2;
constexpr float TrackSeconds = 6;  // of each car's path kept for the pictures
constexpr float HitSeconds = 3;    // a collision this recent is named with a put-back

// What a car last ran into other than the ground, to tell a crash from a car that left the road alone.
struct LastHit : engine::Component, engine::PhysicsListener {
    std::string what;
    double at = -1e9;
    void OnContactBegin(const engine::Contact& c) override {
        if (!c.other) return;
        auto kind = c.other->GetKind();
        if (kind == engine::Collider::Kind::Terrain || kind == engine::Collider::Kind::Plane) return;
        what = c.OtherHasBody() ? "a car" : c.other->GetNode().Name();
        at = GetEngine().time.gameTime;
    }
};

struct PutBack {
    int point;        // the route point the car was nearest in the frame before
    float off;        // its distance from the centre line there, m
    float kmh;        // its speed then
    float at;         // race time
    std::string hit;  // what it ran into just before, if anything
    std::vector<Vec3> track;
};

struct Watched {
    RaceManager::Racer* racer = nullptr;
    LastHit* hits = nullptr;
    int respawnsAtStart = 0;
    float lapTime = -1;
    std::vector<PutBack> putBacks;
    std::deque<Vec3> track;
    float lastKmh = 0;
    int lastIdx = 0;
    float bestProgress = -1e9f;  // and when it was reached: a car stuck for good stops gaining
    float bestAt = 0;
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class StageLaps : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        car_test::ResetGlobals();
        engine::Log::SetConsole(false);
        engine::Random::Seed(uint64_t(1000 + GetParam()));
        def = &Stages::At(GetParam());
        StageFiles::Register(e);
        e.time.fastClock = Frame;
        ASSERT_NE(stage_test::Load(e, def->id), nullptr)
            << def->id << " does not load: the build generates Stages/*.json";
        route = RoutePath::Instance;
        ASSERT_NE(route, nullptr);
    }
    void TearDown() override { car_test::ResetGlobals(); }

    // The race, with the player's car driven by the same rule and at the pace of the others.
    RaceManager* StartRace() {
        auto cfg = std::make_shared<RaceConfig>();
        cfg->stage = GetParam();
        cfg->aiCount = ComputerCars;
        cfg->difficulty = Difficulty;
        cfg->laps = 2;  // one lap is watched; the race must not end, and turn into the parade, first
        auto* race = e.CreateNode("Race")->AddComponent<RaceManager>();
        race->Begin(cfg, nullptr);
        CarController* pc = race->PlayerCar();
        if (!pc) return race;
        pc->autoPark = true;
        auto* pilot = pc->GetNode().AddComponent<AIDriver>();
        float top = pc->Def().topSpeed;
        pilot->Init(
            pc, (0.97f + 0.08f * RaceManager::CarShare(top)) * top * RaceManager::CruiseFactor(Difficulty),
            RaceManager::SkillFor(Difficulty));
        race->Me()->ai = pilot;
        pilot->lane = 0;  // down the middle of the road, as a player aims at the jumps
        return race;
    }

    engine::Engine e;
    const StageDef* def = nullptr;
    RoutePath* route = nullptr;
};

std::string Describe(const PutBack& p) {
    return fmt::format("[point {} at {:.0f} s: {:.1f} m off the line at {:.0f} km/h{}]", p.point, p.at, p.off,
                       p.kmh, p.hit.empty() ? "" : ", after hitting " + p.hit);
}

TEST_P(StageLaps, TenComputerDrivenCarsEachCompleteALapFromTheGrid) {
    const double cpu0 = CpuSeconds();
    RaceManager* race = StartRace();
    ASSERT_EQ(int(race->racers.size()), ComputerCars + 1);
    const char* pictures = std::getenv("KARVELO_TEST_PICTURES");

    std::vector<Watched> cars(race->racers.size());
    for (size_t k = 0; k < cars.size(); ++k) {
        CarController* c = race->racers[k].car.Get();
        cars[k].racer = &race->racers[k];
        cars[k].hits = c->GetNode().AddComponent<LastHit>();
        cars[k].respawnsAtStart = c->Respawns();  // the grid placed each car once
    }

    const int n = route->Count();
    const float limit =
        RaceManager::CountdownSeconds + float(n) * RaceManager::MetresPerPoint / (SlowestKmh / 3.6f);
    const size_t trackFrames = size_t(TrackSeconds / Frame);
    auto allDone = [&] {
        return std::all_of(cars.begin(), cars.end(), [](const Watched& w) { return w.lapTime >= 0; });
    };
    // The player's jumps: where each landed, m from the centre line, and how long it flew.
    struct Landing {
        float off, air;
        int point;
    };
    std::vector<Landing> landings;
    std::vector<double> launched;
    for (JumpZone* z : JumpZone::All()) launched.push_back(z->lastLaunch);
    int launches = 0;
    float lastAir = 0;
    CarController* player = race->PlayerCar();
    for (float clock = 0; !allDone() && clock < limit; clock += Frame) {
        e.Frame(0);
        const auto& zones = JumpZone::All();
        for (size_t z = 0; z < zones.size() && z < launched.size(); ++z)
            if (zones[z]->lastLaunch != launched[z]) {
                launched[z] = zones[z]->lastLaunch;
                ++launches;
            }
        if (lastAir > 0.2f && player->AirTime() == 0) {
            Vec3 p = player->GetNode().Position();
            int at = route->NearestGlobal(p);
            Vec3 d = p - route->Point(at);
            landings.push_back({std::sqrt(d.x * d.x + d.z * d.z), lastAir, at});
        }
        lastAir = player->AirTime();
        for (Watched& w : cars) {
            CarController* c = w.racer->car.Get();
            if (c->Respawns() - w.respawnsAtStart > int(w.putBacks.size())) {
                PutBack p{w.lastIdx, 0, w.lastKmh, race->time, "", {}};
                if (!w.track.empty()) {
                    Vec3 d = w.track.back() - route->Point(w.lastIdx);
                    p.off = std::sqrt(d.x * d.x + d.z * d.z);
                }
                if (w.hits->at > e.time.gameTime - HitSeconds) p.hit = w.hits->what;
                if (pictures) p.track.assign(w.track.begin(), w.track.end());
                w.putBacks.push_back(std::move(p));
                w.track.clear();
            }
            w.track.push_back(c->GetNode().Position());
            if (w.track.size() > trackFrames) w.track.pop_front();
            w.lastKmh = c->SpeedKmh();
            w.lastIdx = w.racer->idx;
            if (w.racer->progress > w.bestProgress) {
                w.bestProgress = w.racer->progress;
                w.bestAt = race->time;
            }
            if (w.lapTime < 0 && w.racer->maxLap >= 1) w.lapTime = w.racer->lastLap;
        }
    }

    const std::string id(def->id);
    float slowest = 0;
    int total = 0;
    std::string summary, all;
    for (size_t k = 0; k < cars.size(); ++k) {
        const Watched& w = cars[k];
        const std::string car = fmt::format("car {} ({})", k, w.racer->car.Get()->Def().id);
        std::string where;
        for (size_t i = 0; i < w.putBacks.size(); ++i) {
            where += " " + Describe(w.putBacks[i]);
            if (pictures)
                stuck_map::Write(fmt::format("{}/laps_{}_car{}_{}.png", pictures, id, k, i + 1),
                                 e.Get<engine::PhysicsWorld>(), ~(1u << CarController::CarLayer), *route,
                                 w.putBacks[i].point, w.putBacks[i].track);
        }
        EXPECT_GE(w.lapTime, 0) << id << ": " << car << " did not complete its lap in " << limit
                                << " s: last at route point " << w.racer->idx << ", " << w.racer->progress
                                << " points from the start line of " << n << ", no further since " << w.bestAt
                                << " s; put back" << (where.empty() ? " never" : where);
        total += int(w.putBacks.size());
        slowest = std::max(slowest, w.lapTime < 0 ? limit : w.lapTime);
        summary += fmt::format(" {}:{:.1f}s/{}", w.racer->car.Get()->Def().id, w.lapTime, w.putBacks.size());
        if (!where.empty()) all += "\n  " + car + ":" + where;
    }
    EXPECT_LT(float(total), MaxPutBacksPerCar * float(cars.size()))
        << id << ": " << total << " put-backs for " << cars.size() << " cars in one lap:" << all;
    // Then every zone once more, driven straight at it from 180 m before at up to 130 km/h with the
    // autopilot's steering (a pass round a slower car can take the lap's driver past a zone's reach).
    if (AIDriver* pilot = race->Me()->ai.Get()) pilot->SetEnabled(false);
    std::vector<JumpZone*> zones(JumpZone::All().begin(), JumpZone::All().end());
    for (JumpZone* z : zones) {
        int at = route->NearestGlobal(z->GetNode().Position()) - 45;
        Vec3 t = route->Tangent(at);
        player->Respawn(route->Point(at), engine::LookRotation(t));
        player->Body()->SetVelocity(t * 25.0f);
        int idx = route->Nearest(route->Point(at), at, 2);
        player->recovery.recIdx = player->recovery.goodIdx = idx;  // the recovery's search starts from the new place
        double before = z->lastLaunch;
        float air = 0;
        bool landed = false;
        for (float clock = 0; clock < 12 && !landed; clock += Frame) {
            Autopilot::Pilot p = Autopilot::Steer(*route, *player, idx);
            player->aiSteer = p.steer;
            player->aiThrottle = player->SpeedKmh() < 130 ? 1.0f : 0.0f;
            e.Frame(0);
            if (z->lastLaunch == before) continue;
            if (air > 0.2f && player->AirTime() == 0) {
                Vec3 q = player->GetNode().Position();
                int near = route->NearestGlobal(q);
                Vec3 d = q - route->Point(near);
                landings.push_back({std::sqrt(d.x * d.x + d.z * d.z), air, near});
                landed = true;
            }
            air = player->AirTime();
        }
        EXPECT_NE(z->lastLaunch, before) << id << ": the zone at point " << at + 45 << " never threw the car";
        EXPECT_TRUE(landed) << id << ": no landing after the zone at point " << at + 45;
        launches += z->lastLaunch != before ? 1 : 0;
    }
    std::string jumps;
    for (const Landing& l : landings) {
        jumps += fmt::format(" {:.1f}s/{:.1f}m", l.air, l.off);
        EXPECT_LT(l.off, route->wallOffset - 2)
            << id << ": a jump of " << l.air << " s landed " << l.off << " m from the centre line at point "
            << l.point;
    }
    std::printf("LAPS|%s slowest=%.1f s put-backs=%d cpu=%.1f s launches=%d jumps:%s%s%s\n", id.c_str(),
                slowest, total, CpuSeconds() - cpu0, launches, jumps.c_str(), summary.c_str(), all.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryStage, StageLaps, ::testing::Range(0, Stages::Count),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Stages::At(info.param).id);
                         });

}  // namespace
