// Where the physics wheels go for a body model: from the wheel nodes it has (any of the four), mirrored
// and made symmetric, so a car always stands on a level, square set of wheels.
#pragma once

#include <array>

#include "engine/core/math.h"

struct BakedCar;

struct FoundWheels {
    std::array<bool, 4> found{};
    std::array<engine::Vec3, 4> position{};  // the wheel node's local position in the model
    std::array<float, 4> radius{};
};

struct WheelLayout {
    std::array<engine::Vec3, 4> position;
    std::array<float, 4> radius;
    std::array<engine::Vec3, 4> visualOffset;  // found wheels only; zero for the others

    static constexpr float MinHalfTrack = 0.6f;
    static constexpr float MinRadius = 0.25f, MaxRadius = 0.9f;

    // Starts from the given defaults; an axle without a wheel node of its own is mirrored from the
    // other axle, and with no wheel node at all the defaults stay.
    static WheelLayout From(const FoundWheels& found, const BakedCar* baked,
                            const std::array<engine::Vec3, 4>& defaultPos,
                            const std::array<float, 4>& defaultRadius);
};
