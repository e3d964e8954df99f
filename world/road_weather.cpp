// Road patches: one mesh of quads spaced along the route, each turned a little and pushed to the side
// at random (the same for every race of that weather), every corner laid on the ground.
#include "world/road_weather.h"

#include <array>
#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "common/route_path.h"
#include "world/ground.h"
#include "common/mats.h"

namespace {

struct PatchLook {
    const char* object;
    float spread;  // m either side of the centre line
    float extraWidth;
    float spacing;  // m of route between tries
    engine::Color color;
};

constexpr PatchLook MudLook{"MudOnRoad", 4.5f, 2, 12, {0.2f, 0.13f, 0.07f, 0.6f}};
constexpr PatchLook SnowLook{"SnowOnRoad", 6.5f, 3.5f, 10, {0.96f, 0.98f, 1, 0.8f}};

constexpr float DropFrom = 6;  // m above the route point the corners are dropped from
constexpr float Lift = 0.05f;  // m above the ground, against flicker
constexpr float MaxTurn = 36;  // degrees across the whole random range

// Tries one patch at route point i; false when there is no tangent or a corner finds no ground.
bool AddPatch(const RoutePath& route, int i, engine::Rng& rng, const PatchLook& look, engine::Mesh& mesh) {
    engine::Vec3 d = route.Tangent(i);
    d.y = 0;
    if (d.x * d.x + d.z * d.z < 0.01f) return false;
    d = glm::normalize(engine::AngleAxis((rng.Value() - 0.5f) * MaxTurn, engine::kUp) * d);
    engine::Vec3 side = glm::normalize(glm::cross(engine::kUp, d));  // right of d
    engine::Vec3 p = route.Point(i);
    engine::Vec3 centre = p + side * (look.spread * (2 * rng.Value() - 1));
    float length = 5 + 6 * rng.Value();
    float width = 2.5f + look.extraWidth * rng.Value();

    engine::Vec3 along = d * (length / 2), across = side * (width / 2);
    const std::array<engine::Vec3, 4> corners{centre + along + across, centre + along - across,
                                              centre - along + across, centre - along - across};
    std::array<engine::Vec3, 4> placed;
    for (size_t k = 0; k < 4; ++k) {
        engine::Vec3 from(corners[k].x, p.y + DropFrom, corners[k].z);
        if (!Ground::Find(from, nullptr, placed[k])) return false;
        placed[k].y += Lift;
    }
    auto first = uint32_t(mesh.positions.size());
    constexpr engine::Vec2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (size_t k = 0; k < 4; ++k) {
        mesh.positions.push_back(placed[k]);
        mesh.uvs.push_back(uv[k]);
    }
    for (uint32_t k : {0u, 2u, 1u, 1u, 2u, 3u}) mesh.indices.push_back(first + k);
    return true;
}

const std::shared_ptr<engine::Material>& PatchMaterial(bool snow) {
    static std::shared_ptr<engine::Material> made[2];
    auto& m = made[snow ? 1 : 0];
    if (!m) m = Mats::Unlit(snow ? SnowLook.color : MudLook.color, Mats::SoftRect(64));
    return m;
}

}  // namespace

void RoadWeather::Clear() {
    if (engine::Node* n = patches.Get(); n && !n->Destroying()) n->GetEngine().Destroy(n);
    patches.Reset();
}

void RoadWeather::Build(int weather) {
    Clear();
    RoutePath* route = RoutePath::Instance;
    if (weather != 1 && weather != 3) return;
    if (!route || route->Count() < 4) return;
    bool snow = weather == 3;
    const PatchLook& look = snow ? SnowLook : MudLook;

    engine::Rng rng(uint64_t(weather + 11));
    auto mesh = std::make_shared<engine::Mesh>();
    float walked = look.spacing / 2;
    for (int i = 1; i < route->Count(); ++i) {
        walked += glm::length(route->Point(i) - route->Point(i - 1));
        if (walked < look.spacing) continue;
        AddPatch(*route, i, rng, look, *mesh);
        walked = 0;
    }
    mesh->Apply();

    engine::Node* node = route->GetEngine().CreateNode(look.object, &route->GetNode());
    // The vertices are world positions: the route object sits at the origin, unturned and unscaled.
    node->SetLocalPosition({0, 0, 0});
    node->SetLocalRotation(engine::Identity());
    node->SetLocalScale({1, 1, 1});
    auto* r = node->AddComponent<engine::MeshRenderer>();
    r->mesh = std::move(mesh);
    r->material = PatchMaterial(snow);
    r->castShadows = engine::ShadowCasting::Off;
    r->receiveShadows = false;
    patches = node;
}
