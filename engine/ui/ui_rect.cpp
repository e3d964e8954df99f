// Rectangle layout from anchors, pivot, offset and size, and the conversions between a node's own
// space, its canvas and the screen.
#include "engine/ui/ui_rect.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
// The rectangle r takes in a parent rectangle, in r's own space, and where its pivot lands in the
// parent's space.
Rect2 Place(const UiRect& r, const Rect2& parent, Vec2& pivotInParent) {
    // In a 200 by 100 parent centred on the origin, anchors (0, 0) and (1, 1), a sizeDelta of
    // (-20, -20), no offset and a central pivot give a size of 180 by 80. The pivot lands at (0,
    // 0) and the result runs from (-90, -40) to (90, 40).
    const Vec2 span = parent.Size();
    const Vec2 a0 = parent.min + r.anchorMin * span, a1 = parent.min + r.anchorMax * span;
    const Vec2 size = a1 - a0 + r.sizeDelta;
    pivotInParent = a0 + (a1 - a0) * r.pivot + r.offset;
    return {-r.pivot * size, (Vec2(1) - r.pivot) * size};
}

// A disabled canvas does not count, so its node is placed in its parent like any other.
Canvas* RootCanvas(const Node& n) {
    Canvas* c = n.GetComponent<Canvas>();
    return c && c->Enabled() ? c : nullptr;
}
}  // namespace

UiRect* UiRect::Of(const Node* node) {
    if (!node || node->ComponentCount() == 0) return nullptr;
    // Tries the first component before the general search, since that is where the UiRect usually
    // sits.
    if (auto* r = dynamic_cast<UiRect*>(node->GetComponentAt(0))) return r;
    return node->GetComponent<UiRect>();
}

void UiRect::SetAnchor(Vec2 a) {
    anchorMin = anchorMax = pivot = a;
}

Vec2 UiRect::OffsetMin() const {
    // With a size of 100, a pivot of 0.5 and an offset of 10, the near edge is at -40 and the far
    // one at 60.
    return offset - sizeDelta * pivot;
}
Vec2 UiRect::OffsetMax() const {
    return offset + sizeDelta * (Vec2(1) - pivot);
}

void UiRect::SetOffsets(Vec2 offsetMin, Vec2 offsetMax) {
    // The size has to be set first, because the offset is worked out from the new one.
    sizeDelta = offsetMax - offsetMin;
    offset = offsetMin + sizeDelta * pivot;
}

void UiRect::StretchToParent() {
    // The pivot is left alone: with no margins, the edges come out the same for any value of it.
    anchorMin = Vec2(0);
    anchorMax = Vec2(1);
    offset = Vec2(0);
    sizeDelta = Vec2(0);
}

Rect2 UiRect::GetRect() const {
    const Node& n = GetNode();
    // A canvas root takes its size from the UI system, centred on the origin; its own anchors,
    // offset and size are ignored.
    if (Canvas* c = RootCanvas(n)) {
        const Vec2 half = GetEngine().Get<UiSystem>().CanvasSize(*c) * 0.5f;
        return {-half, half};
    }
    const UiRect* parent = Of(n.Parent());
    Vec2 pivotPos;
    // Recurses up to the canvas on each call instead of reading rect_, so fields set since the
    // last layout already count.
    return Place(*this, parent ? parent->GetRect() : Rect2{}, pivotPos);
}

Rect2 UiRect::RectInParent() const {
    const Node& n = GetNode();
    if (RootCanvas(n)) return GetRect();
    const UiRect* parent = Of(n.Parent());
    Vec2 pivotPos;
    Rect2 r = Place(*this, parent ? parent->GetRect() : Rect2{}, pivotPos);
    return {r.min + pivotPos, r.max + pivotPos};
}

void UiRect::SetRotation(float degrees) {
    GetNode().SetLocalEulerAngles({0, 0, degrees});
}

float UiRect::Rotation() const {
    return GetNode().LocalEulerAngles().z;
}

void UiRect::SetScale(float s) {
    GetNode().SetLocalScale({s, s, 1});
}

Canvas* UiRect::GetCanvas() const {
    // The search starts at the node itself, so a canvas root finds its own canvas.
    for (const Node* n = &GetNode(); n; n = n->Parent())
        if (Canvas* c = RootCanvas(*n)) return c;
    return nullptr;
}

Affine2 UiRect::ToCanvas() const {
    Canvas* c = GetCanvas();
    const Affine2 world = Affine2::FromMat4(GetNode().LocalToWorld());
    if (!c) return world;
    // Undoing the canvas's world transform leaves only what lies between it and this node.
    return Affine2::FromMat4(c->GetNode().LocalToWorld()).Inverse() * world;
}

bool UiRect::ScreenToLocal(Vec2 screen, Vec2& local) const {
    Canvas* c = GetCanvas();
    // On failure local is left untouched, so callers must test the result before using it.
    if (!c || c->mode != CanvasMode::ScreenOverlay) return false;
    local = ToCanvas().Inverse() * GetEngine().Get<UiSystem>().ScreenToCanvas(*c, screen);
    return true;
}

Vec2 UiRect::LocalToScreen(Vec2 local) const {
    Canvas* c = GetCanvas();
    if (!c) return local;
    return GetEngine().Get<UiSystem>().CanvasToScreen(*c, ToCanvas() * local);
}

bool UiRect::ContainsScreenPoint(Vec2 screen) const {
    Vec2 local;
    return ScreenToLocal(screen, local) && GetRect().Contains(local);
}

void UiRect::SetAsLastSibling() {
    Node& n = GetNode();
    Node* parent = n.Parent();
    if (!parent) return;
    // Taking it out and putting it back is the only reordering nodes offer; local values stay.
    n.SetParent(nullptr, false);
    n.SetParent(parent, false);
}

void UiRect::SetAsFirstSibling() {
    Node& n = GetNode();
    Node* parent = n.Parent();
    if (!parent) return;
    // Everything before it moves behind it, in its own order.
    while (parent->ChildCount() > 0 && parent->Child(0) != &n) {
        // With children A, B and this node, A goes to the back, then B, which leaves this node, A,
        // B.
        Node* first = parent->Child(0);
        first->SetParent(nullptr, false);
        first->SetParent(parent, false);
    }
}

const UiRect::Parts& UiRect::GetParts() {
    const Node& n = GetNode();
    // The component count is the cache key. It starts at size_t(-1), so the first call scans the
    // node.
    if (partsSeen_ == n.ComponentCount()) return parts_;
    partsSeen_ = n.ComponentCount();
    parts_ = {};
    for (size_t i = 0; i < n.ComponentCount(); ++i) {
        Component* c = n.GetComponentAt(i);
        // The null tests keep the first component of each kind when a node has several.
        if (!parts_.graphic) parts_.graphic = dynamic_cast<Graphic*>(c);
        if (!parts_.mask) parts_.mask = dynamic_cast<Mask*>(c);
        if (!parts_.group) parts_.group = dynamic_cast<GroupAlpha*>(c);
        if (!parts_.grid) parts_.grid = dynamic_cast<GridLayout*>(c);
        if (!parts_.canvas) parts_.canvas = dynamic_cast<Canvas*>(c);
    }
    return parts_;
}

}  // namespace engine
