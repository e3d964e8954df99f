// The podium site: the flattest stretch beside the route, and the fallbacks of short routes and
// missing ground.
#include "world/podium_site.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/route_path.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"

namespace {

// Checks PodiumSite::Choose on a circular route of radius 300, with a lambda standing in for the
// ground query. The lambda receives the start of a probe, fills in the hit and says whether there
// is ground, so each test shapes its own landscape without physics. The chosen index, centre and
// across direction are then compared with the route's own points.
RoutePath* Ring(engine::Engine& e, int points) {
    auto* r = e.CreateNode("Route")->AddComponent<RoutePath>();
    for (int i = 0; i < points; ++i) {
        double a = 2 * 3.14159265358979323846 * i / points;
        r->points.push_back({float(300 * std::cos(a)), 0, float(300 * std::sin(a))});
    }
    return r;
}

TEST(PodiumSite, OnFlatGroundTheFirstCandidateWinsOnTheLeftSide) {
    engine::Engine e;
    RoutePath* r = Ring(e, 200);
    PodiumSite s = PodiumSite::Choose(*r, [](engine::Vec3 from, engine::Vec3& hit) {
        hit = {from.x, 0, from.z};
        return true;
    });
    EXPECT_EQ(s.routeIndex, 6);
    EXPECT_FLOAT_EQ(s.score, 0);
    // The dot product is near 1 only if across points to this side; a unit vector to the other
    // side would give -1.
    engine::Vec3 left = -glm::normalize(glm::cross(engine::kUp, r->Tangent(6)));
    EXPECT_NEAR(glm::dot(s.across, left), 1, 1e-5f) << "s = -1 comes first";
    EXPECT_NEAR(glm::distance(s.center, r->Point(6)), 0, 1e-4f);
}

TEST(PodiumSite, TheFlattestStretchWinsAndTooFewHitsLose) {
    engine::Engine e;
    RoutePath* r = Ring(e, 200);
    engine::Vec3 flat = r->Point(60);
    // Bumpy everywhere but within 40 m of point 60; no ground at all near point 6.
    PodiumSite s = PodiumSite::Choose(*r, [&](engine::Vec3 from, engine::Vec3& hit) {
        // Probes start 8 m above the route, hence the raised centre. Points lie about 9.4 m apart
        // (2π · 300 / 200), so 40 m takes the ground from roughly four points either side of point
        // 6.
        if (glm::distance(from, r->Point(6) + engine::Vec3(0, 8, 0)) < 40) return false;
        // The probe's height is dropped because flat lies at y = 0; otherwise the start height
        // would count as distance.
        bool calm = glm::distance(engine::Vec3(from.x, 0, from.z), flat) < 40;
        hit = {from.x, calm ? 1.0f : std::sin(from.x * 0.7f) * 3 + std::cos(from.z * 0.9f) * 3, from.z};
        return true;
    });
    EXPECT_EQ(s.routeIndex, 60);
    EXPECT_FLOAT_EQ(s.center.y, 1) << "stands on the ground found above it";
}

TEST(PodiumSite, AShortRouteUsesPoint22FacingWorldForward) {
    engine::Engine e;
    RoutePath* r = Ring(e, 12);
    PodiumSite s = PodiumSite::Choose(*r, [](engine::Vec3, engine::Vec3&) { return false; });
    EXPECT_EQ(s.routeIndex, 22);
    EXPECT_EQ(s.across, engine::Vec3(0, 0, 1));
    // With 12 points, index 22 wraps to point 10, while routeIndex keeps the unwrapped 22.
    EXPECT_NEAR(glm::distance(s.center, r->Point(22)), 0, 1e-4f) << "wraps, keeps the route's height";
}

}  // namespace
