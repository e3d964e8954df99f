// The ceremony's life: Play, the frame-by-frame staging (cars, confetti, camera, tags, title) and the
// clean-up that hands control back.
#include "ui/podium/podium.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "ui/podium/podium_assets.h"

using engine::Vec3;

// Runs the ceremony as a component on a node of its own. Play checks the site and stores the
// inputs; the first LateUpdate builds the arena, and later ones advance t, from which the cars,
// confetti, camera, tags and title take their state. It ends through Finish, by time or by a tap,
// through Stop, or through OnDestroy when the node is removed from outside. These share the
// finished flag, so the clean-up runs once, and they work from the lists of built objects, runners
// and hidden props.
Podium* Podium::Play(Vec3 center, Vec3 across, std::vector<int> top, std::string head,
                     std::function<void()> done) {
    engine::Engine& e = engine::Engine::Current();
    engine::Node* n = e.CreateNode("Podium");
    auto* p = n->AddComponent<Podium>();
    Vec3 flat{across.x, 0, across.z};
    float len = glm::length(flat);
    // Written as a negation so that a NaN length fails too. A vertical across such as (0, 5, 0)
    // flattens to length 0 and would otherwise be divided by zero below.
    if (!(len > 1e-5f) || !std::isfinite(len)) {
        engine::Log::Warn("PODIUM|across ({}, {}, {}) has no horizontal direction: using world forward", across.x,
                          across.y, across.z);
        flat = engine::kForward;
        len = 1;
    }
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z)) {
        engine::Log::Warn("PODIUM|the site is not a finite point: the ceremony stands at the origin");
        center = Vec3(0);
    }
    p->center = center;
    p->across = flat / len;
    p->top = std::move(top);
    p->head = std::move(head);
    p->done = std::move(done);
    p->crowdSet = PodiumAssets::CrowdSet();
    p->cheer = PodiumAssets::CrowdCheer();
    p->textMaterial = PodiumAssets::TextDepthMaterial(e);
    return p;
}

// Height is measured from gy, not from center.y. With center x 100 and z 50, gy 2, along +x and
// across +z, W(3, 4, 1) is (103, 3, 54).
Vec3 Podium::W(float u, float v, float y) const {
    return Vec3(center.x, gy, center.z) + along * u + across * v + engine::kUp * y;
}

engine::Quat Podium::Facing() const { return engine::LookRotation(across, engine::kUp); }

void Podium::LateUpdate() {
    if (finished) return;
    engine::Engine& e = GetEngine();
    if (!built) {
        auto t0 = std::chrono::steady_clock::now();
        Build();
        buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        engine::Log::Info("PODIUM|arena built in {:.1f} ms: {} objects, {} spectators, {} props moved aside",
                          buildMs, built_.size(), crowdCount, hiddenProps.size());
        // The build frame ends here with t still 0, so movement starts on the next frame.
        return;
    }
    float dt = e.time.realDelta;
    t += dt;
    MoveCars();
    // Starts at 4.6 + 4.4 - 1.2 = 7.8 s, shortly before the winner stands on its step. The flag
    // makes it a single start.
    if (!confettiOn && t > ArriveStart[0] + ArriveTime - 1.2f) {
        confettiOn = true;
        if (engine::ParticleSystem* c = confetti.Get()) c->Play();
    }
    MoveCamera(dt);
    // Tags are projected through the camera, so they follow MoveCamera; the other way round they
    // would trail it by a frame.
    PlaceTags();
    if (engine::Node* n = title.Get()) {
        // The title grows from nothing at 8.0 s to full size at 8.5 s, then pulses by 4 percent.
        float pop = std::clamp((t - (ArriveStart[0] + ArriveTime - 1)) * 2, 0.0f, 1.0f);
        if (auto* r = engine::UiRect::Of(n)) r->SetScale(pop * (1 + 0.04f * std::sin(5 * t)));
    }
    // Finish destroys this node, so nothing may follow it in the frame.
    if (t >= EndTime || (t > TapAfter && Tapped())) Finish();
}

bool Podium::Tapped() const {
    return GetEngine().input.AnyPressed();
}

// A smoothstep over 16 s starts and stops the sweep gently. It runs from W(-10, -14.5, 3.2)
// through W(0, -12.5, 3.1) at 8 s to W(10, -10.5, 3).
void Podium::MoveCamera(float dt) {
    engine::Camera* c = cam.Get();
    if (!c) return;
    float x = std::clamp(t / 16, 0.0f, 1.0f);
    float q = x * x * (3 - 2 * x);
    engine::Node& n = c->GetNode();
    n.SetPosition(W(20 * q - 10, 4 * q - 14.5f, 3.2f - 0.2f * q));
    n.LookAt(W(0.3f * (20 * q - 10), 2, 1.8f), engine::kUp);
    // The cap of 1 keeps a frame longer than a third of a second from overshooting 62 degrees.
    c->fieldOfView += (62 - c->fieldOfView) * std::min(1.0f, 3 * dt);
}

void Podium::PlaceTags() {
    engine::Camera* c = cam.Get();
    engine::Canvas* cv = canvas.Get();
    if (!c || !cv) return;
    engine::Node& camNode = c->GetNode();
    engine::Vec2 size = cv->Size();
    float aspect = size.y > 0 ? size.x / size.y : 16.0f / 9.0f;
    // The clamp keeps the tangent finite and above zero, since it is a divisor below.
    float tanHalf = std::tan(glm::radians(std::clamp(c->fieldOfView, 1.0f, 179.0f)) / 2);
    for (size_t p = 0; p < tags.size(); ++p) {
        engine::Node* tag = tags[p].Get();
        if (!tag) continue;
        Vec3 local = camNode.InverseTransformPoint(tagAt[p]);
        // A tag waits for its own car, 4.8 s for third place and 9 s for first. The depth test
        // hides points behind the camera, which would project mirrored.
        bool show = t > ArriveStart[p] + ArriveTime && local.z > 0.5f;
        if (tag->ActiveSelf() != show) tag->SetActive(show);
        if (!show) continue;
        // The view's point in canvas units from the canvas's centre, which is where the tags anchor.
        float x = local.x / (local.z * tanHalf * aspect), y = local.y / (local.z * tanHalf);
        // With a 90 degree view on a 1920 by 1080 canvas, a local point (4, 1, 10) gives x 0.225
        // and y 0.1, so the offset is (216, 54).
        if (auto* r = engine::UiRect::Of(tag)) r->offset = {x * size.x / 2, y * size.y / 2};
    }
}

void Podium::Finish() {
    if (finished) return;
    // Set before the node is destroyed, so that OnDestroy finds the work done and returns.
    finished = true;
    engine::Engine& e = GetEngine();
    for (auto& w : built_)
        if (engine::Node* n = w.Get()) e.Destroy(n);
    built_.clear();
    for (Runner& r : runners)
        if (engine::Node* n = r.car.Get()) e.Destroy(n);
    runners.clear();
    for (auto& w : hiddenProps)
        if (engine::Node* n = w.Get()) n->SetActive(true);
    hiddenProps.clear();
    if (engine::Camera* c = cam.Get()) c->nearClip = savedNear;
    e.Destroy(&GetNode());
    engine::Log::Info("PODIUM|ceremony over after {:.1f} s", t);
    // The callback comes last, when the camera and props are restored. Moving it out and clearing
    // the member means it cannot be called twice.
    if (auto d = std::move(done)) {
        done = nullptr;
        d();
    }
}

void Podium::Stop() {
    if (finished) return;
    // Must come before Finish, which would otherwise call it.
    done = nullptr;
    engine::Log::Info("PODIUM|ceremony stopped after {:.1f} s", t);
    Finish();
}

void Podium::OnDestroy() {
    // Torn down from outside (a scene unload): leave the stage and the camera as they were, but the
    // game flow is not told, since whatever waited on it is going too.
    // At the engine's end everything is going at once: nothing is brought back then.
    if (finished) return;
    finished = true;
    engine::Engine& e = GetEngine();
    // Unlike in Finish, other nodes may be going down at the same moment, so those already being
    // destroyed are passed over.
    for (auto& w : built_)
        if (engine::Node* n = w.Get(); n && !n->Destroying()) e.Destroy(n);
    for (Runner& r : runners)
        if (engine::Node* n = r.car.Get(); n && !n->Destroying()) e.Destroy(n);
    for (auto& w : hiddenProps)
        if (engine::Node* n = w.Get(); n && !n->Destroying()) n->SetActive(true);
    if (engine::Camera* c = cam.Get(); c && !c->GetNode().Destroying()) c->nearClip = savedNear;
}
