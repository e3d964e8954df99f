// Scenes: the start scene, the persistent scene and stage scenes loaded and unloaded additively by
// name. A scene is made by a builder registered under its name, over one or more frames.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.h"

namespace engine {

class Engine;
class Node;
class Scene;

// One build step; returns how much of the scene is built (0..1, >= 1 ends the build; below 0 gives up,
// and the load fails with nothing left behind).
using SceneStep = std::function<float(Scene&)>;
// Makes a fresh step function for each load of the scene.
using SceneBuilder = std::function<SceneStep()>;

class Scene {
public:
    const std::string& Name() const { return name_; }
    int Handle() const { return handle_; }
    bool Loaded() const { return loaded_; }
    Engine& GetEngine() const { return *engine_; }

    Node* CreateNode(std::string name);
    size_t RootCount() const { return roots_.size(); }
    Node* Root(size_t i) const { return roots_[i].get(); }
    // The first node of that name, depth first, inactive ones included.
    Node* Find(std::string_view name) const;

private:
    friend class Engine;
    friend class Node;
    Scene(Engine& e, std::string name, int handle) : engine_(&e), name_(std::move(name)), handle_(handle) {}

    Engine* engine_;
    std::string name_;
    int handle_;
    bool loaded_ = false;
    std::vector<std::unique_ptr<Node>> roots_;
};

struct SceneOpState {
    std::string name;
    int sceneHandle = 0;
    bool unload = false;
    bool built = false;
    bool done = false;
    bool failed = false;
    float progress = 0;
    SceneStep step;
};

// A running scene load or unload. Progress runs to 0.9 while the scene is built and 1 when it is done.
class SceneOp {
public:
    SceneOp() = default;
    explicit SceneOp(std::shared_ptr<SceneOpState> s) : s_(std::move(s)) {}
    bool Valid() const { return s_ != nullptr; }
    bool Done() const { return !s_ || s_->done; }
    bool Failed() const { return !s_ || s_->failed; }
    float Progress() const { return s_ ? s_->progress : 0; }
    int SceneHandle() const { return s_ ? s_->sceneHandle : 0; }

    struct Awaiter {
        std::shared_ptr<SceneOpState> op;
        bool await_ready() const noexcept { return !op || op->done; }
        void await_suspend(Routine::Handle h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const noexcept { return {s_}; }

private:
    std::shared_ptr<SceneOpState> s_;
};

}  // namespace engine
