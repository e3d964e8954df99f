// Autopilot: the rule that drives a car along the route with no one at the wheel.
#include "vehicle/autopilot.h"

#include <algorithm>
#include <cmath>

#include "common/route_path.h"
#include "engine/core/node.h"
#include "vehicle/car_controller.h"

namespace {
constexpr float kRadToDeg = 57.29577951f;
}

Autopilot::Pilot Autopilot::Steer(const RoutePath& route, const CarController& car, int& idx) {
    Pilot p;
    const engine::Node& n = car.GetNode();
    idx = route.Nearest(n.Position(), idx, 30);
    engine::Vec3 local = n.InverseTransformPoint(route.Point(idx + 10));
    // Full lock from 25 degrees off the heading: a target 10 degrees to the right gives 0.4.
    p.steer = std::clamp(std::atan2(local.x, local.z) * kRadToDeg / 25, -1.0f, 1.0f);
    engine::Vec3 t1 = route.Tangent(idx + 10), t2 = route.Tangent(idx + 35);
    // Rounding can push the dot product just past 1, where acos would return NaN.
    float a = std::acos(std::clamp(glm::dot(t1, t2), -1.0f, 1.0f)) * kRadToDeg;
    float kmh = car.SpeedKmh();
    // Between the two limits the car coasts: a 30 degree bend gives gas below 75 and brake above
    // 100.
    p.gas = kmh < 105 - a;
    p.brake = kmh > 130 - a;
    return p;
}
