#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {
namespace {
std::vector<Engine*>& Live() {
    static std::vector<Engine*> live;
    return live;
}

template <class F>
void Guarded(Component* c, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error("NODE|{}: {} failed: {}", c->GetNode().Name(), what, e.what());
    } catch (...) {
        Log::Error("NODE|{}: {} failed", c->GetNode().Name(), what);
    }
}

Node* FindIn(const Scene& s, std::string_view name, bool byTag) {
    // Active nodes only, depth first. One stack kept for every search (the scene lives on the main
    // thread): the lookups that run in frames, the main camera's above all, allocate nothing.
    static std::vector<Node*> stack;
    stack.clear();
    for (size_t i = s.RootCount(); i-- > 0;) stack.push_back(s.Root(i));
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!n->ActiveInHierarchy()) continue;
        if ((byTag ? n->Tag() : n->Name()) == name) return n;
        for (size_t i = n->ChildCount(); i-- > 0;) stack.push_back(n->Child(i));
    }
    return nullptr;
}
}  // namespace

Engine::Engine() {
    Live().push_back(this);
    scenes_.push_back(std::unique_ptr<Scene>(NewScene("Start")));
    scenes_.push_back(std::unique_ptr<Scene>(NewScene("Persistent")));
    scenes_[0]->loaded_ = true;
    scenes_[1]->loaded_ = true;
    persistent_ = scenes_[1].get();
    active_ = scenes_[0].get();
}

Engine::~Engine() {
    scheduler_.KillAll();
    for (auto& s : scenes_)
        for (size_t i = 0; i < s->RootCount(); ++i) Destroy(s->Root(i));
    EndOfFrame();
    scheduler_.KillAll();
    while (!services_.empty()) services_.pop_back();  // newest first: later services may use earlier ones
    std::erase(Live(), this);
}

Engine& Engine::Current() { return *Live().back(); }
Engine* Engine::CurrentOrNull() { return Live().empty() ? nullptr : Live().back(); }

Scene* Engine::NewScene(std::string name) { return new Scene(*this, std::move(name), nextSceneHandle_++); }

Node* Engine::CreateNode(std::string name, Node* parent) {
    Scene* scene = parent ? parent->scene_ : (building_ ? building_ : active_);
    auto node = std::unique_ptr<Node>(new Node(*this, scene, std::move(name)));
    Node* raw = node.get();
    if (parent) {
        raw->parent_ = parent;
        raw->activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(std::move(node));
        if (parent->destroying_) Destroy(raw);
    } else {
        scene->roots_.push_back(std::move(node));
    }
    return raw;
}

Node* Scene::CreateNode(std::string name) {
    auto node = std::unique_ptr<Node>(new Node(*engine_, this, std::move(name)));
    Node* raw = node.get();
    roots_.push_back(std::move(node));
    return raw;
}

Node* Scene::Find(std::string_view name) const {
    for (const auto& r : roots_) {
        if (r->Name() == name) return r.get();
        if (Node* n = r->Find(name)) return n;
    }
    return nullptr;
}

void Engine::Destroy(Node* node) {
    if (!node || node->destroying_) return;
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->destroying_ = true;
        for (auto& c : n->components_) c->dying_ = true;
        for (auto& c : n->children_) stack.push_back(c.get());
    }
    destroyQueue_.emplace_back(node);
}

Node* Engine::Find(std::string_view name) const {
    for (const auto& s : scenes_)
        if (s->Loaded())
            if (Node* n = FindIn(*s, name, false)) return n;
    return nullptr;
}

Node* Engine::FindWithTag(std::string_view tag) const {
    for (const auto& s : scenes_)
        if (s->Loaded())
            if (Node* n = FindIn(*s, tag, true)) return n;
    return nullptr;
}

void Engine::MakePersistent(Node* node) {
    if (!node) return;
    while (node->parent_) node = node->parent_;  // only whole trees move
    if (node->scene_ == persistent_) return;
    auto& roots = node->scene_->roots_;
    auto it = std::find_if(roots.begin(), roots.end(), [node](const auto& p) { return p.get() == node; });
    persistent_->roots_.push_back(std::move(*it));
    roots.erase(it);
    node->SetSceneRecursive(persistent_);
}

void Engine::Register(Component* c) {
    c->slot_ = components_.size();
    components_.push_back(c);
    passesStale_ = true;
}

void Engine::SetLive(Component* c, bool live) {
    if (c->live_ == live) return;
    c->live_ = live;
    if (live) {
        ++liveCount_;
        if (!c->started_) maybeUnstarted_ = true;
        // A component that goes off stays listed until the next rebuild, so one switched on and off
        // every frame (the mirror's camera) costs no rebuild; one that was off at the last needs one.
        if (~c->idle_ & ~c->listed_ & kPassAll) {
            passesStale_ = true;
            // Switched back on during a pass, a started one still gets that pass, as when the lists
            // held everyone.
            if (c->started_ && passDepth_ > 0) relistInPass_ = true;
        }
        Guarded(c, "OnEnable", [c] { c->OnEnable(); });
    } else {
        --liveCount_;
        Guarded(c, "OnDisable", [c] { c->OnDisable(); });
    }
}

void Engine::RebuildPasses() {
    // Only live components: a race keeps thousands switched off (the menu's screens, pooled effects),
    // and a pass that looked at each of them every frame cost more than all the live ones' updates.
    // The order stays that of components_, so a component switched back on takes its old place.
    passesStale_ = false;
    for (auto& list : passes_) list.clear();
    for (Component* c : components_) {
        if (!c) continue;
        c->listed_ = 0;
        if (!c->live_) continue;
        for (int k = 0; k < 3; ++k) {
            if (c->idle_ & (1u << k)) continue;
            passes_[k].push_back(c);
            c->listed_ |= uint8_t(1u << k);
        }
    }
}

template <class F>
void Engine::Pass(int list, uint8_t kind, F&& f) {
    if (passDepth_ > 0) {
        // A nested frame: the outer pass is walking the lists, so they stay as they are.
        const size_t n = components_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c && c->live_ && c->started_ && !c->dying_ && !(c->idle_ & kind)) f(c);
        }
        return;
    }
    if (passesStale_) RebuildPasses();
    relistInPass_ = false;
    ++passDepth_;
    const auto& comps = passes_[list];
    const size_t endSlot = components_.size();  // components added during the pass wait for the next one
    for (size_t i = 0; i < comps.size();) {
        Component* c = comps[i];
        const size_t slot = c->slot_;
        if (slot >= endSlot) break;
        if (c->live_ && c->started_ && !c->dying_) f(c);
        ++i;
        if (relistInPass_) {
            // One that was off at the last rebuild came back on: the rest of the pass walks the new
            // list from where this one stands (the lists keep the components' order).
            relistInPass_ = false;
            RebuildPasses();
            i = size_t(std::upper_bound(comps.begin(), comps.end(), slot,
                                        [](size_t s, const Component* x) { return s < x->slot_; }) -
                       comps.begin());
        }
    }
    --passDepth_;
}

void Engine::StartPass() {
    // Twice a frame over every component is a walk of thousands on a stage full of props: only when
    // one may wait for its Start. Cleared first, so one made live by a Start during the walk, before
    // where the walk is, is found by the next pass.
    if (!maybeUnstarted_) return;
    maybeUnstarted_ = false;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->live_ && !c->started_ && !c->dying_) {
            c->started_ = true;
            Guarded(c, "Start", [c] { c->Start(); });
        }
    }
}

void Engine::Frame(float wallDelta) {
    int steps = time.Advance(wallDelta);
    input.NewFrame();
    StartPass();
    for (int i = 0; i < steps; ++i) {
        time.fixedTime += time.fixedDelta;
        Pass(0, kPassFixed, [](Component* c) { Guarded(c, "FixedUpdate", [c] { c->FixedUpdate(); }); });
        for (auto& hook : hooks_.fixedStep) hook(time.fixedDelta);
    }
    StartPass();
    Pass(1, kPassUpdate, [](Component* c) { Guarded(c, "Update", [c] { c->Update(); }); });
    AdvanceSceneOps();
    scheduler_.ResumePass(time.frameCount, time.realTime);
    Pass(2, kPassLate, [](Component* c) { Guarded(c, "LateUpdate", [c] { c->LateUpdate(); }); });
    for (auto& hook : hooks_.lateFrame) hook();
    EndOfFrame();
}

bool Engine::RunUntil(const std::function<bool()>& cond, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (cond()) return true;
        Frame(dt);
    }
    return cond();
}

void Engine::CallDisable(Component* c) {
    if (c->live_) {
        c->live_ = false;
        --liveCount_;
        Guarded(c, "OnDisable", [c] { c->OnDisable(); });
    }
    Guarded(c, "OnDestroy", [c] { c->OnDestroy(); });
    components_[c->slot_] = nullptr;
    compact_ = true;
    passesStale_ = true;  // the lists must not hold it past this frame
}

void Engine::DestroyNow(Node* n) {
    // Parents hear of it before their children.
    std::vector<Node*> order{n};
    for (size_t i = 0; i < order.size(); ++i)
        for (auto& c : order[i]->children_) order.push_back(c.get());
    for (Node* x : order)
        for (auto& c : x->components_) CallDisable(c.get());

    auto& owner = n->parent_ ? n->parent_->children_ : n->scene_->roots_;
    auto it = std::find_if(owner.begin(), owner.end(), [n](const auto& p) { return p.get() == n; });
    if (it != owner.end()) owner.erase(it);  // frees the whole subtree
}

void Engine::EndOfFrame() {
    // A frame run from inside a pass leaves the destroys to the outer frame, whose pass may still
    // walk the components they would free.
    if (passDepth_ > 0) return;
    while (!destroyQueue_.empty()) {
        scheduler_.KillDying();
        std::vector<Weak<Node>> batch;
        batch.swap(destroyQueue_);
        for (auto& w : batch)
            if (Node* n = w.Get()) DestroyNow(n);  // gone already when an ancestor went first
    }
    if (compact_) {
        std::erase(components_, nullptr);
        for (size_t i = 0; i < components_.size(); ++i) components_[i]->slot_ = i;
        compact_ = false;
    }
}

void Engine::RequestQuit(int exitCode) {
    quit_ = true;
    exitCode_ = exitCode;
}

// Scenes.

bool Engine::SetActiveScene(Scene* s) {
    if (!s || !s->Loaded()) return false;
    active_ = s;
    return true;
}

Scene* Engine::FindScene(std::string_view name) const {
    for (const auto& s : scenes_)
        if (s->Loaded() && s->Name() == name) return s.get();
    return nullptr;
}

Scene* Engine::SceneByHandle(int handle) const {
    for (const auto& s : scenes_)
        if (s->Handle() == handle) return s.get();
    return nullptr;
}

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    for (auto& [n, b] : builders_)
        if (n == name) {
            b = std::move(builder);
            return;
        }
    builders_.emplace_back(std::move(name), std::move(builder));
}

void Engine::RegisterScene(std::string name, std::function<void(Scene&)> build) {
    RegisterScene(std::move(name), SceneBuilder([build] {
                      return SceneStep([build](Scene& s) {
                          build(s);
                          return 1.0f;
                      });
                  }));
}

void Engine::AddSceneSource(std::function<SceneBuilder(std::string_view)> source) {
    sources_.push_back(std::move(source));
}

SceneBuilder Engine::BuilderFor(std::string_view name) const {
    for (const auto& [n, b] : builders_)
        if (n == name) return b;
    for (const auto& source : sources_)
        if (SceneBuilder b = source(name)) return b;
    return nullptr;
}

bool Engine::CanLoadScene(std::string_view name) const { return BuilderFor(name) != nullptr; }

SceneOp Engine::LoadSceneAdditive(std::string_view name) {
    auto op = std::make_shared<SceneOpState>();
    op->name = std::string(name);
    SceneBuilder builder = BuilderFor(name);
    if (!builder) {
        Log::Warn("SCENE|no scene named \"{}\"", name);
        op->failed = op->done = true;
        return SceneOp(op);
    }
    Scene* s = NewScene(op->name);
    scenes_.push_back(std::unique_ptr<Scene>(s));
    op->sceneHandle = s->Handle();
    op->step = builder();
    ops_.push_back(op);
    return SceneOp(op);
}

SceneOp Engine::UnloadScene(Scene* s) {
    auto op = std::make_shared<SceneOpState>();
    op->unload = true;
    if (!s || !s->Loaded() || s == scenes_[0].get() || s == persistent_) {
        op->failed = op->done = true;
        return SceneOp(op);
    }
    op->name = s->Name();
    op->sceneHandle = s->Handle();
    ops_.push_back(op);
    return SceneOp(op);
}

void Engine::AdvanceSceneOps() {
    for (size_t i = 0; i < ops_.size(); ++i) {
        std::shared_ptr<SceneOpState> op = ops_[i];
        Scene* s = SceneByHandle(op->sceneHandle);
        if (!s) {
            op->failed = op->done = true;
            continue;
        }
        if (op->unload) {
            if (!op->built) {
                // Roots go at the end of this frame; the scene itself the next.
                for (size_t r = 0; r < s->RootCount(); ++r) Destroy(s->Root(r));
                s->loaded_ = false;
                if (active_ == s) active_ = scenes_[0].get();
                op->built = true;
                op->progress = 0.5f;
            } else if (s->RootCount() == 0) {
                std::erase_if(scenes_, [s](const auto& p) { return p.get() == s; });
                op->progress = 1;
                op->done = true;
            }
            continue;
        }
        if (op->built) {
            s->loaded_ = true;
            op->progress = 1;
            op->done = true;
            continue;
        }
        float p = 1;
        building_ = s;
        try {
            p = op->step ? op->step(*s) : 1.0f;
        } catch (const std::exception& e) {
            Log::Error("SCENE|building \"{}\" failed: {}", op->name, e.what());
            p = 1;
        }
        building_ = nullptr;
        if (p < 0) {
            // The builder gave up (a damaged file): what it made goes, and the load fails.
            Log::Warn("SCENE|\"{}\" could not be built", op->name);
            for (size_t r = 0; r < s->RootCount(); ++r) Destroy(s->Root(r));
            op->unload = true;
            op->built = true;
            op->failed = true;
            continue;
        }
        op->progress = 0.9f * std::clamp(p, 0.0f, 1.0f);
        if (p >= 1) op->built = true;
    }
    std::erase_if(ops_, [](const auto& op) { return op->done; });
}

}  // namespace engine
