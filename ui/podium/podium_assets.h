// What the podium ceremony would otherwise load as assets, made in code once a run: the crowd figures
// ("CrowdSet"), the looping crowd cheer ("Audio/CrowdCheer") and the depth-respecting label shader
// ("TextDepth").
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {
class Engine;
class Material;
class Mesh;
}  // namespace engine

// One kind of spectator: a merged low-poly body (feet at the origin, facing +z) with its colours in
// the vertices, and the lit material all figures share.
struct CrowdFigure {
    std::shared_ptr<engine::Mesh> mesh;
    std::shared_ptr<engine::Material> material;
};

struct PodiumAssets {
    static constexpr int CheerRate = 22050;
    static constexpr float CheerSeconds = 4;

    // The figures' kinds, made on first use.
    static std::shared_ptr<const std::vector<CrowdFigure>> CrowdSet();
    // A few seconds of crowd noise that loops without a seam: voices, claps and whistles.
    static const engine::AudioClip& CrowdCheer();
    static std::vector<float> CheerSamples();
    // The "TextDepth" shader registered with this engine's renderer, and a material of it (alpha
    // tested, writing depth, so labels sort against the arena like any solid).
    static std::shared_ptr<engine::Material> TextDepthMaterial(engine::Engine& e);
};
