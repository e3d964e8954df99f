/*
 * Keeps the node tree, its cached world transforms and the active state of its components. Setters
 * change local values and mark the subtree dirty; the world values are worked out again only when
 * something reads them. Changes of parent or active flag run down the subtree and tell the engine
 * which components are live. Components join through Attach, and their empty default update
 * methods take them out of passes they have no use for.
 */
#include "engine/core/node.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

Node::Node(Engine& e, Scene* scene, std::string name) : engine_(&e), scene_(scene), name_(std::move(name)) {}

Node::~Node() = default;

void Node::SetParent(Node* parent, bool keepWorld) {
    if (parent == parent_) return;
    if (parent && (parent == this || parent->IsDescendantOf(this))) {
        Log::Warn("NODE|cannot parent \"{}\" below itself", name_);
        return;
    }
    // World values are read before the move because they depend on the old parent.
    Vec3 pos = Position();
    Quat rot = Rotation();
    Vec3 scale = LossyScale();

    // Take ownership away from the old place.
    std::unique_ptr<Node> self;
    // One list owns the node, either its parent's children or its scene's roots, and the search
    // relies on finding it there.
    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [this](const auto& p) { return p.get() == this; });
    self = std::move(*it);
    from.erase(it);

    parent_ = parent;
    if (parent) {
        if (parent->scene_ != scene_) SetSceneRecursive(parent->scene_);
        parent->children_.push_back(std::move(self));
    } else {
        scene_->roots_.push_back(std::move(self));
    }
    if (keepWorld) {
        Vec3 ps = parent ? parent->LossyScale() : Vec3(1);
        // The local scale is the world scale divided by the parent's: 3 under a parent of 2 gives
        // 1.5. On an axis where the parent's scale is 0, the world scale is taken as it is.
        lscale_ = Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                       ps.z != 0 ? scale.z / ps.z : scale.z);
        dirty_ = false;  // force the subtree mark below
        MarkDirty();
        SetPositionAndRotation(pos, rot);
    } else {
        dirty_ = false;
        MarkDirty();
    }
    // A node moved below a parent that is being destroyed has to go with it.
    if (parent && parent->destroying_ && !destroying_) engine_->Destroy(this);
    UpdateActive(parent ? parent->activeInHierarchy_ : true);
}

// The walk starts at the parent, so a node is not its own descendant; SetParent tests that case
// itself.
bool Node::IsDescendantOf(const Node* ancestor) const {
    for (const Node* p = parent_; p; p = p->parent_)
        if (p == ancestor) return true;
    return false;
}

// A child's whole subtree is searched before its next sibling, so a deeper match under the first
// child wins over a direct second child.
Node* Node::Find(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) return c.get();
        if (Node* n = c->Find(name)) return n;
    }
    return nullptr;
}

void Node::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    UpdateActive(parent_ ? parent_->activeInHierarchy_ : true);
}

// Stops where the effective state stays the same. Switching on a node below an inactive parent
// changes only activeSelf_, which takes effect once the parent comes on.
void Node::UpdateActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // Index loops: OnEnable may add components or children.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        engine_->SetLive(c, c->enabled_ && now && !c->dying_);
    }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateActive(now);
}

void Node::SetSceneRecursive(Scene* s) {
    scene_ = s;
    for (auto& c : children_) c->SetSceneRecursive(s);
}

void Node::MarkDirty() {
    // A dirty node's subtree is dirty already, so the walk can stop there. A watched node is counted
    // as it turns dirty: whoever watches it reads its matrix, which makes it clean again.
    if (dirty_) return;
    dirty_ = true;
    if (watched_) ++engine_->watchedChanges_;
    for (auto& c : children_) c->MarkDirty();
}

void Node::SetLayer(int layer) {
    if (layer == layer_) return;
    layer_ = layer;
    // A layer change leaves the matrices valid, so it is counted here and not through MarkDirty.
    if (watched_) ++engine_->watchedChanges_;
}

void Node::WatchTransform() const {
    watched_ = true;
    // Counted at once, so a watcher comparing counts notices a new node even if it never moves.
    ++engine_->watchedChanges_;
}

void Node::SetLocalPosition(Vec3 p) {
    lpos_ = p;
    MarkDirty();
}

void Node::SetLocalRotation(Quat q) {
    // Normalised so that the matrix made from it is a pure rotation and small errors do not build
    // up over repeated turns.
    lrot_ = glm::normalize(q);
    MarkDirty();
}

void Node::SetLocalScale(Vec3 s) {
    lscale_ = s;
    MarkDirty();
}

// Brings the cached world values up to date, parents first, going up as far as the first clean
// ancestor. A clean node therefore has only clean ancestors, which is what lets MarkDirty stop at
// a dirty node.
void Node::Refresh() const {
    if (!dirty_) return;
    Mat4 local = glm::mat4_cast(lrot_);
    // Scaling the columns applies scale before rotation; the translation then goes in the last
    // column.
    local[0] *= lscale_.x;
    local[1] *= lscale_.y;
    local[2] *= lscale_.z;
    local[3] = Vec4(lpos_, 1);
    if (parent_) {
        parent_->Refresh();
        world_ = parent_->world_ * local;
        wrot_ = parent_->wrot_ * lrot_;
        // A product per axis that ignores rotation. Under a parent scaled (2, 1, 1), a child
        // turned 90 degrees about z still reports 2 on x, though its x axis lies along the
        // parent's unscaled y.
        wscale_ = parent_->wscale_ * lscale_;
    } else {
        world_ = local;
        wrot_ = lrot_;
        wscale_ = lscale_;
    }
    // The inverse is made only when WorldToLocal asks for it, since many nodes move without
    // needing one.
    inverseValid_ = false;
    dirty_ = false;
}

const Mat4& Node::LocalToWorld() const {
    Refresh();
    return world_;
}

Mat4 Node::WorldToLocal() const {
    Refresh();
    if (!inverseValid_) {
        inverse_ = glm::inverse(world_);
        inverseValid_ = true;
    }
    return inverse_;
}

Vec3 Node::Position() const { return Vec3(LocalToWorld()[3]); }

Quat Node::Rotation() const {
    Refresh();
    return wrot_;
}

Vec3 Node::LossyScale() const {
    Refresh();
    return wscale_;
}

void Node::SetPosition(Vec3 p) {
    // Under a parent at (10, 0, 0) with scale 2, the world point (14, 0, 0) becomes the local
    // position (2, 0, 0).
    lpos_ = parent_ ? Vec3(parent_->WorldToLocal() * Vec4(p, 1)) : p;
    MarkDirty();
}

void Node::SetRotation(Quat q) {
    // World rotation is parent times local, so the parent's inverse must be multiplied from the
    // left.
    lrot_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
    MarkDirty();
}

void Node::SetPositionAndRotation(Vec3 p, Quat q) {
    SetPosition(p);
    SetRotation(q);
}

void Node::LookAt(Vec3 target, Vec3 up) {
    Vec3 d = target - Position();
    // A target closer than about 1e-6 gives no usable direction, so the node keeps its rotation.
    if (glm::dot(d, d) < 1e-12f) return;
    SetRotation(LookRotation(d, up));
}

Vec3 Node::TransformPoint(Vec3 p) const { return Vec3(LocalToWorld() * Vec4(p, 1)); }

Vec3 Node::InverseTransformPoint(Vec3 p) const { return Vec3(WorldToLocal() * Vec4(p, 1)); }

Component* Node::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // Set before Register and Awake, because a component reaches its engine and its node's
    // routines through node_.
    raw->node_ = this;
    raw->dying_ = destroying_;
    components_.push_back(std::move(c));
    engine_->Register(raw);
    try {
        raw->Awake();
    } catch (const std::exception& e) {
        // A component whose Awake threw stays attached and can still go live below.
        Log::Error("NODE|{}: Awake failed: {}", name_, e.what());
    }
    // Comes after Awake and reads the flags afresh, as Awake may have disabled the component or
    // deactivated the node.
    engine_->SetLive(raw, raw->enabled_ && activeInHierarchy_ && !raw->dying_);
    return raw;
}

// The node is passed as the owner, also for routines started through a component.
RoutineRef Node::StartRoutine(Routine r) { return engine_->Routines().Start(std::move(r), this); }

Engine& Component::GetEngine() const { return node_->GetEngine(); }

// Reached from the base update methods, which run only if a class does not override them. The
// first call sets that pass's bit and has the lists rebuilt without the component: one that
// overrides only Update ends with 1 | 4 = 5. An override must therefore not call the base version.
void Component::MarkIdle(uint8_t kinds) {
    idle_ |= kinds;
    node_->GetEngine().passesStale_ = true;
}
void Component::FixedUpdate() { MarkIdle(Engine::kPassFixed); }
void Component::Update() { MarkIdle(Engine::kPassUpdate); }
void Component::LateUpdate() { MarkIdle(Engine::kPassLate); }

void Component::SetEnabled(bool on) {
    // Remembered even while the node is inactive; UpdateActive reads it when the node comes back
    // on.
    enabled_ = on;
    GetEngine().SetLive(this, on && node_->ActiveInHierarchy() && !dying_);
}

RoutineRef Component::StartRoutine(Routine r) { return node_->StartRoutine(std::move(r)); }

}  // namespace engine
