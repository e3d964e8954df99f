// A stage's own air laid over the time of day's lighting, and its drifting motes.
#include "world/stage_air.h"

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_settings.h"
#include "common/mats.h"

namespace {

engine::Color Lerp(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

engine::Color Times(engine::Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

engine::Color Plus(engine::Color c, engine::Color d, float k) {
    return {c.r + d.r * k, c.g + d.g * k, c.b + d.b * k, c.a};
}

float Luma(engine::Color c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

}  // namespace

void StageAir::LayOver(engine::RenderSettings& rs, bool night) const {
    float dim = std::clamp(skyDim, 0.0f, 1.0f);
    if (engine::Light* sun = rs.sun.Get()) sun->intensity *= dim;
    // The sky's light is scattered by the same dust that hides the sun, so it dims less.
    float ambient = 1 - (1 - dim) * 0.6f;
    rs.ambientSky = Times(rs.ambientSky, ambient);
    rs.ambientEquator = Times(rs.ambientEquator, ambient);
    rs.ambientGround = Times(rs.ambientGround, ambient);
    float lean = std::clamp(haze.a, 0.0f, 1.0f);
    if (lean > 0) {
        // The haze is never brighter than the time of day's fog: by day it is its own colour, and the
        // same haze at night is as dark as the night's fog and only brings its hue.
        float h = Luma(haze);
        float k = h > 0.001f ? std::min(Luma(rs.fogColor) / h, 1.0f) : 0.0f;
        engine::Color target{haze.r * k, haze.g * k, haze.b * k, 1};
        rs.fogColor = Lerp(rs.fogColor, target, lean);
    }
    if (hazeDensity > 0) {
        rs.fog = true;
        rs.fogDensity = std::max(rs.fogDensity, hazeDensity);
    }
    if (night && (nightGlow.r > 0 || nightGlow.g > 0 || nightGlow.b > 0)) {
        // Lit from below: the undersides of rocks and cars and the low haze catch the glow.
        rs.ambientGround = Plus(rs.ambientGround, nightGlow, 1);
        rs.ambientEquator = Plus(rs.ambientEquator, nightGlow, 0.45f);
        rs.fogColor = Plus(rs.fogColor, nightGlow, 0.18f);
    }
    if (rs.skyOn) {
        rs.sky.exposure *= dim;
        rs.sky.tint = Lerp(rs.sky.tint, rs.fogColor, lean * 0.6f);
        rs.sky.ground = rs.fogColor;
        rs.sky.clouds = std::clamp(rs.sky.clouds + (1 - dim) * 1.4f, 0.0f, 1.0f);
    }
}

void StageAir::LayOverLoaded(engine::Engine& e, bool night) {
    std::vector<StageAir*> airs;
    e.FindComponents(airs);
    if (airs.empty()) return;
    airs.back()->LayOver(e.Get<engine::RenderSettings>(), night);
}

int StageAir::LiveMotes() const {
    const engine::ParticleSystem* ps = ps_.Get();
    return ps ? ps->ParticleCount() : -1;
}

void StageAir::Start() {
    if (motes == Motes::None) return;
    bool ash = motes == Motes::Ash;
    engine::Node* n = GetEngine().CreateNode(ash ? "Ash" : "Dust", &GetNode());
    engine::ParticleSystemDef d;
    d.looping = true;
    d.startSpeed = engine::FloatRange{0};
    d.simulationSpace = engine::SimulationSpace::World;
    d.shape.shape = engine::EmitterShape::Box;
    d.velocityOverLifetime.enabled = true;
    d.velocityOverLifetime.space = engine::SimulationSpace::World;
    if (ash) {
        // Flakes settling slowly out of the cloud over the cone.
        d.startLifetime = engine::FloatRange{7};
        d.startSize = engine::FloatRange{0.08f, 0.22f};
        d.startColor.min = d.startColor.max = {0.42f, 0.4f, 0.38f, 0.9f};
        d.maxParticles = 1400;
        d.emission.rateOverTime = 190;
        d.shape.boxSize = {50, 2, 50};
        d.velocityOverLifetime.x = {-0.9f, 0.9f};
        d.velocityOverLifetime.y = {-1.7f, -0.8f};
        d.velocityOverLifetime.z = {-0.9f, 0.9f};
    } else {
        // Grit blown low and fast along the storm's wind.
        d.startLifetime = engine::FloatRange{2.5f};
        d.startSize = engine::FloatRange{0.06f, 0.18f};
        d.startColor.min = d.startColor.max = {0.9f, 0.74f, 0.52f, 0.6f};
        d.maxParticles = 1000;
        d.emission.rateOverTime = 360;
        d.shape.boxSize = {40, 5, 40};
        d.velocityOverLifetime.x = {16, 24};
        d.velocityOverLifetime.y = {-0.6f, 0.6f};
        d.velocityOverLifetime.z = {-1, 1};
    }
    auto* ps = n->AddComponent<engine::ParticleSystem>(d);
    ps->material = Mats::Unlit({1, 1, 1, 1}, Mats::SoftCircle(32));
    ps->material->shade = 2;  // lit by the stage's light, so it darkens with the night
    ps_ = ps;
}

void StageAir::LateUpdate() {
    engine::ParticleSystem* ps = ps_.Get();
    if (!ps) return;
    engine::Camera* cam = engine::Camera::Main();
    if (!cam) return;
    engine::Node& c = cam->GetNode();
    // Ash falls from above ahead of the camera; dust blows through at car height.
    float up = motes == Motes::Ash ? 9.0f : 1.5f;
    ps->GetNode().SetPosition(c.Position() + c.Forward() * 14.0f + engine::Vec3(0, up, 0));
}
