// Small builders for physics tests: static boxes, bodies, a flat or shaped terrain, a log catcher.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_listener.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/terrain.h"

namespace physics_test {

// Sets up small physics situations in an engine and gathers what comes of them. The builders
// create a node, place it in world space, even under a parent, and attach components, then hand
// back raw pointers into the engine's objects. A test next advances time in frames of 0.01 s,
// while log lines and collision callbacks collect in objects it can query afterwards.
inline engine::Node* StaticBox(engine::Engine& e, const std::string& name, engine::Vec3 pos,
                               engine::Vec3 size, engine::Node* parent = nullptr) {
    engine::Node* n = e.CreateNode(name, parent);
    n->SetPosition(pos);
    n->AddComponent<engine::BoxCollider>(size);
    return n;
}

// The rigid body is what sets this apart from a static box. Mass stays at 1 whatever the size, so
// a larger box is no heavier unless the caller says so.
inline engine::RigidBody* DynamicBox(engine::Engine& e, const std::string& name, engine::Vec3 pos,
                                     engine::Vec3 size, float mass = 1) {
    engine::Node* n = e.CreateNode(name);
    n->SetPosition(pos);
    n->AddComponent<engine::BoxCollider>(size);
    auto* rb = n->AddComponent<engine::RigidBody>();
    rb->SetMass(mass);
    return rb;
}

// A terrain with its collider; heights in metres, row by row along +z.
inline engine::Terrain* MakeTerrain(engine::Engine& e, engine::Vec3 origin, float size, float heightScale,
                                    const std::vector<float>& metres, int resolution,
                                    const std::string& name = "Terrain") {
    engine::Node* n = e.CreateNode(name);
    n->SetPosition(origin);
    auto* t = n->AddComponent<engine::Terrain>();
    // Size and heights go in before the collider is added, so the collider starts out with
    // finished terrain data.
    t->SetSize(size, size, heightScale);
    t->SetHeightsMetres(metres, resolution);
    n->AddComponent<engine::TerrainCollider>();
    return t;
}

// Each step is one frame of 0.01 s, so 300 steps cover 3 s; zero or a negative count runs nothing.
inline void Steps(engine::Engine& e, int steps) {
    for (int i = 0; i < steps; ++i) e.Frame(0.01f);
}

// Collects warning and error lines while it lives.
struct LogCatcher {
    std::vector<std::string> lines;
    int id;
    LogCatcher() {
        // The hook holds this, so the catcher must stay at one address until its destructor
        // removes the hook.
        id = engine::Log::AddHook([this](engine::LogLevel level, std::string_view line) {
            if (level != engine::LogLevel::Info) lines.emplace_back(line);
        });
    }
    ~LogCatcher() { engine::Log::RemoveHook(id); }
    // A case-sensitive substring search; an empty part matches once any line has been caught.
    bool Has(std::string_view part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Counts what a node hears.
struct EventCounter : engine::Component, engine::PhysicsListener {
    int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
    int contactBegin = 0, contactStay = 0, contactEnd = 0;
    // Null until the first trigger callback; contacts never set it, and an exit leaves it pointing
    // at the collider just left.
    engine::Collider* lastOther = nullptr;
    engine::Contact firstBegin;
    engine::Contact lastContact;

    void OnTriggerEnter(engine::Collider& o) override {
        ++triggerEnter;
        lastOther = &o;
    }
    void OnTriggerStay(engine::Collider& o) override {
        ++triggerStay;
        lastOther = &o;
    }
    void OnTriggerExit(engine::Collider& o) override {
        ++triggerExit;
        lastOther = &o;
    }
    void OnContactBegin(const engine::Contact& c) override {
        // The old count is compared, so only the first begin sees 0 and is kept; later ones change
        // lastContact alone.
        if (contactBegin++ == 0) firstBegin = c;
        lastContact = c;
    }
    void OnContactStay(const engine::Contact& c) override {
        ++contactStay;
        lastContact = c;
    }
    void OnContactEnd(const engine::Contact& c) override {
        ++contactEnd;
        lastContact = c;
    }
};

}  // namespace physics_test
