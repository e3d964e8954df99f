// Jumps and stunts: the score of a landed jump, the air tracker's sums, and a real drop of the player's
// car (computer cars never score).
#include <gtest/gtest.h>

#include <vector>

#include "tests/vehicle/car_scene.h"
#include "vehicle/car_rules.h"

using car_test::Scene;
using Mode = CarController::Mode;

namespace {

// Follows a jump from formula to physics: first the score for given air time and rotation, then
// the tracker fed by hand, then a car that really falls. In the table, air time is worth 6 points
// a second, each full 300 degrees adds a turn worth 10, and exactly half a second still scores
// nothing. So 1.2 s with 650 degrees gives 7 + 20 = 27. Halves round to the even number: 0.75 s is
// 4.5 and gives 4, 1.25 s is 7.5 and gives 8.
TEST(StuntScore, AirTimeAndTurnsMakeThePoints) {
    struct Case {
        float air, angle;
        int points, turns;
    };
    const Case cases[] = {
        {0.5f, 0, 0, 0},    {0.5f, 900, 0, 0}, {0.51f, 0, 3, 0},    {1.0f, 0, 6, 0},
        {1.2f, 650, 27, 2}, {1.2f, 299, 7, 0}, {1.2f, 300, 17, 1},  {0.75f, 0, 4, 0},
        {1.25f, 0, 8, 0},   {0.55f, 0, 3, 0},  {3.0f, 1000, 48, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.air << " s, " << k.angle << " deg");
        CarRules::Stunt s = CarRules::StuntFor(k.air, k.angle);
        EXPECT_EQ(s.points, k.points);
        if (k.points > 0) {
            EXPECT_EQ(s.turns, k.turns);
        }
    }
}

struct Heard {
    int points;
    float seconds;
    int turns;
};

TEST(StuntTracker, AirTimeAndRotationAddUpUntilTheLanding) {
    struct Case {
        float air;       // s
        float spinDegS;  // degrees per second while airborne
        float extraDeg;  // turned beyond what the spin gives (a flip the body's speed limit would cut)
        std::vector<int> points;
    };
    const Case cases[] = {
        {0.5f, 0, 0, {}},
        {1.0f, 0, 0, {6}},
        {1.2f, 0, 650, {27}},
        {1.0f, 120, 0, {6}},  // 120 degrees turn nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.air);
        Scene s;
        CarController* c = s.Car(Mode::Player, "Dakar");
        std::vector<Heard> heard;
        c->onStunt = [&](int p, float t, int n) { heard.push_back({p, t, n}); };
        c->Body()->SetUseGravity(false);
        c->Body()->SetAngularVelocity({0, k.spinDegS / 57.29578f, 0});
        // One call of TrackAir stands for 0.01 s, so 1.2 s takes 120 calls. Rounding keeps a float
        // product just under a whole number from losing a step.
        int steps = int(std::lround(k.air * 100));
        for (int i = 0; i < steps; ++i) c->TrackAir(true);
        c->air.airAngle += k.extraDeg;
        EXPECT_NEAR(c->AirTime(), k.air, 1e-3f);
        EXPECT_NEAR(c->air.airAngle, k.spinDegS * k.air + k.extraDeg, 1.0f);
        // The first call without air is the landing: it reports the jump if it scores, and clears
        // both sums even when it does not, as in the 0.5 s case.
        c->TrackAir(false);
        ASSERT_EQ(heard.size(), k.points.size());
        if (!heard.empty()) {
            EXPECT_EQ(heard[0].points, k.points[0]);
            EXPECT_NEAR(heard[0].seconds, k.air, 1e-3f);
        }
        EXPECT_EQ(c->AirTime(), 0);
        EXPECT_EQ(c->air.airAngle, 0);
    }
}

TEST(StuntDrop, ThePlayersCarDroppedFromEightMetresScoresOneJump) {
    for (Mode mode : {Mode::Player, Mode::AI}) {
        SCOPED_TRACE(int(mode));
        Scene s;
        CarController* c = s.Car(mode, "Dakar");
        c->inputEnabled = true;
        std::vector<Heard> heard;
        c->onStunt = [&](int p, float t, int n) { heard.push_back({p, t, n}); };
        // The car settles on its wheels first. The callback is already attached, so a stunt
        // wrongly scored here would break the count of one below.
        s.Steps(60);
        c->Body()->SetPosition({0, 9, 0});
        c->Body()->SetVelocity({0, 0, 10});
        s.Seconds(3);
        if (mode == Mode::AI) {
            EXPECT_TRUE(heard.empty());
            EXPECT_EQ(c->AirTime(), 0);
            continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        // About 1.2 s of fall before the wheels touch: 7 points, no turn.
        EXPECT_NEAR(heard[0].seconds, 1.2f, 0.15f);
        EXPECT_EQ(heard[0].turns, 0);
        // The range follows from the time tolerance: 1.05 s gives 6 points and 1.35 s gives 8.
        EXPECT_GE(heard[0].points, 6);
        EXPECT_LE(heard[0].points, 8);
        EXPECT_GT(c->Body()->Up().y, 0.9f) << "the car was kept level in the air";
    }
}

}  // namespace
