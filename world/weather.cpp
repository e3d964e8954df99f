// The weather: its lighting and grip per kind, the rain and snow layers that follow the camera, and
// the synthesised rain loop.
#include "world/weather.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture.h"
#include "common/game_settings.h"
#include "common/mats.h"
#include "world/road_weather.h"
#include "world/time_of_day.h"

namespace {

using engine::Color;

// How each weather changes the time of day's lighting, by weather id. Colours "moved towards" a
// target go there by the given share of the way.
struct Look {
    float grip = 1, gripSide = 1;
    float sunScale = 1;
    float sunToward = 0;  // share of the way to sunTarget
    Color sunTarget;
    float fogToward = 0;  // share of the way to fogColor; 1 sets it
    Color fogColor;
    float fogScale = 1, fogFloor = 0;  // density = max(density x scale, floor)
    bool ambient = false;              // the three ambient colours below replace the time of day's
    Color ambientSky, ambientEquator, ambientGround;
    float skyToward = 0;    // the sky tint's share of the way to the new fog colour
    float exposure = 1;     // x the sky's exposure
    bool overcast = false;  // no sun disc, thinner air, ground the fog colour
};

constexpr Color Rgb(float r, float g, float b) {
    return {r, g, b, 1};
}

constexpr Look Looks[4] = {
    {},
    {.grip = 0.72f,
     .gripSide = 0.45f,
     .sunScale = 0.22f,
     .sunToward = 0.8f,
     .sunTarget = Rgb(0.72f, 0.77f, 0.85f),
     .fogToward = 1,
     .fogColor = Rgb(0.3f, 0.33f, 0.37f),
     .fogFloor = 0.0115f,
     .ambient = true,
     .ambientSky = Rgb(0.27f, 0.3f, 0.34f),
     .ambientEquator = Rgb(0.22f, 0.24f, 0.27f),
     .ambientGround = Rgb(0.12f, 0.13f, 0.15f),
     .skyToward = 1,
     .exposure = 0.42f,
     .overcast = true},
    {.grip = 0.95f,
     .gripSide = 0.9f,
     .sunScale = 0.7f,
     .fogToward = 0.8f,
     .fogColor = Rgb(0.72f, 0.74f, 0.76f),
     .fogScale = 2.2f,
     .fogFloor = 0.0075f,
     .skyToward = 0.6f,
     .exposure = 0.8f},
    {.grip = 0.55f,
     .gripSide = 0.3f,
     .sunScale = 0.4f,
     .sunToward = 0.8f,
     .sunTarget = Rgb(0.85f, 0.9f, 0.98f),
     .fogToward = 1,
     .fogColor = Rgb(0.78f, 0.82f, 0.88f),
     .fogFloor = 0.0058f,
     .ambient = true,
     .ambientSky = Rgb(0.62f, 0.66f, 0.72f),
     .ambientEquator = Rgb(0.55f, 0.58f, 0.63f),
     .ambientGround = Rgb(0.36f, 0.38f, 0.42f),
     .skyToward = 1,
     .exposure = 0.75f,
     .overcast = true},
};

// One precipitation layer: a box of falling particles kept ahead of and above the camera. The far
// layer fills the view; the near one gives the drops that streak past the lens.
struct Layer {
    const char* name;
    bool rain;
    int maxParticles;
    float up, ahead;  // m from the camera
    engine::Vec3 box;
    float life, size;
    float fallMin, fallMax;  // m/s, downwards negative
    float rate;              // per second at rest, at full quality
    float alpha;
};

constexpr Layer Layers[4] = {
    {"RainFar", true, 3200, 10, 18, {90, 24, 90}, 1.2f, 0.045f, -42, -34, 1100, 0.22f},
    {"RainNear", true, 1000, 5, 7, {16, 12, 22}, 0.4f, 0.07f, -40, -32, 420, 0.15f},
    {"SnowFar", false, 4500, 9, 16, {80, 24, 80}, 7, 0.2f, -3.6f, -2.2f, 300, 0.9f},
    {"SnowNear", false, 1000, 5, 7, {16, 12, 22}, 3.2f, 0.36f, -3.2f, -2.0f, 110, 0.8f},
};

Color Toward(Color c, Color t, float share) {
    return {c.r + (t.r - c.r) * share, c.g + (t.g - c.g) * share, c.b + (t.b - c.b) * share,
            c.a + (t.a - c.a) * share};
}

// Where a layer's emitter goes for a camera at pos looking along forward.
engine::Vec3 EmitterSpot(engine::Vec3 pos, engine::Vec3 forward, engine::Vec3 offset, float speed) {
    engine::Vec3 h(forward.x, 0, forward.z);
    float len = std::sqrt(h.x * h.x + h.z * h.z);
    h = len > 0.01f ? h / len : engine::kForward;  // looking straight up or down
    return pos + h * (offset.z + WeatherFollow::Lead * speed) + engine::kUp * offset.y;
}

// Made once per layer for the program's life.
const std::shared_ptr<engine::Material>& LayerMaterial(size_t index) {
    static std::shared_ptr<engine::Material> made[std::size(Layers)];
    const Layer& l = Layers[index];
    if (!made[index]) {
        made[index] = l.rain ? Mats::Unlit({0.82f, 0.88f, 0.97f, l.alpha}, engine::Texture::White())
                             : Mats::Unlit({1, 1, 1, l.alpha}, Mats::SoftCircle(64));
    }
    return made[index];
}

void AddLayer(engine::Engine& e, engine::Node* parent, size_t index, float q) {
    const Layer& l = Layers[index];
    engine::ParticleSystemDef d;
    d.looping = true;
    d.startLifetime = l.life;
    d.startSpeed = 0;
    d.startSize = {0.6f * l.size, 1.4f * l.size};
    d.gravityModifier = 0;
    d.maxParticles = l.maxParticles;
    d.simulationSpace = engine::SimulationSpace::World;
    d.emission.rateOverTime = l.rate * q;
    d.shape.enabled = true;
    d.shape.shape = engine::EmitterShape::Box;
    d.shape.boxSize = l.box;
    auto& v = d.velocityOverLifetime;
    v.enabled = true;
    v.x = l.rain ? engine::FloatRange(2, 4) : engine::FloatRange(-1, 1);
    v.y = {l.fallMin, l.fallMax};
    v.z = 0;
    v.space = engine::SimulationSpace::World;
    if (!l.rain) {
        d.noise.enabled = true;  // flakes sway as they fall
        d.noise.strength = 0.9f;
        d.noise.frequency = 0.35f;
    }
    if (l.rain) {
        d.render.mode = engine::ParticleRenderMode::StretchedBillboard;
        d.render.lengthScale = 10;
        d.render.speedScale = 0.05f;
    }

    engine::Node* node = e.CreateNode(l.name, parent);
    engine::Camera* cam = engine::Camera::Main();
    if (cam) {
        engine::Node& cn = cam->GetNode();
        node->SetPosition(EmitterSpot(cn.Position(), cn.Forward(), {0, l.up, l.ahead}, 0));
    }
    auto* ps = node->AddComponent<engine::ParticleSystem>();
    ps->Stop(true);
    ps->Setup(d);
    ps->Play();
    ps->material = LayerMaterial(index);
    ps->castShadows = engine::ShadowCasting::Off;
    ps->receiveShadows = false;

    auto* follow = node->AddComponent<WeatherFollow>();
    follow->offset = {0, l.up, l.ahead};
    follow->system = ps;
    follow->baseRate = l.rate * q;
    follow->cam = cam;
}

void StartRainSound(engine::Node* fx) {
    static const engine::AudioClip clip =
        engine::AudioClip::Create("rain", Weather::RainLoop(), Weather::RainRate);
    auto* s = fx->AddComponent<engine::AudioSource>();
    s->clip = clip;
    s->loop = true;
    s->spatial = false;
    s->volume = 0.3f;
    s->ignoreListenerPause = false;  // the rain stops with the game
    s->Play();
}

}  // namespace

float Weather::RateScale() {
    return GameSettings::Quality > 1 ? 1.0f : 0.7f;
}

void Weather::Clear() {
    Current = Sunny;
    Grip = 1;
    GripSide = 1;
    if (engine::Node* n = fx.Get(); n && !n->Destroying()) n->GetEngine().Destroy(n);
    fx.Reset();
    RoadWeather::Clear();
}

void Weather::Set(int w) {
    Clear();
    if (w < Sunny || w > Snow) {
        int c = std::clamp(w, int(Sunny), int(Snow));
        engine::Log::Warn("WEATHER|weather {} is not one of 0..3; using {}", w, c);
        w = c;
    }
    Current = w;
    if (w == Sunny) return;

    engine::Engine& e = engine::Engine::Current();
    engine::RenderSettings& rs = e.Get<engine::RenderSettings>();
    const Look& look = Looks[w];
    Grip = look.grip;
    GripSide = look.gripSide;

    if (engine::Light* sun = rs.sun.Get()) {
        sun->intensity *= look.sunScale;
        if (look.sunToward > 0) sun->color = Toward(sun->color, look.sunTarget, look.sunToward);
    }
    rs.fogColor = Toward(rs.fogColor, look.fogColor, look.fogToward);
    rs.fogDensity = std::max(rs.fogDensity * look.fogScale, look.fogFloor);
    if (look.ambient) {
        rs.ambientSky = look.ambientSky;
        rs.ambientEquator = look.ambientEquator;
        rs.ambientGround = look.ambientGround;
    }
    if (rs.skyOn) {
        rs.sky.tint = Toward(rs.sky.tint, rs.fogColor, look.skyToward);
        rs.sky.exposure *= look.exposure;
        if (look.overcast) {
            TimeOfDay::KeepStageSky(e);
            rs.sky.sunSize = 0;
            rs.sky.atmosphereThickness = 0.8f;
            rs.sky.ground = rs.fogColor;
        }
    }
    // The renderer reads the ambient and fog every frame: there is nothing to rebake.

    if (w == Rain || w == Snow) {
        engine::Node* holder = e.CreateNode(w == Rain ? "Rain" : "Snow");
        fx = holder;
        float q = RateScale();
        for (size_t i = 0; i < std::size(Layers); ++i)
            if (Layers[i].rain == (w == Rain)) AddLayer(e, holder, i, q);
        if (w == Rain) StartRainSound(holder);
    }
    RoadWeather::Build(Current);
}

int Weather::DebugParticles() {
    engine::Node* n = fx.Get();
    if (!n || n->Destroying()) return -1;
    std::vector<engine::ParticleSystem*> systems;
    n->GetComponentsInChildren(systems, true);
    int count = 0;
    for (const engine::ParticleSystem* s : systems) count += s->ParticleCount();
    return count;
}

std::vector<float> Weather::SeamlessLoop(const std::vector<float>& made, int fade) {
    int n = int(made.size()) - std::max(fade, 0);
    if (fade <= 0 || n < fade) return made;  // too short to blend: played as it is
    std::vector<float> out(made.begin(), made.begin() + n);
    // The loop's first sample must follow its last, so the head blends in from what the generator
    // made right after the end, not from the loop's own last samples (that would jump at the seam).
    for (int j = 0; j < fade; ++j) {
        float tail = made[size_t(n + j)], head = made[size_t(j)];
        out[size_t(j)] = tail + (head - tail) * float(j) / float(fade);
    }
    return out;
}

std::vector<float> Weather::RainLoop() {
    std::vector<float> made(size_t(RainSamples + RainFade));
    engine::Rng rng(3);
    float a = 0, b = 0;
    for (float& s : made) {
        float n = 2 * rng.Value() - 1;
        a = 0.55f * a + 0.45f * n;    // the hiss of the drops
        b = 0.985f * b + 0.015f * n;  // the rumble of rain on the ground
        s = std::clamp(0.55f * a + 3 * b, -1.0f, 1.0f) * 0.6f;
    }
    return SeamlessLoop(made, RainFade);
}

void WeatherFollow::LateUpdate() {
    engine::Camera* c = cam.Get();
    if (!c) {
        c = engine::Camera::Main();
        cam = c;
        if (!c) return;
    }
    engine::Node& cn = c->GetNode();
    engine::Vec3 pos = cn.Position();
    float dt = std::max(GetEngine().time.gameDelta, 0.0001f);
    if (hasLast) {
        float v = std::clamp(glm::length(pos - last) / dt, 0.0f, MaxSpeed);
        speed += std::clamp(1 - std::exp(-6 * dt), 0.0f, 1.0f) * (v - speed);
    }
    last = pos;
    hasLast = true;
    GetNode().SetPosition(EmitterSpot(pos, cn.Forward(), offset, speed));
    if (system) system->SetEmissionRate(baseRate * (1 + speed / 6));
}
