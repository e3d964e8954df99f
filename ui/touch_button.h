// An on-screen control of the race HUD: held while a finger is on it (steering, pedals, handbrake,
// look-back), or a one-shot press (reset, camera, lights, pause, menu). It brightens while held.
#pragma once

#include <functional>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/ui/ui_types.h"

namespace engine {
class Image;
}

class TouchButton : public engine::Component,
                    public engine::PointerDownHandler,
                    public engine::PointerUpHandler,
                    public engine::PointerExitHandler {
  public:
    enum class Kind {
        Left = 0,
        Right = 1,
        Gas = 2,
        Brake = 3,
        Handbrake = 4,
        Reset = 5,
        Camera = 6,
        Pause = 7,
        Menu = 8,
        Lights = 9,
        LookBack = 10,
    };

    Kind kind = Kind::Gas;
    engine::Weak<engine::Image> image;  // none: the node's own image, found at creation
    std::function<void()> onPressed;    // Pause and Menu
    engine::Color baseColor{1, 1, 1, 1};

    // Takes the image's present colour as the one shown when not pressed (the HUD calls it again
    // after changing the controls' opacity).
    void RefreshBaseColor();
    void Set(bool down);
    bool IsDown() const { return down_; }

    void OnPointerDown(engine::PointerEvent& e) override;
    void OnPointerUp(engine::PointerEvent& e) override;
    void OnPointerExit(engine::PointerEvent& e) override;

  protected:
    void Awake() override;
    void Start() override;
    void OnDisable() override;

  private:
    bool down_ = false;
};
