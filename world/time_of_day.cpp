// The time-of-day presets and their application to the render settings and the sun.
#include "world/time_of_day.h"

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "common/route_path.h"
#include "world/stage_air.h"

namespace {

// The stage (known by its route) whose sun disc and air thickness a weather changed, and their values
// before it did.
struct KeptSky {
    bool kept = false;
    const engine::Engine* engine = nullptr;
    engine::Weak<RoutePath> stage;
    float sunSize = 0;
    float atmosphereThickness = 0;
} kept;

constexpr engine::Color Rgb(float r, float g, float b) {
    return {r, g, b, 1};
}

engine::Color Scaled(engine::Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}

}  // namespace

// Name, sun pitch / yaw / roll, sun, fog, sky tint, ambient sky / equator / ground, sun intensity,
// fog density, exposure, night.
// clang-format off
constexpr std::array<TimeOfDay, 4> TimeOfDay::All{{
    {"SABAH", {18, 70, 0}, Rgb(1, 0.82f, 0.65f), Rgb(0.86f, 0.82f, 0.78f), Rgb(0.55f, 0.65f, 0.85f),
     Rgb(0.6f, 0.7f, 0.88f), Rgb(0.8f, 0.72f, 0.62f), Rgb(0.4f, 0.34f, 0.28f), 1.25f, 0.0022f, 1.1f, false},
    {"ÖĞLE", {62, -20, 0}, Rgb(1, 0.96f, 0.88f), Rgb(0.82f, 0.82f, 0.8f), Rgb(0.5f, 0.6f, 0.85f),
     Rgb(0.6f, 0.72f, 0.9f), Rgb(0.78f, 0.74f, 0.68f), Rgb(0.45f, 0.4f, 0.34f), 1.6f, 0.0012f, 1.2f, false},
    {"GÜN BATIMI", {24, -48, 0}, Rgb(1, 0.78f, 0.55f), Rgb(0.9f, 0.74f, 0.56f), Rgb(0.55f, 0.62f, 0.8f),
     Rgb(0.55f, 0.65f, 0.82f), Rgb(0.82f, 0.66f, 0.5f), Rgb(0.42f, 0.32f, 0.24f),
     1.5f, 0.0016f, 1.15f, false},
    {"AKŞAM", {-8, -70, 0}, Rgb(0.35f, 0.42f, 0.8f), Rgb(0.025f, 0.03f, 0.06f), Rgb(0.05f, 0.06f, 0.14f),
     Rgb(0.05f, 0.07f, 0.14f), Rgb(0.04f, 0.045f, 0.08f), Rgb(0.02f, 0.02f, 0.03f),
     0.12f, 0.0042f, 0.22f, true},
}};
// clang-format on

const TimeOfDay& TimeOfDay::At(int index) {
    return All[size_t(std::clamp(index, 0, int(All.size()) - 1))];
}

void TimeOfDay::Apply() const {
    Apply(engine::Engine::Current());
}

void TimeOfDay::Apply(engine::Engine& e) const {
    NightNow = night;
    engine::RenderSettings& rs = e.Get<engine::RenderSettings>();
    float k = night ? 1.0f : DayFactor;

    // A stage scene may bring its own sun without naming it; then its first directional light is it.
    engine::Light* sun = rs.sun.Get();
    if (!sun) {
        std::vector<engine::Light*> lights;
        e.FindComponents(lights);
        auto it = std::find_if(lights.begin(), lights.end(), [](const engine::Light* l) {
            return l->type == engine::LightType::Directional;
        });
        if (it != lights.end()) sun = *it;
    }
    if (sun) {
        sun->GetNode().SetEulerAngles(sunEuler);
        sun->color = sunColor;
        sun->intensity = sunIntensity * k;
        rs.sun = sun;
    }

    rs.ambientSky = Scaled(ambientSky, k);
    rs.ambientEquator = Scaled(ambientEquator, k);
    rs.ambientGround = Scaled(ambientGround, k);

    rs.fog = true;
    rs.fogColor = fogColor;
    rs.fogDensity = fogDensity;

    // Only tint, ground and exposure: a weather's sun disc and thinner air stay on the sky until
    // another stage is loaded. The renderer reads these every frame, so nothing has to be rebaked.
    if (kept.kept && kept.engine != &e) kept.kept = false;
    if (kept.kept && kept.stage.Get() != RoutePath::Instance) {
        rs.sky.sunSize = kept.sunSize;
        rs.sky.atmosphereThickness = kept.atmosphereThickness;
        kept.kept = false;
    }
    // The renderer lifts a dark scene towards the eye's adaptation; lamps keep their own light.
    rs.adaptation = true;
    if (rs.skyOn) {
        rs.sky.clouds = 0.3f;  // fair-weather clouds; a weather thickens them
        rs.sky.tint = skyTint;
        rs.sky.ground = fogColor;
        rs.sky.exposure = exposure;
    }
    // A stage that keeps its own haze or storm-dark sky lays it over every preset.
    StageAir::LayOverLoaded(e, night);
}

void TimeOfDay::ForgetKeptSky() {
    kept.kept = false;
}

void TimeOfDay::KeepStageSky(engine::Engine& e) {
    // A second rain on the same stage must not keep the thinned values as the stage's own.
    if (kept.kept && kept.engine == &e && kept.stage.Get() == RoutePath::Instance) return;
    const engine::SkySettings& sky = e.Get<engine::RenderSettings>().sky;
    kept = {true, &e, RoutePath::Instance, sky.sunSize, sky.atmosphereThickness};
}
