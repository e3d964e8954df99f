// A picture seen from straight above of where a car left the road or got stuck: the ground shaded by
// its slope, props red, the centre line white, the corridor's edges yellow, the car's last
// seconds green and the route point it was put back at magenta. For the lap tests' failures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/capture.h"
#include "common/route_path.h"

namespace stuck_map {

constexpr int Pixels = 320;
constexpr float MetresPerPixel = 0.5f;

inline float DistanceToLine(const RoutePath& r, engine::Vec2 p, int from, int to) {
    float best = 1e9f;
    for (int i = from; i < to; ++i) {
        engine::Vec3 a3 = r.Point(i), b3 = r.Point(i + 1);
        engine::Vec2 a{a3.x, a3.z}, ab = engine::Vec2{b3.x, b3.z} - a;
        float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
        best = std::min(best, glm::length(p - (a + ab * t)));
    }
    return best;
}

// Writes the picture centred on route point `point`, of what the rays of `layers` meet (leave the cars
// out: they have driven on by the time it is drawn); false when it could not be written.
inline bool Write(const std::string& path, engine::PhysicsWorld& world, uint32_t layers,
                  const RoutePath& route, int point, const std::vector<engine::Vec3>& track) {
    const engine::Vec3 c = route.Point(point);
    const float half = Pixels * MetresPerPixel * 0.5f;
    const int reach = int(half / 3) + 4;  // route points that can show in the window
    std::vector<uint8_t> px(size_t(Pixels) * Pixels * 3);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= Pixels || y >= Pixels) return;
        uint8_t* p = &px[(size_t(y) * Pixels + size_t(x)) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    auto toPixel = [&](engine::Vec3 w, int& x, int& y) {
        x = int((w.x - c.x + half) / MetresPerPixel);
        y = int((w.z - c.z + half) / MetresPerPixel);  // rows bottom-up, +z up the picture
    };
    for (int y = 0; y < Pixels; ++y)
        for (int x = 0; x < Pixels; ++x) {
            engine::Vec2 p{c.x - half + (float(x) + 0.5f) * MetresPerPixel,
                           c.z - half + (float(y) + 0.5f) * MetresPerPixel};
            engine::RayHit hit;
            if (!world.Raycast({p.x, c.y + 300, p.y}, {0, -1, 0}, 1000, hit, layers)) continue;
            float d = DistanceToLine(route, p, point - reach, point + reach);
            if (hit.collider && hit.collider->GetKind() != engine::Collider::Kind::Terrain) {
                put(x, y, 210, 40, 30);
            } else if (d < 0.35f) {
                put(x, y, 255, 255, 255);
            } else if (std::abs(d - route.wallOffset) < 0.35f) {
                put(x, y, 240, 220, 40);
            } else {
                // Steeper ground is darker; a tenth of a radian of tilt is already plain to see.
                float shade =
                    std::clamp(1 - 4 * std::acos(std::clamp(hit.normal.y, 0.0f, 1.0f)), 0.15f, 1.0f);
                uint8_t v = uint8_t(60 + 150 * shade);
                put(x, y, v, v, uint8_t(v * 0.9f));
            }
        }
    for (engine::Vec3 w : track) {
        int x, y;
        toPixel(w, x, y);
        for (int k = -1; k <= 1; ++k) put(x + k, y, 40, 220, 60), put(x, y + k, 40, 220, 60);
    }
    int x, y;
    toPixel(c, x, y);
    for (int k = -6; k <= 6; ++k) put(x + k, y + k, 230, 40, 230), put(x + k, y - k, 230, 40, 230);
    return engine::WritePng(path, Pixels, Pixels, 3, px);
}

}  // namespace stuck_map
