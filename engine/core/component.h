// The base of everything that lives on a node. The engine calls, in this order over a component's
// life: Awake at creation, OnEnable, Start before its first step or frame, then each frame
// FixedUpdate (per fixed step), Update, LateUpdate (after all updates), and OnDisable / OnDestroy.
#pragma once

#include <cstdint>

#include "engine/core/lifetime.h"
#include "engine/core/routine.h"

namespace engine {

class Engine;
class Node;

class Component : public Lifetime {
public:
    virtual ~Component() = default;

    Node& GetNode() const { return *node_; }
    Engine& GetEngine() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled and its node active in the hierarchy, and not being destroyed.
    bool ActiveAndEnabled() const { return live_; }
    RoutineRef StartRoutine(Routine r);

protected:
    Component() = default;
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    // The base versions tell the engine this component has none of its own, so the frame's passes
    // leave it out from then on: a stage holds thousands of props that never update.
    virtual void FixedUpdate();
    virtual void Update();
    virtual void LateUpdate();
    virtual void OnDestroy() {}

private:
    friend class Engine;
    friend class Node;
    Node* node_ = nullptr;
    size_t slot_ = 0;       // index in the engine's component list
    bool enabled_ = true;
    bool live_ = false;     // OnEnable has run and OnDisable has not
    bool started_ = false;
    bool dying_ = false;
    uint8_t idle_ = 0;      // passes it has no method for (Engine::PassKind bits)
    uint8_t listed_ = 0;    // passes whose list holds it since their last rebuild (the same bits)
    void MarkIdle(uint8_t kinds);
};

}  // namespace engine
