// The UI's input dispatcher: every frame it turns the mouse and each finger into pointer events (down,
// up, enter, exit, click, drag, scroll) for the topmost graphic under them, and keeps the selection.
// One per engine; it lives in the persistent scene.
#pragma once

#include <array>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/input/input.h"
#include "engine/ui/ui_types.h"

namespace engine {

class Selectable;

class EventSystem : public Component {
  public:
    float dragThreshold = 10;  // screen pixels a press moves before it becomes a drag

    static EventSystem* Current();
    Selectable* Selected() const { return selected_.Get(); }
    void SetSelected(Selectable* s);
    // The node under a pointer as this frame found it (for tests and the HUD's debugging).
    Node* Hovered(int64_t pointerId) const;

  protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

  private:
    struct Pointer {
        bool live = false;
        int64_t id = 0;
        Vec2 position{0}, pressPosition{0}, delta{0};
        bool down = false, dragging = false, eligibleForClick = false;
        Weak<Node> hovered, pressed, clickTarget, dragTarget;
    };
    Pointer* Find(int64_t id);
    void Move(Pointer& p, Vec2 position, Node* hit);
    void Press(Pointer& p, Node* hit);
    void Release(Pointer& p, Node* hit, bool cancelled);
    void Leave(Pointer& p);
    PointerEvent EventFor(const Pointer& p, Node* hit) const;

    std::array<Pointer, Input::MaxTouches + 1> pointers_{};
    Weak<Selectable> selected_;
    bool mouseSeen_ = false;
    Vec2 lastMouse_{0};
};

}  // namespace engine
