// JumpZone: the launch rules, and the markers that show where a jump begins.
#include "race/jump_zone.h"

#include <algorithm>
#include <cmath>

#include "common/mats.h"
#include "common/net_link.h"
#include "common/race_hud.h"
#include "common/route_path.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/terrain.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "race/jump_replay.h"
#include "vehicle/car_controller.h"

using engine::Vec3;

namespace {

// A static inside the function is built on first use, so the list exists whenever the first zone
// registers.
std::vector<JumpZone*>& Zones() {
    static std::vector<JumpZone*> all;
    return all;
}

// Unlike a unit direction, this keeps its length, so it can be used for horizontal distances.
Vec3 Flat(Vec3 v) {
    return {v.x, 0, v.z};
}

// The position and rotation are set directly on the new node, while size goes in as local scale,
// which a scaled parent would multiply.
engine::Node* Box(engine::Node* parent, const char* name, Vec3 at, engine::Quat rot, Vec3 size,
                  const std::shared_ptr<engine::Material>& m) {
    engine::Node* n = parent->GetEngine().CreateNode(name, parent);
    n->SetPositionAndRotation(at, rot);
    n->SetLocalScale(size);
    auto* r = n->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Cube();
    r->material = m;
    return n;
}

}  // namespace

// Upward speed for a launch: 6.5 at LaunchKmh, 7.5 halfway to FullKmh, and 8.5 from there on.
float JumpZone::LiftFor(float kmh) {
    return 6.5f + 2 * std::clamp((kmh - LaunchKmh) / (FullKmh - LaunchKmh), 0.0f, 1.0f);
}

const std::vector<JumpZone*>& JumpZone::All() {
    return Zones();
}

// The zone enabled earliest among those still enabled, or null when there is none.
engine::Node* JumpZone::First() {
    return Zones().empty() ? nullptr : &Zones().front()->GetNode();
}

std::shared_ptr<engine::Texture> JumpZone::ChevronTexture() {
    // Drawn once on the first call and shared by later callers.
    static std::shared_ptr<engine::Texture> tex = [] {
        auto t = std::make_shared<engine::Texture>(128, 64, true);
        t->name = "JumpChevrons";
        t->wrap = engine::WrapMode::Clamp;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) {
                // Distance from the middle of a 32-pixel column, which repeats the shape four
                // times across the texture.
                float c = std::abs(float(x % 32) - 16);
                // The band's middle row rises by 0.9 per pixel from the column's centre: rows 9 to
                // 20 at the centre, 19 to 32 at 13 pixels out. The limit on c leaves a clear gap
                // between chevrons.
                bool on = std::abs(float(y) - 14 - 0.9f * c) < 7 && c < 14 && y >= 9 && y <= 55;
                // Clear pixels stay white, so filtering at the edges fades only the alpha and
                // brings in no dark rim.
                t->SetPixel(x, y, on ? engine::Color{1, 1, 1, 1} : engine::Color{1, 1, 1, 0});
            }
        t->Apply();
        return t;
    }();
    return tex;
}

void JumpZone::OnEnable() {
    Zones().push_back(this);
}

// The list holds raw pointers, so a zone must leave it when disabled.
void JumpZone::OnDisable() {
    auto& all = Zones();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void JumpZone::Start() {
    BuildMarkers();
}

void JumpZone::FixedUpdate() {
    TryLaunch();
}

// Each refusal returns before anything is changed; lastLaunch is set only once all the tests have
// passed.
bool JumpZone::TryLaunch() {
    CarController* c = car.Get();
    if (!c || c->GetMode() != CarController::Mode::Player) return false;
    // An unset isLive counts as live.
    if (isLive && !isLive()) return false;
    engine::Engine& e = GetEngine();
    if (e.time.timeScale <= 0) return false;
    double now = e.time.gameTime;
    // The car stays within reach for several physics steps, so without this pause one crossing
    // would launch it repeatedly.
    if (now - lastLaunch < RepeatSeconds) return false;
    engine::RigidBody* body = c->Body();
    if (!body) return false;
    // Height is ignored, so only the distance on the map counts; comparing squares saves a root.
    Vec3 d = Flat(c->GetNode().Position() - GetNode().Position());
    if (glm::dot(d, d) > Reach * Reach) return false;
    float kmh = c->SpeedKmh();
    if (kmh < LaunchKmh) return false;
    Vec3 vel = body->Velocity();
    float speed = glm::length(vel);
    // The speed test protects the division. The dot product then refuses a car that is reversing
    // or sliding too far sideways.
    if (speed < 1e-4f || glm::dot(body->Forward(), vel / speed) < MinForward) return false;

    lastLaunch = now;
    // A LAN race throws the car all the same, but the other phones' clocks must not slow.
    if (!NetLink::Active()) JumpReplay::Launch(c, &GetNode(), hud.Get());
    float lift = LiftFor(kmh);
    // Only the upward part is raised, and the horizontal speed is kept. With a lift of 7.5, a car
    // rising at 2 gets 7.5, while one rising at 9 keeps its speed.
    if (vel.y < lift) body->SetVelocity({vel.x, lift, vel.z});
    return true;
}

void JumpZone::BuildMarkers() {
    RoutePath* route = RoutePath::Instance;
    if (!route || route->Count() < 8) {
        engine::Log::Warn("RACE|jump zone {} has no route to stand on: no markers", GetNode().Name());
        return;
    }
    // Static, so every zone's markers share the same materials.
    static const auto white = Mats::Make({0.95f, 0.95f, 0.95f, 1}, 0.3f, 0);
    static const auto orange = Mats::Make({0.95f, 0.45f, 0.05f, 1}, 0.3f, 0);
    static const auto chevrons = [] {
        auto m = Mats::Unlit({1, 0.5f, 0.05f, 0.95f}, ChevronTexture());
        m->name = "JumpChevrons";
        return m;
    }();

    engine::Engine& e = GetEngine();
    // The markers hang under the zone's own node.
    engine::Node* root = e.CreateNode("JumpMarkers", &GetNode());
    int a = route->NearestGlobal(GetNode().Position());
    Vec3 t = route->Tangent(a);
    Vec3 right = glm::cross(engine::kUp, t);
    float w = std::max(6.0f, route->wallOffset - 2.5f);
    engine::Terrain* terrain = engine::Terrain::Active();
    // Falls back to the given height where there is no terrain or the point lies outside it.
    auto groundAt = [&](Vec3 p, float fallback) {
        return terrain && terrain->Contains(p) ? terrain->HeightAt(p) : fallback;
    };

    // The gate: a post either side, a board on each leaning in over the road.
    Vec3 gate = route->Point(a - 7);
    engine::Quat along = engine::LookRotation(t);
    // Each post takes its own ground height, so the two sides can stand at different levels on a
    // slope.
    for (float side : {-1.0f, 1.0f}) {
        Vec3 base = gate + right * (side * w);
        float g = groundAt(base, gate.y);
        // The box is centred 3 above the ground and is 6 high, so its foot meets the ground.
        Box(root, "Post", {base.x, g + 3, base.z}, along, {0.28f, 6, 0.28f}, white);
        // Shifted inward by half the board's 2.4 width, so its outer edge lines up with the post.
        Vec3 board = base - right * (side * 1.2f);
        Box(root, "Board", {board.x, g + 5.2f, board.z}, along, {2.4f, 1.3f, 0.12f}, orange);
    }

    // Three chevron decals lying on the road, their top edge pointing along the road.
    float width = 2 * std::max(6.0f, 0.55f * route->wallOffset);
    // The decals lie 5, 4 and 3 route points before the zone, after the gate at 7.
    for (int k = 5; k >= 3; --k) {
        Vec3 p = route->Point(a - k);
        Vec3 up = terrain && terrain->Contains(p) ? terrain->NormalAt(p) : engine::kUp;
        p.y = groundAt(p, p.y);
        // Removes the part of the road direction that points along the normal, so the decal lies
        // flat on a slope. If almost nothing is left, the plain tangent is used.
        Vec3 top = t - up * glm::dot(t, up);
        top = glm::dot(top, top) > 1e-8f ? glm::normalize(top) : t;
        engine::Node* n = e.CreateNode("Chevrons", root);
        // The quad faces -z: -z goes up the ground's normal, +y along the road.
        n->SetPositionAndRotation(p + up * 0.12f, engine::LookRotation(-up, top));
        n->SetLocalScale({width, 5.5f, 1});
        auto* r = n->AddComponent<engine::MeshRenderer>();
        r->mesh = engine::Mesh::Quad();
        r->material = chevrons;
        // A flat decal just above the road would otherwise cast a shadow onto it.
        r->castShadows = engine::ShadowCasting::Off;
    }
}
