// Pickup: the sign's icons, its bob towards the camera, and the hand-off to the car that takes it.
#include "race/pickup.h"

#include <algorithm>
#include <cmath>

#include "common/mats.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

using engine::Color;
using engine::Vec3;

namespace {

// Draws a round sign in code, floats it above its spot turned to the camera, and lets a touching
// car collect it. Start builds the sign as a child node and Update keeps it bobbing. A touch hides
// only that child, so the pickup's own node goes on updating and can bring the sign back. The
// child's active flag is thus the whole available-or-used state, read through Shown. Enabled
// pickups enter themselves in one shared list, from which Nodes answers.
std::vector<Pickup*>& Standing() {
    static std::vector<Pickup*> all;
    return all;
}

struct IconColours {
    Color fill, rim;
};
IconColours ColoursOf(Pickup::Kind k) {
    if (k == Pickup::Kind::Slow) return {{0.55f, 0.04f, 0.04f, 1}, {1, 0.25f, 0.2f, 1}};
    return {{0.02f, 0.45f, 0.2f, 1}, {0.1f, 0.95f, 0.45f, 1}};
}

// Works in icon coordinates, -1 to 1 both ways with 0 at the centre. At u = 0 the upper edge a is
// 0.28, so the chevrons cover v from 0.36 to 0.58 and from -0.12 to 0.10; a falls as |u| grows,
// which slopes both arms down.
bool InSymbol(Pickup::Kind k, float u, float v) {
    if (k == Pickup::Kind::Slow) return std::abs(v) < 0.14f && std::abs(u) < 0.55f;
    // Two chevrons pointing up.
    float a = 0.28f - 0.9f * std::abs(u);
    if (std::abs(u) >= 0.5f) return false;
    float top = v - 0.3f, bottom = v + 0.18f;
    return (a - 0.22f < top && top < a) || (a - 0.22f < bottom && bottom < a);
}

std::shared_ptr<engine::Material> SignMaterial(Pickup::Kind k) {
    static std::shared_ptr<engine::Material> boost, slow;
    auto& m = k == Pickup::Kind::Slow ? slow : boost;
    if (!m) {
        m = Mats::Unlit({1, 1, 1, 1}, Pickup::Icon(k));
        m->name = k == Pickup::Kind::Slow ? "PickupSlow" : "PickupBoost";
    }
    return m;
}

}  // namespace

Color Pickup::IconPixel(Kind kind, int x, int y) {
    // The half pixel samples each pixel at its centre and keeps the icon symmetric: x = 0 gives u
    // = -0.992, x = 127 gives 0.992.
    float u = (float(x) + 0.5f) / IconSize * 2 - 1, v = (float(y) + 0.5f) / IconSize * 2 - 1;
    float r = std::sqrt(u * u + v * v);
    if (r >= 0.98f) return {0, 0, 0, 0};
    IconColours c = ColoursOf(kind);
    Color out = r > 0.84f ? c.rim : c.fill;
    if (r < 0.8f && InSymbol(kind, u, v)) out = {1, 1, 1, 1};
    // The edge fades over a thin ring instead of ending in steps: opaque up to r = 0.94, half at
    // 0.96, clear at 0.98.
    out.a = std::clamp((0.98f - r) * 25, 0.0f, 1.0f);
    return out;
}

std::shared_ptr<engine::Texture> Pickup::Icon(Kind kind) {
    static std::shared_ptr<engine::Texture> boost, slow;
    auto& t = kind == Kind::Slow ? slow : boost;
    if (!t) {
        t = std::make_shared<engine::Texture>(IconSize, IconSize, true);
        t->name = kind == Kind::Slow ? "PickupSlowIcon" : "PickupBoostIcon";
        t->wrap = engine::WrapMode::Clamp;
        t->filter = engine::FilterMode::Trilinear;
        for (int y = 0; y < IconSize; ++y)
            for (int x = 0; x < IconSize; ++x) t->SetPixel(x, y, IconPixel(kind, x, y));
        t->Apply();
    }
    return t;
}

bool Pickup::Shown() const {
    engine::Node* s = sign.Get();
    return s && s->ActiveSelf();
}

std::vector<engine::Node*> Pickup::Nodes() {
    std::vector<engine::Node*> out;
    for (Pickup* p : Standing()) out.push_back(&p->GetNode());
    return out;
}

void Pickup::OnEnable() {
    Standing().push_back(this);
}

void Pickup::OnDisable() {
    auto& all = Standing();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Hands the stage spot its trigger back when the pickup goes; the weak reference is empty if there
// is none to wake.
void Pickup::OnDestroy() {
    if (engine::Collider* c = covers.Get()) c->SetEnabled(true);
}

void Pickup::Start() {
    // Only boosts and slow-downs take part in races.
    if (kind != Kind::Boost && kind != Kind::Slow) {
        // No sign is built on this path, so Shown stays false and a touch does nothing either.
        GetNode().SetActive(false);
        return;
    }
    // A random start keeps neighbouring signs from bobbing in step.
    phase = engine::Random::Value() * 6.28f;
    engine::Node* s = GetEngine().CreateNode("Sign", &GetNode());
    s->SetLocalPosition({0, SignHeight, 0});
    s->SetLocalScale({SignSize, SignSize, 1});
    auto* r = s->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Quad();
    r->material = SignMaterial(kind);
    r->castShadows = engine::ShadowCasting::Off;
    sign = s;
    Face();
}

void Pickup::Update() {
    engine::Node* s = sign.Get();
    if (!s) return;
    double now = GetEngine().time.gameTime;
    if (!s->ActiveSelf()) {
        if (now < respawnAt) return;
        s->SetActive(true);
    }
    // Runs in the frame the sign returns too, so it does not reappear at its old height and angle.
    Face();
}

void Pickup::Face() {
    engine::Node* s = sign.Get();
    if (!s) return;
    double now = GetEngine().time.gameTime;
    s->SetLocalPosition({0, SignHeight + BobHeight * std::sin(BobRate * float(now) + phase), 0});
    engine::Camera* c = cam.Get();
    if (!c && now >= nextCamLook) {
        nextCamLook = now + 1;
        cam = c = engine::Camera::Main();
    }
    if (!c) return;
    // The quad shows its face along -z: turned about the vertical so that -z points at the camera.
    Vec3 d = s->Position() - c->GetNode().Position();
    d.y = 0;
    // Within 0.1 m in plan there is no steady direction to normalise, so the sign keeps its last
    // rotation.
    if (d.x * d.x + d.z * d.z <= 0.01f) return;
    s->SetRotation(engine::LookRotation(glm::normalize(d)));
}

void Pickup::OnTriggerEnter(engine::Collider& other) {
    Touch(other);
}

void Pickup::OnTriggerStay(engine::Collider& other) {
    // A car parked in a boost or slow sign takes it again the moment it comes back.
    Touch(other);
}

void Pickup::Touch(engine::Collider& other) {
    // Enter and stay both lead here; the first car to take the sign hides it, and later contacts
    // stop at this check.
    if (!Shown()) return;
    engine::RigidBody* body = other.AttachedRigidBody();
    if (!body) return;
    auto* car = body->GetNode().GetComponent<CarController>();
    if (!car || car->GetMode() == CarController::Mode::Showcase) return;
    car->Collect(kind, 0);
    sign.Get()->SetActive(false);
    respawnAt = GetEngine().time.gameTime + RespawnSeconds;
}
