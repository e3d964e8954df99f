// Image geometry: one quad stretched, nine quads sliced, one quad cut for a horizontal fill.
#include "engine/ui/image.h"

#include <algorithm>

#include "engine/ui/canvas.h"

namespace engine {

Vec4 Image::SlicedBorders(const Rect2& rect) const {
    if (!sprite) return Vec4(0);
    const Canvas* c = GetCanvas();
    const float reference = c && c->referencePixelsPerUnit > 0 ? c->referencePixelsPerUnit : 100.0f;
    Vec4 b = sprite->border * (reference / sprite->pixelsPerUnit);
    // A rectangle narrower than two borders shows both, shrunk in proportion.
    const Vec2 size = rect.Size();
    if (b.x + b.z > size.x && b.x + b.z > 0) {
        const float k = std::max(size.x, 0.0f) / (b.x + b.z);
        b.x *= k;
        b.z *= k;
    }
    if (b.y + b.w > size.y && b.y + b.w > 0) {
        const float k = std::max(size.y, 0.0f) / (b.y + b.w);
        b.y *= k;
        b.w *= k;
    }
    return b;
}

void Image::Populate(UiMesh& mesh, const Rect2& rect, float) {
    builtSprite_ = sprite;
    builtType_ = type;
    builtFillCenter_ = fillCenter;
    builtFill_ = fillAmount;
    builtOrigin_ = fillOrigin;
    builtBorder_ = sprite ? sprite->border : Vec4(0);

    const Rgba8 c = ToRgba8(color);
    mesh.UseTexture(sprite ? sprite->texture : nullptr);
    const Vec4 uv = sprite ? sprite->OuterUv() : Vec4(0, 0, 1, 1);
    const Vec2 uv0(uv.x, uv.y), uv1(uv.z, uv.w);

    if (type == ImageType::Filled) {
        const float f = std::clamp(fillAmount, 0.0f, 1.0f);
        if (f <= 0) return;
        Vec2 p0 = rect.min, p1 = rect.max, t0 = uv0, t1 = uv1;
        if (fillOrigin == FillOrigin::Left) {
            p1.x = p0.x + (p1.x - p0.x) * f;
            t1.x = t0.x + (t1.x - t0.x) * f;
        } else {
            p0.x = p1.x - (p1.x - p0.x) * f;
            t0.x = t1.x - (t1.x - t0.x) * f;
        }
        mesh.AddQuad(p0, p1, t0, t1, c);
        return;
    }
    if (type != ImageType::Sliced || !sprite || !sprite->HasBorder()) {
        mesh.AddQuad(rect.min, rect.max, uv0, uv1, c);
        return;
    }

    const Vec4 b = SlicedBorders(rect);
    const Vec2 tex(float(sprite->texture->Width()), float(sprite->texture->Height()));
    const Vec4 ub = Vec4(sprite->border.x / tex.x, sprite->border.y / tex.y, sprite->border.z / tex.x,
                         sprite->border.w / tex.y);
    const float xs[4] = {rect.min.x, rect.min.x + b.x, rect.max.x - b.z, rect.max.x};
    const float ys[4] = {rect.min.y, rect.min.y + b.y, rect.max.y - b.w, rect.max.y};
    const float us[4] = {uv0.x, uv0.x + ub.x, uv1.x - ub.z, uv1.x};
    const float vs[4] = {uv0.y, uv0.y + ub.y, uv1.y - ub.w, uv1.y};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0) continue;
            mesh.AddQuad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, c);
        }
}

bool Image::Stale(float) const {
    return sprite != builtSprite_ || type != builtType_ || fillCenter != builtFillCenter_ ||
           fillAmount != builtFill_ || fillOrigin != builtOrigin_ ||
           (sprite && sprite->border != builtBorder_);
}

void RawImage::Populate(UiMesh& mesh, const Rect2& rect, float) {
    builtTexture_ = texture;
    builtUv_ = uvRect;
    mesh.UseTexture(texture);
    mesh.AddQuad(rect.min, rect.max, uvRect.min, uvRect.max, ToRgba8(color));
}

bool RawImage::Stale(float) const {
    return texture != builtTexture_ || !(uvRect == builtUv_);
}

}  // namespace engine
