// The engine's rigid-body world (Bullet underneath): steps at the engine's fixed rate, keeps the nodes of
// bodies in step with the simulation, filters collisions by layer and answers ray casts.
//
// Nodes of bodies show the pose interpolated between the last two steps, written right after a frame's
// last step (before Update, so cameras follow what is drawn). Writing the latest pose instead would make
// a car judder: at 60 frames a second a 100 Hz step gives frames of one or two steps, which at 100 km/h
// is a jump of 28 or 56 cm. The price is that drawn poses trail the simulation by up to one step.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace engine {

class Collider;
class Node;
class RigidBody;

namespace detail {
struct WorldImpl;
}

struct RayHit {
    Vec3 point{0};
    Vec3 normal{0, 1, 0};
    float distance = 0;
    Collider* collider = nullptr;
    Node* node = nullptr;       // the collider's node
    RigidBody* body = nullptr;  // its rigid body, when it has one
};

class PhysicsWorld : public Service {
public:
    static constexpr int LayerCount = 32;
    static constexpr uint32_t AllLayers = 0xffffffffu;

    explicit PhysicsWorld(Engine& e);
    ~PhysicsWorld() override;

    Engine& GetEngine() const { return *engine_; }

    Vec3 Gravity() const;
    void SetGravity(Vec3 g);

    // The collision matrix: which layers touch. Every pair touches until told otherwise.
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    uint32_t LayerCollisionMask(int layer) const;

    // Ray casts skip triggers; dir need not be unit length. layerMask has bit n for layer n.
    bool Raycast(Vec3 origin, Vec3 dir, float maxDistance, RayHit& hit, uint32_t layerMask = AllLayers);
    // Every hit, nearest first (equal distances in the order found). The span is valid until the next
    // RaycastAll; the vector form fills out (its capacity is reused).
    std::span<const RayHit> RaycastAll(Vec3 origin, Vec3 dir, float maxDistance,
                                       uint32_t layerMask = AllLayers);
    void RaycastAll(Vec3 origin, Vec3 dir, float maxDistance, std::vector<RayHit>& out,
                    uint32_t layerMask = AllLayers);

    // One step of dt seconds. The engine's fixed-step hook calls it; tests and tools may call it
    // directly, in which case nodes take the new poses at once.
    void Step(float dt);
    // Where the drawn poses sit between the last two steps (0 = the older, 1 = the latest).
    float InterpolationFraction() const { return float(alpha_); }

    size_t BodyCount() const;
    size_t ColliderCount() const;
    uint64_t StepCount() const { return steps_; }

private:
    friend class Collider;
    friend class RigidBody;
    friend class WheelCollider;
    friend class TerrainCollider;
    void Advance(float dt);
    void OnFixedStep(float dt);
    void OnLateFrame();
    void TrackFrame();

    Engine* engine_;
    std::unique_ptr<detail::WorldImpl> impl_;
    size_t fixedHook_ = 0;
    size_t lateHook_ = 0;
    uint64_t frame_ = ~0ull;
    int stepsInFrame_ = 0;
    double accumulator_ = 0;
    double alpha_ = 1;
    uint64_t steps_ = 0;
};

}  // namespace engine
