// Sprites: a rectangle of a texture with a pivot, a scale (texture pixels per canvas unit) and the
// borders that nine-slice drawing keeps unstretched.
#pragma once

#include <memory>

#include "engine/render/texture.h"
#include "engine/ui/ui_types.h"

namespace engine {

struct Sprite {
    std::shared_ptr<Texture> texture;
    Rect2 rect;              // texture pixels, y up from the bottom row
    Vec2 pivot{0.5f, 0.5f};  // fractions of rect
    float pixelsPerUnit = 100;
    Vec4 border{0};  // texture pixels kept whole by nine-slicing: left, bottom, right, top

    // A sprite over the whole texture. A missing texture is logged and drawn as plain white.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Vec4 border = Vec4(0),
                                          float pixelsPerUnit = 100, Vec2 pivot = Vec2(0.5f));
    // Texture coordinates of rect: min in xy, max in zw.
    Vec4 OuterUv() const;
    bool HasBorder() const { return border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0; }
};

}  // namespace engine
