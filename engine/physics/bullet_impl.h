// Private to engine/physics: the Bullet objects behind PhysicsWorld, RigidBody and the colliders.
// No header outside this folder includes it.
#pragma once

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_listener.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel_collider.h"

namespace engine::detail {

inline btVector3 ToBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat FromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform ToBt(Vec3 p, Quat q) {
    return btTransform(ToBt(q), ToBt(p));
}
inline bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What a btCollisionObject's user index says its user pointer is.
enum ObjectKind : int { kBodyObject = 1, kColliderObject = 2 };

enum class Motion { Static, Kinematic, Dynamic };

struct BodyRec;

struct WorldImpl;

struct ColliderRec {
    WorldImpl* world = nullptr;
    Collider* comp = nullptr;
    uint32_t id = 0;
    bool alive = true;
    bool dirty = true;        // shape and owner to be resolved at the next flush
    BodyRec* body = nullptr;  // owner; null for a static collider
    int childIndex = -1;      // in the owner's compound
    int layer = 0;            // as used: a bad node layer reads as 0
    int nodeLayer = 0;        // as the node had it, to notice changes
    bool trigger = false;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    // Standalone object: static colliders and triggers (a body's trigger follows it).
    std::unique_ptr<btCollisionObject> object;
    btTransform offset = btTransform::getIdentity();  // a trigger's pose in its body's frame
    Mat4 placedFrom{1};  // the node's matrix a static object was last placed from
    bool warnedStatic = false;
};

struct BodyRec {
    WorldImpl* world = nullptr;
    RigidBody* comp = nullptr;
    bool alive = true;
    bool needsBuild = true;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;  // two or more solid colliders
    std::unique_ptr<btCollisionShape> single;   // one collider off the centre of mass
    std::vector<ColliderRec*> colliders;        // solid ones are compound children, in child order
    std::vector<ColliderRec*> children;
    std::vector<WheelCollider*> wheels;
    int layer = 0;
    int nodeLayer = 0;
    bool noShape = false;
    // Node poses: the two latest steps, and what was last written to the node.
    Vec3 prevPos{0}, curPos{0}, writtenPos{0};
    Quat prevRot{1, 0, 0, 0}, curRot{1, 0, 0, 0}, writtenRot{1, 0, 0, 0};
    bool written = false;
    bool hasMoveTarget = false;
    Vec3 movePos{0};
    Quat moveRot{1, 0, 0, 0};
    btVector3 v0{0, 0, 0}, w0{0, 0, 0};        // velocities just before the step, for impact speeds
    btVector3 keptV{0, 0, 0}, keptW{0, 0, 0};  // carried over a rebuild
    bool warnedBadForce = false;
    int groundedWheels = 0;
    float subStepThreshold = -1;  // < 0: each wheel's own setting
    int subStepsBelow = 0, subStepsAbove = 0;

    Motion GetMotion() const;
    btTransform NodeToCom() const;  // the body frame (at the centre of mass) in the node's frame
};

// The filter for broadphase pairs: the layer matrix, then which kinds of object may meet at all.
struct PairFilter : btOverlapFilterCallback {
    const uint32_t* matrix = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Bullet's solver grows its work arrays to the exact size each step needs, so every new high of
// contacts in a race would allocate. Room for a busy race up front keeps the step allocation-free.
struct ReservedSolver : btSequentialImpulseConstraintSolver {
    ReservedSolver() {
        m_tmpSolverBodyPool.reserve(256);
        m_tmpSolverContactConstraintPool.reserve(1024);
        m_tmpSolverContactFrictionConstraintPool.reserve(2048);
        m_tmpSolverContactRollingFrictionConstraintPool.reserve(256);
        m_tmpSolverNonContactConstraintPool.reserve(128);
        m_orderTmpConstraintPool.reserve(1024);
        m_orderFrictionConstraintPool.reserve(2048);
        m_orderNonContactConstraintPool.reserve(128);
        m_tmpConstraintSizesPool.reserve(128);
    }
};

// The dynamics world with two of Bullet's per-step walks over every collision object cut down to the
// objects that can move (bodies and the triggers they carry): a stage's thousands of static props
// are never active, so the walks only skipped them, one cache miss each. The objects are visited in
// the world's own order, so the broadphase sees the same updates in the same order as before.
struct MoversWorld;

// Bullet's island manager tags every collision object twice a step, though a static one's tags never
// change. Only the movers are visited, in the world's order, so the union-find numbers them as Bullet
// would; the step after an object came or went takes Bullet's full walks, which also give a new static
// object its tags.
struct MoversIslands : btSimulationIslandManager {
    MoversWorld* world = nullptr;
    bool fullWalk = true;  // this step's walks are Bullet's own
    void updateActivationState(btCollisionWorld* w, btDispatcher* d) override;
    void storeIslandActivationState(btCollisionWorld* w) override;
};

struct MoversWorld : btDiscreteDynamicsWorld {
    MoversWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c);
    const std::vector<std::unique_ptr<BodyRec>>* bodies = nullptr;
    std::vector<btCollisionObject*> movers;
    bool moversStale = true;   // an object came or went (which renumbers the world's list)
    bool islandsStale = true;  // the same, for the island manager's next walks
    MoversIslands islands;

    using btDiscreteDynamicsWorld::addRigidBody;
    void addRigidBody(btRigidBody* body, int group, int mask) override {
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
        moversStale = islandsStale = true;
    }
    void removeRigidBody(btRigidBody* body) override {
        btDiscreteDynamicsWorld::removeRigidBody(body);
        moversStale = islandsStale = true;
    }
    void addCollisionObject(btCollisionObject* o, int group, int mask) override {
        btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
        moversStale = islandsStale = true;
    }
    void removeCollisionObject(btCollisionObject* o) override {
        btDiscreteDynamicsWorld::removeCollisionObject(o);
        moversStale = islandsStale = true;
    }
    void GatherMovers();
    void updateAabbs() override;
    void saveKinematicState(btScalar timeStep) override;
};

struct PairRecord {
    uint64_t key = 0;
    ColliderRec* a = nullptr;  // lower id
    ColliderRec* b = nullptr;
    bool trigger = false;
    Vec3 point{0};
    Vec3 normalOnB{0, 1, 0};  // from b towards a
    Vec3 relVel{0};           // a minus b
};

struct Event {
    enum Type : uint8_t { TriggerEnter, TriggerStay, TriggerExit, ContactBegin, ContactStay, ContactEnd };
    Type type;
    PairRecord pair;
};

std::unique_ptr<btCollisionShape> MakeOffsetShape(const ColliderRec& r, const btTransform& pose);

// Which collider a shape or an object (with its compound child index, or -1) stands for.
inline const ColliderRec* RecOfShape(const btCollisionShape* s) {
    return s ? static_cast<const ColliderRec*>(s->getUserPointer()) : nullptr;
}
inline const ColliderRec* RecOfObject(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kColliderObject) return static_cast<const ColliderRec*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyObject) return nullptr;
    auto* b = static_cast<const BodyRec*>(o->getUserPointer());
    if (b->children.empty()) return nullptr;
    if (childIndex >= 0 && size_t(childIndex) < b->children.size()) return b->children[size_t(childIndex)];
    return b->children[0];
}

// Bullet's callback for new contact points: sets their friction and bounce from our materials.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int partId0, int index0,
                    const btCollisionObjectWrapper* w1, int partId1, int index1);

struct HitScratch {
    RayHit hit;
    int order = 0;
};

// Bullet's default pools hold 4,096 contact manifolds and as many pair algorithms, 4 MB written
// through when the world is made; a race of 21 cars among a stage's props meets a few hundred pairs.
// Past its pool Bullet takes the heap, so a crowded moment still works.
inline btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
}

struct WorldImpl {
    explicit WorldImpl(PhysicsWorld& owner);
    ~WorldImpl();

    PhysicsWorld& owner;
    uint32_t matrix[PhysicsWorld::LayerCount];
    PairFilter filter;  // before the world, which keeps a pointer to it
    btDefaultCollisionConfiguration config{PoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    ReservedSolver solver;
    MoversWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<WheelCollider*> wheels;
    std::vector<std::unique_ptr<BodyRec>> deadBodies;  // kept until no event can name them
    std::vector<std::unique_ptr<ColliderRec>> deadColliders;
    bool structureDirty = false;
    bool wheelsDirty = false;
    uint32_t nextColliderId = 1;

    std::vector<PairRecord> prevPairs, curPairs;
    std::vector<Event> events;
    std::vector<HitScratch> hitScratch;
    std::vector<RayHit> hitOut;
    btSphereShape placeholder{0.1f};  // for a body without colliders
    // What one car's wheel rays may meet this step: one box query of the broadphase for the car
    // instead of a walk of it for every wheel.
    std::vector<const btCollisionObject*> wheelCandidates;
    const BodyRec* candidatesBody = nullptr;
    uint32_t candidatesMask = 0;
    btVector3 candidatesLo{0, 0, 0}, candidatesHi{0, 0, 0};  // the box they were gathered in

    // Structure.
    void Flush();
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddBody(RigidBody* rb);
    void RemoveBody(RigidBody* rb);
    void AddWheel(WheelCollider* w);
    void RemoveWheel(WheelCollider* w);
    void DetachCollider(ColliderRec& r);
    bool BuildShape(ColliderRec& r);
    void PlaceStatic(ColliderRec& r);
    void BuildBody(BodyRec& b);
    void ApplySettings(BodyRec& b);
    void Teleport(BodyRec& b, Vec3 p, Quat q);
    void UnbuildBody(BodyRec& b);
    void RefreshFilters();
    BodyRec* OwnerOf(const Node& n) const;
    int LayerOf(const Node& n) const;
    void ForgetPairs(const ColliderRec* r);

    // Stepping.
    void SyncFromNodes(float dt);
    uint64_t staticSeen = ~uint64_t(0);  // Engine::WatchedChanges when the static objects were last compared
    void StepWheels(float dt);
    void ReadBack();
    void CollectPairs();
    void Dispatch();
    void WritePoses(float alpha);

    // Queries; ignore may be null.
    bool RayClosest(const btVector3& from, const btVector3& to, uint32_t mask, const BodyRec* ignore,
                    RayHit& hit, btCollisionObject** hitObject = nullptr);
    void RayAll(const btVector3& from, const btVector3& to, uint32_t mask, std::vector<RayHit>& out);
    // RayClosest for a wheel of body: against the objects near the body, found once per body a step
    // (StepWheels forgets them before the wheels probe).
    bool WheelRay(const btVector3& from, const btVector3& to, uint32_t mask, const BodyRec& body, RayHit& hit,
                  btCollisionObject** hitObject);
    Collider* ColliderFor(const btCollisionObject* o, int childIndex) const;
};

}  // namespace engine::detail
