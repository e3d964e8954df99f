// Hue, saturation and value of a colour, and hue distances on the colour circle: how the car tests
// find a body's paint in its texture and in pictures of it.
#pragma once

#include <algorithm>
#include <cmath>

namespace paint_hue {

inline void ToHsv(float r, float g, float b, float& h, float& s, float& v) {
    float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    v = mx;
    s = mx > 0 ? d / mx : 0;
    h = 0;
    if (d <= 0) return;
    h = mx == r ? (g - b) / d : mx == g ? 2 + (b - r) / d : 4 + (r - g) / d;
    h /= 6;
    if (h < 0) h += 1;
}

// 0 .. 0.5.
inline float Distance(float a, float b) {
    float d = std::abs(a - b);
    d -= std::floor(d);
    return std::min(d, 1 - d);
}

}  // namespace paint_hue
