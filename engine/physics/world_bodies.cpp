// The world's structure: components come and go, colliders find their body, and the Bullet shapes,
// objects and bodies are (re)built from the components' settings when something changed.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/bullet_impl.h"
#include "engine/physics/terrain.h"

namespace engine::detail {
namespace {

// The smallest swept sphere worth the sweep, in metres.
constexpr float kMinSweepRadius = 0.01f;

// The offset is tested by its squared length, so 1e-12 allows one micrometre.
bool IsIdentity(const btTransform& t) {
    return t.getOrigin().length2() < 1e-12f &&
           t.getRotation().angleShortestPath(btQuaternion::getIdentity()) < 1e-6f;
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
        // With the margin taken off here and added back by the hull, the outer size stays the
        // same: a 1 m cube has margin 0.04, so its points sit at 0.46 and its surface at 0.5.
        btVector3 half = box->getHalfExtentsWithMargin() - btVector3(margin, margin, margin);
        auto hull = std::make_unique<btConvexHullShape>();
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i pick the signs, so i = 5 (binary 101) is the corner +x, -y,
            // +z.
            btVector3 c(i & 1 ? half.x() : -half.x(), i & 2 ? half.y() : -half.y(),
                        i & 4 ? half.z() : -half.z());
            // Passing false puts off the bounds update, which is then done once after the eighth
            // point.
            hull->addPoint(pose * c, false);
        }
        hull->recalcLocalAabb();
        hull->setMargin(margin);
        out = std::move(hull);
    } else if (auto* sphere = dynamic_cast<const btSphereShape*>(r.shape.get())) {
        // A sphere looks the same however it is turned, so the rotation in the pose can be
        // dropped.
        btVector3 at = pose.getOrigin();
        btScalar radius = sphere->getRadius();
        out = std::make_unique<btMultiSphereShape>(&at, &radius, 1);
    } else {
        return nullptr;  // static-only kinds never get here
    }
    out->setUserPointer(const_cast<ColliderRec*>(&r));
    return out;
}

Motion BodyRec::GetMotion() const {
    return comp->IsKinematic() ? Motion::Kinematic : Motion::Dynamic;
}

// The Bullet body's origin is the centre of mass, with axes parallel to the node's. Node pose
// times this gives the body pose, and its inverse brings node-frame offsets into the body frame:
// with the centre of mass at (0, -0.5, 0), a collider at the node's origin sits at (0, 0.5, 0).
btTransform BodyRec::NodeToCom() const {
    return btTransform(btQuaternion::getIdentity(), ToBt(comp->CenterOfMass()));
}

// Callers shift 1u by the result to make a collision group, so it has to stay within the range of
// valid layers.
int WorldImpl::LayerOf(const Node& n) const {
    int layer = n.Layer();
    if (layer < 0 || layer >= PhysicsWorld::LayerCount) {
        Log::Warn("PHYS|node \"{}\" has layer {}, outside 0..31: using 0", n.Name(), layer);
        return 0;
    }
    return layer;
}

// The nearest body wins, starting with the node itself. A rigid body without a live record is
// passed over and the climb goes on, so its colliders can fall to a body further up.
BodyRec* WorldImpl::OwnerOf(const Node& n) const {
    for (const Node* p = &n; p; p = p->Parent())
        if (RigidBody* rb = p->GetComponent<RigidBody>(); rb && rb->rec_ && rb->rec_->alive) return rb->rec_;
    return nullptr;
}

// Registers the collider without building anything; its shape waits for Flush. The component keeps
// a raw pointer to the record, which stays valid when the vector grows because the record is held
// by unique_ptr.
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
        // The record is moved to the dead list, not freed, so erasing the emptied slot leaves
        // pointers to it readable, with alive false to tell them apart.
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
    // This also catches colliders that have a nearer body of their own. That costs a rebuild but
    // does no harm, as Flush asks OwnerOf again for each one.
    rb->GetNode().GetComponentsInChildren<Collider>(below);
    for (Collider* c : below)
        if (c->rec_) c->rec_->dirty = true;
    structureDirty = true;
}

void WorldImpl::RemoveBody(RigidBody* rb) {
    BodyRec* b = rb->rec_;
    if (!b) return;
    // Has to come before the collider list is cleared, because unbuilding walks that list to take
    // the trigger objects out of the world.
    UnbuildBody(*b);
    for (ColliderRec* r : b->colliders) {
        r->body = nullptr;
        r->childIndex = -1;
        // The orphaned colliders are rebuilt by the next Flush, which gives them to a body higher
        // up or makes them static.
        r->dirty = true;
    }
    b->colliders.clear();
    for (WheelCollider* w : b->wheels) w->body_ = nullptr;
    b->wheels.clear();
    // Every wheel is searched, not just this body's, since a wheel of another vehicle may be
    // standing on it.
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
        // The world holds a plain pointer to the object, so it must be taken out before it is
        // freed.
        world.removeCollisionObject(r.object.get());
        r.object.reset();
    }
    if (r.body) {
        BodyRec* b = r.body;
        UnbuildBody(*b);  // its compound points at this shape
        // Unbuilding has marked the body for a rebuild, so the next Flush puts it together again
        // from the colliders that remain.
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

// Brings the Bullet side up to date in three passes whose order matters: colliders get shapes and
// owners and mark those owners, then marked bodies are built from their lists, then wheels look up
// their bodies. When nothing changed it returns at once.
void WorldImpl::Flush() {
    if (!structureDirty) return;
    structureDirty = false;
    for (auto& up : colliders) {
        ColliderRec& r = *up;
        if (!r.dirty) continue;
        DetachCollider(r);
        // Must follow DetachCollider, which sets the flag; the other way round, the collider would
        // be rebuilt on every pass.
        r.dirty = false;
        const Node& node = r.comp->GetNode();
        r.layer = LayerOf(node);
        // Keeps the layer as the node gave it, beside the checked one: a node on layer 40 has
        // nodeLayer 40 and layer 0.
        r.nodeLayer = node.Layer();
        r.trigger = r.comp->IsTrigger();
        BodyRec* owner = OwnerOf(node);
        Collider::Kind kind = r.comp->GetKind();
        bool staticOnly =
            kind == Collider::Kind::Mesh || kind == Collider::Kind::Plane || kind == Collider::Kind::Terrain;
        if (owner && staticOnly) {
            if (!r.warnedStatic)
                Log::Warn("PHYS|\"{}\": mesh, plane and terrain colliders cannot move; it stays static",
                          node.Name());
            r.warnedStatic = true;
            owner = nullptr;
        }
        // A collider without a usable shape stays out of the world, and as its dirty flag is
        // already cleared it is not tried again until something sets it.
        if (!BuildShape(r)) continue;
        // An owned collider gets no object here. BuildBody merges the solid ones into the body's
        // shape and gives each trigger its own object.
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
        // Bullet skips a pair when neither side is active, so a sleeping body resting on a
        // sleeping static object costs no narrow-phase work.
        r.object->setActivationState(ISLAND_SLEEPING);
        node.WatchTransform();  // tells SyncFromNodes when it must look at the static objects again
        // Placed before it is added, so its first bounds in the broadphase are already the right
        // ones.
        PlaceStatic(r);
        // The group is the layer's single bit, so layer 3 gives 8; the mask of -1 accepts every
        // group.
        world.addCollisionObject(r.object.get(), int(1u << r.layer), -1);
    }
    for (auto& b : bodies)
        if (b->needsBuild) BuildBody(*b);
    // Wheel lists are rebuilt from nothing on each pass, because a change in the tree or in the
    // bodies can give any wheel a different owner.
    for (auto& b : bodies) b->wheels.clear();
    for (WheelCollider* w : wheels) {
        w->body_ = OwnerOf(w->GetNode());
        if (w->body_) w->body_->wheels.push_back(w);
    }
    // Cleared a second time because DetachCollider and UnbuildBody set it during the passes above;
    // left set, it would make the next call repeat the work.
    structureDirty = false;
}

// Makes the shape at the node's current scale and returns false, with r.shape null, when there is
// nothing to build from. The old shape is freed first, so no object or body may still use it;
// Flush sees to that with DetachCollider.
bool WorldImpl::BuildShape(ColliderRec& r) {
    // The shape goes before the mesh, since a triangle mesh shape points into the vertex array.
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
                // A bad size is repaired per axis, so (2, 0, 1) becomes (2, 0.01, 1) and a
                // negative side loses its sign. If any part is not finite, the box becomes a 1 m
                // cube.
                size = Finite(size) ? glm::max(glm::abs(size), Vec3(0.01f)) : Vec3(1);
            }
            Vec3 half = size * 0.5f;
            auto shape = std::make_unique<btBoxShape>(ToBt(half));
            // The margin shrinks with thin boxes so that it never takes up more than a quarter of
            // the smallest half size: a plate 0.1 m thick gets 0.0125. From a half size of 0.16 m
            // up it stays at 0.04.
            shape->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
            r.shape = std::move(shape);
            break;
        }
        case Collider::Kind::Sphere: {
            auto& sphere = static_cast<SphereCollider&>(*r.comp);
            // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale
            // (1, 2, 1) gives 1.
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
            // Whole triangles count and leftover indices are ignored, so 7 indices make 2
            // triangles.
            size_t tris = idx.size() / 3;
            if (tris == 0 || v.empty()) {
                Log::Warn("PHYS|\"{}\": mesh collider has no triangles", node.Name());
                return false;
            }
            // MeshCollider::SetMesh has checked the indices; Bullet reads the component's arrays.
            btIndexedMesh m;
            m.m_numTriangles = int(tris);
            // These pointers lead straight into the component's vectors, so the vectors must not
            // be resized or moved while the shape exists.
            m.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(idx.data());
            m.m_triangleIndexStride = 3 * sizeof(uint32_t);
            m.m_numVertices = int(v.size());
            m.m_vertexBase = reinterpret_cast<const unsigned char*>(v.data());
            m.m_vertexStride = sizeof(Vec3);
            m.m_vertexType = PHY_FLOAT;
            r.mesh = std::make_unique<btTriangleIndexVertexArray>();
            r.mesh->addIndexedMesh(m, PHY_INTEGER);
            auto shape = std::make_unique<btBvhTriangleMeshShape>(r.mesh.get(), true);
            // The scale is set on the shape because the vertices are shared with the component and
            // must stay as they are.
            shape->setLocalScaling(ToBt(scale));
            r.shape = std::move(shape);
            break;
        }
        case Collider::Kind::Plane:
            // The plane passes through the node's origin with the node's up axis as its normal;
            // scale plays no part.
            r.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
            break;
        case Collider::Kind::Terrain: {
            const Terrain* t = node.GetComponent<Terrain>();
            if (!t) {
                Log::Warn("PHYS|\"{}\": terrain collider without a Terrain on its node", node.Name());
                return false;
            }
            int n = t->Resolution();
            // Flat terrain would have no height range, so at least 1 mm is kept. PlaceStatic
            // repeats the same formula to find the middle, and the two must change together.
            float lo = t->MinHeight(), hi = std::max(t->MaxHeight(), t->MinHeight() + 0.001f);
            auto shape =
                std::make_unique<btHeightfieldTerrainShape>(n, n, t->Heights().data(), lo, hi, 1, false);
            Vec3 cell = t->CellSize();
            // Samples lie one unit apart in the shape, so x and z are scaled by the cell size
            // while heights are used as they stand.
            shape->setLocalScaling(btVector3(cell.x, 1, cell.z));
            r.shape = std::move(shape);
            break;
        }
    }
    r.shape->setUserPointer(&r);
    return true;
}

// Sets a static object's pose from its node, both at first placement and for an object already in
// the world.
void WorldImpl::PlaceStatic(ColliderRec& r) {
    const Node& node = r.comp->GetNode();
    Vec3 p = node.Position();
    Quat q = node.Rotation();
    r.placedFrom = node.LocalToWorld();
    btTransform t;
    switch (r.comp->GetKind()) {
        case Collider::Kind::Box:
        case Collider::Kind::Sphere:
            // The centre offset scales and turns with the node: centre (1, 0, 0) under scale 2
            // lies 2 m along the node's own x axis.
            t = ToBt(p + q * (r.comp->Center() * node.LossyScale()), q);
            break;
        case Collider::Kind::Terrain: {
            // Bullet centres the grid on the object, halfway between its lowest and highest sample.
            const Terrain* terrain = node.GetComponent<Terrain>();
            Vec3 size = terrain->Size();
            float mid =
                0.5f * (terrain->MinHeight() + std::max(terrain->MaxHeight(), terrain->MinHeight() + 0.001f));
            // The node marks the corner of the terrain with the lowest x and z, hence the
            // half-size shift to the middle. The node's rotation is ignored, so terrain stays
            // level with the world axes.
            t = ToBt(p + Vec3(0.5f * size.x, mid, 0.5f * size.z), Identity());
            break;
        }
        default:
            t = ToBt(p, q);
            break;
    }
    r.object->setWorldTransform(t);
    r.object->setInterpolationWorldTransform(t);
    // Without a broadphase handle the object has not been added yet, and there are no bounds to
    // update.
    if (r.object->getBroadphaseHandle()) world.updateSingleAabb(r.object.get());
}

// Takes the body and its trigger objects out of the world but keeps the collider list, so that
// BuildBody can start from it. Calling it on a body that is not built is allowed.
void WorldImpl::UnbuildBody(BodyRec& b) {
    b.needsBuild = true;
    structureDirty = true;
    for (ColliderRec* r : b.colliders)
        if (r->object) {
            world.removeCollisionObject(r->object.get());
            r->object.reset();
        }
    if (!b.body) return;
    // Velocities are saved for the next build. A second call returns above, so it cannot overwrite
    // them.
    b.keptV = b.body->getLinearVelocity();
    b.keptW = b.body->getAngularVelocity();
    world.removeRigidBody(b.body.get());
    // The body goes before the shapes it points to.
    b.body.reset();
    b.compound.reset();
    b.single.reset();
    b.children.clear();
    for (ColliderRec* r : b.colliders) r->childIndex = -1;
}

void WorldImpl::BuildBody(BodyRec& b) {
    UnbuildBody(b);
    // Cleared after UnbuildBody, which has just set it.
    b.needsBuild = false;
    RigidBody& rb = *b.comp;
    const Node& node = rb.GetNode();
    b.layer = LayerOf(node);
    b.nodeLayer = node.Layer();

    // Start from the physics pose when the body had one and nobody moved the node since.
    Vec3 pos = node.Position();
    Quat rot = node.Rotation();
    // The node can show a pose other than the physics one, so a rebuild from it would shift the
    // body. An exact match with the last written pose means nobody moved the node, and the physics
    // pose is used; any difference means the node's own pose wins.
    if (b.written && pos == b.writtenPos && rot == b.writtenRot) {
        pos = b.curPos;
        rot = b.curRot;
    }
    // Collider offsets are measured from the node's pose, not from pos and rot chosen above,
    // because the collider nodes are read from the same tree. Mixing the two would move the
    // colliders within the body.
    Quat invRot = glm::inverse(node.Rotation());
    Vec3 nodePos = node.Position();

    btTransform comInv = b.NodeToCom().inverse();
    std::vector<btTransform> poses;  // each solid collider in the body frame
    for (ColliderRec* r : b.colliders) {
        const Node& cn = r->comp->GetNode();
        Vec3 local =
            invRot * (cn.Position() + cn.Rotation() * (r->comp->Center() * cn.LossyScale()) - nodePos);
        btTransform rel = ToBt(local, invRot * cn.Rotation());
        if (r->trigger) {
            // A trigger's offset is from the node, not the centre of mass, which is why its world
            // pose below leaves out NodeToCom.
            r->offset = rel;
            continue;
        }
        // The index equals the child's place in the compound, as the shapes are added in this same
        // order.
        r->childIndex = int(b.children.size());
        b.children.push_back(r);
        poses.push_back(comInv * rel);
    }
    b.noShape = b.children.empty();
    // Bullet needs some shape even for a body without solid colliders, so the placeholder stands
    // in and noShape records it.
    btCollisionShape* shape = &placeholder;
    if (b.children.size() == 1) {
        // One collider needs no compound: Bullet's compound pairs allocate whenever they start touching
        // something, and a car meets new props all race long.
        b.single = MakeOffsetShape(*b.children[0], poses[0]);
        shape = b.single ? b.single.get() : b.children[0]->shape.get();
    } else if (!b.noShape) {
        // Above four children the compound keeps a bounds tree to search; for fewer, testing each
        // child is cheap enough.
        b.compound = std::make_unique<btCompoundShape>(b.children.size() > 4);
        for (size_t i = 0; i < b.children.size(); ++i)
            b.compound->addChildShape(poses[i], b.children[i]->shape.get());
        shape = b.compound.get();
    }

    bool kinematic = rb.IsKinematic();
    // Bullet takes zero mass to mean that forces cannot move the body.
    float mass = kinematic ? 0.0f : rb.Mass();
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
        // With no real shape to derive inertia from, a tenth of the mass is used on each axis:
        // 1000 kg gives 100, so torques still have a finite effect.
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
    // A kinematic body is moved from outside and must not fall asleep.
    if (kinematic) b.body->setActivationState(DISABLE_DEACTIVATION);
    // Set before the body is added, because addRigidBody gives it the world's gravity unless this
    // flag is there.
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
        // Kinematic without contact response: the trigger follows the body and reports overlaps
        // but pushes nothing.
        r->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
        r->object->setActivationState(DISABLE_DEACTIVATION);
        btTransform t = ToBt(pos, rot) * r->offset;
        r->object->setWorldTransform(t);
        world.addCollisionObject(r->object.get(), int(1u << r->layer), -1);
    }

    // The first build records both poses, so a later build can tell whether the node was moved in
    // between.
    if (!b.written) {
        b.prevPos = b.curPos = pos;
        b.prevRot = b.curRot = rot;
        b.writtenPos = node.Position();
        b.writtenRot = node.Rotation();
        b.written = true;
    } else if (pos != b.curPos || rot != b.curRot) {
        // After a jump both poses are set alike, so nothing blends between the old place and the
        // new. When the pose is unchanged, prevPos is left alone and motion carries on smoothly.
        b.prevPos = b.curPos = pos;
        b.prevRot = b.curRot = rot;
    }
}

// Applies the settings that can change without a rebuild. An unbuilt body is skipped, as BuildBody
// calls this itself.
void WorldImpl::ApplySettings(BodyRec& b) {
    if (!b.body) return;
    RigidBody& rb = *b.comp;
    btRigidBody& body = *b.body;
    // Our damping is a decay rate per second; Bullet's is the fraction lost per second.
    body.setDamping(1.0f - std::exp(-rb.LinearDamping()), 1.0f - std::exp(-rb.AngularDamping()));
    // One setting serves both limits, in m/s for movement and rad/s for spin.
    body.setSleepingThresholds(rb.SleepThreshold(), rb.SleepThreshold());
    uint32_t f = rb.Constraints();
    // A factor of 0 cancels impulses along that world axis, and 1 lets them through.
    body.setLinearFactor(
        btVector3(f & FreezePositionX ? 0 : 1, f & FreezePositionY ? 0 : 1, f & FreezePositionZ ? 0 : 1));
    body.setAngularFactor(
        btVector3(f & FreezeRotationX ? 0 : 1, f & FreezeRotationY ? 0 : 1, f & FreezeRotationZ ? 0 : 1));
    // Bullet's continuous collision sweeps a sphere round the centre of mass, the body frame's origin,
    // so the sphere has to fit inside the shape from there. A centre of mass outside the shape (a car's
    // sits under its body box, at the height of the road) would sweep a sphere through what the body
    // never touches: that ground would stop and throw the car whenever it drove fast. Such a body gets
    // no sweep; its colliders still meet everything step by step.
    float room = 0;
    if (rb.ContinuousCollision() && !b.noShape) {
        btVector3 lo, hi;
        b.body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        // The distance from the centre of mass to the nearest side of the bounds, negative when it
        // lies outside. For a box 1 m high with the centre of mass 0.6 m below its middle, lo.y is
        // 0.1 and room is at most -0.1.
        room = std::min({-lo.x(), -lo.y(), -lo.z(), hi.x(), hi.y(), hi.z()});
        static bool told = false;  // once a run: every car is built this way
        if (room < kMinSweepRadius && !told) {
            Log::Info("PHYS|\"{}\": centre of mass outside its collider, no continuous collision",
                      rb.GetNode().Name());
            told = true;
        }
    }
    if (room >= kMinSweepRadius) {
        // Bullet sweeps when a step moves the body further than this. With room 0.5, a move over
        // 0.5 m sweeps a sphere of radius 0.4.
        body.setCcdMotionThreshold(room);
        body.setCcdSweptSphereRadius(0.8f * room);
    } else {
        // A threshold of zero turns the sweep off.
        body.setCcdMotionThreshold(0);
    }
    if (rb.UseGravity()) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(world.getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // The flag stops the world from handing out gravity but leaves what the body already has,
        // so that is zeroed too.
        body.setGravity(btVector3(0, 0, 0));
    }
}

// Refreshing a proxy drops its cached pairs and creates it again with the same group and mask, so
// the pair filter is asked afresh. Needed because pairs already accepted are not filtered again.
void WorldImpl::RefreshFilters() {
    for (auto& b : bodies)
        if (b->body && b->body->getBroadphaseHandle()) world.refreshBroadphaseProxy(b->body.get());
    for (auto& c : colliders)
        if (c->object && c->object->getBroadphaseHandle()) world.refreshBroadphaseProxy(c->object.get());
}

// Takes the node's pose, not the centre of mass, and needs a built body. Velocities are kept, and
// the body is woken so that it reacts to its new surroundings.
void WorldImpl::Teleport(BodyRec& b, Vec3 p, Quat q) {
    btTransform t = ToBt(p, q) * b.NodeToCom();
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    b.body->activate(true);
    if (b.body->getBroadphaseHandle()) world.updateSingleAabb(b.body.get());
    // Both poses are set, so the jump is not drawn as a slide from the old place.
    b.prevPos = b.curPos = p;
    b.prevRot = b.curRot = q;
}

}  // namespace engine::detail
