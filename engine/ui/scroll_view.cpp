// Scrolling: the content's offset follows the pointer, clamped to the view; a flick keeps it moving
// and slowing in real time.
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/ui_rect.h"

namespace engine {

UiRect* ScrollView::View() const {
    if (UiRect* v = viewport.Get()) return v;
    return UiRect::Of(&GetNode());
}

Rect2 ScrollView::ContentInView() const {
    UiRect* c = content.Get();
    UiRect* v = View();
    if (!c || !v) return {};
    if (c->GetNode().Parent() == &v->GetNode()) return c->RectInParent();
    // Deeper down: through the nodes' transforms as the last layout left them.
    const Affine2 m = v->ToCanvas().Inverse() * c->ToCanvas();
    const Rect2 r = c->GetRect();
    const Vec2 corners[4] = {m * r.min, m * Vec2(r.min.x, r.max.y), m * r.max, m * Vec2(r.max.x, r.min.y)};
    Rect2 out{corners[0], corners[0]};
    for (Vec2 p : corners) {
        out.min = glm::min(out.min, p);
        out.max = glm::max(out.max, p);
    }
    return out;
}

Vec2 ScrollView::Move(Vec2 d) {
    UiRect* c = content.Get();
    UiRect* v = View();
    if (!c || !v) return Vec2(0);
    const Rect2 r = ContentInView(), view = v->GetRect();
    Vec2 moved(0);
    // Content smaller than the view stays at its start (top, left); larger content may not leave a gap.
    if (vertical) {
        float lo = view.max.y - r.max.y, hi = view.min.y - r.min.y;
        if (r.Height() <= view.Height()) hi = lo;
        moved.y = std::clamp(d.y, std::min(lo, hi), std::max(lo, hi));
    }
    if (horizontal) {
        float hi = view.min.x - r.min.x, lo = view.max.x - r.max.x;
        if (r.Width() <= view.Width()) lo = hi;
        moved.x = std::clamp(d.x, std::min(lo, hi), std::max(lo, hi));
    }
    c->offset += moved;
    return moved;
}

Vec2 ScrollView::ScrollOffset() const {
    UiRect* v = View();
    if (!content.Get() || !v) return Vec2(0);
    const Rect2 r = ContentInView(), view = v->GetRect();
    return {horizontal ? view.min.x - r.min.x : 0.0f, vertical ? r.max.y - view.max.y : 0.0f};
}

Vec2 ScrollView::MaxScroll() const {
    UiRect* v = View();
    if (!content.Get() || !v) return Vec2(0);
    const Vec2 r = ContentInView().Size(), view = v->GetRect().Size();
    return {horizontal ? std::max(0.0f, r.x - view.x) : 0.0f, vertical ? std::max(0.0f, r.y - view.y) : 0.0f};
}

void ScrollView::SetScrollOffset(Vec2 o) {
    const Vec2 now = ScrollOffset();
    velocity_ = Vec2(0);
    Move({-(o.x - now.x), o.y - now.y});
}

bool ScrollView::PointerLocal(Vec2 screen, Vec2& local) const {
    UiRect* v = View();
    return v && v->ScreenToLocal(screen, local);
}

void ScrollView::OnPointerDown(PointerEvent&) {
    velocity_ = Vec2(0);
}

void ScrollView::OnBeginDrag(PointerEvent& e) {
    // From where the finger went down, so the content keeps under it past the drag threshold.
    dragging_ = PointerLocal(e.pressPosition, lastPointer_);
    velocity_ = dragMoved_ = Vec2(0);
}

void ScrollView::OnDrag(PointerEvent& e) {
    Vec2 p;
    if (!dragging_ || !PointerLocal(e.position, p)) return;
    dragMoved_ += Move(p - lastPointer_);
    lastPointer_ = p;
}

void ScrollView::OnEndDrag(PointerEvent&) {
    dragging_ = false;
}

void ScrollView::OnScroll(PointerEvent& e) {
    velocity_ = Vec2(0);
    // A wheel turned up shows what is above: the content moves down.
    Move(Vec2(e.scroll.x, -e.scroll.y) * scrollSensitivity);
}

void ScrollView::LateUpdate() {
    const float dt = GetEngine().time.realDelta;
    if (dt <= 0) return;
    if (dragging_) {
        velocity_ += (dragMoved_ / dt - velocity_) * std::clamp(dt * 10, 0.0f, 1.0f);
        dragMoved_ = Vec2(0);
        return;
    }
    if (!inertia || velocity_ == Vec2(0)) return;
    velocity_ *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
    const Vec2 want = velocity_ * dt, got = Move(want);
    // Stopped by an end, or too slow to see.
    if (std::fabs(got.x - want.x) > 1e-4f || std::fabs(velocity_.x) < 1) velocity_.x = 0;
    if (std::fabs(got.y - want.y) > 1e-4f || std::fabs(velocity_.y) < 1) velocity_.y = 0;
}

}  // namespace engine
