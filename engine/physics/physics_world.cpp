// The physics world: Bullet's dynamics world behind the engine's fixed step. Each step moves bodies
// their nodes were moved to, runs the wheels, steps Bullet once, reads the poses back and reports
// contacts; the nodes then show the poses interpolated between the last two steps.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/bullet_impl.h"

namespace engine {
namespace detail {
namespace {

// Bullet's own allocations go through operator new, so the engine's allocation counter sees them.
void* BulletAlloc(size_t n) {
    return ::operator new(n);
}
void BulletFree(void* p) {
    ::operator delete(p);
}

}  // namespace

MoversWorld::MoversWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                         btCollisionConfiguration* c)
    : btDiscreteDynamicsWorld(d, b, s, c) {
    // The world made its own manager; ours takes its place (the world frees only one it owns).
    if (m_ownsIslandManager) {
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
    }
    islands.world = this;
    m_islandManager = &islands;
    m_ownsIslandManager = false;
}

void MoversIslands::updateActivationState(btCollisionWorld* w, btDispatcher* d) {
    fullWalk = world->islandsStale;
    if (fullWalk) {
        world->islandsStale = false;
        btSimulationIslandManager::updateActivationState(w, d);
        return;
    }
    // Static objects keep the tags the last full walk gave them: no island, no companion.
    world->GatherMovers();
    int index = 0;
    for (btCollisionObject* o : world->movers) {
        if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
        o->setCompanionId(-1);
        o->setHitFraction(1);
    }
    initUnionFind(index);
    findUnions(d, w);
}

void MoversIslands::storeIslandActivationState(btCollisionWorld* w) {
    if (fullWalk) {
        btSimulationIslandManager::storeIslandActivationState(w);
        return;
    }
    int index = 0;
    for (btCollisionObject* o : world->movers) {
        if (!o->isStaticOrKinematicObject()) {
            o->setIslandTag(getUnionFind().find(index));
            getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();  // its place in the world's list
            o->setCompanionId(-1);
            ++index;
        } else {
            o->setIslandTag(-1);
            o->setCompanionId(-2);
        }
    }
}

void MoversWorld::GatherMovers() {
    if (!moversStale) return;
    moversStale = false;
    movers.clear();
    if (!bodies) return;
    for (const auto& b : *bodies) {
        if (!b->body) continue;
        movers.push_back(b->body.get());
        for (const ColliderRec* r : b->colliders)
            if (r->object) movers.push_back(r->object.get());
    }
    // Few, and nearly in order already: an insertion sort by the world's index.
    for (size_t i = 1; i < movers.size(); ++i)
        for (size_t j = i; j > 0 && movers[j - 1]->getWorldArrayIndex() > movers[j]->getWorldArrayIndex(); --j)
            std::swap(movers[j - 1], movers[j]);
}

void MoversWorld::updateAabbs() {
    if (getForceUpdateAllAabbs()) {
        btDiscreteDynamicsWorld::updateAabbs();  // asked to refresh static ones as well
        return;
    }
    GatherMovers();
    for (btCollisionObject* o : movers)
        if (o->isActive()) updateSingleAabb(o);
}

void MoversWorld::saveKinematicState(btScalar timeStep) {
    if (!bodies) return;
    for (const auto& b : *bodies) {
        btRigidBody* body = b->body.get();
        if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(timeStep);  // its velocity for the solver, from how it was moved
    }
}

WorldImpl::WorldImpl(PhysicsWorld& o) : owner(o) {
    world.bodies = &bodies;
    world.movers.reserve(256);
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
    // A body's triggers follow it.
    for (auto& up : bodies) {
        BodyRec& b = *up;
        if (!b.body) continue;
        for (ColliderRec* r : b.colliders)
            if (r->object) r->object->setWorldTransform(ToBt(b.curPos, b.curRot) * r->offset);
    }
    // Static objects follow their nodes, which every one watches: when none of those moved since the
    // last look, a stage's thousands of props need no visit at all.
    uint64_t changes = owner.GetEngine().WatchedChanges();
    if (changes == staticSeen) return;
    staticSeen = changes;
    for (auto& up : colliders) {
        ColliderRec& r = *up;
        if (!r.object || r.body) continue;
        const Node& n = r.comp->GetNode();
        if (n.Layer() != r.nodeLayer) {
            r.nodeLayer = n.Layer();
            r.layer = LayerOf(n);
            r.object->getBroadphaseHandle()->m_collisionFilterGroup = int(1u << r.layer);
            world.refreshBroadphaseProxy(r.object.get());
        }
        // The cached matrix is cheaper to compare than the rotation is to compose.
        if (n.LocalToWorld() != r.placedFrom) PlaceStatic(r);
    }
}

void WorldImpl::StepWheels(float dt) {
    if (wheels.empty()) return;
    for (auto& b : bodies) b->groundedWheels = 0;
    candidatesBody = nullptr;  // the bodies moved since the last step
    for (WheelCollider* w : wheels) w->Probe(*this, dt);
    candidatesBody = nullptr;
    WheelCollider::Drive(wheels, dt);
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

Vec3 PhysicsWorld::Gravity() const {
    return detail::FromBt(impl_->world.getGravity());
}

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
    // Bullet's sequential-impulse solver has one iteration count for the velocity solve, with split
    // impulses doing the position correction inside the same loop. The nearest match for "12 solver,
    // 4 velocity iterations" is therefore 12 iterations of that loop (the larger of the two counts):
    // position recovery gets its 12 passes and the velocity solve more than its 4.
    const PhysicsSettings& ps = engine_->physics;
    w.world.getSolverInfo().m_numIterations =
        std::max(1, std::max(ps.solverIterations, ps.velocityIterations));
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
    if (accumulator_ >= fixed)
        accumulator_ = t.stepsThisFrame >= t.maxStepsPerFrame ? 0 : std::fmod(accumulator_, fixed);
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

size_t PhysicsWorld::BodyCount() const {
    return impl_->bodies.size();
}
size_t PhysicsWorld::ColliderCount() const {
    return impl_->colliders.size();
}

}  // namespace engine
