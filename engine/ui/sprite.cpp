// Sprites over textures made in code.
#include "engine/ui/sprite.h"

#include "engine/core/log.h"

namespace engine {

// Builds sprites that span a whole texture, putting defaults in place of unusable input, and turns
// a sprite's pixel rectangle into texture coordinates.
std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Vec4 border, float pixelsPerUnit,
                                       Vec2 pivot) {
    auto s = std::make_shared<Sprite>();
    if (!texture) {
        Log::Warn("UI|a sprite was made without a texture; it draws plain white");
        texture = Texture::White();
    }
    // The negated test catches NaN as well as zero and negative values.
    if (!(pixelsPerUnit > 0)) {
        Log::Warn("UI|sprite pixels per unit {} is not positive; using 100", pixelsPerUnit);
        pixelsPerUnit = 100;
    }
    s->rect = {Vec2(0), Vec2(float(texture->Width()), float(texture->Height()))};
    s->texture = std::move(texture);
    s->border = glm::max(border, Vec4(0));
    s->pixelsPerUnit = pixelsPerUnit;
    s->pivot = pivot;
    return s;
}

Vec4 Sprite::OuterUv() const {
    if (!texture) return {0, 0, 1, 1};
    const Vec2 size(float(texture->Width()), float(texture->Height()));
    // A rect from (0, 0) to (64, 32) in a 128 by 64 texture gives (0, 0, 0.5, 0.5).
    return {rect.min.x / size.x, rect.min.y / size.y, rect.max.x / size.x, rect.max.y / size.y};
}

}  // namespace engine
