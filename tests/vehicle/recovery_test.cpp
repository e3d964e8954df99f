// Putting a lost car back: off the road, the wrong way round, on its side; where it goes and how it
// faces, and what never triggers it.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vehicle/car_scene.h"

using car_test::Scene;
using engine::Vec3;
using Mode = CarController::Mode;

namespace {

// A car on the ring at route point 10, facing along the route, settled, input on.
CarController* OnRing(Scene& s, Mode mode) {
    RoutePath* r = s.Ring();
    Vec3 t = r->Tangent(10);
    CarController* c = s.Car(mode, "Dakar", r->Point(10), std::atan2(t.x, t.z) * 57.29578f);
    c->inputEnabled = true;
    s.Steps(50);
    return c;
}

// Seconds until the car is put back (its respawn count goes up), at most limit.
float TimeToRecovery(Scene& s, CarController& c, float limit, void (*hold)(CarController&) = nullptr) {
    int before = c.Respawns();
    for (int i = 1; i <= int(limit * 100); ++i) {
        if (hold) hold(c);
        s.Steps(1);
        if (c.Respawns() != before) return float(i) / 100;
    }
    return -1;
}

TEST(RecoveryOffRoad, ACarFarFromTheRouteIsPutBackAtItsLastGoodPoint) {
    struct Case {
        Mode mode;
        float out;    // m beyond the centre line
        float after;  // s, or -1: never
    };
    // wallOffset 21: the player may stray 24 m for a second, a computer car 20.5 m for 0.35 s.
    const Case cases[] = {
        {Mode::Player, 30, 1.0f}, {Mode::Player, 23, -1}, {Mode::AI, 22, 0.35f}, {Mode::AI, 20, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.mode) << " " << k.out << " m");
        Scene s;
        CarController* c = OnRing(s, k.mode);
        RoutePath* r = s.route;
        EXPECT_EQ(c->recovery.goodIdx, 10);
        // Outwards from the ring centre, still facing along the route.
        Vec3 p = r->Point(10), outward = glm::normalize(p - car_test::RingCentre);
        Vec3 at = p + outward * k.out;
        c->Body()->SetPosition({at.x, c->Body()->Position().y, at.z});
        float t = TimeToRecovery(s, *c, 2.5f, [](CarController& car) { car.Body()->SetVelocity(Vec3(0)); });
        if (k.after < 0) {
            EXPECT_LT(t, 0);
            continue;
        }
        EXPECT_NEAR(t, k.after + 0.01f, 0.025f);
        Vec3 now = c->Body()->Position();
        EXPECT_NEAR(now.x, p.x, 0.01f);
        EXPECT_NEAR(now.z, p.z, 0.01f);
        EXPECT_NEAR(now.y, 1.3f, 0.05f) << "1.3 m above the ground";
        EXPECT_GT(glm::dot(c->Body()->Forward(), r->Tangent(10)), 0.999f);
        EXPECT_FLOAT_EQ(c->calmTimer, 0.5f);
        EXPECT_EQ(c->recovery.recIdx, 10);
        EXPECT_LT(glm::length(c->Body()->Velocity()), 0.2f) << "still, but for one step of gravity";
    }
}

TEST(RecoveryWrongWay, ThreeSecondsFacingBackwardsTurnsTheCarRound) {
    Scene s;
    CarController* c = OnRing(s, Mode::AI);
    RoutePath* r = s.route;
    c->Body()->SetRotation(engine::LookRotation(-r->Tangent(10)));
    float t = TimeToRecovery(s, *c, 4, [](CarController& car) { car.Body()->SetVelocity(Vec3(0)); });
    EXPECT_NEAR(t, 3.0f, 0.03f);
    EXPECT_GT(glm::dot(c->Body()->Forward(), r->Tangent(c->recovery.goodIdx)), 0.999f);
    // Sideways (dot 0) is not the wrong way.
    Scene s2;
    CarController* c2 = OnRing(s2, Mode::AI);
    c2->Body()->SetRotation(engine::LookRotation(glm::cross(engine::kUp, s2.route->Tangent(10))));
    EXPECT_LT(TimeToRecovery(s2, *c2, 4, [](CarController& car) { car.Body()->SetVelocity(Vec3(0)); }), 0);
}

TEST(RecoveryFlipped, ACarOnItsSideForTwoAndAHalfSecondsIsPutBackOnItsWheels) {
    Scene s;
    CarController* c = OnRing(s, Mode::AI);
    RoutePath* r = s.route;
    // Its centre of mass would tip a free car back over: something (a wall, a bank) holds it there.
    auto onSide = [](CarController& car) {
        car.Body()->SetRotation(engine::LookRotation(RoutePath::Instance->Tangent(10)) *
                                engine::AngleAxis(90, engine::kForward));
        car.Body()->SetAngularVelocity(Vec3(0));
    };
    onSide(*c);
    c->Body()->SetPosition(c->Body()->Position() + Vec3(0, 0.5f, 0));
    float t = TimeToRecovery(s, *c, 4, onSide);
    (void)r;
    EXPECT_NEAR(t, 2.5f, 0.1f);
    EXPECT_GT(c->Body()->Up().y, 0.999f);
}

TEST(RecoveryStill, ACarThatHasNotMovedForFiveSecondsIsPutBackFurtherOn) {
    // Upright, on the road, facing the right way and held there (a rock, a hairpin the driver never
    // gives gas for): nothing but the time it has stood still tells that it is stuck.
    for (Mode mode : {Mode::Player, Mode::AI}) {
        SCOPED_TRACE(int(mode));
        Scene s;
        CarController* c = OnRing(s, mode);
        RoutePath* r = s.route;
        float t = TimeToRecovery(s, *c, 6, [](CarController& car) { car.Body()->SetVelocity(Vec3(0)); });
        EXPECT_NEAR(t, CarController::StillSeconds, 0.6f);
        int at = 10 + CarController::StillSkip;
        EXPECT_EQ(c->recovery.goodIdx, at);
        Vec3 now = c->Body()->Position();
        EXPECT_NEAR(now.x, r->Point(at).x, 0.05f);
        EXPECT_NEAR(now.z, r->Point(at).z, 0.05f);
        EXPECT_GT(glm::dot(c->Body()->Forward(), r->Tangent(at)), 0.999f);
    }
    // Creeping along at walking pace is moving: never put back.
    Scene s;
    CarController* c = OnRing(s, Mode::Player);
    EXPECT_LT(TimeToRecovery(s, *c, 7,
                             [](CarController& car) {
                                 car.Body()->SetVelocity(car.Body()->Forward() * 1.2f);  // 4.3 km/h
                             }),
              0);
}

TEST(RecoveryRespawn, ACarPutElsewhereIsFoundThereNotNearWhereItWas) {
    // The grid, the reset button and a stuck computer driver move a car across the stage: the search
    // must find it at its new place (a search around the old one ends at its window's edge, takes the
    // car for off the road and sends it back).
    for (Mode mode : {Mode::Player, Mode::AI}) {
        SCOPED_TRACE(int(mode));
        Scene s;
        CarController* c = OnRing(s, mode);
        RoutePath* r = s.route;
        ASSERT_EQ(c->recovery.recIdx, 10);
        c->Respawn(r->Point(220), engine::LookRotation(r->Tangent(220)));
        EXPECT_EQ(c->recovery.recIdx, -1) << "the next check searches the whole route";
        s.Steps(5);
        EXPECT_NEAR(c->recovery.recIdx, 220, 1);
        EXPECT_NEAR(c->recovery.goodIdx, 220, 1);
        EXPECT_LT(TimeToRecovery(s, *c, 2, [](CarController& car) { car.Body()->SetVelocity(Vec3(0)); }), 0)
            << "left where it was put";
        Vec3 now = c->Body()->Position();
        EXPECT_LT(glm::length(Vec3(now.x, 0, now.z) - Vec3(r->Point(220).x, 0, r->Point(220).z)), 1.0f);
    }
}

TEST(RecoveryDisabled, WithoutInputNothingIsEverMoved) {
    Scene s;
    CarController* c = OnRing(s, Mode::Player);
    c->inputEnabled = false;
    c->Body()->SetPosition(c->Body()->Position() + Vec3(60, 0, 0));
    c->Body()->SetRotation(engine::AngleAxis(180, engine::kForward));
    EXPECT_LT(TimeToRecovery(s, *c, 4), 0);
    EXPECT_EQ(c->recovery.offTimer, 0);
    EXPECT_EQ(c->recovery.flipT, 0);
}

TEST(RecoveryNoRoute, WithoutARouteACarIsLeftWhereItIs) {
    Scene s;
    CarController* c = s.Car(Mode::Player, "Dakar");
    c->inputEnabled = true;
    c->Body()->SetRotation(engine::AngleAxis(180, engine::kForward));
    EXPECT_LT(TimeToRecovery(s, *c, 4), 0);
}

}  // namespace
