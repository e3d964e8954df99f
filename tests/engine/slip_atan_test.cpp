// The tyre model's inline arc tangent against the double-precision library one rounded to float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/slip_atan.h"

namespace {

float FromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

float Reference(float x) { return float(std::atan(double(x))); }

TEST(SlipAtan, EqualsTheRoundedDoubleArcTangentAcrossTheFloats) {
    // Every 1009th non-negative finite float (about two million, spread evenly over every exponent).
    int differ = 0;
    for (uint32_t b = 0; b < 0x7f800000u; b += 1009) {
        float x = FromBits(b);
        if (engine::AtanNonNegative(x) != Reference(x) && ++differ <= 5) ADD_FAILURE() << "x = " << x;
    }
    EXPECT_EQ(differ, 0);
}

TEST(SlipAtan, TableSeamsLimitsAndSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float want;
    };
    const Case cases[] = {
        {0.0f, 0.0f},
        {FromBits(1), FromBits(1)},  // the smallest subnormal: atan(x) rounds to x
        {1.0f, Reference(1.0f)},
        {inf, Reference(inf)},
        {std::nextafter(1.0f, 2.0f), Reference(std::nextafter(1.0f, 2.0f))},
        {std::numeric_limits<float>::max(), Reference(std::numeric_limits<float>::max())},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::AtanNonNegative(c.x), c.want) << c.x;
    // Either side of every point where the nearest table entry changes, and on the entries themselves.
    for (int k = 0; k <= 32; ++k) {
        float seam = float(k) / 32;
        for (float x : {std::nextafter(seam, 0.0f), seam, std::nextafter(seam, 2.0f)})
            EXPECT_EQ(engine::AtanNonNegative(x), Reference(x)) << x;
    }
    EXPECT_TRUE(std::isnan(engine::AtanNonNegative(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
