// Materials: a shader by name ("Lit", "Unlit" or a registered custom one) and its parameters.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine {

enum class BlendMode { Opaque, Alpha, Additive };

class Material {
public:
    explicit Material(std::string shaderName = "Lit") : shader(std::move(shaderName)) {}

    std::string shader;
    std::string name;
    Color color{1, 1, 1, 1};
    float smoothness = 0.5f;
    float metallic = 0;
    bool emissionOn = false;
    Color emission{0, 0, 0, 1};
    std::shared_ptr<Texture> mainTexture;  // none: white
    Vec2 tiling{1, 1}, offset{0, 0};
    std::shared_ptr<Texture> normalMap;
    // "Lit" only: four grey surface patterns (fine grain, pebbles, tufts, cracks) in its channels,
    // laid in world space at two scales and weighed by the base colour, so a large plain surface (the
    // ground under its colour map) shows grain that streams past at speed.
    std::shared_ptr<Texture> detailMap;
    BlendMode blend = BlendMode::Opaque;  // "Unlit" materials default to alpha blending
    bool doubleSided = false;
    bool depthWrite = true;
    int renderQueue = 0;  // draws within a pass go by queue first
    // "Unlit" only: 0 shows the colour as it is (lamps, glows, the UI's world text); 1 lights it like
    // a matte surface lying flat (tyre tracks, patches on the road); 2 like a puff lit from all round
    // (dust, snow flakes), so neither glows on dark ground at night or in rain; 3 as a raindrop, which
    // also shows the haze behind it.
    float shade = 0;
    // "Unlit" only: 0 keeps the texture's outline; 1 frays it with noise fixed in the world.
    float edgeNoise = 0;
    // "Lit" only: how much of the sky a smooth surface mirrors at grazing angles (standing water).
    float reflectivity = 0;

    // Custom shaders' parameters, by uniform name.
    void SetFloat(const std::string& key, float v);
    void SetColor(const std::string& key, Color c);
    void SetTexture(const std::string& key, std::shared_ptr<Texture> t);
    float GetFloat(const std::string& key, float def = 0) const;
    const std::vector<std::pair<std::string, float>>& Floats() const { return floats_; }
    const std::vector<std::pair<std::string, Color>>& Colors() const { return colors_; }
    const std::vector<std::pair<std::string, std::shared_ptr<Texture>>>& Textures() const { return textures_; }

    bool Transparent() const { return blend != BlendMode::Opaque; }

private:
    std::vector<std::pair<std::string, float>> floats_;
    std::vector<std::pair<std::string, Color>> colors_;
    std::vector<std::pair<std::string, std::shared_ptr<Texture>>> textures_;
};

}  // namespace engine
