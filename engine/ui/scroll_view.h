// A scroll view: its content (a child rectangle, usually anchored at the top) moves with the pointer's
// drag and the wheel inside the view's rectangle, clamped so it never leaves a gap at either end, and
// glides on a little after a flick.
#pragma once

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/ui/ui_types.h"

namespace engine {

class UiRect;

class ScrollView : public Component, public DragHandler, public ScrollHandler, public PointerDownHandler {
  public:
    Weak<UiRect> content;
    Weak<UiRect> viewport;  // none: this node's rectangle
    bool vertical = true, horizontal = false;
    float scrollSensitivity = 1;  // canvas units per wheel step
    bool inertia = true;
    float decelerationRate = 0.135f;  // of the speed left after a second

    // How far the content is scrolled from its start (top, left), in canvas units, and scrolling to a
    // place (clamped).
    Vec2 ScrollOffset() const;
    void SetScrollOffset(Vec2 offset);
    // The most it can scroll.
    Vec2 MaxScroll() const;

    void OnPointerDown(PointerEvent& e) override;
    void OnBeginDrag(PointerEvent& e) override;
    void OnDrag(PointerEvent& e) override;
    void OnEndDrag(PointerEvent& e) override;
    void OnScroll(PointerEvent& e) override;

  protected:
    void LateUpdate() override;

  private:
    UiRect* View() const;
    // Moves the content's offset by d (canvas units), clamped; returns what it moved.
    Vec2 Move(Vec2 d);
    bool PointerLocal(Vec2 screen, Vec2& local) const;

    Rect2 ContentInView() const;

    bool dragging_ = false;
    Vec2 lastPointer_{0};
    Vec2 velocity_{0};
    Vec2 dragMoved_{0};  // by the drag since the last frame
};

}  // namespace engine
