// The rear-view mirror: a second camera behind the player's car drawing into a small texture that the
// HUD shows at the top of the screen, at half the frame rate and only while it is shown.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/component.h"
#include "common/race_hud.h"
#include "engine/core/lifetime.h"

namespace engine {
class Camera;
class RenderTexture;
}  // namespace engine
class CarController;

class RearMirror : public engine::Component {
  public:
    static constexpr int Width = 384, Height = 122;
    static constexpr float Fov = 58;

    engine::Camera* cam = nullptr;
    std::shared_ptr<engine::RenderTexture> rt;
    engine::Weak<CarController> car;
    engine::Weak<RaceHud> hud;
    // The race's word that it is on screen and running; none: while the game clock runs.
    std::function<bool()> isLive;
    int frame = 0;
    // Frames the mirror is shown before the race is live (the load's warm-up, behind the loading
    // screen), so the HUD's first picture of it costs nothing mid-race.
    int warmFrames = 0;

    // The object "RearMirror" for that car and HUD (none: the HUD that shows nothing).
    static RearMirror* Create(CarController* car, RaceHud* hud, std::function<bool()> isLive = nullptr);

    // Whether the mirror is up this frame: the setting is on, the car exists, the race is running (not
    // paused) and the player is not looking back already.
    bool Active() const;
    // Whether the mirror camera draws this frame.
    bool Drawing() const;

  protected:
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    RaceHud& Hud() const;
};
