// Crashes: what a knock into a wall leaves of the speed, the pause between two counted crashes, the
// drag of scraping along, cars calming each other, and the ground never counting as a crash.
#include <gtest/gtest.h>

#include "tests/support/physics_scene.h"
#include "tests/vehicle/car_scene.h"
#include "vehicle/car_rules.h"

using car_test::Forward;
using car_test::Scene;
using Mode = CarController::Mode;

namespace {

// A settled car and a wall it does not reach, so that contacts can be handed to the car directly
// with exact speeds. The two pointers refer to objects in the scene and are valid as long as the
// Rig lives.
struct Rig {
    Scene s;
    CarController* car;
    engine::BoxCollider* wall;
    Rig() {
        car = s.Car(Mode::AI, "Dakar");
        car->inputEnabled = true;
        // At 0.01 s a step, 0.6 s for the car to come to rest on its wheels.
        s.Steps(60);
        // Placed at z = 200, far out of the way: it serves as the other side of hand-made
        // contacts.
        wall = physics_test::StaticBox(s.e, "Wall", {0, 1, 200}, {20, 2, 1})
                   ->GetComponent<engine::BoxCollider>();
    }
    // A knock reported by the physics at s m/s while the car moves at 20 m/s.
    float Knock(float speed) {
        // Sets the speed anew on each call, so the result is the share kept by this knock alone,
        // whatever came before.
        car->Body()->SetVelocity(car->Body()->Forward() * 20.0f);
        engine::Contact c;
        c.collider = car->GetNode().GetComponent<engine::BoxCollider>();
        c.other = wall;
        c.relativeSpeed = speed;
        car->OnContactBegin(c);
        return Forward(*car) / 20.0f;
    }
};

TEST(CarCrash, AKnockIntoAWallKeepsLessOfTheSpeedTheHarderItIs) {
    struct Case {
        float speed;
        float kept;
    };
    // The kept share fits 1 - 0.028 * speed: 10 gives 0.72, 20 gives 0.44. From about 23.2 m/s on
    // it stays at 0.35, and below 3 m/s a knock does not count.
    const Case cases[] = {{20, 0.44f}, {23.2f, 0.35f}, {23.3f, 0.35f}, {40, 0.35f},
                          {3, 0.916f}, {2.9f, 1.0f},   {1, 1.0f},      {10, 0.72f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.speed);
        // A new car for each row, as the pause after a counted crash would swallow the next one.
        Rig r;
        EXPECT_NEAR(r.Knock(k.speed), k.kept, 0.0015f);
        // Below 3 m/s both sides become 0, since the car leaves the speed alone there and the
        // factor does not matter.
        EXPECT_NEAR(CarRules::CrashSpeedFactor(k.speed) * (k.speed < 3 ? 0 : 1), k.speed < 3 ? 0 : k.kept,
                    0.0015f);
    }
    EXPECT_NEAR(CarRules::CrashSpeedFactor(0), 0.92f, 1e-6f) << "however soft, at most 92 % is kept";
}

TEST(CarCrash, ASecondKnockWithinAQuarterSecondCountsNothing) {
    Rig r;
    EXPECT_NEAR(r.Knock(20), 0.44f, 0.002f);
    // 0.2 s, still inside the pause.
    r.s.Steps(20);
    EXPECT_NEAR(r.Knock(20), 1.0f, 0.002f);
    r.s.Steps(6);  // 0.26 s after the first
    // Counts although the ignored knock was just 0.06 s ago, so an ignored knock must not restart
    // the pause.
    EXPECT_NEAR(r.Knock(20), 0.44f, 0.002f);
}

TEST(CarCrash, ScrapingAlongAWallDragsTheCarEveryStep) {
    Rig r;
    r.car->Body()->SetVelocity(r.car->Body()->Forward() * 20.0f);
    engine::Contact c;
    c.other = r.wall;
    r.car->OnContactStay(c);
    // One call takes 1.8 % of the speed: 20 becomes 19.64.
    EXPECT_NEAR(Forward(*r.car), 20.0f * (1 - 0.018f), 1e-3f);
}

TEST(CarCrash, TheGroundIsNeverACrash) {
    Rig r;
    r.car->Body()->SetVelocity(r.car->Body()->Forward() * 20.0f);
    engine::Contact c;
    c.other = r.s.ground->GetComponent<engine::PlaneCollider>();
    // Against a wall this would leave 44 % of the speed, so an unchanged 20 shows the ground is
    // told apart.
    c.relativeSpeed = 20;
    r.car->OnContactBegin(c);
    r.car->OnContactStay(c);
    EXPECT_NEAR(Forward(*r.car), 20.0f, 1e-3f);
    // Until a crash is counted, lastCrash holds a very large negative time.
    EXPECT_LT(r.car->lastCrash, -1e8);
}

TEST(CarCrash, DrivingIntoAWallAt20MetresASecondIsCounted) {
    Scene s;
    CarController* c = s.Car(Mode::AI, "Dakar");
    c->inputEnabled = true;
    s.Steps(60);
    // The near face is at z = 11.5. The wall is added after settling, with the car driven into it
    // by real physics.
    physics_test::StaticBox(s.e, "Wall", {0, 1, 12}, {20, 3, 1});
    c->aiThrottle = 0.0f;
    c->Body()->SetVelocity(c->Body()->Forward() * 20.0f);
    // Stops at the first counted crash, or after one second.
    for (int i = 0; i < 100 && c->lastCrash < 0; ++i) s.Steps(1);
    ASSERT_GT(c->lastCrash, 0) << "the crash was seen";
    // An upper limit of 9.3 m/s, as the collision itself may take more speed than the crash rule
    // does.
    EXPECT_LT(Forward(*c), 20.0f * 0.44f + 0.5f);
}

TEST(CarCrash, TwoCarsThatTouchCalmEachOtherInsteadOfLosingSpeed) {
    Scene s;
    CarController* a = s.Car(Mode::AI, "Dakar", {-1.15f, 0, 0});
    CarController* b = s.Car(Mode::AI, "Dakar", {1.15f, 0, 0});
    a->inputEnabled = b->inputEnabled = true;
    s.Steps(60);
    // Both roll forward side by side; a drifts into b.
    a->Body()->SetVelocity({3, 0, 15});
    // Equal forward speeds leave the 3 m/s sideways drift as the way they meet.
    b->Body()->SetVelocity({0, 0, 15});
    bool calmed = false;
    for (int i = 0; i < 100 && !calmed; ++i) {
        s.Steps(1);
        // Both timers must be running in the same step, so calming just one car is not enough.
        calmed = a->calmTimer > 0.5f && b->calmTimer > 0.5f;
    }
    ASSERT_TRUE(calmed) << "both cars calm each other";
    EXPECT_LT(a->lastCrash, -1e8);
    EXPECT_LT(b->lastCrash, -1e8);
    EXPECT_GT(Forward(*a), 12);
    EXPECT_GT(Forward(*b), 12);
    // The calm runs out after 0.6 s.
    s.Seconds(0.7f);
    EXPECT_LE(a->calmTimer, 0);
}

TEST(CarCrash, TheShowcaseCarIgnoresContacts) {
    Scene s;
    CarController* c = s.Car(Mode::Showcase, "Dakar");
    engine::Contact k;
    // A speed that would count as a crash for a driven car.
    k.relativeSpeed = 20;
    c->OnContactBegin(k);
    EXPECT_LT(c->lastCrash, -1e8);
}

}  // namespace
