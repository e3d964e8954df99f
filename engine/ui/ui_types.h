// The UI's shared vocabulary: 8-bit colours, the vertices and meshes graphics build, 2D rectangles,
// and the pointer events with the handler interfaces components implement to receive them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"

namespace engine {

class Node;
class Texture;

// A vertex colour as the GPU gets it: 8 bits per channel, so mesh effects see what will be drawn.
struct Rgba8 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Rgba8&) const = default;
};
Rgba8 ToRgba8(Color c);  // clamped to 0..1, rounded
inline Color ToColor(Rgba8 c) {
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}
inline Color operator*(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// An axis-aligned rectangle in canvas units, y up.
struct Rect2 {
    Vec2 min{0}, max{0};
    Vec2 Size() const { return max - min; }
    float Width() const { return max.x - min.x; }
    float Height() const { return max.y - min.y; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool operator==(const Rect2&) const = default;
};

// A 2D affine map (columns x, y and translation t): a node's own space to its canvas's.
struct Affine2 {
    Vec2 x{1, 0}, y{0, 1}, t{0, 0};
    Vec2 operator*(Vec2 p) const { return x * p.x + y * p.y + t; }
    Affine2 operator*(const Affine2& o) const {
        return {x * o.x.x + y * o.x.y, x * o.y.x + y * o.y.y, *this * o.t};
    }
    // The inverse; a map that squashes everything onto a line inverts to the identity.
    Affine2 Inverse() const;
    bool operator==(const Affine2&) const = default;
    // The x-y part of a 3D transform (rotation about z, scale, translation).
    static Affine2 FromMat4(const Mat4& m) { return {Vec2(m[0]), Vec2(m[1]), Vec2(m[3])}; }
};

struct UiVertex {
    Vec2 position{0};  // canvas units in the graphic's own space (origin at its node's pivot)
    Vec2 uv{0};
    Rgba8 color;
};

// A graphic's geometry: triangles in index order, in sections that each draw from one texture.
// Mesh effects rewrite it in place; Clear keeps the storage, so rebuilding allocates nothing once warm.
struct UiMesh {
    struct Section {
        std::shared_ptr<Texture> texture;  // none: plain white
        uint32_t firstIndex = 0, indexCount = 0;
    };
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Section> sections;

    void Clear();
    // Starts a section drawing from texture, unless the last one already does.
    void UseTexture(const std::shared_ptr<Texture>& texture);
    // Two triangles: corners min..max, texture corners uvMin..uvMax (v up), one colour.
    void AddQuad(Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, Rgba8 color);
    // A quad from four corners in the order bottom-left, top-left, top-right, bottom-right.
    void AddQuad(const UiVertex (&corners)[4]);
    // Appends a copy of every vertex moved by offset and coloured color (alpha times the vertex's),
    // with its own sections; the copy's triangles come after the original's.
    void AppendCopy(size_t vertexCount, size_t indexCount, size_t sectionCount, Vec2 offset, Rgba8 color);
    bool Empty() const { return indices.empty(); }
};

// One pointer (the mouse or a finger) as handlers see it. Positions are screen pixels with the origin
// at the bottom-left corner and y up (the Input's window pixels flipped), so angles read as on paper.
struct PointerEvent {
    int64_t pointerId = -1;  // -1 the mouse, otherwise the finger's id
    Vec2 position{0};
    Vec2 delta{0};            // moved since the last event
    Vec2 pressPosition{0};    // where it went down
    Vec2 scroll{0};           // wheel steps (OnScroll only)
    Node* hit = nullptr;      // the node of the topmost graphic under the pointer, or none
    Node* pressed = nullptr;  // the node that took the press, or none
    bool dragging = false;
    bool eligibleForClick = false;
};

// Components that want pointer events derive from these; the event goes to the first node from the
// hit graphic upwards that has a component handling it.
struct PointerDownHandler {
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(PointerEvent& e) = 0;
};
struct PointerUpHandler {
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(PointerEvent& e) = 0;
};
struct PointerEnterHandler {
    virtual ~PointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEvent& e) = 0;
};
struct PointerExitHandler {
    virtual ~PointerExitHandler() = default;
    virtual void OnPointerExit(PointerEvent& e) = 0;
};
struct PointerClickHandler {
    virtual ~PointerClickHandler() = default;
    virtual void OnPointerClick(PointerEvent& e) = 0;
};
struct DragHandler {
    virtual ~DragHandler() = default;
    virtual void OnBeginDrag(PointerEvent&) {}
    virtual void OnDrag(PointerEvent& e) = 0;
    virtual void OnEndDrag(PointerEvent&) {}
    // False: dragging starts with the first movement, not after the drag threshold (steering).
    virtual bool UseDragThreshold() const { return true; }
};
struct ScrollHandler {
    virtual ~ScrollHandler() = default;
    virtual void OnScroll(PointerEvent& e) = 0;
};

}  // namespace engine
