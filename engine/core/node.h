// A named object of the scene graph: transform, parent and children, layer, tag, active flag, and the
// components it carries. Nodes are made by the engine or a scene and destroyed through the engine
// (deferred to the end of the frame, with their whole subtree).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace engine {

class Engine;
class Scene;

class Node : public Lifetime {
public:
    ~Node();

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int Layer() const { return layer_; }
    void SetLayer(int layer);
    // Asks the engine to count this node's moves and layer changes (Engine::WatchedChanges), so a
    // system that mirrors thousands of still nodes can tell at once that none of them changed.
    void WatchTransform() const;
    Engine& GetEngine() const { return *engine_; }
    Scene* GetScene() const { return scene_; }

    // Hierarchy. SetParent(nullptr) makes the node a root of its scene; keepWorld keeps where it is.
    Node* Parent() const { return parent_; }
    size_t ChildCount() const { return children_.size(); }
    Node* Child(size_t i) const { return children_[i].get(); }
    void SetParent(Node* parent, bool keepWorld = true);
    bool IsDescendantOf(const Node* ancestor) const;
    // The first descendant of that name, depth first, inactive ones included.
    Node* Find(std::string_view name) const;

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);
    // Destroy was called on it or an ancestor; it goes at the end of the frame.
    bool Destroying() const { return destroying_; }

    // Transform: local values relative to the parent, world values in the scene.
    Vec3 LocalPosition() const { return lpos_; }
    Quat LocalRotation() const { return lrot_; }
    Vec3 LocalScale() const { return lscale_; }
    Vec3 LocalEulerAngles() const { return ToEuler(lrot_); }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalScale(Vec3 s);
    void SetLocalEulerAngles(Vec3 deg) { SetLocalRotation(FromEuler(deg)); }

    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 EulerAngles() const { return ToEuler(Rotation()); }
    Vec3 LossyScale() const;
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetEulerAngles(Vec3 deg) { SetRotation(FromEuler(deg)); }
    void SetPositionAndRotation(Vec3 p, Quat q);

    Vec3 Forward() const { return Rotation() * kForward; }
    Vec3 Right() const { return Rotation() * kRight; }
    Vec3 Up() const { return Rotation() * kUp; }
    void LookAt(Vec3 target, Vec3 up = kUp);

    const Mat4& LocalToWorld() const;
    Mat4 WorldToLocal() const;
    Vec3 TransformPoint(Vec3 p) const;
    Vec3 InverseTransformPoint(Vec3 p) const;
    Vec3 TransformDirection(Vec3 d) const { return Rotation() * d; }
    Vec3 InverseTransformDirection(Vec3 d) const { return glm::inverse(Rotation()) * d; }

    // Components.
    template <class T, class... A>
    T* AddComponent(A&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    size_t ComponentCount() const { return components_.size(); }
    Component* GetComponentAt(size_t i) const { return components_[i].get(); }

    RoutineRef StartRoutine(Routine r);

private:
    friend class Engine;
    friend class Scene;
    Node(Engine& e, Scene* scene, std::string name);

    void MarkDirty();
    void SetSceneRecursive(Scene* s);
    void UpdateActive(bool parentActive);
    Component* Attach(std::unique_ptr<Component> c);

    Engine* engine_;
    Scene* scene_;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::string name_;
    std::string tag_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
    mutable bool watched_ = false;

    // Refreshes the world values below when dirty: the same products as composing them on every call,
    // made once per change (a car's wheels and lamps ask for their parents' poses many times a step).
    void Refresh() const;

    Vec3 lpos_{0, 0, 0};
    Quat lrot_{1, 0, 0, 0};
    Vec3 lscale_{1, 1, 1};
    mutable Mat4 world_{1};
    mutable Quat wrot_{1, 0, 0, 0};
    mutable Vec3 wscale_{1, 1, 1};
    mutable Mat4 inverse_{1};
    mutable bool dirty_ = true;
    mutable bool inverseValid_ = false;
};

template <class T, class... A>
T* Node::AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(Attach(std::make_unique<T>(std::forward<A>(args)...)));
}

template <class T>
T* Node::GetComponent() const {
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
void Node::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& child : children_) child->GetComponentsInChildren<T>(out, includeInactive);
}

}  // namespace engine
