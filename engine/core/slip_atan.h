// The arc tangent of a non-negative float, inline: the tyre model asks for one in every sub-step of
// every wheel, and a call into the maths library there costs more than the sum (the caller must spill
// every live float around it).
#pragma once

#include <cmath>

namespace engine {

namespace detail {
// atan(k / 16) for k = 0 .. 16, each the double nearest to the true value.
inline constexpr double kAtanSixteenths[17] = {
    0.0,
    0x1.ff55bb72cfdeap-5,
    0x1.fd5ba9aac2f6ep-4,
    0x1.7b97b4bce5b02p-3,
    0x1.f5b75f92c80ddp-3,
    0x1.362773707ebccp-2,
    0x1.6f61941e4def1p-2,
    0x1.a64eec3cc23fdp-2,
    0x1.dac670561bb4fp-2,
    0x1.0657e94db30d0p-1,
    0x1.1e00babdefeb4p-1,
    0x1.345f01cce37bbp-1,
    0x1.4978fa3269ee1p-1,
    0x1.5d58987169b18p-1,
    0x1.700a7c5784634p-1,
    0x1.819d0b7158a4dp-1,
    0x1.921fb54442d18p-1,
};
inline constexpr double kHalfPi = 0x1.921fb54442d18p+0;
}  // namespace detail

// atan(x) for x >= 0 (NaN gives NaN), worked in double and rounded to float once. Above 1 it is
// pi/2 - atan(1/x); below, atan(c) + atan((x - c) / (1 + x c)) about the nearest c = k/16, the second
// term's series cut after its t^11 term with |t| <= 1/32. The double sum is good to about 1e-16, so the
// float is the correctly rounded arc tangent but in the rarest of cases, and never more than one unit
// in the last place from it.
inline float AtanNonNegative(float xf) {
    double x = xf;
    bool inverted = false;
    if (!(x <= 1)) {
        if (std::isnan(x)) return xf;
        x = 1 / x;
        inverted = true;
    }
    int k = int(x * 16 + 0.5);
    double t = x;
    if (k > 0) {
        double c = k * 0.0625;
        t = (x - c) / (1 + x * c);
    }
    double t2 = t * t, t4 = t2 * t2;
    // t - t^3/3 + t^5/5 - t^7/7 + t^9/9 - t^11/11, in two halves that can run side by side.
    double lo = -1.0 / 3 + t2 * (1.0 / 5);
    double hi = -1.0 / 7 + t2 * (1.0 / 9 - t2 * (1.0 / 11));
    double a = detail::kAtanSixteenths[k] + (t + t * t2 * (lo + t4 * hi));
    return float(inverted ? detail::kHalfPi - a : a);
}

}  // namespace engine
