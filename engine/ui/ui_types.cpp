// Colour conversion, affine inversion and the mesh building blocks graphics and effects share.
#include "engine/ui/ui_types.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Clamping comes before the scaling, so the cast never meets a value outside 0..255. 0.5 becomes
// 127.5, which lround takes to 128.
uint8_t Channel(float v) {
    if (!(v > 0)) return 0;  // NaN too
    return v >= 1 ? 255 : uint8_t(std::lround(v * 255.0f));
}
}  // namespace

Rgba8 ToRgba8(Color c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

Affine2 Affine2::Inverse() const {
    const float det = x.x * y.y - y.x * x.y;
    // Dividing by a determinant this small would fill the result with huge or infinite numbers. A
    // uniform scale of 1e-7 gives 1e-14 and lands here; the default Affine2 is the identity.
    if (std::fabs(det) < 1e-12f || !std::isfinite(det)) return {};
    const float inv = 1.0f / det;
    Affine2 r;
    r.x = Vec2(y.y, -x.y) * inv;
    r.y = Vec2(-y.x, x.x) * inv;
    // The new translation must carry t back to the origin. A scale of 2 with t = (6, 0) gives
    // columns of length 0.5 and t = (-3, 0).
    r.t = -(r.x * t.x + r.y * t.y);
    return r;
}

void UiMesh::Clear() {
    vertices.clear();
    indices.clear();
    sections.clear();
}

void UiMesh::UseTexture(const std::shared_ptr<Texture>& texture) {
    if (!sections.empty() && sections.back().texture == texture) return;
    // An empty section is taken over rather than left behind.
    if (!sections.empty() && sections.back().indexCount == 0) {
        sections.back().texture = texture;
        return;
    }
    sections.push_back({texture, uint32_t(indices.size()), 0});
}

void UiMesh::AddQuad(Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, Rgba8 color) {
    const UiVertex corners[4] = {{{min.x, min.y}, {uvMin.x, uvMin.y}, color},
                                 {{min.x, max.y}, {uvMin.x, uvMax.y}, color},
                                 {{max.x, max.y}, {uvMax.x, uvMax.y}, color},
                                 {{max.x, min.y}, {uvMax.x, uvMin.y}, color}};
    AddQuad(corners);
}

void UiMesh::AddQuad(const UiVertex (&corners)[4]) {
    // A quad added before any UseTexture still needs a section to count its indices, or nothing
    // would draw it.
    if (sections.empty()) sections.push_back({nullptr, uint32_t(indices.size()), 0});
    const uint32_t base = uint32_t(vertices.size());
    vertices.insert(vertices.end(), corners, corners + 4);
    const uint32_t quad[6] = {base, base + 1, base + 2, base + 2, base + 3, base};
    indices.insert(indices.end(), quad, quad + 6);
    sections.back().indexCount += 6;
}

// The counts say how much of the front of the mesh is the original, so several copies can be taken
// in turn. They must not exceed the sizes on entry, and the copied indices must refer to the
// copied vertices.
void UiMesh::AppendCopy(size_t vertexCount, size_t indexCount, size_t sectionCount, Vec2 offset,
                        Rgba8 color) {
    const uint32_t vbase = uint32_t(vertices.size()), ibase = uint32_t(indices.size());
    vertices.reserve(vertices.size() + vertexCount);
    indices.reserve(indices.size() + indexCount);
    sections.reserve(sections.size() + sectionCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        UiVertex v = vertices[i];
        v.position += offset;
        // Adding 127 before the division rounds to nearest: 90 * 90 = 8100 gives 32, where plain
        // division would cut to 31.
        v.color = {color.r, color.g, color.b, uint8_t((unsigned(color.a) * v.color.a + 127) / 255)};
        vertices.push_back(v);
    }
    for (size_t i = 0; i < indexCount; ++i) indices.push_back(indices[i] + vbase);
    for (size_t i = 0; i < sectionCount; ++i) {
        Section s = sections[i];
        s.firstIndex += ibase;
        sections.push_back(std::move(s));
    }
}

}  // namespace engine
