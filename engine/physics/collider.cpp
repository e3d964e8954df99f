// Colliders: their settings live on the component; the world turns them into Bullet shapes on demand.
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/bullet_impl.h"

namespace engine {

float CombineValues(float a, CombineMode ma, float b, CombineMode mb) {
    switch (std::max(ma, mb)) {
        case CombineMode::Average:
            return 0.5f * (a + b);
        case CombineMode::Minimum:
            return std::min(a, b);
        case CombineMode::Multiply:
            return a * b;
        case CombineMode::Maximum:
            return std::max(a, b);
    }
    return 0.5f * (a + b);
}

void Collider::OnEnable() {
    GetEngine().Get<PhysicsWorld>().impl_->AddCollider(this);
}

void Collider::OnDisable() {
    if (PhysicsWorld* w = GetEngine().Find<PhysicsWorld>()) w->impl_->RemoveCollider(this);
}

void Collider::Changed() {
    // Out of Bullet at once: the old shape may point at data that is about to change.
    if (rec_) rec_->world->DetachCollider(*rec_);
}

void Collider::SetTrigger(bool on) {
    if (isTrigger_ == on) return;
    isTrigger_ = on;
    Changed();
}

void Collider::SetMaterial(const PhysicsMaterial& m) {
    PhysicsMaterial fixed = m;
    auto check = [](float& v, const char* what, float hi) {
        if (std::isfinite(v) && v >= 0 && v <= hi) return;
        Log::Warn("PHYS|material {} {} is outside 0..{}: clamped", what, v, hi);
        v = std::isfinite(v) ? std::clamp(v, 0.0f, hi) : 0.0f;
    };
    check(fixed.staticFriction, "static friction", 100);
    check(fixed.dynamicFriction, "dynamic friction", 100);
    check(fixed.bounciness, "bounciness", 1);
    material_ = fixed;  // read when contact points are made; no rebuild needed
}

void Collider::SetCenter(Vec3 c) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
        Log::Warn("PHYS|collider centre ({}, {}, {}) is not finite: kept", c.x, c.y, c.z);
        return;
    }
    center_ = c;
    Changed();
}

RigidBody* Collider::AttachedRigidBody() const {
    if (!rec_) return nullptr;
    if (rec_->dirty) rec_->world->Flush();
    return rec_ && rec_->body ? rec_->body->comp : nullptr;
}

void BoxCollider::SetSize(Vec3 s) {
    size_ = s;  // checked when the shape is built
    Changed();
}

void SphereCollider::SetRadius(float r) {
    radius_ = r;
    Changed();
}

void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices) {
    Changed();  // Bullet lets go of the old arrays before they go
    size_t bad = 0;
    if (indices.size() % 3 != 0) {
        bad += indices.size() % 3;
        indices.resize(indices.size() - indices.size() % 3);
    }
    // Triangles naming a vertex that does not exist are dropped.
    std::vector<uint32_t> kept;
    kept.reserve(indices.size());
    for (size_t i = 0; i < indices.size(); i += 3) {
        if (indices[i] < vertices.size() && indices[i + 1] < vertices.size() &&
            indices[i + 2] < vertices.size()) {
            kept.insert(kept.end(), {indices[i], indices[i + 1], indices[i + 2]});
        } else {
            bad += 3;
        }
    }
    for (Vec3& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            v = Vec3(0);
            ++bad;
        }
    if (bad) Log::Warn("PHYS|mesh collider: {} bad indices or vertices dropped or zeroed", bad);
    vertices_ = std::move(vertices);
    indices_ = std::move(kept);
    Changed();
}

void TerrainCollider::ReleaseHeights() {
    Changed();
}

}  // namespace engine
