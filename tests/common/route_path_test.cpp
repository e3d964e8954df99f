// RoutePath: wrapped indexing, tangents, the windowed and global nearest-point searches, and which
// route is current.
#include "common/route_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/engine.h"

using engine::Engine;
using engine::Vec3;

namespace {

// A loop of n points on a circle of radius r in plan, y varying, in driving order.
RoutePath* Circle(Engine& e, int n, float r = 280) {
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    for (int i = 0; i < n; ++i) {
        float a = 6.2831853f * float(i) / float(n);
        route->points.push_back({r * std::cos(a), 3.0f * std::sin(5 * a), r * std::sin(a)});
    }
    return route;
}

TEST(RoutePathIndex, AnyIntegerAddressesTheLoop) {
    Engine e;
    RoutePath* route = Circle(e, 440);
    struct Case {
        int index;
        int expected;
    };
    const Case cases[] = {{0, 0}, {439, 439}, {440, 0}, {-1, 439}, {-443, 437}, {880 + 5, 5}, {-440, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(route->Point(c.index), route->points[size_t(c.expected)]) << c.index;
    EXPECT_EQ(route->Count(), 440);

    auto* empty = e.CreateNode("Empty")->AddComponent<RoutePath>();
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_EQ(empty->Point(3), Vec3(0));
    EXPECT_EQ(empty->Nearest({1, 2, 3}, 7, 12), 0);
    EXPECT_EQ(empty->NearestGlobal({1, 2, 3}), 0);
}

TEST(RoutePathTangent, HorizontalUnitDirectionOrForwardWhenDegenerate) {
    Engine e;
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    route->points = {{0, 0, 0}, {3, 5, 4}, {6, -2, 8}, {6, 10, 8}, {6, 0, 8}};
    Vec3 t1 = route->Tangent(1);  // from point 0 to point 2, flattened
    EXPECT_NEAR(t1.x, 0.6f, 1e-6f);
    EXPECT_EQ(t1.y, 0);
    EXPECT_NEAR(t1.z, 0.8f, 1e-6f);
    // Neighbours 2 and 4 stand on the same vertical line.
    EXPECT_EQ(route->Tangent(3), engine::kForward);
    // Point 0's neighbours are the last point and point 1: wrapped.
    Vec3 t0 = route->Tangent(0);
    EXPECT_NEAR(glm::length(t0), 1, 1e-6f);
    EXPECT_EQ(t0.y, 0);
    EXPECT_EQ(route->Tangent(5), t0);
    EXPECT_EQ(route->Tangent(-5), t0);
}

TEST(RoutePathNearest, WindowedSearchExaminesTheWrappedWindowOnly) {
    Engine e;
    RoutePath* route = Circle(e, 440);
    // Hint 2, window 12: indices 430..439 and 0..14 are candidates, and only they.
    struct Case {
        int target;  // the point the position sits on
        int expected;
    };
    const Case cases[] = {{430, 430}, {435, 435}, {439, 439}, {0, 0},
                          {14, 14},   {15, 14},   {429, 430}, {200, -1}};
    for (const Case& c : cases) {
        int got = route->Nearest(route->points[size_t(c.target)] + Vec3(0, 40, 0), 2, 12);
        if (c.expected >= 0) {
            EXPECT_EQ(got, c.expected) << c.target;
        } else {
            EXPECT_TRUE(got >= 430 || got <= 14)
                << "far side of the loop: still inside the window, got " << got;
        }
    }
    // A negative window hands back the wrapped hint.
    EXPECT_EQ(route->Nearest(route->points[200], 442, -1), 2);
    EXPECT_EQ(route->Nearest(route->points[200], -3, -5), 437);
    // A window wider than the loop is the whole loop.
    EXPECT_EQ(route->Nearest(route->points[200], 0, 100000), 200);
    EXPECT_EQ(route->Nearest(route->points[200], 0, 2147483647), 200);
    EXPECT_EQ(route->NearestGlobal(route->points[317] + Vec3(0.5f, -9, 0.5f)), 317);
}

TEST(RoutePathNearest, TiesGoToTheFirstExaminedAndHeightDoesNotCount) {
    Engine e;
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    // Points 1 and 3 are equally near the origin; point 2 is above the origin, far up.
    route->points = {{10, 0, 0}, {0, 0, 4}, {0, 50, 0}, {0, 0, -4}, {-10, 0, 0}, {20, 0, 20}};
    EXPECT_EQ(route->NearestGlobal({0, 0, 0}), 2) << "only plan distance counts";
    EXPECT_EQ(route->Nearest({0, -100, 0}, 2, 0), 2);

    route->points[2] = {0, 0, 9};  // now 1 and 3 tie at 4 m
    EXPECT_EQ(route->NearestGlobal({0, 0, 0}), 1) << "the lower index";
    EXPECT_EQ(route->Nearest({0, 0, 0}, 2, 1), 1) << "examined from hint - window upwards";
    // From hint 5 the window 5 - 3 .. 5 + 3 starts at 2 and meets 3 first, then wraps to 0 and 1 later.
    EXPECT_EQ(route->Nearest({0, 0, 0}, 5, 3), 3);
    // Points differing only in height tie too.
    route->points = {{5, 1, 5}, {5, 9, 5}, {50, 0, 0}};
    EXPECT_EQ(route->NearestGlobal({5, 0, 5}), 0);
    EXPECT_EQ(route->Nearest({5, 0, 5}, 1, 1), 0);
    EXPECT_EQ(route->Nearest({5, 0, 5}, 2, 0), 2) << "a window of 0 is the hint itself";
}

// The windowed search against its definition, one candidate at a time from hint - window upwards,
// wrapping, a candidate replacing the best only when strictly nearer: on a loop with many exact ties
// (points on a coarse grid, some repeated), for windows shorter and longer than the loop.
TEST(RoutePathNearest, AgreesWithAScanOfTheWindowInOrder) {
    Engine e;
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> cell(-2, 2);  // 25 places for 37 points
    for (int i = 0; i < 37; ++i) route->points.push_back({float(cell(rng)), float(i), float(cell(rng))});
    auto scan = [&](Vec3 pos, int hint, int window) {
        const int n = route->Count();
        auto at = [&](long long k) { return int(((k % n) + n) % n); };
        auto d2 = [&](int i) {
            Vec3 d = route->points[size_t(i)] - pos;
            return d.x * d.x + d.z * d.z;
        };
        int best = at((long long)hint - window);
        for (long long k = 1; k < std::min<long long>(2LL * window + 1, n); ++k) {
            int i = at((long long)hint - window + k);
            if (d2(i) < d2(best)) best = i;
        }
        return best;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    for (int hint : {0, 5, 36, -3, 80})
        for (int window : {0, 1, 2, 3, 5, 8, 17, 18, 19, 40})
            for (int t = 0; t < 12; ++t) {
                Vec3 pos(float(cell(rng)) * 1.5f, 0, float(cell(rng)) * 1.5f);
                if (t == 10) pos.x = inf;
                if (t == 11) pos.z = nan;
                EXPECT_EQ(route->Nearest(pos, hint, window), scan(pos, hint, window))
                    << "hint " << hint << " window " << window << " at " << pos.x << ", " << pos.z;
            }
}

TEST(RoutePathInstance, TheNewestRouteIsCurrentUntilItGoes) {
    Engine e;
    RoutePath* first = Circle(e, 10);
    EXPECT_EQ(RoutePath::Instance, first);
    RoutePath* second = Circle(e, 12);
    EXPECT_EQ(RoutePath::Instance, second);
    e.Destroy(&first->GetNode());
    e.Frame(0.01f);
    EXPECT_EQ(RoutePath::Instance, second) << "destroying the older one leaves the newer";
    e.Destroy(&second->GetNode());
    e.Frame(0.01f);
    EXPECT_EQ(RoutePath::Instance, nullptr);
}

}  // namespace
