// FallbackStage: the flat ground, sun and ring route built in code.
#include "world/fallback_stage.h"

#include <cmath>

#include "common/mats.h"
#include "common/route_path.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"

namespace {
constexpr engine::Vec3 RingCentre{400, 0, 400};
}  // namespace

engine::Node* FallbackStage::Build(engine::Engine& e) {
    engine::Node* root = e.CreateNode("FallbackStage");

    if (!e.FindComponent<engine::Light>()) {
        engine::Node* sun = e.CreateNode("Sun", root);
        sun->SetEulerAngles({50, 330, 0});
        auto* light = sun->AddComponent<engine::Light>();
        light->type = engine::LightType::Directional;
        light->shadows = engine::LightShadows::Soft;
        e.Get<engine::RenderSettings>().sun = light;
    }

    engine::Node* ground = e.CreateNode("TestGround", root);
    ground->SetLocalScale({400, 1, 400});
    auto* plane = ground->AddComponent<engine::MeshRenderer>();
    plane->mesh = engine::Mesh::Plane();
    plane->material = Mats::Make({0.8f, 0.66f, 0.45f, 1}, 0.05f, 0);
    // Something to drive on and for the ground probe to find: two triangles under the 4 km plane.
    // (Not a box: rays against a 4 km box miss most of the time, and wheels fall through.)
    ground->AddComponent<engine::MeshCollider>()->SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}},
                                                          {0, 2, 1, 0, 3, 2});

    engine::Node* routeNode = e.CreateNode("Route", root);
    auto* route = routeNode->AddComponent<RoutePath>();
    route->points.reserve(RoutePoints);
    for (int i = 0; i < RoutePoints; ++i) {
        double a = 2 * 3.14159265358979323846 * i / RoutePoints;
        route->points.push_back(
            RingCentre + engine::Vec3(float(RingRadius * std::cos(a)), 0, float(RingRadius * std::sin(a))));
    }
    route->worldSize = 800;
    return root;
}
