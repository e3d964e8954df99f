// A small world for car tests: an endless flat ground, optionally the fallback stage's 440-point ring
// of radius 280 m (or a straight road), with the global weather, lighting and switches put back to
// their plain values, and helpers to place and step cars.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel_collider.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_input.h"
#include "vehicle/roster.h"
#include "world/time_of_day.h"
#include "world/weather.h"

namespace car_test {

inline constexpr engine::Vec3 RingCentre{400, 0, 400};
inline constexpr float RingRadius = 280;
inline constexpr int RingPoints = 440;

// The plain state of everything global a car reads.
inline void ResetGlobals() {
    engine::Args::Set(std::vector<std::string>{});
    CarController::NoAssist = false;
    CarController::SoftGrip = false;
    Weather::Current = Weather::Sunny;
    Weather::Grip = 1;
    Weather::GripSide = 1;
    TimeOfDay::NightNow = false;
    GameSettings::ResetFields();
    CarInput::ReleaseAll();
    CarInput::LightsRequested = false;
    CarInput::ResetRequested = false;
}

struct Scene {
    engine::Engine e;
    engine::Node* ground = nullptr;
    RoutePath* route = nullptr;

    Scene() {
        ResetGlobals();
        e.time.fastClock = 0.01f;  // one physics step a frame
        ground = e.CreateNode("TestGround");
        ground->AddComponent<engine::PlaneCollider>();
    }
    ~Scene() { ResetGlobals(); }

    // The fallback stage's ring.
    RoutePath* Ring() {
        engine::Node* n = e.CreateNode("Route");
        route = n->AddComponent<RoutePath>();
        for (int i = 0; i < RingPoints; ++i) {
            double a = 2 * 3.14159265358979323846 * i / RingPoints;
            route->points.push_back(RingCentre + engine::Vec3(float(RingRadius * std::cos(a)), 0,
                                                              float(RingRadius * std::sin(a))));
        }
        return route;
    }
    // A straight road along +z through the origin, points 4 m apart.
    RoutePath* Straight(int count = 200) {
        engine::Node* n = e.CreateNode("Route");
        route = n->AddComponent<RoutePath>();
        for (int i = 0; i < count; ++i) route->points.push_back({0, 0, float(i - count / 2) * 4});
        return route;
    }

    CarController* Car(CarController::Mode mode, std::string_view id = "Dakar", engine::Vec3 at = {0, 0, 0},
                       float yawDeg = 0) {
        CarController* c = CarController::Create(mode, Roster::Get(id), 0);
        if (mode != CarController::Mode::Showcase) c->Respawn(at, engine::AngleAxis(yawDeg, engine::kUp));
        return c;
    }

    void Steps(int n) {
        for (int i = 0; i < n; ++i) e.Frame(0.01f);
    }
    void Seconds(float s) { Steps(int(std::lround(s * 100))); }
};

// Forward speed of a car in m/s.
inline float Forward(const CarController& c) {
    return glm::dot(c.Body()->Velocity(), c.Body()->Forward());
}

}  // namespace car_test
