// Ray casts: nearest hit and every hit (sorted by us: Bullet reports them in the order it meets
// objects), skipping triggers and layers outside the mask.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/bullet_impl.h"

namespace engine {
namespace detail {
namespace {

constexpr float kMaxRay = 100000;
// Beyond a body's box, how far its wheels' rays may reach (mount outside the box, travel and radius).
constexpr float kWheelReach = 2;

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
        const ColliderRec* rec = RecOfObject(r.m_collisionObject, ChildOf(r));
        h.hit.body = rec && rec->body ? rec->body->comp : nullptr;
        h.order = int(out->size());
        out->push_back(h);
        return m_closestHitFraction;  // keep going: every hit counts
    }
};

}  // namespace

Collider* WorldImpl::ColliderFor(const btCollisionObject* o, int childIndex) const {
    const ColliderRec* r = RecOfObject(o, childIndex);
    return r ? r->comp : nullptr;
}

// The nearest hit of a finished ray as the engine reports it.
bool FinishRay(const WorldImpl& w, const ClosestRay& cb, const btVector3& from, const btVector3& to, RayHit& hit,
               btCollisionObject** hitObject) {
    if (!cb.m_collisionObject) return false;
    Collider* c = w.ColliderFor(cb.m_collisionObject, cb.child);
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


namespace {
struct Gather : btBroadphaseAabbCallback {
    RayFilter filter;
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (filter.Accept(o)) out->push_back(o);
        return true;
    }
};
}  // namespace

bool WorldImpl::WheelRay(const btVector3& from, const btVector3& to, uint32_t mask, const BodyRec& body,
                         RayHit& hit, btCollisionObject** hitObject) {
    if (!body.body) return RayClosest(from, to, mask, &body, hit, hitObject);
    if (candidatesBody != &body || candidatesMask != mask) {
        // The body's box grown by a wheel's reach below its mount. The smaller the box, the fewer
        // props the query meets; a ray that leaves it takes the world's walk instead.
        const btVector3 grow(kWheelReach, kWheelReach, kWheelReach);
        body.body->getAabb(candidatesLo, candidatesHi);
        candidatesLo -= grow;
        candidatesHi += grow;
        Gather g;
        g.filter.mask = mask;
        g.filter.ignore = &body;
        g.out = &wheelCandidates;
        wheelCandidates.clear();
        broadphase.aabbTest(candidatesLo, candidatesHi, g);
        candidatesBody = &body;
        candidatesMask = mask;
    }
    {
        // Every object the ray's box meets is among the candidates only if the box lies inside theirs.
        // Either way the objects are tried in the broadphase's order, so the nearest hit (and which of
        // two equally near ones) is the one the world's walk would find.
        btVector3 lo = from, hi = from;
        lo.setMin(to);
        hi.setMax(to);
        if (!(lo.x() >= candidatesLo.x() && lo.y() >= candidatesLo.y() && lo.z() >= candidatesLo.z() &&
              hi.x() <= candidatesHi.x() && hi.y() <= candidatesHi.y() && hi.z() <= candidatesHi.z()))
            return RayClosest(from, to, mask, &body, hit, hitObject);  // a wheel far from its body
    }
    ClosestRay cb;
    cb.filter.mask = mask;
    cb.filter.ignore = &body;
    btTransform a, b;
    a.setIdentity();
    a.setOrigin(from);
    b.setIdentity();
    b.setOrigin(to);
    btVector3 dir = to - from;
    btVector3 inv(dir.x() != 0 ? 1 / dir.x() : BT_LARGE_FLOAT, dir.y() != 0 ? 1 / dir.y() : BT_LARGE_FLOAT,
                  dir.z() != 0 ? 1 / dir.z() : BT_LARGE_FLOAT);
    unsigned int sign[3] = {inv[0] < 0, inv[1] < 0, inv[2] < 0};
    for (const btCollisionObject* o : wheelCandidates) {
        if (cb.m_closestHitFraction == 0) break;
        // The broadphase's own test: the ray against the object's box, as its ray walk would do.
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        btVector3 bounds[2] = {p->m_aabbMin, p->m_aabbMax};
        btScalar lambda;
        if (!btRayAabb2(from, inv, sign, bounds, lambda, 0, cb.m_closestHitFraction)) continue;
        btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(o), o->getCollisionShape(),
                                        o->getWorldTransform(), cb);
    }
    return FinishRay(*this, cb, from, to, hit, hitObject);
}

bool WorldImpl::RayClosest(const btVector3& from, const btVector3& to, uint32_t mask, const BodyRec* ignore,
                           RayHit& hit, btCollisionObject** hitObject) {
    ClosestRay cb;
    cb.filter.mask = mask;
    cb.filter.ignore = ignore;
    world.rayTest(from, to, cb);
    return FinishRay(*this, cb, from, to, hit, hitObject);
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
    return impl_->RayClosest(detail::ToBt(origin), detail::ToBt(origin + dir * maxDistance), layerMask,
                             nullptr, hit);
}

std::span<const RayHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 dir, float maxDistance,
                                                 uint32_t layerMask) {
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

}  // namespace engine
