// A stage's own air: the haze, storm-dark sky and night glow that its name promises whatever time of
// day the race is driven at, and the ash or dust drifting round the camera.
#pragma once

#include <string>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"

namespace engine {
class Engine;
class ParticleSystem;
class RenderSettings;
}  // namespace engine

class StageAir : public engine::Component {
  public:
    enum class Motes { None, Ash, Dust };

    engine::Color haze{0, 0, 0, 0};  // alpha: how far the fog's colour leans towards it, never brighter
    float hazeDensity = 0;           // the fog is at least this thick
    float skyDim = 1;                // sun, ambient light and sky exposure times this, 0..1
    engine::Color nightGlow{0, 0, 0, 0};  // light from the ground at night, added to the ambient
    Motes motes = Motes::None;

    // Lays the stage's air over the lighting a time of day has just set.
    void LayOver(engine::RenderSettings& rs, bool night) const;
    // The air of the loaded stage laid over the lighting, when a stage has one.
    static void LayOverLoaded(engine::Engine& e, bool night);

    // How many motes float now, -1 without motes (diagnostics and tests).
    int LiveMotes() const;

    void Start() override;
    void LateUpdate() override;

  private:
    engine::Weak<engine::ParticleSystem> ps_;
};
