// Building the garage hall from unit primitives and swapping the scene's lighting while it is shown.
#include "ui/garage/garage_set.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/mats.h"
#include "engine/core/engine.h"
#include "engine/render/texture_file.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/assets.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/render/texture.h"
#include "loc/loc.h"
#include "ui/ui_kit.h"

using engine::Color;
using engine::Vec3;

namespace {

// A shipped picture as a texture, or none when the file is missing or unreadable.
std::shared_ptr<engine::Texture> LoadPicture(std::string_view name, bool colour) {
    const std::string path = engine::Assets::Path(name, ".png");
    if (!std::ifstream(path, std::ios::binary)) return nullptr;
    auto t = engine::LoadPngTexture(path, true, colour);
    if (!t) engine::Log::Warn("GARAGE|{} is not a readable picture; the floor stays plain", name);
    else t->name = std::string(name);
    return t;
}

// The scene's sun: the one the render settings name, else its first directional light.
engine::Light* SceneSun(engine::Engine& e) {
    if (engine::Light* s = e.Get<engine::RenderSettings>().sun.Get()) return s;
    std::vector<engine::Light*> lights;
    e.FindComponents(lights);
    for (engine::Light* l : lights)
        if (l->type == engine::LightType::Directional) return l;
    return nullptr;
}

}  // namespace

GarageSet* GarageSet::Create() {
    engine::Node* n = engine::Engine::Current().CreateNode("GarageSet");
    n->SetPosition({0, Height, 0});
    auto* g = n->AddComponent<GarageSet>();
    g->Build();
    n->SetActive(false);
    return g;
}

engine::Node* GarageSet::Piece(const std::string& name, bool cube, Vec3 pos, Vec3 scale,
                               const std::shared_ptr<engine::Material>& m) {
    // Made bare: the hall floats far above the stage and nothing drives into it, so no piece gets a
    // collider at all.
    engine::Node* n = GetEngine().CreateNode(name, &GetNode());
    n->SetLocalPosition(pos);
    n->SetLocalScale(scale);
    auto* r = n->AddComponent<engine::MeshRenderer>();
    r->mesh = cube ? engine::Mesh::Cube() : engine::Mesh::Cylinder();
    r->material = m;
    return n;
}

engine::Node* GarageSet::Box(const std::string& name, Vec3 pos, Vec3 scale, const std::shared_ptr<engine::Material>& m) {
    return Piece(name, true, pos, scale, m);
}

engine::Node* GarageSet::Cylinder(const std::string& name, Vec3 pos, Vec3 scale,
                                  const std::shared_ptr<engine::Material>& m) {
    return Piece(name, false, pos, scale, m);
}

engine::Node* GarageSet::Spot(const std::string& name, Vec3 pos, Vec3 euler, Color color, float intensity, float range,
                              float angle) {
    engine::Node* n = GetEngine().CreateNode(name, &GetNode());
    n->SetLocalPosition(pos);
    n->SetLocalEulerAngles(euler);
    auto* l = n->AddComponent<engine::Light>();
    l->type = engine::LightType::Spot;
    l->color = color;
    l->intensity = intensity;
    l->range = range;
    l->spotAngle = angle;
    l->shadows = engine::LightShadows::None;
    return n;
}

engine::Node* GarageSet::Point(const std::string& name, Vec3 pos, Color color, float intensity, float range) {
    engine::Node* n = GetEngine().CreateNode(name, &GetNode());
    n->SetLocalPosition(pos);
    auto* l = n->AddComponent<engine::Light>();
    l->type = engine::LightType::Point;
    l->color = color;
    l->intensity = intensity;
    l->range = range;
    l->shadows = engine::LightShadows::None;
    return n;
}

std::shared_ptr<engine::Material> GarageSet::FloorMaterial() {
    auto m = Mats::Make({1, 1, 1, 1}, 0.5f, 0);
    if (auto diff = LoadPicture("Garage/floor_diff", true)) {
        m->mainTexture = diff;
        m->tiling = {7, 7};
    }
    if (auto nor = LoadPicture("Garage/floor_nor", false)) m->normalMap = nor;
    m->color = {0.55f, 0.55f, 0.58f, 1};
    return m;
}

void GarageSet::Build() {
    const Color accent = UiKit::Accent;
    auto wall = Mats::Make({0.11f, 0.12f, 0.14f, 1}, 0.25f, 0);
    auto floor = FloorMaterial();
    auto cyan = Mats::Emissive({0.1f, 0.85f, 1, 1}, 2.5f);
    auto orange = Mats::Emissive(accent, 2.5f);
    auto panel = Mats::Emissive({1, 0.97f, 0.9f, 1}, 2);
    auto turntable = Mats::Make({0.06f, 0.06f, 0.07f, 1}, 0.8f, 0.6f);
    auto tyre = Mats::Make({0.04f, 0.04f, 0.045f, 1}, 0.25f, 0);
    auto redBarrel = Mats::Make({0.65f, 0.08f, 0.06f, 1}, 0.45f, 0.3f);
    auto blueBarrel = Mats::Make({0.08f, 0.2f, 0.55f, 1}, 0.45f, 0.3f);
    auto cabinet = Mats::Make({0.7f, 0.07f, 0.05f, 1}, 0.5f, 0.4f);
    auto steel = Mats::Make({0.35f, 0.36f, 0.4f, 1}, 0.5f, 0.5f);

    Box("Floor", {0, -0.15f, 0}, {36, 0.3f, 36}, floor);
    Box("Ceiling", {0, 10.25f, 0}, {36, 0.5f, 36}, wall);
    Box("WallBack", {0, 5, -18}, {36, 10, 0.6f}, wall);
    Box("WallFront", {0, 5, 18}, {36, 10, 0.6f}, wall);
    Box("WallLeft", {-18, 5, 0}, {0.6f, 10, 36}, wall);
    Box("WallRight", {18, 5, 0}, {0.6f, 10, 36}, wall);
    Box("NeonBack1", {0, 2.6f, -17.6f}, {30, 0.14f, 0.1f}, cyan);
    Box("NeonBack2", {0, 6.2f, -17.6f}, {30, 0.14f, 0.1f}, orange);
    Box("NeonLeft", {-17.6f, 4.2f, 0}, {0.1f, 0.14f, 30}, orange);
    Box("NeonRight", {17.6f, 4.2f, 0}, {0.1f, 0.14f, 30}, cyan);
    for (int i = -1; i <= 1; ++i)
        for (int k : {-1, 1}) Box("Panel", {8.0f * float(i), 9.9f, 6.0f * float(k)}, {5, 0.1f, 1.2f}, panel);
    Cylinder("Turntable", {0, 0.1f, 0}, {9, 0.1f, 9}, turntable);
    Cylinder("TurntableRing", {0, 0.03f, 0}, {9.6f, 0.04f, 9.6f}, orange);
    constexpr float kStacks[][2] = {{-14, -14}, {-12.4f, -14.6f}, {14, -14}, {14.9f, -12.4f}, {-14.5f, 12}};
    for (const auto& s : kStacks)
        for (int n = 0; n < 4; ++n) Cylinder("Tyre", {s[0], 0.22f + 0.44f * float(n), s[1]}, {1.4f, 0.22f, 1.4f}, tyre);
    constexpr float kBarrels[][2] = {{-16, -6}, {-16, -4.6f}, {16, 8}, {16, 9.4f}, {15, 8.7f}};
    for (int i = 0; i < 5; ++i)
        Cylinder("Barrel", {kBarrels[i][0], 0.55f, kBarrels[i][1]}, {0.9f, 0.55f, 0.9f}, i % 2 == 0 ? redBarrel : blueBarrel);
    for (int n = 0; n < 4; ++n) {
        const float x = 2.2f * float(n) - 9;
        Box("Cabinet", {x, 1, -16.8f}, {2, 2, 1.1f}, cabinet);
        Box("CabinetTop", {x, 2.05f, -16.8f}, {2.05f, 0.1f, 1.15f}, steel);
    }
    Box("Crate1", {12, 0.6f, -16}, {1.8f, 1.2f, 1.8f}, steel);
    Box("Crate2", {13.9f, 0.45f, -16.2f}, {1.4f, 0.9f, 1.4f}, cabinet);

    engine::Node* spot = GetEngine().CreateNode("CarSpot", &GetNode());
    spot->SetLocalPosition({0, 0.2f, 0});
    carSpot = spot;

    // The sign faces into the hall: a text mesh reads from its node's -z side, so it is turned round.
    engine::Node* sign = GetEngine().CreateNode("Sign", &GetNode());
    sign->SetLocalPosition({0, 8, -17.6f});
    sign->SetLocalEulerAngles({0, 180, 0});
    auto* text = sign->AddComponent<engine::TextMesh>();
    UiKit::DefaultFont();  // says once when the platform has no font
    text->SetFontSize(120);
    // The character size counts tenths of the font size: 0.18 at font size 120 is 2.16 m to the em.
    text->SetCharacterSize(0.18f * 120 / 10);
    text->SetStyle(engine::FontStyle::BoldItalic);
    text->SetAlignment(engine::TextAlign::MiddleCenter);
    text->SetColor({1, 0.6f, 0.05f, 1});
    text->castShadows = engine::ShadowCasting::Off;
    text->SetText("GARAJ");
    sign_ = text;

    Spot("Key", {0, 9.5f, 2}, {90, 0, 0}, {1, 0.95f, 0.85f, 1}, 3.2f, 24, 75);
    Spot("RimL", {-9, 3.5f, -9}, {15, 45, 0}, {0.25f, 0.6f, 1, 1}, 3, 24, 60);
    Spot("RimR", {9, 3.5f, -9}, {15, -45, 0}, {1, 0.55f, 0.15f, 1}, 3, 24, 60);
    Point("FillA", {-12, 5, 10}, {0.7f, 0.8f, 1, 1}, 0.8f, 22);
    Point("FillB", {12, 5, 10}, {1, 0.85f, 0.7f, 1}, 0.8f, 22);
}

void GarageSet::Enter() {
    if (entered_) return;  // a second Enter would save the hall's own light as the stage's
    engine::Engine& e = GetEngine();
    engine::RenderSettings& rs = e.Get<engine::RenderSettings>();
    savedAdaptation = rs.adaptation;
    savedIntensity = rs.ambientIntensity;
    savedSky = rs.ambientSky;
    savedEquator = rs.ambientEquator;
    savedGround = rs.ambientGround;
    savedFog = rs.fog;
    engine::Light* s = SceneSun(e);
    sun = s;
    savedSunOn = s && s->Enabled();
    savedPixelLights = e.quality.pixelLightCount;

    // The hall is lit by its own lamps: a plain gradient, no fog, no sun, and no lift of the eye's
    // adaptation, which would otherwise brighten the dim hall as if it were dusk outside.
    rs.adaptation = false;
    rs.ambientIntensity = 1;
    rs.ambientSky = Sky;
    rs.ambientEquator = Equator;
    rs.ambientGround = Ground;
    rs.fog = false;
    if (s) s->SetEnabled(false);
    e.quality.pixelLightCount = std::max(savedPixelLights, MinPixelLights);
    // The sign speaks the player's language, chosen on a screen that is never shown over the hall.
    if (engine::TextMesh* sign = sign_.Get()) sign->SetText(Loc::T("GARAJ"));
    GetNode().SetActive(true);
    entered_ = true;
}

void GarageSet::Exit() {
    if (!entered_) return;
    GetNode().SetActive(false);
    engine::RenderSettings& rs = GetEngine().Get<engine::RenderSettings>();
    GetEngine().quality.pixelLightCount = savedPixelLights;
    rs.adaptation = savedAdaptation;
    rs.ambientIntensity = savedIntensity;
    rs.ambientSky = savedSky;
    rs.ambientEquator = savedEquator;
    rs.ambientGround = savedGround;
    rs.fog = savedFog;
    if (engine::Light* s = sun.Get()) s->SetEnabled(savedSunOn);
    sun.Reset();
    entered_ = false;
}
