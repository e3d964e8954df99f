// The wheel layout rule for body models, one axle at a time.
#include "vehicle/wheel_layout.h"

#include <algorithm>
#include <cmath>

#include "vehicle/baked_car.h"

using engine::Vec3;

// Each axle is settled on its own from its pair, its one wheel or the other axle, then written
// back as two wheels mirrored about the centre with the same height, z and radius. Even indices
// take the negative x side, odd ones the positive.
WheelLayout WheelLayout::From(const FoundWheels& in, const BakedCar* baked,
                              const std::array<Vec3, 4>& defaultPos,
                              const std::array<float, 4>& defaultRadius) {
    WheelLayout out{defaultPos, defaultRadius, {}};
    bool any = std::any_of(in.found.begin(), in.found.end(), [](bool b) { return b; });
    if (!any) return out;

    for (int axle = 0; axle < 2; ++axle) {
        int l = axle * 2, r = l + 1;
        int ol = (1 - axle) * 2, orr = ol + 1;  // the other axle
        float x, y, z, radius;
        if (in.found[size_t(l)] && in.found[size_t(r)]) {
            const Vec3 a = in.position[size_t(l)], b = in.position[size_t(r)];
            y = (a.y + b.y) / 2;
            z = (a.z + b.z) / 2;
            radius = (in.radius[size_t(l)] + in.radius[size_t(r)]) / 2;
            x = a.x;
        } else if (in.found[size_t(l)] || in.found[size_t(r)]) {
            int k = in.found[size_t(l)] ? l : r;
            const Vec3 a = in.position[size_t(k)];
            x = a.x;
            y = a.y;
            z = a.z;
            radius = in.radius[size_t(k)];
        } else {
            // The early return above guarantees that the other axle has a wheel here.
            int k = in.found[size_t(ol)] ? ol : orr;  // the other axle mirrored front to back
            const Vec3 a = in.position[size_t(k)];
            x = 0;
            y = a.y;
            z = -a.z;
            radius = in.radius[size_t(k)];
        }
        float w = std::max(std::abs(x), MinHalfTrack);
        out.position[size_t(l)] = {-w, y, z};
        out.position[size_t(r)] = {w, y, z};
        // A baked radius wins over the measured one when the list has four entries and the one at
        // l exceeds 0.1; that entry serves both sides.
        if (baked && baked->wheelRadius.size() == 4 && baked->wheelRadius[size_t(l)] > 0.1f)
            radius = baked->wheelRadius[size_t(l)];
        // Has to come before the clamp, which would let NaN through.
        if (!std::isfinite(radius)) radius = defaultRadius[size_t(l)];
        radius = std::clamp(radius, MinRadius, MaxRadius);
        out.radius[size_t(l)] = out.radius[size_t(r)] = radius;
    }
    // Lets a found wheel be drawn where it was modelled: heights of 0.40 and 0.30 on one axle give
    // a physics height of 0.35 and offsets of +0.05 and -0.05.
    for (int i = 0; i < 4; ++i)
        if (in.found[size_t(i)])
            out.visualOffset[size_t(i)] = in.position[size_t(i)] - out.position[size_t(i)];
    return out;
}
