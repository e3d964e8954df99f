// The scene's look shared by every camera: the sun, gradient ambient light, exponential-squared fog
// and the procedural sky.
#pragma once

#include "engine/core/color.h"
#include "engine/core/engine.h"
#include "engine/core/lifetime.h"
#include "engine/render/light.h"

namespace engine {

struct SkySettings {
    Color tint{0.5f, 0.5f, 0.5f, 1};
    Color ground{0.37f, 0.35f, 0.34f, 1};
    float exposure = 1.3f;
    float sunSize = 0.04f;
    float atmosphereThickness = 1;
    float clouds = 0.3f;  // share of the sky under cloud, 0 .. 1
};

class RenderSettings : public Service {
public:
    explicit RenderSettings(Engine&) {}

    Weak<Light> sun;  // none: the first active directional light
    Color ambientSky{0.54f, 0.58f, 0.66f, 1};
    Color ambientEquator{0.38f, 0.38f, 0.36f, 1};
    Color ambientGround{0.11f, 0.10f, 0.09f, 1};
    float ambientIntensity = 1;
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogDensity = 0.01f;
    SkySettings sky;
    // The eye's adaptation: with it on, sun, ambient, fog and sky are scaled up when the light a level
    // surface gets falls below an overcast day's, by the shortfall to the power 0.95 and at most
    // AdaptationMax, so an evening stays dark but readable while rain at noon stays gloomy. Lamps
    // and emissive things keep their own brightness.
    bool adaptation = false;
    static constexpr float AdaptationMax = 6;
    static constexpr float AdaptationReference = 0.45f;
    bool skyOn = true;  // cameras clearing to the sky draw it; off: they clear to their colour
};

}  // namespace engine
