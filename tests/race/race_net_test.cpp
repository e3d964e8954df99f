// The LAN side of the race loop: the grid a room gives, remote cars placed by extrapolation and
// smoothing, the host's bots, and the LAN result that waits for the last human.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "net/net.h"
#include "tests/race/race_test_support.h"

using engine::Vec3;
using race_test::Race;
using Racer = RaceManager::Racer;

namespace {

// The address is one integer with 10 in its top byte and `last` in its low byte, and the port
// follows `last` too, so Ep(1) has port 40001 and two members differ in both.
engine::Endpoint Ep(int last) { return engine::Endpoint{(10u << 24) | uint32_t(last), uint16_t(40000 + last)}; }

// A race on the ring for a phone of a room: members 0..humans-1, this phone's id `me`.
struct LanRace {
    car_test::Scene s;
    Race race{s};
    Net* lan = nullptr;
    float clock = 100;

    // The network state is written by hand and race.Build comes last, so the grid is made from a
    // finished member list, seed and bot count without any handshake.
    LanRace(int humans, int me, int bots, int seed = 4242) {
        s.Ring();
        Net::mine = [](int id) {
            Net::Peer p;
            p.name = "Ben";
            p.id = id;
            return p;
        };
        lan = s.e.CreateNode("Net")->AddComponent<Net>();
        lan->clock = clock;
        // The hook drops each message handed to it; a test that wants a phone to hear something
        // calls Receive itself.
        lan->sendHook = [](const engine::Endpoint&, std::string_view) {};
        if (me == 0) {
            lan->Host(0, 1, 2, 0, bots);
        } else {
            lan->Join("10.0.0.1");
            lan->myId = me;
            lan->joined = true;
            lan->bots = bots;
        }
        lan->seed = seed;
        lan->peers.clear();
        for (int id = 0; id < humans; ++id) {
            Net::Peer p;
            p.id = id;
            p.name = id == me ? "Ben" : "Oyuncu" + std::to_string(id);
            p.car = "Dakar";
            if (id != 0) p.ep = Ep(id);
            lan->peers.push_back(p);
        }
        lan->started = true;
        lan->startTime = clock;
        auto c = std::make_shared<RaceConfig>();
        c->net = true;
        // The bots come from lan->bots, so this stays 0: three humans and two bots still make five
        // racers.
        c->aiCount = 0;
        c->laps = 1;
        race.Build(c);
    }
    // Net::mine is shared by the whole process, so the hook is taken out again with the race.
    ~LanRace() { Net::mine = nullptr; }
    RaceManager& rm() { return *race.rm; }
    Racer* ById(int id) {
        for (Racer& r : rm().racers)
            if (r.netId == id) return &r;
        return nullptr;
    }
    // Only the race manager ticks here; the scene is not stepped, so a car that changes place
    // during a Frame was put there by Tick.
    void Frame(float dt = 1 / 60.0f) {
        clock += dt;
        lan->clock = clock;
        Net::I = lan;  // two phones in one process: each frame is one phone's
        rm().Tick(dt, dt);
    }
    // Replaces driving to the line: finished and finishTime are set first, so NetLocalFinished
    // gets a racer that already carries its result.
    void FinishMe(float t) {
        Racer& m = *rm().Me();
        m.finished = true;
        m.finishTime = t;
        rm().NetLocalFinished(m);
    }
};

}  // namespace

TEST(RaceNet, RemoteCarsSnapWhenFarAndCloseTheGapSmoothlyWhenNear) {
    const Vec3 at(0, 0, 0);
    // At 25 m the car lands on the target within one frame; at 5 m the same frame covers 5 *
    // 0.307, about 1.5 m.
    EXPECT_EQ(RaceManager::NetFollow(at, {25, 0, 0}, 1 / 60.0f), Vec3(25, 0, 0));
    Vec3 p = RaceManager::NetFollow(at, {5, 0, 0}, 1 / 60.0f);
    EXPECT_NEAR(p.x / 5, 1 - std::exp(-22 / 60.0f), 1e-5);  // about 31 %
    EXPECT_NEAR(p.x / 5, 0.307f, 0.001f);
    // A state a second old moves on by 0.3 s of its velocity only.
    EXPECT_EQ(RaceManager::NetTarget({1, 0, 0}, {10, 0, 0}, 1.0f), Vec3(4, 0, 0));
    EXPECT_EQ(RaceManager::NetTarget({1, 0, 0}, {10, 0, 0}, 0.1f), Vec3(2, 0, 0));
    // The turn: 1 - e^(-18 dt) of the way.
    engine::Quat q = RaceManager::NetTurn(engine::Identity(), engine::AngleAxis(90, {0, 1, 0}), 1 / 60.0f);
    // For one frame at 60 Hz that is 90 * (1 - e^-0.3), about 23.3 degrees.
    EXPECT_NEAR(glm::degrees(glm::angle(q)), 90 * (1 - std::exp(-18 / 60.0f)), 0.2f);
}

TEST(RaceNet, TheGridSeatsMembersInIdOrderThenTheSameBotsOnEveryPhone) {
    LanRace host(3, 0, 2), client(3, 2, 2);
    for (LanRace* l : {&host, &client}) {
        auto& rs = l->rm().racers;
        ASSERT_EQ(rs.size(), 5u);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(rs[size_t(k)].netId, k);
        EXPECT_EQ(rs[3].netId, 100);
        // Bot ids start at 100 but bot names at 1, so the second bot is id 101 and BOT 2.
        EXPECT_EQ(rs[4].name, "BOT 2");
        EXPECT_TRUE(rs[4].isBot);
        EXPECT_TRUE(l->rm().net);
    }
    EXPECT_TRUE(host.rm().racers[0].isPlayer);
    EXPECT_TRUE(client.rm().racers[2].isPlayer);
    EXPECT_EQ(client.rm().racers[1].name, "Oyuncu1");
    for (size_t k = 3; k < 5; ++k) {
        // No message has carried the bots' cars; the phones agree because both build from the same
        // seed, members and bot count.
        EXPECT_EQ(host.rm().racers[k].car.Get()->Def().id, client.rm().racers[k].car.Get()->Def().id);
        EXPECT_NE(host.rm().racers[k].ai.Get(), nullptr);  // the host drives its bots
        EXPECT_EQ(client.rm().racers[k].ai.Get(), nullptr);
    }
}

TEST(RaceNet, StatesMovePuppetsButNeverTheHostsOwnBots) {
    LanRace host(2, 0, 1), client(2, 1, 1);
    host.rm().Tick(RaceManager::CountdownSeconds + 0.01f, 0);
    client.rm().Tick(RaceManager::CountdownSeconds + 0.01f, 0);
    const Vec3 far(450, 1, 420);
    const std::string s = "|450|1|420|0|0|0|1|0|0|0";
    host.lan->Receive("S|100" + s, Ep(1), host.clock);   // a client may not move the host's bot
    host.lan->Receive("S|1" + s, Ep(1), host.clock);
    client.lan->Receive("S|100" + s, engine::Endpoint{(10u << 24) | 1, Net::Port}, client.clock);
    ASSERT_TRUE(host.lan->states.contains(1));
    // The host turns the state down on arrival, so nothing is stored that a later frame could
    // apply.
    ASSERT_FALSE(host.lan->states.contains(100));
    ASSERT_TRUE(client.lan->states.contains(100));
    const Vec3 botAt = host.ById(100)->car.Get()->GetNode().Position();
    host.Frame();
    client.Frame();
    // One frame is enough because a large gap snaps; smoothing would leave about 69 % of it.
    EXPECT_LT(glm::distance(host.ById(1)->car.Get()->GetNode().Position(), far), 0.01f);
    EXPECT_GT(glm::distance(host.ById(100)->car.Get()->GetNode().Position(), far), 20.0f);
    EXPECT_LT(glm::distance(host.ById(100)->car.Get()->GetNode().Position(), botAt), 2.0f);
    EXPECT_LT(glm::distance(client.ById(100)->car.Get()->GetNode().Position(), far), 0.01f);
}

TEST(RaceNet, TheResultWaitsForTheLastHumanAndListsBotsAfterByProgress) {
    LanRace l(3, 1, 2);
    l.rm().Tick(RaceManager::CountdownSeconds + 0.01f, 0);
    l.lan->finishTimes[0] = 50.5f;  // the host came in first
    l.FinishMe(61.25f);
    // Progress 30 puts id 101 (BOT 2) ahead of id 100 (BOT 1), the reverse of grid order, so a
    // list left in grid order would fail.
    l.ById(100)->progress = 10;
    l.ById(101)->progress = 30;
    // Half a second passes with two of the three human times known, and that must not be enough.
    for (int i = 0; i < 30; ++i) l.Frame();
    EXPECT_TRUE(l.race.results.empty());  // member 2 still drives
    l.lan->finishTimes[2] = 70;
    l.Frame();
    ASSERT_EQ(l.race.results.size(), 1u);
    const RaceResult& r = *l.race.results[0];
    EXPECT_TRUE(r.net);
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(r.position, 2);
    EXPECT_EQ(r.cup, 2);
    EXPECT_EQ(r.time, 61.25f);
    ASSERT_EQ(r.standings.size(), 5u);
    EXPECT_EQ(r.standings[0], RaceResult::StandingLine(1, "Oyuncu0", true, 50.5f));
    EXPECT_EQ(r.standings[1], RaceResult::StandingLine(2, Profile::PlayerName(), true, 61.25f));
    EXPECT_EQ(r.standings[2], RaceResult::StandingLine(3, "Oyuncu2", true, 70));
    EXPECT_EQ(r.standings[3], "4.   BOT 2   ÇIKTI");
    EXPECT_EQ(r.standings[4], "5.   BOT 1   ÇIKTI");
    for (int i = 0; i < 10; ++i) l.Frame();
    EXPECT_EQ(l.race.results.size(), 1u);  // once
}

TEST(RaceNet, ALeaverIsListedLastAndAloneThePlayerWinsNoCup) {
    LanRace l(2, 0, 0);
    l.rm().Tick(RaceManager::CountdownSeconds + 0.01f, 0);
    // Member 1 has no finish time; being in `left` is enough to end the wait, so the result comes
    // on the next frame.
    l.lan->left.insert(1);
    l.FinishMe(40);
    l.Frame();
    ASSERT_EQ(l.race.results.size(), 1u);
    EXPECT_EQ(l.race.results[0]->position, 1);
    EXPECT_EQ(l.race.results[0]->cup, 1);
    EXPECT_EQ(l.race.results[0]->standings[1], "2.   Oyuncu1   ÇIKTI");

    LanRace alone(1, 0, 0);
    alone.rm().Tick(RaceManager::CountdownSeconds + 0.01f, 0);
    alone.FinishMe(40);
    alone.Frame();
    ASSERT_EQ(alone.race.results.size(), 1u);
    EXPECT_EQ(alone.race.results[0]->count, 1);
    // First of one earns no cup, while first of two above earns cup 1 even though that rival had
    // left.
    EXPECT_EQ(alone.race.results[0]->cup, 0);
}
