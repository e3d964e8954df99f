// Computer drivers: the look-ahead table, the line's limits, passing slower computer cars, blocking
// the player only when asked to, the bend slow-down, and the stuck reset against a wall.
#include "race/ai_driver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "tests/vehicle/car_scene.h"

using car_test::Scene;
using engine::Vec3;

namespace {

TEST(AIDriverRules, LookAheadGrowsWithSpeedAndRoundsHalfToEven) {
    struct Case {
        float kmh;
        int points;
    };
    const Case cases[] = {
        {0, 3},    {10, 3}, {23.9f, 3},  // 3 points below 24 km/h
        {24, 4},                         // (6 + 8) / 4 = 3.5 rounds to 4
        {100, 8},                        // (25 + 8) / 4 = 8.25
        {120, 10},                       // 9.5 rounds to the even 10
        {136, 10},                       // 10.5 rounds to the even 10
        {150, 11},                       // 11.375
        {-20, 3},                        // reversing never looks behind
    };
    for (const Case& c : cases) EXPECT_EQ(AIDriver::LookAhead(c.kmh), c.points) << c.kmh << " km/h";
}

TEST(AIDriverRules, TheLineStaysFourMetresInsideTheWallsButNeverNarrowerThanThree) {
    EXPECT_FLOAT_EQ(AIDriver::HalfWidth(6), 3);
    EXPECT_FLOAT_EQ(AIDriver::HalfWidth(21), 17);
    EXPECT_FLOAT_EQ(AIDriver::HalfWidth(0), 3);
}

TEST(AIDriverRules, BendsCutTheSpeedByUpTo28PercentSoonerForBolderDrivers) {
    EXPECT_FLOAT_EQ(AIDriver::BendFactor(0, 1.25f), 1);
    EXPECT_FLOAT_EQ(AIDriver::BendFactor(35, 1), 0.86f);
    EXPECT_FLOAT_EQ(AIDriver::BendFactor(70, 1), 0.72f);
    EXPECT_FLOAT_EQ(AIDriver::BendFactor(140, 1), 0.72f);
    EXPECT_FLOAT_EQ(AIDriver::BendFactor(70 / 1.85f, 1.85f), 0.72f);
}

// A straight road along +z with cars placed by hand; drivers step when the test says so.
class AIDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Random::Seed(7);
        s.Straight(300);
    }

    struct Driven {
        CarController* car;
        AIDriver* ai;
    };
    Driven Add(Vec3 at, float cruise = 105, std::string_view id = "Dakar") {
        CarController* c = s.Car(CarController::Mode::AI, id, at);
        c->inputEnabled = true;
        AIDriver* ai = c->GetNode().AddComponent<AIDriver>();
        ai->Init(c, cruise, 1.25f);
        return {c, ai};
    }
    // Every car moving along +z at its speed, for one physics step so each car reads its own speed.
    void Roll(std::initializer_list<std::pair<CarController*, float>> speeds) {
        for (auto [c, kmh] : speeds) c->Body()->SetVelocity({0, 0, kmh / 3.6f});
        s.Steps(1);
    }
    // Clears what the drivers' own steps did, then steps this one at time t.
    static void StepAlone(AIDriver* ai, float t) {
        ai->passUntil = 0;
        ai->passOffset = 0;
        ai->Step(0.01f, t);
    }

    Scene s;
};

TEST_F(AIDriverTest, InitFindsItsRoutePointAndDrawsALaneWithinItsLimits) {
    for (int i = 0; i < 40; ++i) {
        Driven d = Add({0, 0, float(i % 5) * 4});
        EXPECT_EQ(d.ai->Index(), s.route->NearestGlobal(d.car->GetNode().Position()));
        EXPECT_GE(d.ai->lane, -3.8f);
        EXPECT_LE(d.ai->lane, 3.8f);
        EXPECT_GE(d.ai->phase, 0);
        EXPECT_LE(d.ai->phase, 6.28f);
        EXPECT_GE(d.ai->speedVar, 0.96f);
        EXPECT_LE(d.ai->speedVar, 1.04f);
        EXPECT_EQ(d.ai->speedVar, d.ai->speedTarget);
        s.e.Destroy(&d.car->GetNode());
        s.Steps(1);
    }
}

TEST_F(AIDriverTest, EnabledDriversAreInAllAndLeaveItWhenDisabled) {
    Driven a = Add({0, 0, 0}), b = Add({0, 0, 20});
    ASSERT_EQ(AIDriver::All().size(), 2u);
    EXPECT_EQ(AIDriver::All()[0], a.ai);
    b.ai->SetEnabled(false);
    EXPECT_EQ(AIDriver::All().size(), 1u);
    b.ai->SetEnabled(true);
    EXPECT_EQ(AIDriver::All().back(), b.ai);
    s.e.Destroy(&a.car->GetNode());
    s.Steps(1);
    EXPECT_EQ(AIDriver::All().size(), 1u);
}

TEST_F(AIDriverTest, WhileHeldItNeitherSteersNorDrivesNorTracksTheRoute) {
    Driven d = Add({0, 0, 0});
    d.car->inputEnabled = false;
    d.car->aiThrottle = 0.7f;
    d.car->aiSteer = -0.4f;
    int before = d.ai->Index();
    d.car->Respawn({0, 0, 200}, engine::Identity());  // far along: a tracked index would move
    d.ai->Step(0.01f, 1);
    EXPECT_EQ(d.car->aiThrottle, 0);
    EXPECT_EQ(d.car->aiSteer, 0);
    EXPECT_EQ(d.ai->Index(), before);
}

TEST_F(AIDriverTest, PassesOnlySlowerOrSlightlyFasterComputerCarsCloseAheadInItsLane) {
    // This car at the centre line at 60 km/h; one other computer car placed around it.
    struct Case {
        const char* what;
        float lateral, ahead, kmh;
        bool passes;
        float side;  // the pass line's sign: -1 left, +1 right
    };
    const Case cases[] = {
        {"dead ahead at 10 m, 5 km/h faster: pass on the left", 0, 10, 65, true, -1},
        {"dead ahead at 10 m, 15 km/h faster: ignored", 0, 10, 75, false, 0},
        {"ahead at 10 m slightly right, slower: pass on the left", 1.5f, 10, 40, true, -1},
        {"ahead at 10 m slightly left, slower: pass on the right", -1.5f, 10, 40, true, +1},
        {"3 m to the side at 10 m: never", 3, 10, 40, false, 0},
        {"3 m to the other side at 5 m: never", -3, 5, 40, false, 0},
        {"alongside (2 m ahead): not yet", 0, 2, 40, false, 0},
        {"31 m ahead: too far", 0, 31, 40, false, 0},
        {"behind: never", 0, -10, 40, false, 0},
    };
    for (const Case& c : cases) {
        Driven me = Add({0, 0, 0}, 105);
        Driven other = Add({c.lateral, 0, c.ahead}, 105);
        Roll({{me.car, 60}, {other.car, c.kmh}});
        StepAlone(me.ai, 5);
        EXPECT_EQ(me.ai->Passing(5), c.passes) << c.what;
        if (c.passes) {
            EXPECT_FLOAT_EQ(me.ai->passUntil, 5 + 2.2f) << c.what;
            float own = me.car->GetNode().Position().x;  // right of the road is +x here
            EXPECT_NEAR(me.ai->passOffset, own + c.side * 4.2f, 1e-3f) << c.what;
        }
        s.e.Destroy(&me.car->GetNode());
        s.e.Destroy(&other.car->GetNode());
        s.Steps(1);
    }
}

TEST_F(AIDriverTest, ThePlayersCarIsNeverAReasonToPullOut) {
    Driven me = Add({0, 0, 0});
    CarController* player = s.Car(CarController::Mode::Player, "Dakar", {0, 0, 10});
    player->inputEnabled = true;
    Roll({{me.car, 60}, {player, 30}});
    StepAlone(me.ai, 5);
    EXPECT_FALSE(me.ai->Passing(5));
}

TEST_F(AIDriverTest, APassRunsForItsTimeWithFivePercentMoreSpeedAndNoNewSearch) {
    Driven me = Add({0, 0, 0}, 4);  // a slow cruise keeps the throttle off its limit
    Driven other = Add({0, 0, 10}, 105);
    me.ai->speedVar = me.ai->speedTarget = 1;
    me.ai->nextVar = 1e9f;
    Roll({{me.car, 0}, {other.car, 0}});
    me.car->Body()->SetVelocity(Vec3(0));
    StepAlone(me.ai, 5);
    ASSERT_TRUE(me.ai->Passing(5));
    EXPECT_NEAR(me.car->aiThrottle, (4 * 1.05f - me.car->SpeedKmh()) / 8, 1e-4f);
    float until = me.ai->passUntil;
    me.ai->Step(0.01f, 6);  // still passing: the pass is not restarted
    EXPECT_FLOAT_EQ(me.ai->passUntil, until);
    me.ai->Step(0.01f, 7.3f);  // over: back to its own line, and a new pass may start
    EXPECT_GT(me.ai->passUntil, until);
}

TEST_F(AIDriverTest, LanesWobblesAndPassesStayInsideANarrowRoute) {
    s.route->wallOffset = 6;  // half = 3
    float widest = 0;
    for (int i = 0; i < 30; ++i) {
        Driven me = Add({0, 0, 0});
        Driven other = Add({0, 0, 10});
        other.car->inputEnabled = false;  // no frames run: only this driver is stepped, by hand
        for (int k = 0; k < 2000; ++k) {
            me.ai->Step(0.01f, 10 + k * 0.01f);
            widest = std::max(widest, std::abs(me.ai->offset));
            if (me.ai->Passing(10 + k * 0.01f)) {
                EXPECT_LE(std::abs(me.ai->passOffset), 3.0f);
            }
        }
        s.e.Destroy(&me.car->GetNode());
        s.e.Destroy(&other.car->GetNode());
        s.Steps(1);
    }
    EXPECT_LE(widest, 3.0f + 1e-4f);
    EXPECT_GT(widest, 2.5f) << "the wobble reaches the limit";
}

TEST(AIDriverBends, SlowsForBendsByItsSkill) {
    // Standing still with a 4 km/h cruise, the throttle is the target over 8.
    auto throttleOn = [&](bool ring, float skill) {
        Scene local;
        RoutePath* r = ring ? local.Ring() : local.Straight(300);
        Vec3 at = r->Point(0);
        CarController* c = local.Car(CarController::Mode::AI, "Dakar", at);
        c->Respawn(at, engine::LookRotation(r->Tangent(0)));
        c->inputEnabled = true;
        AIDriver* ai = c->GetNode().AddComponent<AIDriver>();
        ai->Init(c, 4, skill);
        ai->speedVar = ai->speedTarget = 1;
        ai->nextVar = 1e9f;
        ai->Step(0.01f, 1);
        return c->aiThrottle;
    };
    EXPECT_NEAR(throttleOn(false, 1.25f), 4.0f / 8, 1e-4f);
    // The ring turns 25 / 440 of a circle (20.45 degrees) over the 25 points after the look-ahead.
    float bend = 25 * 360.0f / 440;
    EXPECT_NEAR(throttleOn(true, 1.25f), 4 * AIDriver::BendFactor(bend, 1.25f) / 8, 2e-3f);
    EXPECT_NEAR(throttleOn(true, 1.85f), 4 * AIDriver::BendFactor(bend, 1.85f) / 8, 2e-3f);
    EXPECT_LT(throttleOn(true, 1.85f), throttleOn(true, 1.25f));
}

TEST_F(AIDriverTest, BlocksThePlayerBehindOnlyWhenItDefends) {
    // The player 10 m behind and 3 m to the right of the centre line.
    CarController* player = s.Car(CarController::Mode::Player, "Dakar", {3, 0, -10});
    auto steerWith = [&](float defend, Vec3 chaserAt) {
        player->Respawn(chaserAt, engine::Identity());
        Driven d = Add({0, 0, 0});
        d.ai->lane = 0;
        d.ai->phase = -0.35f * 5;  // no wobble at t = 5
        d.ai->offset = 0;
        d.ai->nextVar = 1e9f;
        d.ai->chaser = &player->GetNode();
        d.ai->defend = defend;
        d.ai->Step(0.01f, 5);
        float steer = d.car->aiSteer;
        s.e.Destroy(&d.car->GetNode());
        s.Steps(1);
        return steer;
    };
    float plain = steerWith(0, {3, 0, -10});
    EXPECT_NEAR(plain, 0, 0.02f);
    EXPECT_GT(steerWith(1, {3, 0, -10}), plain + 0.1f) << "moves to the right, onto the player's line";
    EXPECT_GT(steerWith(1, {3, 0, -10}), steerWith(0.45f, {3, 0, -10}));
    EXPECT_NEAR(steerWith(1, {3, 0, -30}), plain, 0.02f) << "30 m behind is too far to bother";
    EXPECT_NEAR(steerWith(1, {3, 0, -1}), plain, 0.02f) << "alongside is too close to block";
    EXPECT_NEAR(steerWith(0, {3, 0, -5}), plain, 0.02f) << "the easiest drivers never block";
}

TEST_F(AIDriverTest, ParadeNeitherPassesNorBlocks) {
    Driven me = Add({0, 0, 0});
    Driven other = Add({0, 0, 10});
    CarController* player = s.Car(CarController::Mode::Player, "Dakar", {3, 0, -10});
    me.ai->parade = true;
    me.ai->defend = 1;
    me.ai->chaser = &player->GetNode();
    me.ai->lane = 0;
    me.ai->phase = -0.35f * 5;
    me.ai->offset = 0;
    Roll({{me.car, 60}, {other.car, 30}});
    StepAlone(me.ai, 5);
    EXPECT_FALSE(me.ai->Passing(5));
    EXPECT_NEAR(me.car->aiSteer, 0, 0.02f);
}

TEST_F(AIDriverTest, ACarHeldAgainstAWallWithFullThrottleIsPutBackAfterTwoAndAHalfSeconds) {
    Driven d = Add({0, 0, 0});
    d.car->inputEnabled = false;
    s.Seconds(1.5f);  // settled on its wheels
    engine::Node* wall = s.e.CreateNode("Wall");
    wall->SetPosition({0, 1, 2.8f});  // a hand's breadth ahead of the front end
    wall->AddComponent<engine::BoxCollider>(Vec3(12, 2, 0.5f));
    d.car->inputEnabled = true;
    int before = d.car->Respawns();

    std::vector<float> kmh;
    float lastStuck = 0;
    for (int i = 0; i < 600 && d.car->Respawns() == before; ++i) {
        lastStuck = d.ai->stuckTimer;
        s.Steps(1);
        kmh.push_back(d.car->SpeedKmh());
    }
    ASSERT_EQ(d.car->Respawns(), before + 1) << "put back";
    EXPECT_GE(kmh.size(), 250u) << "not before 2.5 s";
    EXPECT_GT(lastStuck, 2.49f) << "by the stuck timer";
    for (size_t i = kmh.size() - 250; i + 1 < kmh.size(); ++i) EXPECT_LT(kmh[i], 4) << "pushing the wall";
    EXPECT_NEAR(d.ai->stuckTimer, 0, 0.02f);
    Vec3 p = d.car->GetNode().Position(), q = s.route->Point(d.ai->Index());
    EXPECT_NEAR(p.x, q.x, 0.1f);
    EXPECT_NEAR(p.z, q.z, 0.1f);
}

}  // namespace
