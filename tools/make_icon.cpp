// The game's launcher icon, drawn in code: a knobbly tyre over a dune at dusk on a rounded tile.
//   make_icon OUT.png [SIZE]   (SIZE 16..1024, default 128)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

struct Rgba {
    float r, g, b, a;
};

Rgba Mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// The colour at (u, v) in 0..1, v down; alpha 0 outside the tile.
Rgba Sample(float u, float v) {
    constexpr float kPi = 3.14159265f;
    // Rounded tile.
    const float corner = 0.18f;
    float dx = std::max(std::abs(u - 0.5f) - (0.5f - corner), 0.0f);
    float dy = std::max(std::abs(v - 0.5f) - (0.5f - corner), 0.0f);
    if (dx * dx + dy * dy > corner * corner) return {0, 0, 0, 0};

    Rgba c = Mix({0.99f, 0.62f, 0.22f, 1}, {0.55f, 0.16f, 0.30f, 1}, v);  // dusk sky
    float sun = std::hypot(u - 0.72f, v - 0.30f);
    if (sun < 0.12f) c = {1.0f, 0.90f, 0.55f, 1};
    float dune = 0.62f + 0.06f * std::sin(u * 2 * kPi * 0.9f + 0.6f);
    if (v > dune) c = Mix({0.45f, 0.24f, 0.12f, 1}, {0.28f, 0.13f, 0.08f, 1}, (v - dune) / (1 - dune));

    // The tyre: knobbly tread, dark sidewall, bright rim with five bolts and a centre cap.
    const float cx = 0.40f, cy = 0.62f;
    float r = std::hypot(u - cx, v - cy);
    float angle = std::atan2(v - cy, u - cx);
    float lugs = std::cos(angle * 14) > 0.1f ? 0.30f : 0.275f;
    if (r < lugs) c = {0.10f, 0.10f, 0.11f, 1};
    if (r < 0.255f) c = {0.16f, 0.16f, 0.17f, 1};
    if (r < 0.16f) c = {0.80f, 0.82f, 0.84f, 1};
    if (r < 0.145f) c = {0.62f, 0.65f, 0.68f, 1};
    for (int i = 0; i < 5; ++i) {
        float a = i * 2 * kPi / 5 - kPi / 2;
        if (std::hypot(u - (cx + 0.085f * std::cos(a)), v - (cy + 0.085f * std::sin(a))) < 0.018f)
            c = {0.25f, 0.26f, 0.28f, 1};
    }
    if (r < 0.045f) c = {0.95f, 0.55f, 0.12f, 1};
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [SIZE]\n", argv[0]);
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : 128;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "size %d is outside 16..1024\n", size);
        return 2;
    }
    // Four by four samples a pixel keep the edges smooth.
    constexpr int kSub = 4;
    std::vector<unsigned char> pixels(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    Rgba s = Sample((x + (sx + 0.5f) / kSub) / size, (y + (sy + 0.5f) / kSub) / size);
                    sum = {sum.r + s.r * s.a, sum.g + s.g * s.a, sum.b + s.b * s.a, sum.a + s.a};
                }
            unsigned char* p = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const float a = sum.a;
            p[0] = (unsigned char)(a > 0 ? std::lround(255 * sum.r / a) : 0);
            p[1] = (unsigned char)(a > 0 ? std::lround(255 * sum.g / a) : 0);
            p[2] = (unsigned char)(a > 0 ? std::lround(255 * sum.b / a) : 0);
            p[3] = (unsigned char)std::lround(255 * a / (kSub * kSub));
        }
    if (!stbi_write_png(argv[1], size, size, 4, pixels.data(), size * 4)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
