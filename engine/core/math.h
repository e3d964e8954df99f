// Vector maths for the whole game. The world is the game's own frame: x right, y up, z forward
// (cameras look along +z). Rotations are quaternions; Euler angles are degrees, applied z, then x, then y.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};

inline Quat Identity() { return Quat(1, 0, 0, 0); }

// Rotation of deg degrees about axis (seen from the axis tip, positive turns x towards -z; about y,
// +90 turns forward to right).
Quat AngleAxis(float deg, Vec3 axis);
// Rotation from Euler angles in degrees: z first, then x, then y.
Quat FromEuler(Vec3 deg);
// Euler angles in degrees, each in [0, 360), that FromEuler turns back into q.
Vec3 ToEuler(Quat q);
// Rotation that turns +z to forward and +y as close to up as it can. A zero forward gives identity.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);
// Shortest rotation that turns direction from into direction to.
Quat FromToRotation(Vec3 from, Vec3 to);

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// The game's smoothing: the fraction clamp(k * dt, 0, 1) of the way to the target.
inline float Approach(float current, float target, float k, float dt) {
    return current + (target - current) * Clamp01(k * dt);
}

}  // namespace engine
