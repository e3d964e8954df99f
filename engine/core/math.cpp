/*
 * Builds quaternions from angles and directions and reads Euler angles back out of them. FromEuler
 * goes through AngleAxis for each axis, and ToEuler takes apart the product FromEuler forms.
 * Vectors too short to give a direction yield the identity instead of a division by nearly zero.
 */
#include "engine/core/math.h"

#include <glm/gtx/quaternion.hpp>

#include <cmath>

namespace engine {
namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

// Maps an angle into [0, 360): -90 becomes 270 and 725 becomes 5.
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 359.9999f) r = 0;  // keep -0.00001 from reading as 360
    return r;
}
}  // namespace

Quat AngleAxis(float deg, Vec3 axis) {
    float len = glm::length(axis);
    if (len < 1e-9f) return Identity();
    return glm::angleAxis(deg * kDeg, axis / len);
}

Quat FromEuler(Vec3 deg) {
    return AngleAxis(deg.y, kUp) * AngleAxis(deg.x, kRight) * AngleAxis(deg.z, kForward);
}

Vec3 ToEuler(Quat q) {
    // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    float sx = glm::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {  // looking straight up or down: roll folds into yaw
        // With pitch 90 the matrix holds only yaw minus roll: (90, 30, 10) comes back as (90, 20,
        // 0), the same rotation.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {Wrap360(x / kDeg), Wrap360(y / kDeg), Wrap360(z / kDeg)};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
    float len = glm::length(forward);
    if (len < 1e-9f) return Identity();
    Vec3 z = forward / len;
    Vec3 x = glm::cross(up, z);
    if (glm::length(x) < 1e-6f) {  // forward along up: any right axis will do
        // Picks the axis that is not nearly parallel to z, so this cross product cannot vanish.
        x = glm::cross(std::abs(z.y) < 0.9f ? kUp : kForward, z);
    }
    x = glm::normalize(x);
    // z and x are perpendicular unit vectors, so y already has unit length.
    Vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

Quat FromToRotation(Vec3 from, Vec3 to) {
    float lf = glm::length(from), lt = glm::length(to);
    if (lf < 1e-9f || lt < 1e-9f) return Identity();
    return glm::rotation(from / lf, to / lt);
}

}  // namespace engine
