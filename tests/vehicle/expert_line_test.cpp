// The expert driver's line: the speed a bend's radius allows, braking that starts early enough to
// reach it, a line that cuts a bend inside the corridor, and the driver it makes going round the ring.
#include "vehicle/expert_line.h"

#include <gtest/gtest.h>

#include <cmath>

#include "car_scene.h"
#include "common/route_path.h"

namespace {

// A stadium: two 400 m straights joined by half circles of radius r, points about 4 m apart.
RoutePath* Stadium(engine::Engine& e, float r) {
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    const float pi = 3.14159265f;
    auto bend = [&](engine::Vec3 c, float from) {
        const int k = int(pi * r / 4);
        for (int i = 0; i < k; ++i) {
            const float a = from + pi * float(i) / float(k);
            route->points.push_back(c + engine::Vec3(r * std::cos(a), 0, r * std::sin(a)));
        }
    };
    for (int i = 0; i < 100; ++i) route->points.push_back({r, 0, float(i) * 4});
    bend({0, 0, 400}, 0);
    for (int i = 0; i < 100; ++i) route->points.push_back({-r, 0, 400 - float(i) * 4});
    bend({0, 0, 0}, pi);
    return route;
}

TEST(ExpertLine, ABendsRadiusSetsItsSpeedAndBrakingStartsInTime) {
    car_test::Scene s;
    RoutePath* route = Stadium(s.e, 60);
    ExpertLine line;
    const float g = 0.6f, brake = 0.5f;
    line.Build(*route, 0, g, brake, 120);  // held to the centre line: the radius is the bend's
    const float bendKmh = std::sqrt(g * 9.81f * 60) * 3.6f;
    const int mid = 100 + int(3.14159f * 60 / 4) / 2;  // half way round the first bend
    EXPECT_NEAR(line.Speed(mid), bendKmh, bendKmh * 0.05f);
    // Down the straight before it the allowed speed falls no faster than the brakes can shed it.
    for (int i = 20; i < 100; ++i) {
        const float v0 = line.Speed(i) / 3.6f, v1 = line.Speed(i + 1) / 3.6f;
        const float ds = glm::length(line.Point(i + 1) - line.Point(i));
        EXPECT_LE(v0 * v0 - v1 * v1, 2 * brake * 9.81f * ds * 1.01f + 1e-3f) << i;
    }
    EXPECT_NEAR(line.Speed(40), 120, 0.5f) << "flat out early on the straight";
}

// A square of 300 m straights joined by quarter circles of radius r, points about 4 m apart, driven
// anticlockwise seen from above (every bend turns left).
RoutePath* RoundedSquare(engine::Engine& e, float r) {
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    const float half = 3.14159265f / 2;
    engine::Vec3 centre[] = {{300, 0, 0}, {300, 0, 300}, {0, 0, 300}, {0, 0, 0}};
    for (int side = 0; side < 4; ++side) {
        const float a0 = half * float(side) - half;  // angle of the corner's start on its circle
        const engine::Vec3 c = centre[side];
        const engine::Vec3 from = c + engine::Vec3(r * std::cos(a0), 0, r * std::sin(a0));
        const engine::Vec3 dir(-std::sin(a0), 0, std::cos(a0));
        for (int i = 0; i < 75; ++i) route->points.push_back(from - dir * (300 - float(i) * 4));
        const int k = int(half * r / 4);
        for (int i = 0; i < k; ++i) {
            const float a = a0 + half * float(i) / float(k);
            route->points.push_back(c + engine::Vec3(r * std::cos(a), 0, r * std::sin(a)));
        }
    }
    return route;
}

TEST(ExpertLine, TheLineCutsTheBendWithinTheCorridor) {
    car_test::Scene s;
    RoutePath* route = RoundedSquare(s.e, 30);
    ExpertLine wide, narrow;
    wide.Build(*route, 10, 0.6f, 0.5f, 200);
    narrow.Build(*route, 0, 0.6f, 0.5f, 200);
    float most = 0, slowWide = 1e9f, slowNarrow = 1e9f;
    int apex = 0;
    for (int i = 0; i < wide.Count(); ++i) {
        most = std::max(most, std::fabs(wide.Offset(i)));
        slowNarrow = std::min(slowNarrow, narrow.Speed(i));
        if (wide.Speed(i) < slowWide) {
            slowWide = wide.Speed(i);
            apex = i;
        }
    }
    EXPECT_LE(most, 10.001f);
    // Out wide before the bend, in at its apex (the inside is on the left), wide again after: the
    // slowest point of the lap is much faster than on the centre line.
    EXPECT_LT(wide.Offset(apex), -3);
    EXPECT_GT(slowWide, slowNarrow * 1.2f);
}

TEST(ExpertLine, ItDrivesTheRingOnItsLine) {
    car_test::Scene s;
    RoutePath* route = s.Ring();
    CarController* car = s.Car(CarController::Mode::Player, "Dakar", route->Point(0), 0);
    car->Respawn(route->Point(0), engine::LookRotation(route->Tangent(0), engine::kUp));
    car->inputEnabled = true;
    const int putBacks = car->Respawns();
    ExpertLine line;
    const float g = ExpertLine::LateralG(car->gripSide);
    line.Build(*route, 8, g, 0.8f * g, car->maxSpeedKmh);
    int idx = 0;
    float worst = 0;
    for (int step = 0; step < 3000; ++step) {
        const ExpertLine::Pilot p = line.Drive(*car, idx);
        CarInput::WheelSteer = p.steer;
        CarInput::Gas = p.gas;
        CarInput::Brake = p.brake;
        s.Steps(1);
        if (step > 1000) worst = std::max(worst, glm::length(car->GetNode().Position() - line.Point(idx)));
    }
    EXPECT_GT(car->SpeedKmh(), 0.9f * std::min(line.Speed(idx), car->maxSpeedKmh)) << "keeps up with the line";
    EXPECT_LT(worst, 4) << "and stays on it";
    EXPECT_EQ(car->Respawns(), putBacks);
}

}  // namespace
