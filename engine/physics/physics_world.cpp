// The physics world: Bullet's dynamics world behind the engine's fixed step, the bookkeeping that ties
// Bullet objects to components, and the ray casts.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/physics/bullet_impl.h"
#include "engine/physics/terrain.h"

namespace engine {
namespace detail {
namespace {

// Contact points closer than this count as touching; Bullet keeps points a little apart too.
constexpr float kTouching = 0.005f;
constexpr float kMaxRay = 100000;

// Bullet's own allocations go through operator new, so the engine's allocation counter sees them.
void* BulletAlloc(size_t n) { return ::operator new(n); }
void BulletFree(void* p) { ::operator delete(p); }

const ColliderRec* RecOfShape(const btCollisionShape* s) {
    return s ? static_cast<const ColliderRec*>(s->getUserPointer()) : nullptr;
}

const ColliderRec* RecOfObject(const btCollisionObject* o, int childIndex) {
    if (o->getUserIndex() == kColliderObject) return static_cast<const ColliderRec*>(o->getUserPointer());
    if (o->getUserIndex() != kBodyObject) return nullptr;
    auto* b = static_cast<const BodyRec*>(o->getUserPointer());
    if (b->children.empty()) return nullptr;
    if (childIndex >= 0 && size_t(childIndex) < b->children.size()) return b->children[size_t(childIndex)];
    return b->children[0];
}

btVector3 VelocityAt(const btCollisionObject* o, const btVector3& p) {
    if (const btRigidBody* rb = btRigidBody::upcast(o))
        return rb->getVelocityInLocalPoint(p - rb->getCenterOfMassPosition());
    return {0, 0, 0};
}

// Friction and bounce of a new contact point from the two colliders' materials. Bullet keeps one
// friction per point, so the static or dynamic value is chosen by how fast the surfaces slide when the
// point is made.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                    const btCollisionObjectWrapper* w1, int, int index1) {
    const ColliderRec* r0 = RecOfShape(w0->getCollisionShape());
    const ColliderRec* r1 = RecOfShape(w1->getCollisionShape());
    if (!r0) r0 = RecOfObject(w0->getCollisionObject(), index0);
    if (!r1) r1 = RecOfObject(w1->getCollisionObject(), index1);
    if (!r0 || !r1 || !r0->comp || !r1->comp) return false;
    const PhysicsMaterial& m0 = r0->comp->Material();
    const PhysicsMaterial& m1 = r1->comp->Material();
    btVector3 rel = VelocityAt(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                    VelocityAt(w1->getCollisionObject(), cp.getPositionWorldOnB());
    const btVector3& n = cp.m_normalWorldOnB;
    rel -= n * rel.dot(n);
    bool sliding = rel.length2() > 0.01f;
    cp.m_combinedFriction = CombineValues(sliding ? m0.dynamicFriction : m0.staticFriction, m0.frictionCombine,
                                          sliding ? m1.dynamicFriction : m1.staticFriction, m1.frictionCombine);
    cp.m_combinedRestitution = CombineValues(m0.bounciness, m0.bounceCombine, m1.bounciness, m1.bounceCombine);
    return true;
}

struct ObjectInfo {
    int layer = 0;
    bool trigger = false;
    Motion motion = Motion::Static;
    bool detect = true;
    bool noShape = false;
    const BodyRec* body = nullptr;
};

ObjectInfo InfoOf(const btCollisionObject* o) {
    ObjectInfo info;
    if (o->getUserIndex() == kBodyObject) {
        auto* b = static_cast<const BodyRec*>(o->getUserPointer());
        info.layer = b->layer;
        info.motion = b->GetMotion();
        info.detect = b->comp->DetectCollisions();
        info.noShape = b->noShape;
        info.body = b;
    } else if (o->getUserIndex() == kColliderObject) {
        auto* r = static_cast<const ColliderRec*>(o->getUserPointer());
        info.layer = r->layer;
        info.trigger = r->trigger;
        info.body = r->body;
        // A body's trigger rides along with it; it never pushes anything.
        info.motion = r->body ? Motion::Kinematic : Motion::Static;
        info.detect = r->body ? r->body->comp->DetectCollisions() : true;
    }
    return info;
}

// Skips triggers, bodies without colliders, one ignored body, and layers outside the mask.
struct RayFilter {
    uint32_t mask = PhysicsWorld::AllLayers;
    const BodyRec* ignore = nullptr;

    bool Accept(const btCollisionObject* o) const {
        if (o->getUserIndex() == kBodyObject) {
            auto* b = static_cast<const BodyRec*>(o->getUserPointer());
            return b != ignore && !b->noShape && ((mask >> b->layer) & 1u);
        }
        if (o->getUserIndex() == kColliderObject) {
            auto* r = static_cast<const ColliderRec*>(o->getUserPointer());
            return !r->trigger && (!ignore || r->body != ignore) && ((mask >> r->layer) & 1u);
        }
        return false;
    }
};

int ChildOf(const btCollisionWorld::LocalRayResult& r) {
    return r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
}

struct ClosestRay : btCollisionWorld::RayResultCallback {
    RayFilter filter;
    btVector3 normal{0, 1, 0};
    int child = -1;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        child = ChildOf(r);
        return r.m_hitFraction;
    }
};

struct AllRays : btCollisionWorld::RayResultCallback {
    RayFilter filter;
    const WorldImpl* world = nullptr;
    std::vector<HitScratch>* out = nullptr;
    btVector3 from, to;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        m_collisionObject = r.m_collisionObject;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        Collider* c = world->ColliderFor(r.m_collisionObject, ChildOf(r));
        if (!c) return m_closestHitFraction;
        HitScratch h;
        h.hit.point = FromBt(from.lerp(to, r.m_hitFraction));
        h.hit.normal = glm::normalize(FromBt(n));
        h.hit.distance = float(r.m_hitFraction) * (to - from).length();
        h.hit.collider = c;
        h.hit.node = &c->GetNode();
        h.hit.body = c->AttachedRigidBody();
        h.order = int(out->size());
        out->push_back(h);
        return m_closestHitFraction;  // keep going: every hit counts
    }
};

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f && t.getRotation().angleShortestPath(btQuaternion::getIdentity()) < 1e-6f;
}

}  // namespace

// A body's only collider, placed off the centre of mass (or turned) in one convex shape: a box becomes
// the hull of its corners, a sphere a one-sphere multi-sphere. Null when the collider's own shape fits.
std::unique_ptr<btCollisionShape> MakeOffsetShape(const ColliderRec& r, const btTransform& pose) {
    if (IsIdentity(pose)) return nullptr;
    std::unique_ptr<btCollisionShape> out;
    if (auto* box = dynamic_cast<const btBoxShape*>(r.shape.get())) {
        // The hull's margin lies outside its points, so the corners come in by it.
        float margin = box->getMargin();
        btVector3 half = box->getHalfExtentsWithMargin() - btVector3(margin, margin, margin);
        auto hull = std::make_unique<btConvexHullShape>();
        for (int i = 0; i < 8; ++i) {
            btVector3 c(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(), i & 4 ? half.z() : -half.z());
            hull->addPoint(pose * c, false);
        }
        hull->recalcLocalAabb();
        hull->setMargin(margin);
        out = std::move(hull);
    } else if (auto* sphere = dynamic_cast<const btSphereShape*>(r.shape.get())) {
        btVector3 at = pose.getOrigin();
        btScalar radius = sphere->getRadius();
        out = std::make_unique<btMultiSphereShape>(&at, &radius, 1);
    } else {
        return nullptr;  // static-only kinds never get here
    }
    out->setUserPointer(const_cast<ColliderRec*>(&r));
    return out;
}

Motion BodyRec::GetMotion() const { return comp->IsKinematic() ? Motion::Kinematic : Motion::Dynamic; }

btTransform BodyRec::NodeToCom() const {
    return btTransform(btQuaternion::getIdentity(), ToBt(comp->CenterOfMass()));
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    ObjectInfo a = InfoOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    ObjectInfo b = InfoOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!a.detect || !b.detect || a.noShape || b.noShape) return false;
    if (a.body && a.body == b.body) return false;
    if (!((matrix[a.layer] >> b.layer) & 1u)) return false;
    if (a.trigger && b.trigger) return false;
    if (a.motion != Motion::Dynamic && b.motion != Motion::Dynamic) {
        // Nothing moves them into each other by force: only a trigger notices, and only when one of
        // the two moves at all.
        if (!a.trigger && !b.trigger) return false;
        if (a.motion == Motion::Static && b.motion == Motion::Static) return false;
    }
    return true;
}

WorldImpl::WorldImpl(PhysicsWorld& o) : owner(o) {
    std::fill(std::begin(matrix), std::end(matrix), PhysicsWorld::AllLayers);
    filter.matrix = matrix;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Static objects only move when we move them, and then their box is refreshed by hand.
    world.setForceUpdateAllAabbs(false);
    btContactSolverInfo& info = world.getSolverInfo();
    info.m_splitImpulse = 1;
    info.m_restitutionVelocityThreshold = 1.0f;  // slow touches do not bounce, so resting stays resting
    curPairs.reserve(256);
    prevPairs.reserve(256);
    events.reserve(256);
    hitScratch.reserve(64);
    hitOut.reserve(64);
}

WorldImpl::~WorldImpl() {
    // Normally every component has left already; whatever is left must leave Bullet before it goes.
    for (auto& b : bodies) UnbuildBody(*b);
    for (auto& c : colliders) DetachCollider(*c);
    for (auto& b : bodies) b->comp->rec_ = nullptr;
    for (auto& c : colliders) c->comp->rec_ = nullptr;
    for (WheelCollider* w : wheels) w->body_ = nullptr;
}

// Structure.

int WorldImpl::LayerOf(const Node& n) const {
    int layer = n.Layer();
    if (layer < 0 || layer >= PhysicsWorld::LayerCount) {
        Log::Warn("PHYS|node \"{}\" has layer {}, outside 0..31: using 0", n.Name(), layer);
        return 0;
    }
    return layer;
}

BodyRec* WorldImpl::OwnerOf(const Node& n) const {
    for (const Node* p = &n; p; p = p->Parent())
        if (RigidBody* rb = p->GetComponent<RigidBody>(); rb && rb->rec_ && rb->rec_->alive) return rb->rec_;
    return nullptr;
}

void WorldImpl::AddCollider(Collider* c) {
    auto rec = std::make_unique<ColliderRec>();
    rec->world = this;
    rec->comp = c;
    rec->id = nextColliderId++;
    c->rec_ = rec.get();
    colliders.push_back(std::move(rec));
    structureDirty = true;
}

void WorldImpl::RemoveCollider(Collider* c) {
    ColliderRec* r = c->rec_;
    if (!r) return;
    DetachCollider(*r);
    ForgetPairs(r);
    r->alive = false;
    c->rec_ = nullptr;
    auto it = std::find_if(colliders.begin(), colliders.end(), [r](const auto& p) { return p.get() == r; });
    if (it != colliders.end()) {
        deadColliders.push_back(std::move(*it));
        colliders.erase(it);
    }
    structureDirty = true;
}

void WorldImpl::AddBody(RigidBody* rb) {
    auto rec = std::make_unique<BodyRec>();
    rec->world = this;
    rec->comp = rb;
    rb->rec_ = rec.get();
    bodies.push_back(std::move(rec));
    // Colliders below it may belong to it now.
    std::vector<Collider*> below;
    rb->GetNode().GetComponentsInChildren<Collider>(below);
    for (Collider* c : below)
        if (c->rec_) c->rec_->dirty = true;
    structureDirty = true;
}

void WorldImpl::RemoveBody(RigidBody* rb) {
    BodyRec* b = rb->rec_;
    if (!b) return;
    UnbuildBody(*b);
    for (ColliderRec* r : b->colliders) {
        r->body = nullptr;
        r->childIndex = -1;
        r->dirty = true;
    }
    b->colliders.clear();
    for (WheelCollider* w : b->wheels) w->body_ = nullptr;
    b->wheels.clear();
    for (WheelCollider* w : wheels)
        if (w->groundBody_ == b) w->groundBody_ = nullptr;
    b->alive = false;
    rb->rec_ = nullptr;
    auto it = std::find_if(bodies.begin(), bodies.end(), [b](const auto& p) { return p.get() == b; });
    if (it != bodies.end()) {
        deadBodies.push_back(std::move(*it));
        bodies.erase(it);
    }
    structureDirty = true;
}

void WorldImpl::AddWheel(WheelCollider* w) {
    wheels.push_back(w);
    structureDirty = true;
}

void WorldImpl::RemoveWheel(WheelCollider* w) {
    if (w->body_) std::erase(w->body_->wheels, w);
    w->body_ = nullptr;
    std::erase(wheels, w);
    structureDirty = true;
}

void WorldImpl::DetachCollider(ColliderRec& r) {
    if (r.object) {
        world.removeCollisionObject(r.object.get());
        r.object.reset();
    }
    if (r.body) {
        BodyRec* b = r.body;
        UnbuildBody(*b);  // its compound points at this shape
        std::erase(b->colliders, &r);
        r.body = nullptr;
    }
    r.childIndex = -1;
    r.dirty = true;
    structureDirty = true;
}

void WorldImpl::ForgetPairs(const ColliderRec* r) {
    std::erase_if(prevPairs, [r](const PairRecord& p) { return p.a == r || p.b == r; });
}

void WorldImpl::Flush() {
    if (!structureDirty) return;
    structureDirty = false;
    for (auto& up : colliders) {
        ColliderRec& r = *up;
        if (!r.dirty) continue;
        DetachCollider(r);
        r.dirty = false;
        const Node& node = r.comp->GetNode();
        r.layer = LayerOf(node);
        r.nodeLayer = node.Layer();
        r.trigger = r.comp->IsTrigger();
        BodyRec* owner = OwnerOf(node);
        Collider::Kind kind = r.comp->GetKind();
        bool staticOnly = kind == Collider::Kind::Mesh || kind == Collider::Kind::Plane ||
                          kind == Collider::Kind::Terrain;
        if (owner && staticOnly) {
            if (!r.warnedStatic)
                Log::Warn("PHYS|\"{}\": mesh, plane and terrain colliders cannot move; it stays static",
                          node.Name());
            r.warnedStatic = true;
            owner = nullptr;
        }
        if (!BuildShape(r)) continue;
        if (owner) {
            r.body = owner;
            owner->colliders.push_back(&r);
            owner->needsBuild = true;
            continue;
        }
        r.object = std::make_unique<btCollisionObject>();
        r.object->setCollisionShape(r.shape.get());
        r.object->setUserPointer(&r);
        r.object->setUserIndex(kColliderObject);
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        flags |= r.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE
                           : btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        r.object->setCollisionFlags(flags);
        r.object->setActivationState(ISLAND_SLEEPING);
        PlaceStatic(r);
        world.addCollisionObject(r.object.get(), int(1u << r.layer), -1);
    }
    for (auto& b : bodies)
        if (b->needsBuild) BuildBody(*b);
    for (auto& b : bodies) b->wheels.clear();
    for (WheelCollider* w : wheels) {
        w->body_ = OwnerOf(w->GetNode());
        if (w->body_) w->body_->wheels.push_back(w);
    }
    structureDirty = false;
}

bool WorldImpl::BuildShape(ColliderRec& r) {
    r.shape.reset();
    r.mesh.reset();
    const Node& node = r.comp->GetNode();
    Vec3 scale = glm::abs(node.LossyScale());
    switch (r.comp->GetKind()) {
        case Collider::Kind::Box: {
            auto& box = static_cast<BoxCollider&>(*r.comp);
            Vec3 size = box.Size() * scale;
            if (!Finite(size) || size.x <= 0 || size.y <= 0 || size.z <= 0) {
                Log::Warn("PHYS|\"{}\": box size ({}, {}, {}) is not positive: using at least 1 cm",
                          node.Name(), size.x, size.y, size.z);
                size = Finite(size) ? glm::max(glm::abs(size), Vec3(0.01f)) : Vec3(1);
            }
            Vec3 half = size * 0.5f;
            auto shape = std::make_unique<btBoxShape>(ToBt(half));
            shape->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
            r.shape = std::move(shape);
            break;
        }
        case Collider::Kind::Sphere: {
            auto& sphere = static_cast<SphereCollider&>(*r.comp);
            float radius = sphere.Radius() * std::max({scale.x, scale.y, scale.z});
            if (!std::isfinite(radius) || radius <= 0) {
                Log::Warn("PHYS|\"{}\": sphere radius {} is not positive: using 1 cm", node.Name(), radius);
                radius = 0.01f;
            }
            r.shape = std::make_unique<btSphereShape>(radius);
            break;
        }
        case Collider::Kind::Mesh: {
            auto& mc = static_cast<MeshCollider&>(*r.comp);
            const auto& v = mc.Vertices();
            const auto& idx = mc.Indices();
            size_t tris = idx.size() / 3;
            if (tris == 0 || v.empty()) {
                Log::Warn("PHYS|\"{}\": mesh collider has no triangles", node.Name());
                return false;
            }
            // MeshCollider::SetMesh has checked the indices; Bullet reads the component's arrays.
            btIndexedMesh m;
            m.m_numTriangles = int(tris);
            m.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(idx.data());
            m.m_triangleIndexStride = 3 * sizeof(uint32_t);
            m.m_numVertices = int(v.size());
            m.m_vertexBase = reinterpret_cast<const unsigned char*>(v.data());
            m.m_vertexStride = sizeof(Vec3);
            m.m_vertexType = PHY_FLOAT;
            r.mesh = std::make_unique<btTriangleIndexVertexArray>();
            r.mesh->addIndexedMesh(m, PHY_INTEGER);
            auto shape = std::make_unique<btBvhTriangleMeshShape>(r.mesh.get(), true);
            shape->setLocalScaling(ToBt(scale));
            r.shape = std::move(shape);
            break;
        }
        case Collider::Kind::Plane:
            r.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
            break;
        case Collider::Kind::Terrain: {
            const Terrain* t = node.GetComponent<Terrain>();
            if (!t) {
                Log::Warn("PHYS|\"{}\": terrain collider without a Terrain on its node", node.Name());
                return false;
            }
            int n = t->Resolution();
            float lo = t->MinHeight(), hi = std::max(t->MaxHeight(), t->MinHeight() + 0.001f);
            auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, t->Heights().data(), lo, hi, 1, false);
            Vec3 cell = t->CellSize();
            shape->setLocalScaling(btVector3(cell.x, 1, cell.z));
            r.shape = std::move(shape);
            break;
        }
    }
    r.shape->setUserPointer(&r);
    return true;
}

void WorldImpl::PlaceStatic(ColliderRec& r) {
    const Node& node = r.comp->GetNode();
    Vec3 p = node.Position();
    Quat q = node.Rotation();
    r.placedPos = p;
    r.placedRot = q;
    btTransform t;
    switch (r.comp->GetKind()) {
        case Collider::Kind::Box:
        case Collider::Kind::Sphere:
            t = ToBt(p + q * (r.comp->Center() * node.LossyScale()), q);
            break;
        case Collider::Kind::Terrain: {
            // Bullet centres the grid on the object, halfway between its lowest and highest sample.
            const Terrain* terrain = node.GetComponent<Terrain>();
            Vec3 size = terrain->Size();
            float mid = 0.5f * (terrain->MinHeight() + std::max(terrain->MaxHeight(), terrain->MinHeight() + 0.001f));
            t = ToBt(p + Vec3(0.5f * size.x, mid, 0.5f * size.z), Identity());
            break;
        }
        default:
            t = ToBt(p, q);
            break;
    }
    r.object->setWorldTransform(t);
    r.object->setInterpolationWorldTransform(t);
    if (r.object->getBroadphaseHandle()) world.updateSingleAabb(r.object.get());
}

void WorldImpl::UnbuildBody(BodyRec& b) {
    b.needsBuild = true;
    structureDirty = true;
    for (ColliderRec* r : b.colliders)
        if (r->object) {
            world.removeCollisionObject(r->object.get());
            r->object.reset();
        }
    if (!b.body) return;
    b.keptV = b.body->getLinearVelocity();
    b.keptW = b.body->getAngularVelocity();
    world.removeRigidBody(b.body.get());
    b.body.reset();
    b.compound.reset();
    b.single.reset();
    b.children.clear();
    for (ColliderRec* r : b.colliders) r->childIndex = -1;
}

void WorldImpl::BuildBody(BodyRec& b) {
    UnbuildBody(b);
    b.needsBuild = false;
    RigidBody& rb = *b.comp;
    const Node& node = rb.GetNode();
    b.layer = LayerOf(node);
    b.nodeLayer = node.Layer();

    // Start from the physics pose when the body had one and nobody moved the node since.
    Vec3 pos = node.Position();
    Quat rot = node.Rotation();
    if (b.written && pos == b.writtenPos && rot == b.writtenRot) {
        pos = b.curPos;
        rot = b.curRot;
    }
    Quat invRot = glm::inverse(node.Rotation());
    Vec3 nodePos = node.Position();

    btTransform comInv = b.NodeToCom().inverse();
    std::vector<btTransform> poses;  // each solid collider in the body frame
    for (ColliderRec* r : b.colliders) {
        const Node& cn = r->comp->GetNode();
        Vec3 local = invRot * (cn.Position() + cn.Rotation() * (r->comp->Center() * cn.LossyScale()) - nodePos);
        btTransform rel = ToBt(local, invRot * cn.Rotation());
        if (r->trigger) {
            r->offset = rel;
            continue;
        }
        r->childIndex = int(b.children.size());
        b.children.push_back(r);
        poses.push_back(comInv * rel);
    }
    b.noShape = b.children.empty();
    btCollisionShape* shape = &placeholder;
    if (b.children.size() == 1) {
        // One collider needs no compound: Bullet's compound pairs allocate whenever they start touching
        // something, and a car meets new props all race long.
        b.single = MakeOffsetShape(*b.children[0], poses[0]);
        shape = b.single ? b.single.get() : b.children[0]->shape.get();
    } else if (!b.noShape) {
        b.compound = std::make_unique<btCompoundShape>(b.children.size() > 4);
        for (size_t i = 0; i < b.children.size(); ++i) b.compound->addChildShape(poses[i], b.children[i]->shape.get());
        shape = b.compound.get();
    }

    bool kinematic = rb.IsKinematic();
    float mass = kinematic ? 0.0f : rb.Mass();
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
        if (b.noShape)
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
        else
            shape->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform = ToBt(pos, rot) * b.NodeToCom();
    b.body = std::make_unique<btRigidBody>(ci);
    b.body->setUserPointer(&b);
    b.body->setUserIndex(kBodyObject);
    int flags = b.body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setCollisionFlags(flags);
    if (kinematic) b.body->setActivationState(DISABLE_DEACTIVATION);
    if (!rb.UseGravity()) b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    if (!kinematic) {
        b.body->setLinearVelocity(b.keptV);
        b.body->setAngularVelocity(b.keptW);
    }
    world.addRigidBody(b.body.get(), int(1u << b.layer), -1);
    ApplySettings(b);

    for (ColliderRec* r : b.colliders) {
        if (!r->trigger) continue;
        r->object = std::make_unique<btCollisionObject>();
        r->object->setCollisionShape(r->shape.get());
        r->object->setUserPointer(r);
        r->object->setUserIndex(kColliderObject);
        r->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
        r->object->setActivationState(DISABLE_DEACTIVATION);
        btTransform t = ToBt(pos, rot) * r->offset;
        r->object->setWorldTransform(t);
        world.addCollisionObject(r->object.get(), int(1u << r->layer), -1);
    }

    if (!b.written) {
        b.prevPos = b.curPos = pos;
        b.prevRot = b.curRot = rot;
        b.writtenPos = node.Position();
        b.writtenRot = node.Rotation();
        b.written = true;
    } else if (pos != b.curPos || rot != b.curRot) {
        b.prevPos = b.curPos = pos;
        b.prevRot = b.curRot = rot;
    }
}

void WorldImpl::ApplySettings(BodyRec& b) {
    if (!b.body) return;
    RigidBody& rb = *b.comp;
    btRigidBody& body = *b.body;
    // Our damping is a decay rate per second; Bullet's is the fraction lost per second.
    body.setDamping(1.0f - std::exp(-rb.LinearDamping()), 1.0f - std::exp(-rb.AngularDamping()));
    body.setSleepingThresholds(rb.SleepThreshold(), rb.SleepThreshold());
    uint32_t f = rb.Constraints();
    body.setLinearFactor(btVector3(f & FreezePositionX ? 0 : 1, f & FreezePositionY ? 0 : 1, f & FreezePositionZ ? 0 : 1));
    body.setAngularFactor(btVector3(f & FreezeRotationX ? 0 : 1, f & FreezeRotationY ? 0 : 1, f & FreezeRotationZ ? 0 : 1));
    if (rb.ContinuousCollision() && !b.noShape) {
        btVector3 lo, hi;
        b.body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 ext = (hi - lo) * 0.5f;
        float r = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
        body.setCcdMotionThreshold(r);
        body.setCcdSweptSphereRadius(0.8f * r);
    } else {
        body.setCcdMotionThreshold(0);
    }
    if (rb.UseGravity()) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(world.getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
}

void WorldImpl::RefreshFilters() {
    for (auto& b : bodies)
        if (b->body && b->body->getBroadphaseHandle()) world.refreshBroadphaseProxy(b->body.get());
    for (auto& c : colliders)
        if (c->object && c->object->getBroadphaseHandle()) world.refreshBroadphaseProxy(c->object.get());
}

void WorldImpl::Teleport(BodyRec& b, Vec3 p, Quat q) {
    btTransform t = ToBt(p, q) * b.NodeToCom();
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    b.body->activate(true);
    if (b.body->getBroadphaseHandle()) world.updateSingleAabb(b.body.get());
    b.prevPos = b.curPos = p;
    b.prevRot = b.curRot = q;
}

Collider* WorldImpl::ColliderFor(const btCollisionObject* o, int childIndex) const {
    const ColliderRec* r = RecOfObject(o, childIndex);
    return r ? r->comp : nullptr;
}

// Stepping.

void WorldImpl::SyncFromNodes(float dt) {
    (void)dt;
    for (auto& up : bodies) {
        BodyRec& b = *up;
        if (!b.body) continue;
        Node& n = b.comp->GetNode();
        if (n.Layer() != b.nodeLayer) {
            b.nodeLayer = n.Layer();
            b.layer = LayerOf(n);
            b.body->getBroadphaseHandle()->m_collisionFilterGroup = int(1u << b.layer);
            world.refreshBroadphaseProxy(b.body.get());
            b.body->activate(true);  // what held it up may be gone
        }
        Vec3 p = n.Position();
        Quat q = n.Rotation();
        if (p != b.writtenPos || q != b.writtenRot) {
            // Someone moved the node: the body goes there.
            Teleport(b, p, q);
            b.writtenPos = p;
            b.writtenRot = q;
        }
        if (b.hasMoveTarget) {
            b.hasMoveTarget = false;
            btTransform t = ToBt(b.movePos, b.moveRot) * b.NodeToCom();
            if (b.comp->IsKinematic()) {
                b.body->setWorldTransform(t);  // Bullet derives the push velocity from the move
            } else {
                Teleport(b, b.movePos, b.moveRot);
            }
        }
        if (!b.comp->IsKinematic()) {
            float maxW = b.comp->MaxAngularVelocity();
            btVector3 w = b.body->getAngularVelocity();
            if (w.length2() > maxW * maxW) b.body->setAngularVelocity(w * (maxW / w.length()));
        }
        b.v0 = b.body->getLinearVelocity();
        b.w0 = b.body->getAngularVelocity();
    }
    for (auto& up : colliders) {
        ColliderRec& r = *up;
        if (!r.object) continue;
        if (r.body) {
            if (r.body->body) {
                btTransform t = ToBt(r.body->curPos, r.body->curRot) * r.offset;
                r.object->setWorldTransform(t);
            }
            continue;
        }
        const Node& n = r.comp->GetNode();
        if (n.Layer() != r.nodeLayer) {
            r.nodeLayer = n.Layer();
            r.layer = LayerOf(n);
            r.object->getBroadphaseHandle()->m_collisionFilterGroup = int(1u << r.layer);
            world.refreshBroadphaseProxy(r.object.get());
        }
        if (n.Position() != r.placedPos || n.Rotation() != r.placedRot) PlaceStatic(r);
    }
}

void WorldImpl::StepWheels(float dt) {
    if (wheels.empty()) return;
    for (auto& b : bodies) b->groundedWheels = 0;
    for (WheelCollider* w : wheels) w->Probe(*this, dt);
    for (WheelCollider* w : wheels) w->Drive(*this, dt);
}

void WorldImpl::ReadBack() {
    for (auto& up : bodies) {
        BodyRec& b = *up;
        if (!b.body) continue;
        btTransform t = b.body->getWorldTransform() * b.NodeToCom().inverse();
        b.prevPos = b.curPos;
        b.prevRot = b.curRot;
        b.curPos = FromBt(t.getOrigin());
        b.curRot = glm::normalize(FromBt(t.getRotation()));
        if (!b.comp->IsKinematic()) {
            float maxW = b.comp->MaxAngularVelocity();
            btVector3 w = b.body->getAngularVelocity();
            if (w.length2() > maxW * maxW) b.body->setAngularVelocity(w * (maxW / w.length()));
        }
    }
}

void WorldImpl::CollectPairs() {
    curPairs.clear();
    int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        int deepest = 0;
        for (int k = 1; k < points; ++k)
            if (m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
        const btManifoldPoint& pt = m->getContactPoint(deepest);
        bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
        if (pt.getDistance() > (trigger ? 0.0f : kTouching)) continue;
        auto* ra = const_cast<ColliderRec*>(RecOfObject(o0, pt.m_index0));
        auto* rb = const_cast<ColliderRec*>(RecOfObject(o1, pt.m_index1));
        if (!ra || !rb || ra == rb) continue;
        PairRecord p;
        p.trigger = trigger;
        p.point = FromBt(pt.getPositionWorldOnB());
        Vec3 normalOnB = FromBt(pt.m_normalWorldOnB);  // from o1 towards o0
        // Impact speed from the velocities before the solver took the impact out.
        auto velocity = [](const btCollisionObject* o, const btVector3& at) {
            if (o->getUserIndex() != kBodyObject) return btVector3(0, 0, 0);
            auto* b = static_cast<const BodyRec*>(o->getUserPointer());
            btVector3 r = at - b->body->getCenterOfMassPosition();
            return b->v0 + b->w0.cross(r);
        };
        Vec3 rel = FromBt(velocity(o0, pt.getPositionWorldOnA()) - velocity(o1, pt.getPositionWorldOnB()));
        if (ra->id < rb->id) {
            p.a = ra;
            p.b = rb;
            p.normalOnB = normalOnB;
            p.relVel = rel;
        } else {
            p.a = rb;
            p.b = ra;
            p.normalOnB = -normalOnB;
            p.relVel = -rel;
        }
        p.key = (uint64_t(p.a->id) << 32) | p.b->id;
        curPairs.push_back(p);
    }
    std::sort(curPairs.begin(), curPairs.end(),
              [](const PairRecord& x, const PairRecord& y) { return x.key < y.key; });
    // Several manifolds can join the same two colliders: keep one.
    curPairs.erase(std::unique(curPairs.begin(), curPairs.end(),
                               [](const PairRecord& x, const PairRecord& y) { return x.key == y.key; }),
                   curPairs.end());

    events.clear();
    auto push = [this](Event::Type t, const PairRecord& p) {
        Event e;
        e.type = t;
        e.pair = p;
        events.push_back(e);
    };
    size_t i = 0, j = 0;
    while (i < prevPairs.size() || j < curPairs.size()) {
        if (j == curPairs.size() || (i < prevPairs.size() && prevPairs[i].key < curPairs[j].key)) {
            const PairRecord& p = prevPairs[i++];
            push(p.trigger ? Event::TriggerExit : Event::ContactEnd, p);
        } else if (i == prevPairs.size() || curPairs[j].key < prevPairs[i].key) {
            const PairRecord& p = curPairs[j++];
            push(p.trigger ? Event::TriggerEnter : Event::ContactBegin, p);
        } else {
            const PairRecord& p = curPairs[j++];
            ++i;
            push(p.trigger ? Event::TriggerStay : Event::ContactStay, p);
        }
    }
    prevPairs.swap(curPairs);
}

namespace {

template <class F>
void ForListeners(Node& node, F&& f) {
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        if (!c->ActiveAndEnabled()) continue;
        auto* l = dynamic_cast<PhysicsListener*>(c);
        if (!l) continue;
        try {
            f(*l);
        } catch (const std::exception& e) {
            Log::Error("PHYS|{}: physics callback failed: {}", node.Name(), e.what());
        } catch (...) {
            Log::Error("PHYS|{}: physics callback failed", node.Name());
        }
    }
}

// The collider's node hears it, and its body's node when that is another one.
template <class F>
void Tell(ColliderRec& r, F&& f) {
    Node& node = r.comp->GetNode();
    ForListeners(node, f);
    if (r.alive && r.body && r.body->alive) {
        Node& bodyNode = r.body->comp->GetNode();
        if (&bodyNode != &node) ForListeners(bodyNode, f);
    }
}

}  // namespace

void WorldImpl::Dispatch() {
    for (size_t k = 0; k < events.size(); ++k) {
        const Event& e = events[k];
        ColliderRec* a = e.pair.a;
        ColliderRec* b = e.pair.b;
        for (int side = 0; side < 2; ++side) {
            if (!a->alive || !b->alive) break;
            ColliderRec& self = side == 0 ? *a : *b;
            ColliderRec& other = side == 0 ? *b : *a;
            Collider& otherComp = *other.comp;
            if (e.type <= Event::TriggerExit) {
                Tell(self, [&](PhysicsListener& l) {
                    if (e.type == Event::TriggerEnter) l.OnTriggerEnter(otherComp);
                    else if (e.type == Event::TriggerStay) l.OnTriggerStay(otherComp);
                    else l.OnTriggerExit(otherComp);
                });
                continue;
            }
            Contact c;
            c.collider = self.comp;
            c.other = other.comp;
            c.otherBody = other.body && other.body->alive ? other.body->comp : nullptr;
            c.point = e.pair.point;
            c.normal = side == 0 ? e.pair.normalOnB : -e.pair.normalOnB;
            c.relativeVelocity = side == 0 ? e.pair.relVel : -e.pair.relVel;
            c.relativeSpeed = e.type == Event::ContactEnd ? 0.0f : glm::length(e.pair.relVel);
            Tell(self, [&](PhysicsListener& l) {
                if (e.type == Event::ContactBegin) l.OnContactBegin(c);
                else if (e.type == Event::ContactStay) l.OnContactStay(c);
                else l.OnContactEnd(c);
            });
        }
    }
}

void WorldImpl::WritePoses(float alpha) {
    for (auto& up : bodies) {
        BodyRec& b = *up;
        if (!b.body) continue;
        Node& n = b.comp->GetNode();
        // A node moved since our last write is left alone: the next step takes the body there.
        if (n.Position() != b.writtenPos || n.Rotation() != b.writtenRot) continue;
        Vec3 p = b.curPos;
        Quat q = b.curRot;
        if (b.comp->Interpolate() && alpha < 1) {
            p = glm::mix(b.prevPos, b.curPos, alpha);
            q = glm::slerp(b.prevRot, b.curRot, alpha);
        }
        if (p == b.writtenPos && q == b.writtenRot) continue;
        n.SetPositionAndRotation(p, q);
        b.writtenPos = n.Position();
        b.writtenRot = n.Rotation();
    }
}

// Queries.

bool WorldImpl::RayClosest(const btVector3& from, const btVector3& to, uint32_t mask, const BodyRec* ignore,
                           RayHit& hit, btCollisionObject** hitObject) {
    ClosestRay cb;
    cb.filter.mask = mask;
    cb.filter.ignore = ignore;
    world.rayTest(from, to, cb);
    if (!cb.m_collisionObject) return false;
    Collider* c = ColliderFor(cb.m_collisionObject, cb.child);
    if (!c) return false;
    hit.point = FromBt(from.lerp(to, cb.m_closestHitFraction));
    btVector3 n = cb.normal;
    hit.normal = n.length2() > 0 ? FromBt(n.normalized()) : kUp;
    hit.distance = float(cb.m_closestHitFraction) * (to - from).length();
    hit.collider = c;
    hit.node = &c->GetNode();
    const ColliderRec* r = RecOfObject(cb.m_collisionObject, cb.child);
    hit.body = r && r->body ? r->body->comp : nullptr;
    if (hitObject) *hitObject = const_cast<btCollisionObject*>(cb.m_collisionObject);
    return true;
}

void WorldImpl::RayAll(const btVector3& from, const btVector3& to, uint32_t mask, std::vector<RayHit>& out) {
    hitScratch.clear();
    AllRays cb;
    cb.filter.mask = mask;
    cb.world = this;
    cb.out = &hitScratch;
    cb.from = from;
    cb.to = to;
    world.rayTest(from, to, cb);
    // Bullet reports hits in the order it meets objects, not by distance.
    std::sort(hitScratch.begin(), hitScratch.end(), [](const HitScratch& x, const HitScratch& y) {
        return x.hit.distance < y.hit.distance || (x.hit.distance == y.hit.distance && x.order < y.order);
    });
    out.clear();
    for (const HitScratch& h : hitScratch) out.push_back(h.hit);
}

}  // namespace detail

// PhysicsWorld.

PhysicsWorld::PhysicsWorld(Engine& e) : engine_(&e) {
    static const bool routed = [] {
        btAlignedAllocSetCustom(detail::BulletAlloc, detail::BulletFree);
        gContactAddedCallback = detail::OnContactAdded;
        return true;
    }();
    (void)routed;
    impl_ = std::make_unique<detail::WorldImpl>(*this);
    // Bullet's sequential-impulse solver has one iteration count for the velocity solve, with split
    // impulses doing the position correction inside the same loop. The nearest match for "12 solver,
    // 4 velocity iterations" is therefore 12 iterations of that loop (the larger of the two counts):
    // position recovery gets its 12 passes and the velocity solve more than its 4.
    impl_->world.getSolverInfo().m_numIterations =
        std::max(1, std::max(e.physics.solverIterations, e.physics.velocityIterations));
    fixedHook_ = e.Hooks().fixedStep.size();
    e.Hooks().fixedStep.push_back([this](float dt) { OnFixedStep(dt); });
    lateHook_ = e.Hooks().lateFrame.size();
    e.Hooks().lateFrame.push_back([this] { OnLateFrame(); });
}

PhysicsWorld::~PhysicsWorld() {
    // The engine's hook lists outlive its services: leave harmless entries behind.
    auto& hooks = engine_->Hooks();
    if (fixedHook_ < hooks.fixedStep.size()) hooks.fixedStep[fixedHook_] = [](float) {};
    if (lateHook_ < hooks.lateFrame.size()) hooks.lateFrame[lateHook_] = [] {};
    impl_.reset();
}

Vec3 PhysicsWorld::Gravity() const { return detail::FromBt(impl_->world.getGravity()); }

void PhysicsWorld::SetGravity(Vec3 g) {
    if (!detail::Finite(g)) {
        Log::Warn("PHYS|gravity ({}, {}, {}) is not finite: kept", g.x, g.y, g.z);
        return;
    }
    impl_->world.setGravity(detail::ToBt(g));
    for (auto& b : impl_->bodies)
        if (b->body) impl_->ApplySettings(*b);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= LayerCount || b < 0 || b >= LayerCount) {
        Log::Warn("PHYS|layer pair ({}, {}) is outside 0..31: ignored", a, b);
        return;
    }
    uint32_t* m = impl_->matrix;
    if (ignore) {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    } else {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    }
    impl_->RefreshFilters();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a >= LayerCount || b < 0 || b >= LayerCount) return false;
    return !((impl_->matrix[a] >> b) & 1u);
}

uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
    if (layer < 0 || layer >= LayerCount) return 0;
    return impl_->matrix[layer];
}

namespace {
bool RayArgs(Vec3 origin, Vec3& dir, float& maxDistance) {
    if (!detail::Finite(origin) || !detail::Finite(dir) || std::isnan(maxDistance)) {
        Log::Warn("PHYS|ray cast with a non-finite origin, direction or distance: no hit");
        return false;
    }
    float len = glm::length(dir);
    if (len < 1e-9f) {
        Log::Warn("PHYS|ray cast without a direction: no hit");
        return false;
    }
    dir /= len;
    maxDistance = std::min(maxDistance, detail::kMaxRay);
    return maxDistance > 0;
}
}  // namespace

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 dir, float maxDistance, RayHit& hit, uint32_t layerMask) {
    if (!RayArgs(origin, dir, maxDistance)) return false;
    impl_->Flush();
    return impl_->RayClosest(detail::ToBt(origin), detail::ToBt(origin + dir * maxDistance), layerMask, nullptr,
                             hit);
}

std::span<const RayHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask) {
    RaycastAll(origin, dir, maxDistance, impl_->hitOut, layerMask);
    return impl_->hitOut;
}

void PhysicsWorld::RaycastAll(Vec3 origin, Vec3 dir, float maxDistance, std::vector<RayHit>& out,
                              uint32_t layerMask) {
    out.clear();
    if (!RayArgs(origin, dir, maxDistance)) return;
    impl_->Flush();
    impl_->RayAll(detail::ToBt(origin), detail::ToBt(origin + dir * maxDistance), layerMask, out);
}

void PhysicsWorld::Step(float dt) {
    Advance(dt);
    alpha_ = 1;
    impl_->WritePoses(1);
}

void PhysicsWorld::Advance(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) {
        Log::Warn("PHYS|step of {} s: skipped", dt);
        return;
    }
    detail::WorldImpl& w = *impl_;
    w.deadBodies.clear();
    w.deadColliders.clear();
    w.Flush();
    w.SyncFromNodes(dt);
    w.StepWheels(dt);
    w.world.stepSimulation(dt, 0, dt);  // exactly one step of dt: the engine does the fixed stepping
    w.ReadBack();
    w.CollectPairs();
    w.Dispatch();
    ++steps_;
}

void PhysicsWorld::TrackFrame() {
    // Mirrors the engine clock's accumulator: what is left of the frame's game time after its steps.
    const Time& t = engine_->time;
    if (frame_ == t.frameCount) return;
    frame_ = t.frameCount;
    stepsInFrame_ = 0;
    double fixed = t.fixedDelta;
    accumulator_ += double(t.gameDelta) - t.stepsThisFrame * fixed;
    if (accumulator_ < 0) accumulator_ = 0;
    if (accumulator_ >= fixed) accumulator_ = t.stepsThisFrame >= t.maxStepsPerFrame ? 0 : std::fmod(accumulator_, fixed);
    alpha_ = fixed > 0 ? std::clamp(accumulator_ / fixed, 0.0, 1.0) : 1.0;
}

void PhysicsWorld::OnFixedStep(float dt) {
    TrackFrame();
    Advance(dt);
    // The frame's last step puts the drawn poses in place before Update and LateUpdate read them.
    if (++stepsInFrame_ >= engine_->time.stepsThisFrame) impl_->WritePoses(float(alpha_));
}

void PhysicsWorld::OnLateFrame() {
    TrackFrame();
    if (engine_->time.stepsThisFrame == 0) impl_->WritePoses(float(alpha_));
}

size_t PhysicsWorld::BodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::ColliderCount() const { return impl_->colliders.size(); }

}  // namespace engine
