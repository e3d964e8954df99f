// What a car body model says about itself (authored with the model, never computed): its paint, size,
// rear lamp placement and wheel radii. It travels in the model file's extras under "BakedCar".
#pragma once

#include <vector>

#include "engine/core/math.h"

struct BakedCar {
    float paintHue = 0;
    bool hasPaint = false;  // the body texture has a recolourable paint area
    float length = 4.4f;    // m
    float width = 2.0f;
    float height = 1.5f;
    bool hasTail = false;            // tail and tailSize are valid
    engine::Vec3 tail{0};            // the right rear lamp, car frame; the left one mirrors x
    engine::Vec2 tailSize{0};        // width and height of one rear lamp
    std::vector<float> wheelRadius;  // in wheel order; used when it has four entries
};
