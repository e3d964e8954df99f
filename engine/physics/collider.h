// Collision shapes on nodes: box, sphere, static triangle mesh, endless plane and terrain height grid,
// with their surface material. A collider belongs to the nearest rigid body on its node or above it;
// without one it is static. Shapes are (re)built lazily, before the next physics step or query.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class PhysicsWorld;
class RigidBody;

namespace detail {
struct ColliderRec;
struct WorldImpl;
}  // namespace detail

// How two materials' values meet. When the two sides disagree the later rule in this list wins.
enum class CombineMode { Average, Minimum, Multiply, Maximum };

struct PhysicsMaterial {
    float staticFriction = 0.6f;   // while the surfaces barely slide
    float dynamicFriction = 0.6f;  // once they slide
    float bounciness = 0;          // 0 .. 1
    CombineMode frictionCombine = CombineMode::Average;
    CombineMode bounceCombine = CombineMode::Average;
};

// The value two materials settle on for one property.
float CombineValues(float a, CombineMode ma, float b, CombineMode mb);

class Collider : public Component {
public:
    enum class Kind { Box, Sphere, Mesh, Plane, Terrain };

    Kind GetKind() const { return kind_; }
    bool IsTrigger() const { return isTrigger_; }
    void SetTrigger(bool on);
    const PhysicsMaterial& Material() const { return material_; }
    void SetMaterial(const PhysicsMaterial& m);
    // Offset of the shape in the node's frame (box and sphere).
    Vec3 Center() const { return center_; }
    void SetCenter(Vec3 c);
    // The body this collider moves with, or null for a static collider.
    RigidBody* AttachedRigidBody() const;

protected:
    explicit Collider(Kind k) : kind_(k) {}
    void OnEnable() override;
    void OnDisable() override;
    // The shape's parameters changed: it is rebuilt before the next step or query.
    void Changed();

private:
    friend class PhysicsWorld;
    friend struct detail::WorldImpl;
    Kind kind_;
    bool isTrigger_ = false;
    PhysicsMaterial material_;
    Vec3 center_{0};
    detail::ColliderRec* rec_ = nullptr;
};

class BoxCollider : public Collider {
public:
    BoxCollider() : Collider(Kind::Box) {}
    explicit BoxCollider(Vec3 size, Vec3 center = Vec3(0)) : Collider(Kind::Box), size_(size) {
        SetCenter(center);
    }
    Vec3 Size() const { return size_; }
    void SetSize(Vec3 s);

private:
    Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    SphereCollider() : Collider(Kind::Sphere) {}
    explicit SphereCollider(float radius) : Collider(Kind::Sphere), radius_(radius) {}
    float Radius() const { return radius_; }
    void SetRadius(float r);

private:
    float radius_ = 0.5f;
};

// A static triangle mesh (never moved by a body): vertices in the node's frame, three indices a triangle.
class MeshCollider : public Collider {
public:
    MeshCollider() : Collider(Kind::Mesh) {}
    void SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
    const std::vector<Vec3>& Vertices() const { return vertices_; }
    const std::vector<uint32_t>& Indices() const { return indices_; }

private:
    std::vector<Vec3> vertices_;
    std::vector<uint32_t> indices_;
};

// An endless static ground plane through the node, facing the node's up axis.
class PlaneCollider : public Collider {
public:
    PlaneCollider() : Collider(Kind::Plane) {}
};

// The height grid of the Terrain component on the same node, always static.
class TerrainCollider : public Collider {
public:
    TerrainCollider() : Collider(Kind::Terrain) {}

private:
    friend class Terrain;
    // The terrain is about to change its heights: Bullet must let go of the old array first.
    void ReleaseHeights();
};

}  // namespace engine
