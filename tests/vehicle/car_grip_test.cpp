// What the ground's grip does to a car: on a slippery stage it stops later, rounds a bend slower and
// slides at a weaker pull, about in proportion to the grip, and wet weather on firm ground does the same
// as a stage of that grip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/route_path.h"
#include "tests/vehicle/car_scene.h"
#include "vehicle/expert_line.h"

using car_test::Forward;
using car_test::Scene;
using Mode = CarController::Mode;

namespace {

constexpr float kStartMs = 25;  // 90 km/h

// Thrown forward at kStartMs, then a moment off the pedals so that the wheels roll with the ground.
void RollAt(Scene& s, CarController& c) {
    c.Body()->SetVelocity(c.Body()->Forward() * kStartMs);
    c.aiThrottle = 0;
    s.Seconds(0.4f);
}

// Metres a Dakar rolling straight at kStartMs needs to stop under full brake on a stage of this grip.
float BrakingDistance(float stageGrip) {
    Scene s;
    s.Straight(400)->grip = stageGrip;
    CarController* c = s.Car(Mode::AI, "Dakar", {0, 0, -700});
    c->inputEnabled = true;
    s.Seconds(1);  // settled on its springs
    RollAt(s, *c);
    const float v0 = Forward(*c);
    const engine::Vec3 from = c->Body()->Position();
    c->aiThrottle = -1;
    for (int i = 0; i < 3000 && Forward(*c) > 0.3f; ++i) s.Steps(1);
    EXPECT_LT(Forward(*c), 0.3f) << "stopped at grip " << stageGrip;
    const engine::Vec3 d = c->Body()->Position() - from;
    // As from exactly kStartMs: the distance goes with the square of the speed.
    return std::sqrt(d.x * d.x + d.z * d.z) * (kStartMs / v0) * (kStartMs / v0);
}

// The mean sideways acceleration, in g, of a Dakar held at kStartMs with the wheel at full lock: far
// beyond what any tyre holds, so the car slides at what the ground lets it have.
float CorneringG(float stageGrip, float weatherSide = 1) {
    Scene s;
    s.Straight(400)->grip = stageGrip;
    Weather::GripSide = weatherSide;
    CarController* c = s.Car(Mode::AI, "Dakar", {0, 0, -700});
    c->inputEnabled = true;
    s.Seconds(1);
    RollAt(s, *c);
    c->aiSteer = 1;
    s.Seconds(0.8f);  // into the slide
    float sum = 0;
    int n = 0;
    for (int i = 0; i < 60; ++i) {
        const engine::Vec3 v0 = c->Body()->Velocity();
        s.Steps(1);
        const engine::Vec3 v1 = c->Body()->Velocity();
        const engine::Vec3 mid = 0.5f * (v0 + v1);
        const float speed = std::sqrt(mid.x * mid.x + mid.z * mid.z);
        if (speed < 1) continue;
        const engine::Vec3 across(-mid.z / speed, 0, mid.x / speed);
        const engine::Vec3 a = (v1 - v0) / 0.01f;
        sum += std::fabs(a.x * across.x + a.z * across.z);
        ++n;
    }
    return n ? sum / float(n) / 9.81f : 0;
}

// The fastest steady speed, in m/s, at which a Dakar steered along a circle of radius 50 m stays within
// 3 m of it for 6 s on a stage of this grip: the cornering speed its tyres and aids allow.
float CircleKmh(float stageGrip) {
    constexpr float radius = 50;
    const engine::Vec3 centre(300, 0, 300);
    float best = 0;
    for (float v = 6; v <= 44; v += 1) {
        Scene s;
        auto* ring = s.e.CreateNode("Route")->AddComponent<RoutePath>();
        const int n = int(2 * 3.14159265f * radius / 4);
        for (int i = 0; i < n; ++i) {
            const float a = 2 * 3.14159265f * float(i) / float(n);
            ring->points.push_back(centre + engine::Vec3(radius * std::cos(a), 0, radius * std::sin(a)));
        }
        ring->grip = stageGrip;
        ExpertLine line;
        line.Build(*ring, 0, 10, 10, 1000);  // only its steering is used
        CarController* c = s.Car(Mode::AI, "Dakar", centre + engine::Vec3(radius, 0, 0));
        c->inputEnabled = true;
        s.Seconds(1);
        c->Body()->SetVelocity(c->Body()->Forward() * v);
        int idx = 0;
        float worst = 0;
        for (int i = 0; i < 600; ++i) {
            c->aiSteer = line.Drive(*c, idx).steer;
            c->aiThrottle = std::clamp((v - Forward(*c)) * 0.5f, -1.0f, 1.0f);
            s.Steps(1);
            const engine::Vec3 d = c->Body()->Position() - centre;
            worst = std::max(worst, std::fabs(std::sqrt(d.x * d.x + d.z * d.z) - radius));
        }
        if (worst > 3) break;
        best = v;
    }
    return best * 3.6f;
}

TEST(CarGrip, BrakingDistanceGrowsAsTheStagesGripFalls) {
    const float firm = BrakingDistance(1), loose = BrakingDistance(0.5f), ice = BrakingDistance(0.2f);
    // Ideal tyres: distance in inverse proportion to the grip. A little is lost at the start of the stop.
    EXPECT_GT(loose, 1.6f * firm) << firm << " m on firm ground, " << loose << " m at half the grip";
    EXPECT_GT(ice, 3.5f * firm) << firm << " m on firm ground, " << ice << " m on ice";
    EXPECT_LT(ice, 6.5f * firm) << "no more than the grip's share";
}

TEST(CarGrip, TheCorneringSpeedFallsWithTheStagesGrip) {
    const float firm = CircleKmh(1), loose = CircleKmh(0.5f), ice = CircleKmh(0.2f);
    // Held by grip alone the speed goes with its square root: 0.71 and 0.45 of the firm ground's.
    EXPECT_GT(firm, 100) << "sand holds a tight bend at speed";
    EXPECT_LT(loose, 0.75f * firm) << firm << " km/h on firm ground, " << loose << " km/h at half the grip";
    EXPECT_LT(ice, 0.45f * firm) << firm << " km/h on firm ground, " << ice << " km/h on ice";
    EXPECT_GT(ice, 0.25f * firm) << "ice still lets the car round the bend";
}

TEST(CarGrip, SlidingFollowsTheGripOfGroundAndWeather) {
    const float firm = CorneringG(1), loose = CorneringG(0.5f), ice = CorneringG(0.2f);
    EXPECT_GT(firm, 1.0f) << "sand tyres hold well over 1 g";
    EXPECT_LT(loose, 0.65f * firm) << firm << " g on firm ground, " << loose << " g at half the grip";
    EXPECT_LT(ice, 0.35f * firm) << firm << " g on firm ground, " << ice << " g on ice";
    EXPECT_GT(ice, 0.1f) << "ice still steers the car";
    // Wet weather on firm ground takes the same share as a stage of that grip.
    EXPECT_NEAR(CorneringG(1, 0.5f), loose, 0.1f * firm);
}

}  // namespace
