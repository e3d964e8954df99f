// Building the podium arena on the ceremony's first frame: the stage's props moved aside, ground,
// fences, the arch, lamps, steps with their ramps and numbers, the crowd, confetti and the screen texts.
#include <algorithm>
#include <cmath>

#include "common/mats.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/league.h"
#include "ui/podium/podium.h"
#include "ui/podium/podium_assets.h"
#include "ui/podium/podium_crowd.h"
#include "ui/ui_kit.h"
#include "world/ground.h"
#include "world/stage_file.h"

using engine::Color;
using engine::Vec2;
using engine::Vec3;

namespace {
// How far below its top a ground slab reaches, so that over uneven ground it reads as a bank of earth
// rather than a sheet hanging in the air.
constexpr float SlabSkirt = 1.5f;
// The arena's footprint in (u, v), crowd and camera path included: stage props inside go for the
// ceremony.
constexpr float ClearU = 22, ClearVNear = -24, ClearVFar = 54;
constexpr float BigProp = 60;  // props wider than this are landscape, not clutter: they stay

// The arena's solids draw before the stage's own: they stand in front of most of the terrain, so the
// depth test spares the software rasteriser the ground beneath the mud and behind the crowd.
std::shared_ptr<engine::Material> Solid(Color c, float smooth, float metallic) {
    auto m = Mats::Make(c, smooth, metallic);
    m->renderQueue = -1;
    return m;
}
}  // namespace

void Podium::Build() {
    built = true;
    if (engine::Camera* c = engine::Camera::Main()) {
        cam = c;
        savedNear = c->nearClip;
        c->nearClip = NearClip;
    }
    along = glm::normalize(glm::cross(engine::kUp, across));
    gy = center.y;
    HideProps();
    BuildGround();
    BuildFences();
    BuildArch();
    BuildSteps();
    BuildCars();
    BuildCrowd();
    BuildConfetti();
    BuildTexts();
    if (cheer) {
        auto* s = GetNode().AddComponent<engine::AudioSource>();
        s->clip = cheer;
        s->loop = true;
        s->volume = 0.7f;
        s->spatial = false;
        s->Play();
    }
}

engine::Node* Podium::Box(const std::string& name, Vec3 size, Vec3 at, const std::shared_ptr<engine::Material>& m) {
    engine::Node* n = GetEngine().CreateNode(name);
    n->SetPositionAndRotation(at, Facing());
    n->SetLocalScale(size);
    auto* r = n->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Cube();
    r->material = m;
    built_.push_back(n);
    return n;
}

engine::Node* Podium::Label3D(const std::string& name, const std::string& text, Vec3 at, float charSize, Color c) {
    engine::Node* n = GetEngine().CreateNode(name);
    n->SetPositionAndRotation(at, Facing());
    auto* tm = n->AddComponent<engine::TextMesh>();
    tm->SetFontSize(100);
    // The character size counts tenths of the font size: 0.085 at font size 100 is 0.85 m to the em.
    tm->SetCharacterSize(charSize * 100 / 10);
    tm->SetStyle(engine::FontStyle::Bold);
    tm->SetAlignment(engine::TextAlign::MiddleCenter);
    tm->SetColor(c);
    tm->castShadows = engine::ShadowCasting::Off;
    if (textMaterial) tm->SetMaterial(textMaterial);
    tm->SetText(text);
    built_.push_back(n);
    return n;
}

bool Podium::InArena(const engine::Bounds& b) const {
    if (b.empty) return false;
    Vec3 size = b.Size();
    float r = std::max(size.x, size.z) / 2;
    if (r * 2 > BigProp) return false;
    Vec3 d = b.Center() - center;
    float u = glm::dot(d, along), v = glm::dot(d, across);
    return std::fabs(u) <= ClearU + r && v >= ClearVNear - r && v <= ClearVFar + r;
}

void Podium::HideProps() {
    engine::Engine& e = GetEngine();
    auto hide = [this](engine::Node& n) {
        n.SetActive(false);
        hiddenProps.push_back(&n);
    };
    std::vector<StageProp*> props;
    e.FindComponents<StageProp>(props, false);
    for (StageProp* p : props) {
        engine::Node& n = p->GetNode();
        if (n.ActiveInHierarchy() && InArena(p->WorldBounds())) hide(n);
    }
    // The race's start gate stands beside the route like a prop.
    if (engine::Node* gate = e.Find("StartLine")) {
        std::vector<engine::MeshRenderer*> rs;
        gate->GetComponentsInChildren<engine::MeshRenderer>(rs, false);
        engine::Bounds b;
        for (engine::MeshRenderer* r : rs) b.Encapsulate(r->WorldBounds());
        if (InArena(b)) hide(*gate);
    }
}

void Podium::BuildGround() {
    auto mud = Solid({0.27f, 0.2f, 0.15f, 1}, 0, 0);
    auto road = Solid({0.13f, 0.13f, 0.15f, 1}, 0.1f, 0);
    auto wet = Solid({0.2f, 0.15f, 0.11f, 1}, 0, 0);
    auto edge = Mats::Unlit({0.95f, 0.95f, 0.92f, 1}, nullptr);
    auto dash = Mats::Unlit({1, 0.6f, 0.2f, 1}, nullptr);
    // Each slab keeps its top where the arena wants it and reaches down into the ground.
    auto slab = [this](const char* name, Vec3 size, Vec2 uv, float top, const std::shared_ptr<engine::Material>& m) {
        engine::Node* n = Box(name, {size.x, size.y + SlabSkirt, size.z}, W(uv.x, uv.y, top - (size.y + SlabSkirt) / 2), m);
        n->GetComponent<engine::MeshRenderer>()->castShadows = engine::ShadowCasting::Off;
    };
    slab("Mud", {40, 0.06f, 34}, {0, 2}, 0.06f, mud);
    slab("Road", {15, 0.05f, 46}, {0, 28}, 0.095f, road);
    slab("MudWet", {16, 0.04f, 9}, {0, -2}, 0.07f, wet);
    for (int s : {-1, 1}) {
        engine::Node* n = Box(s < 0 ? "RoadEdgeL" : "RoadEdgeR", {0.22f, 0.02f, 46}, W(7.2f * float(s), 28, 0.1f), edge);
        n->GetComponent<engine::MeshRenderer>()->castShadows = engine::ShadowCasting::Off;
    }
    for (int i = 0; i <= 10; ++i) {
        engine::Node* n = Box("RoadDash", {0.25f, 0.02f, 2}, W(0, 8 + 4 * float(i), 0.1f), dash);
        n->GetComponent<engine::MeshRenderer>()->castShadows = engine::ShadowCasting::Off;
    }
}

void Podium::BuildFences() {
    auto metal = Solid({0.62f, 0.64f, 0.68f, 1}, 0.5f, 0.6f);
    for (int s : {-1, 1}) {
        Vec3 p = W(FenceNear.x * float(s), FenceNear.y, 0), q = W(FenceFar.x * float(s), FenceFar.y, 0);
        Vec3 d = q - p;
        float len = glm::length(d);
        int n = int(std::ceil(len / 2.4f));
        float seg = len / float(n);
        engine::Quat turn = engine::LookRotation(d / len, engine::kUp);
        for (int k = 0; k < n; ++k) {
            float f = (float(k) + 0.5f) / float(n);
            Vec3 at = p + d * f;
            Box("Fence", {0.05f, 1.1f, 0.96f * seg}, at + engine::kUp * 0.55f, metal)->SetRotation(turn);
            Box("FenceRail", {0.09f, 0.07f, seg}, at + engine::kUp * 1.12f, metal)->SetRotation(turn);
        }
    }
}

void Podium::BuildArch() {
    auto dark = Solid({0.08f, 0.08f, 0.1f, 1}, 0.4f, 0.3f);
    Box("ArchPostL", {0.5f, 5.4f, 0.5f}, W(-6.8f, 11.5f, 2.7f), dark);
    Box("ArchPostR", {0.5f, 5.4f, 0.5f}, W(6.8f, 11.5f, 2.7f), dark);
    Box("ArchBeam", {14.6f, 1.5f, 0.5f}, W(0, 11.5f, 5.1f), dark);
    Box("ArchStripe", {14.6f, 0.12f, 0.04f}, W(0, 11.22f, 4.45f), Mats::Unlit({1, 0.55f, 0.15f, 1}, nullptr));
    Label3D("ArchTitle", "KARVELO TUNDA ZORMEK", W(0, 11.2f, 5.15f), 0.085f, {1, 1, 1, 1});
    auto lamp = Mats::Unlit({1, 0.96f, 0.82f, 1}, nullptr);
    for (float u : {-16.0f, 16.0f}) {
        Box("LightPole", {0.3f, 14, 0.3f}, W(u, 7, 7), dark);
        Box("LightHead", {2.4f, 0.9f, 0.4f}, W(u, 6.7f, 13.8f), lamp);
    }
}

void Podium::BuildSteps() {
    auto stone = Solid({0.84f, 0.82f, 0.78f, 1}, 0.08f, 0);
    for (int k = 1; k <= 3; ++k) {
        float h = StepH[size_t(k - 1)], u = StepU[size_t(k - 1)];
        Box("Step" + std::to_string(k), {4.26f, h, StepD}, W(u, PodiumV, h / 2), stone);
        // The digit keeps within its step's face: the lowest step is shorter than a full-size digit.
        Label3D("StepNumber" + std::to_string(k), std::to_string(k), W(u, -2.23f, h / 2), std::min(0.085f, 0.11f * h),
                {0.08f, 0.08f, 0.1f, 1});
        // The ramp runs from the ground behind the step up to its back edge, its face on that line.
        Vec3 low = W(u, 6.6f, 0), high = W(u, 3.2f, h);
        Vec3 run = high - low;
        float len = glm::length(run);
        engine::Quat tilt = engine::LookRotation(run / len, engine::kUp);
        Vec3 normal = tilt * engine::kUp;
        engine::Node* ramp = Box("Ramp" + std::to_string(k), {RampLen, 0.12f, len}, (low + high) * 0.5f - normal * 0.06f, stone);
        ramp->SetRotation(tilt);
    }
}

void Podium::BuildCrowd() {
    const std::vector<CrowdFigure>* kinds = crowdSet.get();
    if (!kinds || kinds->empty()) return;
    engine::Engine& e = GetEngine();
    engine::Node* root = e.CreateNode("Crowd");
    built_.push_back(root);
    Vec3 mid = W(0, 0.5f, 0);
    for (const CrowdSpot& s : PodiumCrowd::Layout(int(kinds->size()))) {
        const CrowdFigure& f = (*kinds)[size_t(s.figure)];
        Vec3 at = W(s.uv.x, s.uv.y, 0);
        // Beyond the levelled site the ground may rise or fall: stand on it where it is near.
        Vec3 hit;
        if (Ground::Find(at + engine::kUp * 3.0f, nullptr, hit) && std::fabs(hit.y - gy) < 4) at.y = hit.y;
        engine::Node* n = e.CreateNode("Fan", root);
        n->SetLocalPosition(at);
        Vec3 look = mid - at;
        look.y = 0;
        if (glm::length(look) > 1e-4f) n->SetLocalRotation(engine::LookRotation(glm::normalize(look), engine::kUp));
        n->SetLocalScale(Vec3(s.scale));
        auto* r = n->AddComponent<engine::MeshRenderer>();
        r->mesh = f.mesh;
        r->material = f.material;
        r->castShadows = engine::ShadowCasting::Off;
        auto* c = n->AddComponent<Cheer>();
        c->phase = s.phase;
        c->speed = s.speed;
        ++crowdCount;
    }
}

void Podium::BuildConfetti() {
    engine::Node* n = GetEngine().CreateNode("Confetti");
    n->SetPositionAndRotation(W(0, 3, 11), Facing());
    engine::ParticleSystemDef d;
    d.playOnAwake = false;
    d.looping = true;
    d.startLifetime = 6;
    d.startSpeed = 0;
    d.startSize = {0.16f, 0.34f};
    d.gravityModifier = 0.35f;
    d.maxParticles = 800;
    d.simulationSpace = engine::SimulationSpace::World;
    d.useUnscaledTime = true;
    engine::Gradient g;
    g.colorKeys = {{{1, 0.8f, 0.2f, 1}, 0}, {{0.9f, 0.2f, 0.2f, 1}, 0.33f}, {{0.2f, 0.7f, 1, 1}, 0.66f},
                   {{0.4f, 0.9f, 0.4f, 1}, 1}};
    d.startColor = engine::ColorRange::Along(g);
    d.startRotation = {0, 6.28f};
    d.emission.rateOverTime = 140;
    d.shape.shape = engine::EmitterShape::Box;
    d.shape.boxSize = {22, 0.5f, 14};
    d.rotationOverLifetime.enabled = true;
    d.rotationOverLifetime.angularVelocity = {-3, 3};
    d.velocityOverLifetime.enabled = true;
    d.velocityOverLifetime.x = {-0.8f, 0.8f};
    d.velocityOverLifetime.y = 0;
    d.velocityOverLifetime.z = {-0.8f, 0.8f};
    d.velocityOverLifetime.space = engine::SimulationSpace::World;
    auto* ps = n->AddComponent<engine::ParticleSystem>(d);
    ps->material = Mats::Unlit({1, 1, 1, 1}, nullptr);
    ps->castShadows = engine::ShadowCasting::Off;
    ps->receiveShadows = false;
    confetti = ps;
    built_.push_back(n);
}

void Podium::BuildTexts() {
    engine::Canvas* cv = UiKit::NewCanvas("PodiumCanvas", 90);
    canvas = cv;
    engine::Node* root = &cv->GetNode();
    built_.push_back(root);
    engine::Label* titleLabel = UiKit::Txt(root, "Title", head, 130, engine::TextAlign::MiddleCenter,
                                           {1, 0.85f, 0.35f, 1}, {0.5f, 1}, {0, -150}, {1800, 170},
                                           engine::FontStyle::BoldItalic);
    title = &titleLabel->GetNode();
    engine::Label* sub = UiKit::Txt(root, "Sub", "MADALYA TÖRENİ", 40, engine::TextAlign::MiddleCenter, {1, 1, 1, 1},
                                    {0.5f, 1}, {0, -250}, {1200, 56});
    engine::Label* skip = UiKit::Txt(root, "Skip", "Geçmek için dokun", 28, engine::TextAlign::MiddleCenter,
                                     {1, 1, 1, 0.7f}, {0.5f, 0}, {0, 50}, {900, 40}, engine::FontStyle::Regular);
    // The positions place the texts' centres, so the title pops and pulses about its middle.
    for (engine::Label* l : {titleLabel, sub, skip})
        if (auto* r = engine::UiRect::Of(&l->GetNode())) r->pivot = {0.5f, 0.5f};
    if (auto* r = engine::UiRect::Of(title.Get())) r->SetScale(0);
    int player = League::PlayerIndex();
    for (size_t p = 0; p < std::min<size_t>(3, top.size()); ++p) {
        int driver = top[p];
        std::string text = std::to_string(p + 1) + ".  " + League::NameOf(driver);
        Color c = driver == player ? UiKit::Accent : Color{1, 1, 1, 1};
        engine::Label* l = UiKit::Txt(root, "Tag" + std::to_string(p), text, 40, engine::TextAlign::MiddleCenter, c,
                                      {0.5f, 0.5f}, {0, 0}, {520, 110});
        l->GetNode().SetActive(false);
        tags[p] = &l->GetNode();
    }
}
