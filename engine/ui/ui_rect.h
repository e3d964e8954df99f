// The rectangle of a UI node: placed in its parent's rectangle by anchors, a pivot, an offset and a
// size, in canvas units (x right, y up). The node's own local rotation (about the screen axis) and
// scale turn and scale it about its pivot. Layout runs every frame for the active UI, so the fields
// are plain and may be set at any time.
#pragma once

#include <cstddef>

#include "engine/core/component.h"
#include "engine/ui/ui_types.h"

namespace engine {

class Canvas;
class Graphic;
class Mask;
class GroupAlpha;
class GridLayout;

class UiRect : public Component {
  public:
    // Fractions of the parent's rectangle, (0, 0) its bottom-left corner and (1, 1) its top-right.
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    // The point of this rectangle, in the same fractions, that offset places.
    Vec2 pivot{0.5f, 0.5f};
    // From the anchor point (between the anchors when they differ) to the pivot.
    Vec2 offset{0, 0};
    // The size; with anchors apart, what is added to the span between them.
    Vec2 sizeDelta{100, 100};

    // Anchors and pivot at one point.
    void SetAnchor(Vec2 anchorAndPivot);
    // Edges as distances from the anchors: offsetMin from anchorMin's point to the bottom-left corner,
    // offsetMax from anchorMax's point to the top-right one (so margins inwards are +, -).
    void SetOffsets(Vec2 offsetMin, Vec2 offsetMax);
    Vec2 OffsetMin() const;
    Vec2 OffsetMax() const;
    // Anchors at the parent's corners, no margins.
    void StretchToParent();

    // The rectangle in the node's own space (origin at the pivot), from the fields as they stand.
    Rect2 GetRect() const;
    Vec2 Size() const { return GetRect().Size(); }
    // The rectangle in the parent's space (ignoring this node's rotation and scale).
    Rect2 RectInParent() const;

    // Turned about the screen axis (degrees, counter-clockwise) and scaled, through the node.
    void SetRotation(float degrees);
    float Rotation() const;
    void SetScale(float s);

    // The canvas this node is drawn on (the nearest up the tree), or none.
    Canvas* GetCanvas() const;
    // The node's own space to its canvas's.
    Affine2 ToCanvas() const;
    // Screen pixels as pointer events give them (origin bottom-left) to the node's own space and back.
    // False when the node is on no screen canvas.
    bool ScreenToLocal(Vec2 screen, Vec2& local) const;
    Vec2 LocalToScreen(Vec2 local) const;
    bool ContainsScreenPoint(Vec2 screen) const;

    // Moves the node to the end of its parent's children (drawn last, above its siblings), or to the
    // front (drawn first, beneath them).
    void SetAsLastSibling();
    void SetAsFirstSibling();

    // The UI components on the same node, found again only when the node's components change.
    struct Parts {
        Graphic* graphic = nullptr;
        Mask* mask = nullptr;
        GroupAlpha* group = nullptr;
        GridLayout* grid = nullptr;
        Canvas* canvas = nullptr;
    };
    const Parts& GetParts();

    // The UiRect of a node (the first component when made by the kit), or none.
    static UiRect* Of(const Node* node);

  private:
    friend class UiSystem;
    Rect2 rect_;  // as the last layout placed it
    Parts parts_;
    size_t partsSeen_ = size_t(-1);
};

}  // namespace engine
