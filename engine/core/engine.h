// The engine's state for one run: clocks, scenes, nodes and components, routines, input, quality
// settings and the preference store. The App owns one; tests make a fresh one each. The most recently
// made engine is Current(), which the game's static facades and the routine awaiters reach.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/core/prefs.h"
#include "engine/core/quality.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace engine {

// Systems that step with the fixed clock or after the frame's updates (physics, audio, renderer),
// called in the order they were added.
struct FrameHooks {
    std::vector<std::function<void(float dt)>> fixedStep;  // after the components' FixedUpdate, per step
    std::vector<std::function<void()>> lateFrame;          // after LateUpdate, before destroyed nodes go
};

// An engine-wide system (the physics world, the audio device, the renderer's resources). One per
// engine, made on first use by Engine::Get<T>() as T(Engine&), destroyed after every node has gone,
// in reverse order of creation.
class Service {
public:
    virtual ~Service() = default;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static Engine* CurrentOrNull();

    Time time;
    QualitySettings quality;
    PhysicsSettings physics;
    Input input;
    Prefs prefs;
    bool gameAudioPaused = false;  // the audio device honours it; sources may opt out
    std::optional<FrameTiming> frameTiming;  // set by the App from its back end, when it has one

    // Nodes. A new node goes below parent, or to the root of the active scene.
    Node* CreateNode(std::string name, Node* parent = nullptr);
    // Deferred: the node and its subtree go at the end of the frame; its routines stop then.
    void Destroy(Node* node);
    // The first active node of that name in any loaded scene.
    Node* Find(std::string_view name) const;
    Node* FindWithTag(std::string_view tag) const;
    // Moves a root node to the persistent scene, which no unload touches.
    void MakePersistent(Node* node);
    template <class T>
    T* FindComponent(bool includeInactive = false) const;
    template <class T>
    void FindComponents(std::vector<T*>& out, bool includeInactive = false) const;
    size_t ComponentCount() const { return liveCount_; }
    // Grows whenever a node that asked for it (Node::WatchTransform) moves or changes its layer.
    uint64_t WatchedChanges() const { return watchedChanges_; }

    // Scenes.
    Scene& StartScene() { return *scenes_[0]; }
    Scene& PersistentScene() { return *persistent_; }
    Scene* ActiveScene() const { return active_; }
    bool SetActiveScene(Scene* s);
    Scene* FindScene(std::string_view name) const;
    Scene* SceneByHandle(int handle) const;
    size_t SceneCount() const { return scenes_.size(); }
    void RegisterScene(std::string name, SceneBuilder builder);
    // A builder that makes the whole scene in one step.
    void RegisterScene(std::string name, std::function<void(Scene&)> build);
    // Asked for a name no builder is registered under (stage files register one of these).
    void AddSceneSource(std::function<SceneBuilder(std::string_view name)> source);
    bool CanLoadScene(std::string_view name) const;
    SceneOp LoadSceneAdditive(std::string_view name);
    SceneOp UnloadScene(Scene* s);

    Scheduler& Routines() { return scheduler_; }
    FrameHooks& Hooks() { return hooks_; }

    template <class T>
    T& Get();
    template <class T>
    T* Find() const;

    // One frame: clocks, Start, fixed steps, Update, scene operations, routines, LateUpdate,
    // late-frame hook, then the deferred destroys.
    void Frame(float wallDelta);
    // Runs frames with the fast clock's or the given step until cond holds or maxFrames pass.
    bool RunUntil(const std::function<bool()>& cond, int maxFrames = 100000, float dt = 1.0f / 60);

    void RequestQuit(int exitCode = 0);
    bool QuitRequested() const { return quit_; }
    int ExitCode() const { return exitCode_; }

private:
    friend class Node;
    friend class Component;

    static constexpr uint8_t kPassFixed = 1, kPassUpdate = 2, kPassLate = 4, kPassAll = 7;
    template <class F>
    void Pass(int list, uint8_t kind, F&& f);
    void RebuildPasses();
    void StartPass();
    void AdvanceSceneOps();
    void EndOfFrame();
    void DestroyNow(Node* n);
    void CallDisable(Component* c);
    void Register(Component* c);
    void SetLive(Component* c, bool live);
    Scene* NewScene(std::string name);
    SceneBuilder BuilderFor(std::string_view name) const;

    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* persistent_ = nullptr;
    Scene* active_ = nullptr;
    Scene* building_ = nullptr;  // the scene a builder is filling
    int nextSceneHandle_ = 1;
    std::vector<std::pair<std::string, SceneBuilder>> builders_;
    std::vector<std::function<SceneBuilder(std::string_view)>> sources_;
    std::vector<std::shared_ptr<SceneOpState>> ops_;

    std::vector<Component*> components_;
    // Per pass (fixed, update, late), the live components that have a method for it, in registration
    // order; rebuilt before a pass once a component was added, went, turned out idle, or came on
    // while not listed. One that goes off stays listed (and skipped) until the next rebuild.
    std::vector<Component*> passes_[3];
    bool passesStale_ = true;
    bool relistInPass_ = false;  // a started component off at the last rebuild came on during a pass
    uint64_t watchedChanges_ = 0;
    int passDepth_ = 0;  // a frame run from inside a pass walks the full list instead
    size_t liveCount_ = 0;
    bool compact_ = false;
    bool maybeUnstarted_ = false;  // a component went live before its Start: the start pass looks
    std::vector<Weak<Node>> destroyQueue_;
    Scheduler scheduler_;
    FrameHooks hooks_;
    std::vector<std::pair<const void*, std::unique_ptr<Service>>> services_;
    bool quit_ = false;
    int exitCode_ = 0;
    Engine* previous_ = nullptr;
};

namespace detail {
template <class T>
const void* TypeKey() {
    static const char key = 0;
    return &key;
}
template <class T>
void Collect(const Node& n, std::vector<T*>& out, bool includeInactive) {
    n.GetComponentsInChildren<T>(out, includeInactive);
}
}  // namespace detail

template <class T>
T& Engine::Get() {
    static_assert(std::is_base_of_v<Service, T>);
    if (T* t = Find<T>()) return *t;
    auto made = std::make_unique<T>(*this);
    T* raw = made.get();
    services_.emplace_back(detail::TypeKey<T>(), std::move(made));
    return *raw;
}

template <class T>
T* Engine::Find() const {
    for (const auto& [key, s] : services_)
        if (key == detail::TypeKey<T>()) return static_cast<T*>(s.get());
    return nullptr;
}

template <class T>
T* Engine::FindComponent(bool includeInactive) const {
    for (const auto& s : scenes_) {
        if (!s->Loaded()) continue;
        for (size_t i = 0; i < s->RootCount(); ++i)
            if (T* t = s->Root(i)->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
void Engine::FindComponents(std::vector<T*>& out, bool includeInactive) const {
    for (const auto& s : scenes_) {
        if (!s->Loaded()) continue;
        for (size_t i = 0; i < s->RootCount(); ++i) detail::Collect<T>(*s->Root(i), out, includeInactive);
    }
}

}  // namespace engine
