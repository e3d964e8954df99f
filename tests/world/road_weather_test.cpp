// Road patches: mud in the rain and snow in the snow, laid along the route on the ground, the same
// every time for a weather, never on a too-short route, without ground, or in sun and fog.
#include "world/road_weather.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/renderer.h"
#include "common/route_path.h"
#include "support/physics_scene.h"
#include "world/weather.h"

namespace {

using engine::Vec3;

class RoadWeatherTest : public ::testing::Test {
  protected:
    // A ring of n points 4 m apart around the origin, over ground at height h.
    void Ring(int n, float h = 0) {
        physics_test::StaticBox(e, "Ground", {0, h - 0.5f, 0}, {2000, 1, 2000});
        routeNode = e.CreateNode("Route");
        route = routeNode->AddComponent<RoutePath>();
        float r = 4 * n / 6.2831853f;
        for (int i = 0; i < n; ++i) {
            float a = 6.2831853f * float(i) / float(n);
            route->points.push_back({r * std::cos(a), h, r * std::sin(a)});
        }
    }
    const engine::Mesh* Mesh() const {
        engine::Node* n = RoadWeather::patches.Get();
        auto* r = n ? n->GetComponent<engine::MeshRenderer>() : nullptr;
        return r ? r->mesh.get() : nullptr;
    }
    void TearDown() override { Weather::Clear(); }

    engine::Engine e;
    engine::Node* routeNode = nullptr;
    RoutePath* route = nullptr;
};

TEST_F(RoadWeatherTest, MudAndSnowLieAlongTheRouteOnTheGround) {
    Ring(440, 2);
    struct Case {
        int weather;
        const char* object;
        float spacing, spread, extra;
        engine::Color color;
    } cases[] = {
        {1, "MudOnRoad", 12, 4.5f, 2, {0.2f, 0.13f, 0.07f, 0.6f}},
        {3, "SnowOnRoad", 10, 6.5f, 3.5f, {0.96f, 0.98f, 1, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        RoadWeather::Build(c.weather);
        engine::Node* n = RoadWeather::patches.Get();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Name(), c.object);
        EXPECT_EQ(n->Parent(), routeNode);
        EXPECT_EQ(n->LocalPosition(), Vec3(0));
        auto* r = n->GetComponent<engine::MeshRenderer>();
        EXPECT_EQ(r->castShadows, engine::ShadowCasting::Off);
        EXPECT_FALSE(r->receiveShadows);
        EXPECT_EQ(r->material->color, c.color);
        ASSERT_TRUE(r->material->mainTexture);

        const engine::Mesh& m = *r->mesh;
        size_t patches = m.positions.size() / 4;
        // One try each time the walk along the route covers the spacing, starting half a spacing in;
        // all of them land on this ground.
        size_t tries = 0;
        float walked = c.spacing / 2;
        for (int i = 1; i < route->Count(); ++i) {
            walked += glm::length(route->Point(i) - route->Point(i - 1));
            if (walked >= c.spacing) ++tries, walked = 0;
        }
        EXPECT_EQ(patches, tries);
        EXPECT_GT(patches, 100u);
        ASSERT_EQ(m.indices.size(), patches * 6);
        ASSERT_EQ(m.uvs.size(), m.positions.size());
        for (size_t p = 0; p < patches; ++p) {
            const Vec3* q = &m.positions[p * 4];
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k].y, 2.05f, 4e-3f) << "on the ground, lifted 5 cm";
            EXPECT_EQ(m.uvs[p * 4 + 1], engine::Vec2(1, 0));
            EXPECT_EQ(m.uvs[p * 4 + 2], engine::Vec2(0, 1));
            const uint32_t want[6] = {0, 2, 1, 1, 2, 3};
            for (int k = 0; k < 6; ++k) ASSERT_EQ(m.indices[p * 6 + k], uint32_t(p * 4) + want[k]);
            // Front-right, front-left, back-right, back-left: the sides and ends are the patch's size.
            float width = glm::length(q[0] - q[1]), length = glm::length(q[0] - q[2]);
            EXPECT_GE(length, 5 - 1e-3f);
            EXPECT_LE(length, 11 + 1e-3f);
            EXPECT_GE(width, 2.5f - 1e-3f);
            EXPECT_LE(width, 2.5f + c.extra + 1e-3f);
            EXPECT_NEAR(glm::dot(q[0] - q[1], q[0] - q[2]), 0, 1e-2f) << "a rectangle";
            Vec3 centre = (q[0] + q[1] + q[2] + q[3]) / 4.0f;
            Vec3 nearest = route->Point(route->NearestGlobal(centre));
            EXPECT_LE(glm::length(Vec3(centre.x - nearest.x, 0, centre.z - nearest.z)), c.spread + 2.5f);
        }
    }
}

TEST_F(RoadWeatherTest, TheSameWeatherLaysTheSamePatchesEveryTime) {
    Ring(200);
    RoadWeather::Build(3);
    std::vector<Vec3> first = Mesh()->positions;
    engine::Node* old = RoadWeather::patches.Get();
    RoadWeather::Build(3);
    EXPECT_EQ(Mesh()->positions, first);
    EXPECT_TRUE(old->Destroying()) << "the old patches go";
    RoadWeather::Build(1);
    EXPECT_NE(Mesh()->positions.size(), first.size()) << "rain spaces its mud further apart";
    e.Frame(0.016f);
    std::vector<engine::MeshRenderer*> renderers;
    routeNode->GetComponentsInChildren(renderers, true);
    EXPECT_EQ(renderers.size(), 1u) << "one patch object at a time";
}

TEST_F(RoadWeatherTest, NoPatchesOnAShortRouteInSunOrFogOrWithoutGround) {
    Ring(3);
    for (int w : {1, 3}) {
        RoadWeather::Build(w);
        EXPECT_EQ(RoadWeather::patches.Get(), nullptr) << "three points: weather " << w;
    }
    route->points.push_back({0, 0, -20});
    RoadWeather::Build(3);
    EXPECT_NE(RoadWeather::patches.Get(), nullptr) << "four points are enough to try";
    route->points.clear();
    for (int i = 0; i < 100; ++i) route->points.push_back({float(i) * 4, 0, 0});
    for (int w : {0, 2, 4, -1}) {
        RoadWeather::Build(w);
        EXPECT_EQ(RoadWeather::patches.Get(), nullptr) << "weather " << w;
    }
    Weather::Set(7);  // clamped to snow
    EXPECT_NE(RoadWeather::patches.Get(), nullptr);
    Weather::Clear();
    EXPECT_EQ(RoadWeather::patches.Get(), nullptr);

    // A route that runs off the ground: patches with a corner over nothing are dropped.
    for (Vec3& p : route->points) p.x += 800;  // the ground ends at x = 1000
    RoadWeather::Build(3);
    ASSERT_NE(Mesh(), nullptr);
    EXPECT_GT(Mesh()->positions.size(), 0u);
    for (const Vec3& v : Mesh()->positions) EXPECT_LE(v.x, 1000);
    size_t some = Mesh()->positions.size();
    for (Vec3& p : route->points) p.x += 2000;
    RoadWeather::Build(3);
    ASSERT_NE(Mesh(), nullptr);
    EXPECT_TRUE(Mesh()->positions.empty());
    EXPECT_LT(0u, some);
}

}  // namespace
