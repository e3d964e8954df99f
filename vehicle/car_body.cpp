// What a car shows: its body model (or the box placeholder), the wheel layout the model implies, the
// blob shadow, rear lamps, headlights and cheap lamp glows, and the dust and tyre tracks behind it.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/wheel_collider.h"
#include "engine/render/light.h"
#include "engine/render/mesh_simplify.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_model_asset.h"
#include "vehicle/wheel_layout.h"
#include "common/mats.h"
#include "world/time_of_day.h"
#include "world/weather.h"

using engine::Color;
using engine::Vec3;

namespace {

// Far from the camera a car draws a coarser copy of each part: a car beyond FarMetres covers a few
// dozen pixels, and a grid of twenty would otherwise cost more triangles than the stage. The copies
// are made once per model part and shared by every car of that model.
constexpr float FarMetres = 45;
constexpr float FarCell = 0.2f;        // m: what the copy may move a corner by, about
constexpr float AtlasCell = 1.0f / 8;  // the body atlas's palette squares, so colours stay apart

void UseFarMesh(engine::MeshRenderer& r) {
    static std::map<const engine::Mesh*, std::pair<std::weak_ptr<engine::Mesh>, std::shared_ptr<engine::Mesh>>>
        made;
    if (!r.mesh) return;
    auto& slot = made[r.mesh.get()];
    // A freed mesh's address can be reused by another mesh, so the raw key alone proves nothing.
    // The weak pointer tells whether the slot still belongs to this mesh; a new or stale slot gets
    // a fresh copy.
    if (slot.first.lock() != r.mesh) slot = {r.mesh, engine::SimplifyByClustering(*r.mesh, FarCell, AtlasCell)};
    // Only worth it when it saves a good share.
    if (slot.second->TriangleCount() * 10 > r.mesh->TriangleCount() * 7) return;
    // Reached only when the copy has at most 70% of the triangles: a part of 1000 must come down
    // to 700 or fewer, otherwise it draws its full mesh at any distance.
    r.farMesh = slot.second;
    r.farDistance = FarMetres;
}

// One lamp in the car's frame: x is the distance from the centre line, used with both signs for
// the two sides, and y the height. Depth is not stored; BuildTailLights takes it from the
// bodywork.
struct TailSpotRow {
    std::string_view id;
    float x, y, width, height;
};

// Rear lamp places of the catalogue's body models, measured on the models.
constexpr TailSpotRow TailSpots[] = {
    {"BajaBug", 0.62f, 1.1f, 0.22f, 0.12f},   {"Buggy", 0.78f, 1.54f, 0.18f, 0.14f},
    {"Dakar", 0.78f, 1.21f, 0.16f, 0.42f},    {"FuturoRally", 0.4f, 0.7f, 0.2f, 0.09f},
    {"NeonRally", 0.42f, 0.8f, 0.22f, 0.08f}, {"DuneBuggy", 0.5f, 1.3f, 0.16f, 0.12f},
    {"GroupB", 0.82f, 0.85f, 0.24f, 0.1f},    {"MonsterTruck", 0.62f, 2.45f, 0.22f, 0.12f},
    {"Pickup", 0.82f, 1.24f, 0.1f, 0.3f},     {"RallyA", 0.67f, 1.09f, 0.14f, 0.2f},
    {"RallyB", 0.66f, 1.0f, 0.36f, 0.1f},     {"RaptorRunner", 0.66f, 1.2f, 0.12f, 0.3f},
    {"Safari", 0.78f, 1.14f, 0.12f, 0.32f},   {"Trophy", 0.6f, 1.38f, 0.16f, 0.22f},
    {"Warthog", 0.8f, 1.16f, 0.2f, 0.14f},    {"Wrangler", 0.78f, 1.4f, 0.2f, 0.2f},
};

// Null for an id outside the table, which sends BuildTailLights to the model's baked lamp or to
// its own estimate.
const TailSpotRow* FindTailSpot(std::string_view id) {
    for (const TailSpotRow& r : TailSpots)
        if (r.id == id) return &r;
    return nullptr;
}

constexpr Color kTailCore{0.65f, 0.05f, 0.04f, 1}, kTailGlow{1, 0.1f, 0.05f, 0.2f};
constexpr Color kBrakeCore{1, 0.16f, 0.1f, 1}, kBrakeGlow{1, 0.12f, 0.06f, 0.9f};
constexpr Color kDefaultDust{0.95f, 0.86f, 0.7f, 0.6f};
constexpr Color kDefaultTrack{0.35f, 0.25f, 0.15f, 0.55f};

// A case-sensitive match anywhere in the name, so "Wheel_FL", "BlobShadow" and "TailLights" all
// count. Renaming those nodes would let them into the lamp measurements.
bool NameHasAny(const std::string& name) {
    return name.find("Wheel") != std::string::npos || name.find("Blob") != std::string::npos ||
           name.find("Tail") != std::string::npos;
}

// The car-local bounds of every mesh renderer below root, whatever the car's pose.
engine::Bounds LocalBounds(const engine::Node& car, const engine::Node& below, bool skipNamed) {
    engine::Bounds b;
    std::vector<engine::MeshRenderer*> rs;
    below.GetComponentsInChildren<engine::MeshRenderer>(rs, true);
    engine::Mat4 toCar = car.WorldToLocal();
    for (engine::MeshRenderer* r : rs) {
        if (!r->mesh || r->mesh->GetBounds().empty) continue;
        if (skipNamed && NameHasAny(r->GetNode().Name())) continue;
        // Going through world space and back cancels the car's own pose. If no renderer has a
        // usable mesh the result stays empty, which callers must test before using its size.
        b.Encapsulate(r->mesh->GetBounds().Transformed(toCar * r->GetNode().LocalToWorld()));
    }
    return b;
}

std::shared_ptr<engine::Mesh> PrimitiveMesh(CarController::Primitive kind) {
    switch (kind) {
        case CarController::Primitive::Quad:
            return engine::Mesh::Quad();
        case CarController::Primitive::Cylinder:
            return engine::Mesh::Cylinder();
        case CarController::Primitive::Cube:
            break;
    }
    return engine::Mesh::Cube();
}

// Exact comparison is enough: UpdateDust computes the colour the same way each time, so unchanged
// inputs give identical floats.
bool SameColor(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

engine::Node* CarController::Part(engine::Node* parent, Vec3 position, Vec3 scale,
                                  std::shared_ptr<engine::Material> material, Primitive kind,
                                  const std::string& name) {
    engine::Node* n = engine::Engine::Current().CreateNode(name, parent);
    n->SetLocalPosition(position);
    n->SetLocalScale(scale);
    auto* r = n->AddComponent<engine::MeshRenderer>();
    r->mesh = PrimitiveMesh(kind);
    r->material = std::move(material);
    return n;
}

// Tries the raw variant first and the baked one second, then reads the wheels off whichever
// loaded. On false, model_ and the wheel layout are left as they were.
bool CarController::BuildModel(engine::Node* parent, const CarDef& def) {
    std::string bakedName = def.BakedResource();
    std::string rawName = bakedName;
    // Swaps the last "_Baked" (6 characters) for "_Raw". A name without it stays unchanged, and
    // the comparison below then skips the raw attempt.
    if (size_t at = rawName.rfind("_Baked"); at != std::string::npos) rawName.replace(at, 6, "_Raw");

    engine::Node* model = nullptr;
    if (rawName != bakedName && CarModelAsset::Exists(rawName)) {
        model = CarModelAsset::Instantiate(rawName, parent, "Model", nullptr);
        if (model) {
            // The raw model is loaded without baked data, so any left from an earlier body must
            // go, or the wheel layout and lamps would follow the wrong car.
            body.baked.reset();
            body.rawParts.clear();
            std::vector<engine::MeshRenderer*> rs;
            model->GetComponentsInChildren<engine::MeshRenderer>(rs, true);
            for (engine::MeshRenderer* r : rs) {
                bool inWheel = false;
                // A wheel may be a group of meshes, so the whole chain of parents up to the model
                // is searched for the "Wheel_" prefix. Wheel materials stay out of rawParts.
                for (engine::Node* a = &r->GetNode(); a && a != model; a = a->Parent())
                    if (a->Name().rfind("Wheel_", 0) == 0) inWheel = true;
                if (!inWheel && r->material && r->material->mainTexture)
                    body.rawParts.push_back({r->material, r->material->mainTexture, nullptr});
            }
        }
    }
    if (!model) {
        model = CarModelAsset::Instantiate(bakedName, parent, "Model", &body.baked);
        if (!model) return false;
        model->SetLocalPosition(Vec3(0));
        model->SetLocalRotation(engine::Identity());
        std::vector<engine::MeshRenderer*> rs;
        model->GetComponentsInChildren<engine::MeshRenderer>(rs, true);
        if (!rs.empty() && rs[0]->material) {
            // One copy of the first part's material serves every part, wheels included. A change
            // to bodyMat thus reaches the whole car without altering the material the model came
            // with.
            body.bodyMat = std::make_shared<engine::Material>(*rs[0]->material);
            body.atlas = body.bodyMat->mainTexture;
            for (engine::MeshRenderer* r : rs) r->material = body.bodyMat;
        }
        for (engine::MeshRenderer* r : rs) UseFarMesh(*r);
        if (body.baked) {
            // A baked width of 2.0 gives 1.9; the 2.1 cap takes effect from about 2.21 m. A length
            // of 4.4 gives 3.96.
            bodyWidth = std::min(body.baked->width * 0.95f, 2.1f);
            bodyLength = body.baked->length * 0.9f;
        }
    }
    model_ = model;

    static constexpr const char* kWheelNames[4] = {"Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"};
    FoundWheels found;
    for (size_t c = 0; c < model->ChildCount(); ++c) {
        engine::Node* child = model->Child(c);
        for (int i = 0; i < 4; ++i) {
            // Only direct children of the model are looked at, and the first node of each name
            // wins over duplicates.
            if (child->Name() != kWheelNames[i] || found.found[size_t(i)]) continue;
            found.found[size_t(i)] = true;
            found.position[size_t(i)] = child->LocalPosition();
            // The radius used when the wheel has no mesh with usable bounds.
            float r = 0.45f;
            if (auto* own = child->GetComponent<engine::MeshRenderer>()) {
                if (own->mesh && !own->mesh->GetBounds().empty) r = own->mesh->GetBounds().Size().y / 2;
            } else {
                // A wheel without a renderer of its own is measured over all the meshes below it,
                // in the car's frame. Half the height is the radius: 0.9 high gives 0.45.
                engine::Bounds b = LocalBounds(GetNode(), *child, false);
                if (!b.empty) r = b.Size().y / 2;
            }
            found.radius[size_t(i)] = r;
            visuals_[size_t(i)] = child;
        }
    }
    // The present positions and radii go in as arguments and are then overwritten by the result.
    // BuildDust and HeadlightCentre read wheelPos, so they need to run after this.
    WheelLayout layout = WheelLayout::From(found, body.baked.get(), wheelPos, wheelRadius);
    wheelPos = layout.position;
    wheelRadius = layout.radius;
    visualOffset = layout.visualOffset;
    return true;
}

// Leaves model_ alone, so without a model BuildTailLights works from these boxes rather than from
// the lamp table.
void CarController::BuildPlaceholder(engine::Node* parent) {
    auto paint = Mats::Make({0.95f, 0.38f, 0.08f, 1}, 0.6f, 0.3f);
    auto glass = Mats::Make({0.08f, 0.13f, 0.18f, 1}, 0.9f, 0.1f);
    auto rubber = Mats::Make({0.07f, 0.07f, 0.09f, 1}, 0.3f, 0);
    Part(parent, {0, 0.65f, 0}, {1.9f, 0.55f, 4.3f}, paint, Primitive::Cube, "Body");
    Part(parent, {0, 1.15f, -0.35f}, {1.6f, 0.55f, 1.9f}, glass, Primitive::Cube, "Cabin");
    Part(parent, {0, 0.45f, 2.2f}, {1.9f, 0.25f, 0.2f}, rubber, Primitive::Cube, "BumperFront");
    Part(parent, {0, 0.45f, -2.2f}, {1.9f, 0.25f, 0.2f}, rubber, Primitive::Cube, "BumperRear");
}

void CarController::BuildBlobShadow(engine::Node* root) {
    // Measures everything under root, so it has to run before lamps and glows are added there.
    // BuildTailLights, HoodOffset, RearOffset and the light pool all use the bounds stored here.
    engine::Bounds b = LocalBounds(GetNode(), *root, false);
    if (b.empty) return;
    body.modelBounds = b;
    body.hasBounds = true;
    Vec3 half = b.Size() * 0.5f;
    engine::Node* blob = engine::Engine::Current().CreateNode("BlobShadow", root);
    // Raised 6 cm above the model's lowest point, so that the ground does not cover it.
    blob->SetLocalPosition({0, b.min.y + 0.06f, 0});
    blob->SetLocalRotation(engine::AngleAxis(90, engine::kRight));
    // Once the quad is laid flat its local y runs along the car, hence half.z in the second place.
    // A car 2 m wide and 4.4 m long gets a shadow of 2.7 by 5.5 m; small ones stop at 2.2 by 3.6.
    blob->SetLocalScale({std::max(2.7f * half.x, 2.2f), std::max(2.5f * half.z, 3.6f), 1});
    auto* r = blob->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Quad();
    r->material = Mats::Unlit({0, 0, 0, 0.6f}, Mats::SoftCircle(64));
    r->castShadows = engine::ShadowCasting::Off;
    r->receiveShadows = false;
    blob_ = blob;
    blob->SetActive(GameSettings::Quality < 2);
}

void CarController::UpdateBlob() {
    engine::Node* blob = blob_.Get();
    if (!blob) return;
    // Repeats the test made when the blob was built, so a quality change during play takes effect
    // here.
    bool want = GameSettings::Quality < 2;
    if (blob->ActiveSelf() != want) blob->SetActive(want);
}

// Needs the bounds from BuildBlobShadow and does nothing without them. It first estimates a lamp
// place from the bodywork, then lets the table or the baked data override it, and last builds a
// core and a glow on each side.
void CarController::BuildTailLights(engine::Node* root) {
    if (!body.hasBounds) return;
    engine::Engine& e = engine::Engine::Current();
    const engine::Bounds& b = body.modelBounds;
    Vec3 size = b.Size();
    float halfWidth = size.x / 2;

    engine::Node* lamps = e.CreateNode("TailLights", root);
    tailRoot_ = lamps;
    // Both sides share these two materials, so UpdateTailLights recolours the pair with one
    // assignment each.
    tailCore_ = Mats::Unlit(kTailCore, Mats::SoftRect(64));
    tailGlow_ = Mats::Unlit(kTailGlow, Mats::SoftCircle(64));

    // Every vertex of the bodywork in the car's frame (wheels, shadow and lamps left out).
    std::vector<Vec3> verts;
    {
        std::vector<engine::MeshRenderer*> rs;
        root->GetComponentsInChildren<engine::MeshRenderer>(rs, true);
        engine::Mat4 toCar = GetNode().WorldToLocal();
        for (engine::MeshRenderer* r : rs) {
            if (!r->mesh || NameHasAny(r->GetNode().Name())) continue;
            bool skip = false;
            // A part is also left out when a node between it and root has such a name, since
            // meshes inside a wheel group may be called anything.
            for (engine::Node* a = r->GetNode().Parent(); a && a != root; a = a->Parent())
                if (NameHasAny(a->Name())) skip = true;
            if (skip) continue;
            engine::Mat4 m = toCar * r->GetNode().LocalToWorld();
            for (const Vec3& p : r->mesh->positions) {
                Vec3 q = Vec3(m * engine::Vec4(p, 1));
                // The small tolerance keeps the outermost vertices, which rounding in the matrix
                // could put just past the half width.
                if (std::abs(q.x) <= halfWidth + 1e-4f) verts.push_back(q);
            }
        }
    }
    // Lamps are looked for between 30% and 72% of the height: on a body 1.5 m high standing at 0,
    // from 0.45 to 1.08 m. This leaves out the underside and the roof.
    float lo = b.min.y + 0.3f * size.y, hi = b.min.y + 0.72f * size.y;
    float rear = 0;
    bool anyBand = false;
    for (const Vec3& q : verts)
        if (q.y >= lo && q.y <= hi && (!anyBand || q.z < rear)) {
            rear = q.z;
            anyBand = true;
        }

    // Starting values, which remain wherever the finer steps below find too few vertices.
    float y = (lo + hi) / 2, x = 0.32f * size.x, z = anyBand ? rear : b.min.z;
    if (anyBand) {
        float ymin = 0, ymax = 0;
        bool first = true;
        for (const Vec3& q : verts) {
            // Keeps only the last 0.4 m of the body, so the height range is that of the tail and
            // not of the sides.
            if (!(q.y >= lo && q.y <= hi) || !(q.z < rear + 0.4f)) continue;
            ymin = first ? q.y : std::min(ymin, q.y);
            ymax = first ? q.y : std::max(ymax, q.y);
            first = false;
        }
        if (!first && ymin < ymax) {
            // A little above the middle of the tail: from 0.5 to 1.0 m this gives 0.79.
            y = ymin + 0.58f * (ymax - ymin);
            std::vector<float> xs;
            for (const Vec3& q : verts)
                if (q.y >= lo && q.y <= hi && q.z < rear + 0.4f && std::abs(q.y - y) < 0.25f)
                    xs.push_back(std::abs(q.x));
            if (xs.size() > 7) {
                std::sort(xs.begin(), xs.end());
                // The 80th percentile rather than the maximum, so a few vertices sticking out
                // don't push the lamp sideways. With 10 values it takes index 8, the ninth
                // smallest; the min keeps the index inside the list.
                float pick = xs[std::min(xs.size() - 1, size_t(std::floor(0.8 * double(xs.size()))))];
                // Vertices gathered near the centre line say nothing about the body's width, so a
                // pick of 0.3 m or less keeps the default x.
                if (pick > 0.3f) x = 0.9f * pick;
            }
        }
    }
    // Both ids are also in TailSpots, so with a model loaded the table's x replaces this one.
    if (def_.id == "MonsterTruck") x *= 0.6f;
    if (def_.id == "BajaBug") x *= 0.86f;

    float width = 0.3f, height = 0.12f;
    // The table was measured on the body models; a placeholder body keeps the lamps on its own rear.
    const TailSpotRow* spot = model_.Get() ? FindTailSpot(def_.id) : nullptr;
    if (spot) {
        x = spot->x;
        y = spot->y;
        width = spot->width;
        height = spot->height;
        float best = 0;
        bool any = false;
        // The table holds no depth: take the rearmost vertex near the lamp on either side, or the
        // band's rear if none is close. The lamp then sits 12 mm behind it, so the bodywork
        // doesn't swallow it.
        for (const Vec3& q : verts)
            if (std::abs(std::abs(q.x) - x) < 0.25f && std::abs(q.y - y) < 0.2f && (!any || q.z < best)) {
                best = q.z;
                any = true;
            }
        z = (any ? best : z) - 0.012f;
    } else {
        z -= 0.015f;
        // Baked data replaces the whole estimate, depth included, so the 15 mm step above doesn't
        // add to its own 12 mm.
        if (body.baked && body.baked->hasTail) {
            x = body.baked->tail.x;
            y = body.baked->tail.y;
            z = body.baked->tail.z - 0.012f;
            width = body.baked->tailSize.x;
            height = body.baked->tailSize.y;
        }
    }
    tailSpot_ = {x, y, z};
    tailSize_ = {width, height};
    // The glow is 1.8 times the lamp but at least 0.4 m each way: a lamp of 0.3 by 0.12 gets 0.54
    // by 0.4. UpdateTailLights scales from this value.
    body.tailGlowBase = {std::max(0.4f, 1.8f * width), std::max(0.4f, 1.8f * height), 1};

    for (int side = 0; side < 2; ++side) {
        float s = side == 0 ? -1.0f : 1.0f;
        engine::Node* core =
            Part(lamps, {s * x, y, z}, {width, height, 1}, tailCore_, Primitive::Quad, "TailCore");
        // Set 2 cm further back than the core, so the two quads never share a plane and flicker.
        engine::Node* glow =
            Part(lamps, {s * x, y, z - 0.02f}, body.tailGlowBase, tailGlow_, Primitive::Quad, "TailGlow");
        core->GetComponent<engine::MeshRenderer>()->castShadows = engine::ShadowCasting::Off;
        glow->GetComponent<engine::MeshRenderer>()->castShadows = engine::ShadowCasting::Off;
        tailCoreT_[size_t(side)] = core;
        tailGlowT_[size_t(side)] = glow;
    }
    // Hidden until UpdateTailLights finds night, rain or fog.
    lamps->SetActive(false);
}

void CarController::UpdateTailLights() {
    engine::Node* lamps = tailRoot_.Get();
    if (!lamps) return;
    int w = Weather::Current;
    bool show = mode_ != Mode::Showcase && (TimeOfDay::NightNow || w == Weather::Rain || w == Weather::Fog);
    if (lamps->ActiveSelf() != show) lamps->SetActive(show);
    // Brake changes are not applied while the lamps are hidden. tailBrakeShown then keeps the last
    // state drawn, so a difference is still noticed when they come back on.
    if (!show || braking == body.tailBrakeShown) return;
    body.tailBrakeShown = braking;
    tailCore_->color = braking ? kBrakeCore : kTailCore;
    tailGlow_->color = braking ? kBrakeGlow : kTailGlow;
    // Computed from the base size each time, so repeated braking cannot make the glow grow.
    Vec3 scale = braking ? body.tailGlowBase * Vec3(1.8f, 1.8f, 1) : body.tailGlowBase;
    for (engine::Node* g : tailGlowT_)
        if (g) g->SetLocalScale(scale);
}

Vec3 CarController::HeadlightCentre() const {
    // Without a front left wheel a fixed point near the placeholder's nose serves; otherwise the
    // light goes 0.9 m ahead of that wheel's axle.
    if (!wheels_[0]) return {0, 0.65f, 2};
    return {0, 0.65f, wheelPos[0].z + 0.9f};
}

void CarController::AddHeadlights(engine::Node* root, Vec3 at) {
    engine::Node* n = engine::Engine::Current().CreateNode("Headlight", root);
    n->SetLocalPosition(at);
    n->SetLocalRotation(engine::AngleAxis(3, engine::kRight));  // 3 degrees down
    auto* l = n->AddComponent<engine::Light>();
    l->type = engine::LightType::Spot;
    l->range = 80;
    l->spotAngle = 62;
    l->intensity = 6.5f;
    l->color = {1, 0.95f, 0.8f, 1};
    l->shadows = engine::LightShadows::None;
    l->cullingMask = ~(1u << CarLayer);  // car bodies are not lit by headlights
    // Kept in a list so that SetLights can switch it; cheapLamps_ does the same for the quads.
    headlights_.push_back(l);
}

void CarController::AddCheapLamps(engine::Node* root, Vec3 at) {
    engine::Engine& e = engine::Engine::Current();
    auto glowMat = Mats::Unlit({1, 0.93f, 0.7f, 0.95f}, Mats::SoftCircle(64));
    for (float s : {-1.0f, 1.0f}) {
        engine::Node* g =
            Part(root, {s * 0.55f, at.y, at.z + 0.1f}, Vec3(0.8f), glowMat, Primitive::Quad, "LampGlow");
        // Turned round to face forwards, the opposite way to the tail lamp quads, which are left
        // unturned.
        g->SetLocalRotation(engine::AngleAxis(180, engine::kUp));
        g->GetComponent<engine::MeshRenderer>()->castShadows = engine::ShadowCasting::Off;
        cheapLamps_.push_back(g);
    }
    float y = body.hasBounds ? body.modelBounds.min.y + 0.06f : 0.0f;
    // A flat patch of light on the road. It is 14 m long and centred 7 m ahead of the lamps, so it
    // starts right below them.
    engine::Node* pool =
        Part(root, {0, y, at.z + 7}, {5.5f, 14, 1},
             Mats::Unlit({1, 0.92f, 0.7f, 0.28f}, Mats::SoftCircle(64)), Primitive::Quad, "LightPool");
    pool->SetLocalRotation(engine::AngleAxis(90, engine::kRight));
    pool->GetComponent<engine::MeshRenderer>()->castShadows = engine::ShadowCasting::Off;
    cheapLamps_.push_back(pool);
    (void)e;
}

void CarController::SetLights(bool on) {
    lightsOn_ = on;
    // Real spot lights cost far more than quads, so cars other than the player's get them only at
    // quality above 1. The glows and the light pool follow the switch for every car.
    bool real = on && (mode_ == Mode::Player || GameSettings::Quality > 1);
    for (engine::Light* l : headlights_) l->SetEnabled(real);
    for (engine::Node* n : cheapLamps_) n->SetActive(on);
}

void CarController::BuildDust(engine::Node* parent) {
    engine::Engine& e = engine::Engine::Current();
    RoutePath* route = RoutePath::Instance;
    Color dust = route ? route->dustColor : kDefaultDust;
    Color track = route ? route->trackColor : kDefaultTrack;
    auto white = Mats::Unlit({1, 1, 1, 1}, Mats::SoftCircle(64));
    auto trackMat = Mats::Unlit({1, 1, 1, 1}, nullptr);
    // Lit as the ground and the air round them are, so they never glow on dark ground.
    white->shade = 2;
    trackMat->shade = 1;
    // k is the wheel index, 2 and 3 for the rear pair; i numbers their emitters and trails 0 and
    // 1. UpdateDust relies on the same offset of 2.
    for (int k = 2; k < 4; ++k) {
        int i = k - 2;
        engine::Node* em = e.CreateNode("Dust" + std::to_string(i), parent);
        // Starts 15 cm above the bottom of the tyre: with a radius of 0.45 that is 0.3 below the
        // wheel's centre.
        em->SetLocalPosition(wheelPos[size_t(k)] - Vec3(0, wheelRadius[size_t(k)] - 0.15f, 0));
        em->SetLocalRotation(engine::AngleAxis(-90, engine::kRight));  // the cone opens upwards
        engine::ParticleSystemDef d;
        d.looping = true;
        d.simulationSpace = engine::SimulationSpace::World;
        d.startLifetime = {1.1f, 2.2f};
        d.startSpeed = {0.5f, 2.5f};
        d.startSize = {1.6f, 3.6f};
        d.startColor = dust;
        d.gravityModifier = -0.03f;  // the dust rises slowly
        d.maxParticles = mode_ == Mode::AI ? 200 : 520;
        // Nothing is emitted until UpdateDust sets a rate from the speed, though the system is
        // already playing.
        d.emission.rateOverTime = 0;
        d.shape.shape = engine::EmitterShape::Cone;
        d.shape.angle = 25;
        d.shape.radius = 0.3f;
        d.colorOverLifetime.enabled = true;
        // White keys leave the start colour untouched, so SetStartColor alone decides the tint and
        // only the alpha varies over a puff's life.
        d.colorOverLifetime.gradient.colorKeys = {{{1, 1, 1, 1}, 0}, {{1, 1, 1, 1}, 1}};
        d.colorOverLifetime.gradient.alphaKeys = {{0, 0}, {0.7f, 0.12f}, {0, 1}};
        d.sizeOverLifetime.enabled = true;
        d.sizeOverLifetime.curve = engine::Curve::Linear(0.4f, 1.6f);
        // The chase camera drives through the player's own dust: what passes the lens fades, and a
        // puff never fills more than half the view (drawn denser instead).
        d.render.nearFade = 3;
        d.render.maxViewShare = 0.5f;
        // Puffs over a twelfth of the view are drawn half as many and twice as thick, those over a
        // quarter a quarter as many: the pack's dust costs a fraction of its blending and looks as dense.
        d.render.thinShare = 0.08f;
        d.render.lowResolution = true;
        auto* ps = em->AddComponent<engine::ParticleSystem>(d);
        ps->material = white;
        ps->castShadows = engine::ShadowCasting::Off;
        ps->Play();
        dust_[size_t(i)] = ps;

        engine::Node* tn = e.CreateNode("Track" + std::to_string(i), parent);
        tn->SetLocalPosition(wheelPos[size_t(k)] - Vec3(0, wheelRadius[size_t(k)] - 0.03f, 0));
        // The ribbon is aligned to the node's z axis, so z must point vertically for the track to
        // lie flat on the ground.
        tn->SetLocalRotation(engine::AngleAxis(90, engine::kRight));
        engine::TrailDef t;
        t.time = 9;
        t.minVertexDistance = 0.5f;
        t.width = engine::Curve::Constant(0.34f);
        t.color.colorKeys = {{track, 0}, {track, 1}};
        t.color.alphaKeys = {{0, 0}, {track.a, 0.05f}, {0, 1}};
        t.alignment = engine::TrailAlignment::TransformZ;
        t.emitting = false;
        auto* tr = tn->AddComponent<engine::TrailRenderer>(t);
        tr->material = trackMat;
        tr->castShadows = engine::ShadowCasting::Off;
        tr->emitting = false;
        trails_[size_t(i)] = tr;
        // Seeds the jump test in UpdateDust with the real start position; a zero here could look
        // like a jump on the first update.
        body.lastTrailPos[size_t(i)] = tn->Position();
    }
    body.lastDust = dust;
}

void CarController::UpdateDust() {
    bool rear2 = wheels_[2] && wheels_[2]->IsGrounded();
    bool rear3 = wheels_[3] && wheels_[3]->IsGrounded();
    // At 60 km/h the rate is 41.8, and the cap of 95 is reached at 116. One grounded rear wheel is
    // enough, and both emitters get the same rate.
    float rate =
        (rear2 || rear3) && speedKmh_ > 18 ? std::clamp((speedKmh_ - 16) * 0.95f, 0.0f, 95.0f) : 0.0f;

    RoutePath* route = RoutePath::Instance;
    Color c = route ? route->dustColor : kDefaultDust;
    if (Weather::Current == Weather::Snow) {
        // Snow pulls each channel three quarters of the way to a near white: the default blue of
        // 0.7 becomes 0.925. Alpha stays the route's.
        c.r += (0.96f - c.r) * 0.75f;
        c.g += (0.97f - c.g) * 0.75f;
        c.b += (1.0f - c.b) * 0.75f;
    }
    // Must be compared before lastDust is overwritten on the next line, or no change would ever be
    // seen.
    bool recolour = !SameColor(c, body.lastDust);
    body.lastDust = c;
    for (int i = 0; i < 2; ++i) {
        if (engine::ParticleSystem* ps = dust_[size_t(i)]) {
            if (rate != dustRate_[size_t(i)]) {
                ps->SetEmissionRate(rate);
                dustRate_[size_t(i)] = rate;
            }
            if (recolour) ps->SetStartColor(c);
        }
        if (engine::TrailRenderer* t = trails_[size_t(i)]) {
            bool grounded = i == 0 ? rear2 : rear3;
            // The track lies just above where the tyre touches: at its built height, which assumes the
            // wheel's bottom at the car's origin, a settled car's tracks would sit under the ground.
            engine::WheelHit hit;
            // Without a hit the node keeps its place relative to the car. The 3 cm along the
            // normal keeps the ribbon clear of sloping ground too.
            if (grounded && wheels_[size_t(i + 2)]->GetGroundHit(hit))
                t->GetNode().SetPosition(hit.point + hit.normal * 0.03f);
            Vec3 now = t->GetNode().Position();
            Vec3 d = now - body.lastTrailPos[size_t(i)];
            // Squared distance: 25 means more than 5 m since the last update. This comes before
            // emitting is set, so the old ribbon is gone before new points join it.
            if (glm::dot(d, d) > 25) t->Clear();  // put back somewhere else: no ribbon across the map
            body.lastTrailPos[size_t(i)] = now;
            t->emitting = grounded && speedKmh_ > 6;
        }
    }
}

// A null node is accepted. The whole subtree is set because each node carries its own layer, so
// parts added later need another call.
void CarController::SetLayerRecursively(engine::Node* node, int layer) {
    if (!node) return;
    node->SetLayer(layer);
    for (size_t i = 0; i < node->ChildCount(); ++i) SetLayerRecursively(node->Child(i), layer);
}

// Placed by fractions of the measured body, up from its lowest point and back from its nose, so it
// fits cars of any size. The fallback is returned until BuildBlobShadow has stored bounds.
Vec3 CarController::HoodOffset(Vec3 fallback) const {
    if (!body.hasBounds) return fallback;
    Vec3 size = body.modelBounds.Size();
    return {0, body.modelBounds.min.y + size.y * HoodHeight, body.modelBounds.max.z - size.z * HoodBack};
}

// Just over half way up and 4% of the length behind the body: 1.5 m high and 4.4 m long gives
// 0.825 m above the lowest point and 0.176 m behind the tail.
Vec3 CarController::RearOffset() const {
    if (!body.hasBounds) return {0, 1.2f, -2.2f};
    Vec3 size = body.modelBounds.Size();
    return {0, body.modelBounds.min.y + 0.55f * size.y, body.modelBounds.min.z - 0.04f * size.z};
}
