// A take-off spot on the road, marked by two gate posts and chevrons on the road before it: the
// player's car passing it fast and forwards is thrown into the air, and outside LAN races the jump
// tracker follows the jump for the chase camera's slow motion. It stands on a stage's jump spot and
// belongs to the race that put it there.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"

namespace engine {
class Node;
class Texture;
}  // namespace engine
class CarController;
class RaceHud;

class JumpZone : public engine::Component {
  public:
    static constexpr float Reach = 7;          // m from the zone, in plan
    static constexpr float LaunchKmh = 45;     // slowest launch
    static constexpr float FullKmh = 130;      // from here on the lift is the most
    static constexpr float MinForward = 0.6f;  // car forward · its direction of travel
    static constexpr float RepeatSeconds = 4;  // of game time between two launches of one zone

    double lastLaunch = -10;  // game time
    // Set by the race: whose car it throws, whether the race runs (none: while the clock runs), the HUD.
    engine::Weak<CarController> car;
    std::function<bool()> isLive;
    engine::Weak<RaceHud> hud;

    // The upward speed a launch at kmh gives, m/s: 6.5 at 45 km/h up to 8.5 at 130 and beyond.
    static float LiftFor(float kmh);
    // Every zone standing now, in the order they came; the first one's node, or none.
    static const std::vector<JumpZone*>& All();
    static engine::Node* First();
    // Four white chevrons side by side, pointing at the texture's bottom edge; made once.
    static std::shared_ptr<engine::Texture> ChevronTexture();

    // One physics step's check (FixedUpdate runs it): true when it launched the car.
    bool TryLaunch();
    // The posts, boards and chevrons under "JumpMarkers" (Start builds them).
    void BuildMarkers();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void FixedUpdate() override;
};
