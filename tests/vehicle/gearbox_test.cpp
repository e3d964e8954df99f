// The automatic gearbox: every catalogue car's gear count, shift time and spread, the thresholds and
// torque curve, the shift cut, and a real drive of "Dakar" through its first shift.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vehicle/car_scene.h"
#include "vehicle/car_rules.h"

using car_test::Scene;
using Mode = CarController::Mode;

namespace {

// Looks each car up by id and compares the derived set-up with a written table. The spreads are
// listed to three decimals, hence the tolerance just above half a thousandth.
TEST(GearboxTable, EveryCatalogueCarGetsItsGearsShiftTimeAndSpread) {
    struct Row {
        const char* id;
        int gears;
        float shift, spread;
    };
    const Row rows[] = {
        {"Dakar", 5, 0.85f, 1.045f},        {"Wrangler", 5, 0.85f, 1.016f},
        {"Safari", 5, 0.85f, 0.983f},       {"Warthog", 6, 0.85f, 0.954f},
        {"Pickup", 6, 0.85f, 0.925f},       {"Buggy", 6, 0.85f, 0.892f},
        {"MonsterTruck", 6, 0.85f, 0.863f}, {"DuneBuggy", 6, 1.05f, 0.834f},
        {"RallyA", 6, 1.05f, 0.801f},       {"BajaBug", 7, 1.05f, 1.122f},
        {"Trophy", 7, 1.05f, 1.093f},       {"RaptorRunner", 7, 1.05f, 1.060f},
        {"RallyB", 7, 1.05f, 1.031f},       {"GroupB", 7, 1.05f, 1.002f},
        {"NeonRally", 7, 1.3f, 0.969f},     {"FuturoRally", 7, 1.3f, 0.940f},
    };
    // A car added to the catalogue fails here until it gets a row of its own.
    ASSERT_EQ(std::size(rows), Roster::All.size());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        CarRules::GearboxSetup g = CarRules::GearboxFor(Roster::Get(r.id));
        EXPECT_EQ(g.gearCount, r.gears);
        EXPECT_FLOAT_EQ(g.shiftLength, r.shift);
        EXPECT_NEAR(g.gearSpread, r.spread, 0.0006f);
    }
    // The car takes its set-up from ApplyStats.
    Scene s;
    // Checks the same numbers on a spawned car, so the rules and what the car really drives with
    // cannot drift apart.
    CarController* c = s.Car(Mode::AI, "RaptorRunner");
    EXPECT_EQ(c->gearbox.gearCount, 7);
    EXPECT_FLOAT_EQ(c->gearbox.shiftLength, 1.05f);
    EXPECT_NEAR(c->gearbox.gearSpread, 1.060f, 0.0006f);
}

// Gears count from 0 and speed is a share of top speed from 0 to 1. The upper threshold of gear k
// is ((k + 1) / gears) to the power of the spread, so a spread above 1 moves the shifts to lower
// speeds.
TEST(GearboxRules, GearsBandsAndTorqueFollowTheSpeedShare) {
    // Dakar: 5 gears, spread 1.045; thresholds 0.186, 0.384, 0.587, 0.792.
    struct Case {
        float v;
        int gear;
        float fraction;
    };
    const float p = 1.045f;
    const float t1 = std::pow(0.2f, p), t2 = std::pow(0.4f, p), t4 = std::pow(0.8f, p);
    // A speed exactly on a threshold still belongs to the lower gear, at fraction 1; just above it
    // the next gear starts at 0. Top gear is measured against 1.01, so at full speed its fraction
    // is 0.208 / 0.218, about 0.95, and not 1.
    const Case cases[] = {
        {0, 0, 0},          {t1, 0, 1},
        {t1 + 1e-4f, 1, 0}, {(t1 + t2) / 2, 1, 0.5f},
        {t4 + 1e-4f, 4, 0}, {1, 4, (1 - t4) / (1.01f - t4)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.v);
        EXPECT_EQ(CarRules::GearAt(k.v, 5, p), k.gear);
        EXPECT_NEAR(CarRules::GearFraction(k.v, k.gear, 5, p), k.fraction, 2e-3f);
    }
    EXPECT_NEAR(t1, 0.186f, 0.001f);
    // Down a gear only once clearly below it: no hunting across a threshold.
    struct Hold {
        float v;
        int current, next;
    };
    const float m = CarRules::DownshiftMargin;
    // Going up happens as soon as the threshold is passed, going down only below the threshold
    // less the margin. A large drop skips gears: at 0.05 the box goes from gear 4 straight to 0.
    const Hold holds[] = {{t1 + 0.01f, 0, 1},
                          {t1 - 0.01f, 1, 1},
                          {t1 - m - 0.001f, 1, 0},
                          {t2 + 0.001f, 1, 2},
                          {0.05f, 4, 0},
                          {t2 - m + 0.001f, 2, 2},
                          {1, 4, 4}};
    for (const Hold& h : holds)
        EXPECT_EQ(CarRules::NextGear(h.v, h.current, 5, p), h.next) << h.v << " " << h.current;
    EXPECT_NEAR(CarRules::GearTorque(0, 5, 0), 0.65f, 1e-6f);
    EXPECT_NEAR(CarRules::GearTorque(4, 5, 1), 0.18f, 1e-6f);
    // Third gear at half revs gives 1.1 * 0.7 * 0.5 = 0.385, between the 0.65 at the bottom of
    // first and the 0.18 at the top of fifth.
    EXPECT_NEAR(CarRules::GearTorque(2, 5, 0.5f), (1.3f - 0.2f) * 0.7f * 0.5f, 1e-6f);
    // An upshift cuts the torque and brings it back along a cubic to 85 %.
    EXPECT_EQ(CarRules::ShiftCut(0), 0);
    // Half way through the shift only an eighth of the 85 % is back, about 0.106, so the pull
    // returns mainly towards the end.
    EXPECT_NEAR(CarRules::ShiftCut(0.5f), 0.85f * 0.125f, 1e-6f);
    EXPECT_NEAR(CarRules::ShiftCut(1), 0.85f, 1e-6f);
}

TEST(GearboxDrive, DakarShiftsOutOfFirstAtAbout22KmH) {
    Scene s;
    CarController* c = s.Car(Mode::AI, "Dakar");
    c->inputEnabled = true;
    // Lets the car drop onto its wheels before it gets any throttle.
    s.Steps(60);
    c->aiThrottle = 1;
    float shiftAt = -1, rpmBefore = 0;
    for (int i = 0; i < 1000 && shiftAt < 0; ++i) {
        // Read before the step: once the gear has changed, the revs already belong to second, and
        // the test wants the last value in first.
        float speed = c->SpeedKmh(), rpm = c->Rpm();
        s.Steps(1);
        if (c->Gear() == 1) {
            shiftAt = c->SpeedKmh();
            rpmBefore = rpm;
            EXPECT_GT(speed, 20);
        }
    }
    ASSERT_GT(shiftAt, 0);
    EXPECT_NEAR(shiftAt, 22, 0.6f);
    EXPECT_GT(rpmBefore, 0.95f) << "the revs were at the top of first";
    EXPECT_LT(c->Rpm(), 0.35f) << "and fall to the bottom of second";
    // The timer counts down from 0.85, so at most a tenth of a second may have passed since the
    // shift.
    EXPECT_GT(c->gearbox.shiftTimer, 0.75f) << "the shift has just begun";
    // Mid-shift the torque is cut.
    EXPECT_LT(c->MotorNow(), 0.05f * c->motorTorque);
    // A second is longer than the 0.85 s shift, so the timer must have run out.
    s.Seconds(1.0f);
    EXPECT_LE(c->gearbox.shiftTimer, 0);
}

TEST(GearboxDrive, AFullThrottleRunShiftsEachGearOnceWithoutHunting) {
    Scene s;
    CarController* c = s.Car(Mode::AI, "Dakar");
    c->inputEnabled = true;
    s.Steps(60);
    c->aiThrottle = 1;
    int last = 0, ups = 0, downs = 0;
    for (int i = 0; i < 3000; ++i) {
        s.Steps(1);
        // Each comparison adds 1 or 0. Four ups with no downs, ending in gear 4, also prove that
        // no gear was skipped.
        ups += c->Gear() > last;
        downs += c->Gear() < last;
        last = c->Gear();
    }
    EXPECT_EQ(ups, 4);
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(c->Gear(), 4);
}

TEST(GearboxDrive, GearAndRevsRestWhileCoastingOrBraking) {
    Scene s;
    CarController* c = s.Car(Mode::AI, "Dakar");
    c->inputEnabled = true;
    s.Steps(60);
    c->aiThrottle = 1;
    s.Seconds(5);
    c->aiThrottle = -1;
    s.Steps(1);  // the pedal is read after this step
    int gear = c->Gear();
    float rpm = c->Rpm();
    // Leaves lower gears to fall back to in the last part of the test.
    ASSERT_GE(gear, 2);
    s.Seconds(1.5f);
    EXPECT_EQ(c->Gear(), gear);
    // Compared exactly: the car slows all the while, so any update of the revs would show.
    EXPECT_EQ(c->Rpm(), rpm);
    // Back on the gas well below, the box shifts down at once (no cut).
    c->aiThrottle = 1;
    // One step for the pedal to be read and one for the box to act on it.
    s.Steps(2);
    EXPECT_LT(c->Gear(), gear);
    EXPECT_EQ(c->gearbox.shiftTimer, 0);
}

}  // namespace
