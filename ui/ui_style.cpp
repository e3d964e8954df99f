// The gradient and lean of UiStyle, and the shear of UiSkew, over every vertex of a mesh.
#include "ui/ui_style.h"

#include <algorithm>

namespace {

// Lowest and highest vertex y.
void Extent(const engine::UiMesh& mesh, float& lo, float& hi) {
    // Seeding from the first vertex needs a non-empty mesh, which both callers check before
    // calling.
    lo = hi = mesh.vertices.front().position.y;
    for (const engine::UiVertex& v : mesh.vertices) {
        lo = std::min(lo, v.position.y);
        hi = std::max(hi, v.position.y);
    }
}

float Mix(float a, float b, float f) {
    return a + (b - a) * f;
}

}  // namespace

void UiStyle::ModifyMesh(engine::UiMesh& mesh) {
    // Recorded before the early return, so Changed() goes quiet even when the effect is disabled
    // or the mesh is empty.
    usedLean_ = lean;
    usedColors_ = useColors;
    usedTop_ = topColor;
    usedBottom_ = bottomColor;
    if (!ActiveAndEnabled() || mesh.vertices.empty()) return;
    float lo, hi;
    Extent(mesh, lo, hi);
    // The 0.01 floor keeps the division below finite for a flat mesh.
    const float height = std::max(hi - lo, 0.01f), mid = (lo + hi) * 0.5f;
    for (engine::UiVertex& v : mesh.vertices) {
        const engine::Color c = engine::ToColor(v.color);
        engine::Color bottom = bottomColor, top = topColor;
        if (!useColors) {
            bottom = {c.r * 0.72f, c.g * 0.72f, c.b * 0.72f, c.a};
            top = {c.r + (1 - c.r) * 0.35f, c.g + (1 - c.g) * 0.35f, c.b + (1 - c.b) * 0.35f, c.a};
        }
        const float f = engine::Clamp01((v.position.y - lo) / height);
        // The gradient's alpha is thrown away: each vertex keeps its own, so a faded label stays
        // faded.
        const engine::Rgba8 rgb =
            engine::ToRgba8({Mix(bottom.r, top.r, f), Mix(bottom.g, top.g, f), Mix(bottom.b, top.b, f), 1});
        v.color = {rgb.r, rgb.g, rgb.b, v.color.a};
        // Sheared about the middle: with lean 0.16 a mesh 100 high moves its top 8 right and its
        // bottom 8 left.
        v.position.x += (v.position.y - mid) * lean;
    }
}

bool UiStyle::Changed() const {
    return lean != usedLean_ || useColors != usedColors_ || !(topColor == usedTop_) ||
           !(bottomColor == usedBottom_);
}

void UiSkew::ModifyMesh(engine::UiMesh& mesh) {
    usedSlant_ = slant;
    if (!ActiveAndEnabled() || mesh.vertices.empty()) return;
    float lo, hi;
    Extent(mesh, lo, hi);
    const float mid = (lo + hi) * 0.5f;
    // Only x changes, so the extent measured above stays valid throughout the loop.
    for (engine::UiVertex& v : mesh.vertices) v.position.x += (v.position.y - mid) * slant;
}
