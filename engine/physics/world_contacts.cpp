// Contacts and triggers: which pairs of objects may meet, the material of each new contact point, and
// the begin / stay / end events found in Bullet's manifolds after each step.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/bullet_impl.h"

namespace engine::detail {
namespace {

// Contact points closer than this count as touching; Bullet keeps points a little apart too.
constexpr float kTouching = 0.005f;

// Velocity of the object's material at world point p. The upcast gives null for anything that is
// not a rigid body, and such objects count as standing still.
btVector3 VelocityAt(const btCollisionObject* o, const btVector3& p) {
    // Bullet wants an offset from the centre of mass, not a world position, and adds the spin's
    // share, so a point far from the centre of a turning body moves faster.
    if (const btRigidBody* rb = btRigidBody::upcast(o))
        return rb->getVelocityInLocalPoint(p - rb->getCenterOfMassPosition());
    return {0, 0, 0};
}

// What the pair filter needs to know of either kind of object. The defaults describe an object
// that is neither a body nor a collider: static, on layer 0, detecting.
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

}  // namespace

// Friction and bounce of a new contact point from the two colliders' materials. Bullet keeps one
// friction per point, so the static or dynamic value is chosen by how fast the surfaces slide when the
// point is made.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                    const btCollisionObjectWrapper* w1, int, int index1) {
    // The shape leads to the collider directly where it can; otherwise the object and the child
    // index find it.
    const ColliderRec* r0 = RecOfShape(w0->getCollisionShape());
    const ColliderRec* r1 = RecOfShape(w1->getCollisionShape());
    if (!r0) r0 = RecOfObject(w0->getCollisionObject(), index0);
    if (!r1) r1 = RecOfObject(w1->getCollisionObject(), index1);
    // Without both colliders there are no materials to combine, and the point keeps the friction
    // and bounce it came with.
    if (!r0 || !r1 || !r0->comp || !r1->comp) return false;
    const PhysicsMaterial& m0 = r0->comp->Material();
    const PhysicsMaterial& m1 = r1->comp->Material();
    btVector3 rel = VelocityAt(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                    VelocityAt(w1->getCollisionObject(), cp.getPositionWorldOnB());
    const btVector3& n = cp.m_normalWorldOnB;
    // Removes the part along the normal so that only sliding remains. With rel (3, -4, 0) and n
    // (0, 1, 0) the dot is -4 and rel becomes (3, 0, 0). A straight impact, however fast, leaves
    // zero and gets static friction.
    rel -= n * rel.dot(n);
    // Compares squared lengths: 0.01 is a sliding speed of 0.1.
    bool sliding = rel.length2() > 0.01f;
    cp.m_combinedFriction =
        CombineValues(sliding ? m0.dynamicFriction : m0.staticFriction, m0.frictionCombine,
                      sliding ? m1.dynamicFriction : m1.staticFriction, m1.frictionCombine);
    cp.m_combinedRestitution =
        CombineValues(m0.bounciness, m0.bounceCombine, m1.bounciness, m1.bounceCombine);
    return true;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    ObjectInfo a = InfoOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    ObjectInfo b = InfoOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!a.detect || !b.detect || a.noShape || b.noShape) return false;
    // Parts of one body never meet each other. Colliders without a body have null here and are not
    // excluded by this test.
    if (a.body && a.body == b.body) return false;
    // Only the row of a's layer is read, so the matrix must be symmetric for the answer not to
    // depend on the order of the proxies. A row of binary 1010 lets layers 1 and 3 through.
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

// Turns the manifolds into one record per touching collider pair, sorted by key, then compares
// that list with the previous step's to fill events. Records hold raw collider pointers that are
// read again a step later, so a dead collider's record must stay in memory while prevPairs or
// events mention it.
void WorldImpl::CollectPairs() {
    curPairs.clear();
    int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // Distance is negative when the shapes overlap, so the smallest is the deepest: -0.01 wins
        // over 0.002. That single point stands for the whole manifold.
        int deepest = 0;
        for (int k = 1; k < points; ++k)
            if (m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
        const btManifoldPoint& pt = m->getContactPoint(deepest);
        bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
        // A gap of 0.003 is a touch between solid objects, but a trigger needs a distance of zero
        // or less.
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
        // Bullet may name the two objects in either order, so the lower id always becomes a.
        // Swapping also flips both vectors: the normal keeps pointing from b towards a, and relVel
        // stays a's velocity minus b's.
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
        // Ids 3 and 7 give (3 << 32) | 7 in whichever order they came. The id is widened before
        // the shift so that its bits are not lost.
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
    // Walks both sorted lists together. With previous keys 1, 4 and current keys 4, 6, key 1 ends,
    // 4 stays and 6 begins. Each size test comes before the indexing it guards.
    size_t i = 0, j = 0;
    while (i < prevPairs.size() || j < curPairs.size()) {
        if (j == curPairs.size() || (i < prevPairs.size() && prevPairs[i].key < curPairs[j].key)) {
            // The pair is gone from the current list, so the end event carries the point and
            // velocity of the last step in which it touched.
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
    // The sorted list becomes the next call's previous one. Events hold copies of the records, so
    // the swap does not disturb them.
    prevPairs.swap(curPairs);
}

namespace {

template <class F>
void ForListeners(Node& node, F&& f) {
    // The count is read again on each round because a callback may add or remove components.
    for (size_t i = 0; i < node.ComponentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        if (!c->ActiveAndEnabled()) continue;
        auto* l = dynamic_cast<PhysicsListener*>(c);
        if (!l) continue;
        // A listener that throws is logged, and the remaining ones still hear the event.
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
    // Checked after the first round of callbacks, since one of them may have destroyed the
    // collider or its body.
    if (r.alive && r.body && r.body->alive) {
        Node& bodyNode = r.body->comp->GetNode();
        if (&bodyNode != &node) ForListeners(bodyNode, f);
    }
}

}  // namespace

// Delivers the collected events in key order, each to both sides. The loop keeps a reference into
// events, so callbacks must not cause that list to be refilled.
void WorldImpl::Dispatch() {
    for (size_t k = 0; k < events.size(); ++k) {
        const Event& e = events[k];
        ColliderRec* a = e.pair.a;
        ColliderRec* b = e.pair.b;
        for (int side = 0; side < 2; ++side) {
            // Tested again for the second side, because the first side's listeners may have
            // destroyed either collider.
            if (!a->alive || !b->alive) break;
            ColliderRec& self = side == 0 ? *a : *b;
            ColliderRec& other = side == 0 ? *b : *a;
            Collider& otherComp = *other.comp;
            // Relies on the trigger types being declared up to TriggerExit and the contact types
            // after it.
            if (e.type <= Event::TriggerExit) {
                Tell(self, [&](PhysicsListener& l) {
                    if (e.type == Event::TriggerEnter)
                        l.OnTriggerEnter(otherComp);
                    else if (e.type == Event::TriggerStay)
                        l.OnTriggerStay(otherComp);
                    else
                        l.OnTriggerExit(otherComp);
                });
                continue;
            }
            Contact c;
            c.collider = self.comp;
            c.other = other.comp;
            c.otherBody = other.body && other.body->alive ? other.body->comp : nullptr;
            c.point = e.pair.point;
            // The stored normal points towards a, so negating it for b makes each listener see a
            // normal pointing towards its own collider.
            c.normal = side == 0 ? e.pair.normalOnB : -e.pair.normalOnB;
            c.relativeVelocity = side == 0 ? e.pair.relVel : -e.pair.relVel;
            c.relativeSpeed = e.type == Event::ContactEnd ? 0.0f : glm::length(e.pair.relVel);
            Tell(self, [&](PhysicsListener& l) {
                if (e.type == Event::ContactBegin)
                    l.OnContactBegin(c);
                else if (e.type == Event::ContactStay)
                    l.OnContactStay(c);
                else
                    l.OnContactEnd(c);
            });
        }
    }
}

}  // namespace engine::detail
