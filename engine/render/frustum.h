// A camera's (or a light's) view volume as six planes, and the box test the renderers cull with.
#pragma once

#include <array>

#include <glm/gtc/matrix_access.hpp>

#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace engine {

struct Plane {
    Vec3 n{0, 1, 0};
    float d = 0;
};

using Frustum = std::array<Plane, 6>;

// The six planes of a view-projection's frustum, normals inwards.
inline Frustum FrustumPlanes(const Mat4& m) {
    Frustum planes;
    Vec4 rows[4] = {glm::row(m, 0), glm::row(m, 1), glm::row(m, 2), glm::row(m, 3)};
    Vec4 raw[6] = {rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1],
                   rows[3] - rows[1], rows[3] + rows[2], rows[3] - rows[2]};
    for (int i = 0; i < 6; ++i) {
        float len = glm::length(Vec3(raw[i]));
        planes[size_t(i)] = {Vec3(raw[i]) / len, raw[i].w / len};
    }
    return planes;
}

// False only when the box lies wholly outside one of the planes; an empty box counts as visible.
inline bool Visible(const Frustum& planes, const Bounds& b) {
    if (b.empty) return true;
    for (const Plane& p : planes) {
        Vec3 v{p.n.x >= 0 ? b.max.x : b.min.x, p.n.y >= 0 ? b.max.y : b.min.y, p.n.z >= 0 ? b.max.z : b.min.z};
        if (glm::dot(p.n, v) + p.d < 0) return false;
    }
    return true;
}

}  // namespace engine
