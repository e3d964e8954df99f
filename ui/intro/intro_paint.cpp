// The intro's painted textures. Rows count from the bottom (as textures store them), columns from the
// left; every recipe is plain arithmetic on the pixel's position, so a run paints the same pictures.
#include "ui/intro/intro_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/color.h"
#include "engine/render/texture.h"

using engine::Color;
using engine::Texture;
using engine::Vec2;

namespace intro_paint {
namespace {

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float Smooth(float x) {
    const float c = Clamp01(x);
    return c * c * (3 - 2 * c);
}
Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color Scale(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

// A fixed hash of a cell to 0..1, for grain and scattered stars.
float Hash(int x, int y) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

template <class F>
std::shared_ptr<Texture> Paint(const char* name, int w, int h, F&& paint) {
    auto t = std::make_shared<Texture>(w, h, false, true);
    t->name = name;
    t->filter = engine::FilterMode::Bilinear;
    t->wrap = engine::WrapMode::Clamp;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, paint(x, y));
    t->Apply();
    return t;
}

// The mesa skyline above the horizon: flat tops with steep shoulders, two layers.
float MesaHeight(float x, float phase, float scale) {
    const float a = std::sin(x * 0.0105f + phase) + 0.55f * std::sin(x * 0.027f + 2 * phase);
    const float plateau = std::clamp(a * 1.6f, -0.2f, 1.0f);  // clipped: tops go flat
    return std::max(0.0f, plateau) * scale + 6 * std::sin(x * 0.09f + phase);
}

// The body of the car in texture pixels, facing right, wheel arches cut out after.
const std::vector<Vec2>& BodyShape() {
    static const std::vector<Vec2> p = {{14, 64},   {9, 120},   {24, 158},  {120, 170}, {180, 236},
                                        {200, 245}, {404, 245}, {432, 236}, {488, 172}, {598, 158},
                                        {626, 140}, {633, 96},  {624, 64}};
    return p;
}
const std::vector<Vec2>& GlassShape() {
    static const std::vector<Vec2> p = {{198, 168}, {216, 232}, {398, 232}, {424, 224}, {470, 168}};
    return p;
}
constexpr Vec2 RearWheel{140, 80}, FrontWheel{500, 80};
constexpr float ArchRadius = 93;

// One sample of the car: its colour with alpha 0 outside the body.
Color CarSample(float x, float sy) {
    const Color none{0, 0, 0, 0};
    // The shapes are drawn tall; the cabin is squeezed down to a low rally roof line, which keeps the
    // roof clear of the subtitle above it.
    const float y = sy > 150 ? 150 + (sy - 150) / 0.68f : sy;
    // The roof rack and its lamp bar sit above the body.
    if (y >= 245 && y <= 252 && x >= 226 && x <= 384) return {0.08f, 0.08f, 0.09f, 1};
    if (y > 252 && y <= 266 && x >= 238 && x <= 372) {
        const float cell = std::fmod(x - 238, 34.0f);
        const float dx = cell - 17, dy = y - 259;
        if (dx * dx + dy * dy < 36) return {1.0f, 0.93f, 0.62f, 1};
        return {0.12f, 0.12f, 0.13f, 1};
    }
    if (y >= 245 && y <= 252 && (std::fabs(x - 250) < 4 || std::fabs(x - 360) < 4))
        return {0.1f, 0.1f, 0.1f, 1};
    if (!Inside(BodyShape(), x, y)) return none;
    for (Vec2 c : {RearWheel, FrontWheel}) {
        const float dx = x - c.x, dy = y - c.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < ArchRadius) return none;
        if (d < ArchRadius + 7) return {0.06f, 0.06f, 0.07f, 1};  // the arch's black lip
    }
    if (Inside(GlassShape(), x, y)) {
        if (std::fabs(x - 306) < 6) return {0.08f, 0.08f, 0.09f, 1};  // the door pillar
        const float streak = std::fabs((x - 250) - (y - 168) * 0.9f);
        Color glass =
            Mix(Color{0.10f, 0.13f, 0.20f, 1}, Color{0.28f, 0.34f, 0.46f, 1}, Clamp01((y - 168) / 64));
        if (streak < 14 || std::fabs(streak - 150) < 8)
            glass = Mix(glass, Color{0.75f, 0.72f, 0.70f, 1}, 0.45f);
        return glass;
    }
    // The paint: house orange, lighter towards the roof, a dark rocker panel and a white stripe.
    Color c = Mix(Color{0.62f, 0.24f, 0.05f, 1}, Color{0.98f, 0.55f, 0.16f, 1}, Smooth((y - 64) / 150));
    if (y < 88)
        c = Mix(Color{0.07f, 0.07f, 0.08f, 1}, Color{0.14f, 0.13f, 0.13f, 1}, (y - 64) / 24);
    else if (y >= 122 && y <= 134)
        c = {0.95f, 0.93f, 0.88f, 1};
    else if (y > 134 && y < 139)
        c = {0.10f, 0.10f, 0.12f, 1};
    // A highlight along the shoulder line, and the door's number disc.
    if (y > 150 && y < 158 && x > 40 && x < 590) c = Mix(c, Color{1, 0.85f, 0.6f, 1}, 0.5f);
    const float ndx = x - 300, ndy = y - 104;
    const float nd = std::sqrt(ndx * ndx + ndy * ndy);
    if (nd < 24) c = nd > 20 ? Color{0.08f, 0.08f, 0.1f, 1} : Color{0.96f, 0.95f, 0.92f, 1};
    if (nd < 14 && std::fabs(ndx + (ndy)*0.25f) < 3.5f) c = {0.08f, 0.08f, 0.1f, 1};  // a "1"
    // Lamps: the headlight at the nose, the tail light at the back.
    const float hx = (x - 610) / 13, hy = (y - 140) / 8;
    if (hx * hx + hy * hy < 1) c = {1, 0.97f, 0.82f, 1};
    if (x < 24 && y > 136 && y < 152) c = {0.85f, 0.08f, 0.05f, 1};
    // Dried mud thrown up along the sills.
    if (y < 118 && Hash(int(x / 2), int(y / 2)) > 0.88f - 0.3f * Clamp01((118 - y) / 50))
        c = Mix(c, Color{0.42f, 0.30f, 0.18f, 1}, 0.6f);
    // Panel edges read from a distance: darken near the outline's bottom and back.
    if (x < 18 || y < 68) c = Scale(c, 0.7f);
    return c;
}

}  // namespace

bool Inside(const std::vector<Vec2>& poly, float x, float y) {
    bool in = false;
    const size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2 a = poly[i], b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

std::shared_ptr<Texture> Desert() {
    constexpr int W = 960, H = 540;
    constexpr float Horizon = 243;
    const Color top{0.05f, 0.07f, 0.20f, 1}, mid{0.42f, 0.20f, 0.36f, 1}, low{1.0f, 0.52f, 0.24f, 1};
    const Color farMesa{0.36f, 0.18f, 0.24f, 1}, nearMesa{0.20f, 0.10f, 0.15f, 1};
    const Color sandFar{0.52f, 0.30f, 0.22f, 1}, sandNear{0.80f, 0.54f, 0.32f, 1};
    const Vec2 sun{610, Horizon + 34};
    return Paint("IntroDesert", W, H, [&](int px, int py) {
        const float x = float(px) + 0.5f, y = float(py) + 0.5f;
        if (y >= Horizon) {
            const float t = (y - Horizon) / (H - Horizon);
            Color c =
                t < 0.35f ? Mix(low, mid, Smooth(t / 0.35f)) : Mix(mid, top, Smooth((t - 0.35f) / 0.65f));
            const float dx = x - sun.x, dy = y - sun.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float glow = 0.55f * std::exp(-d / 85);
            c = {std::min(1.0f, c.r + glow), std::min(1.0f, c.g + glow * 0.7f),
                 std::min(1.0f, c.b + glow * 0.35f), 1};
            if (d < 36) c = Mix(Color{1, 0.86f, 0.58f, 1}, c, Smooth((d - 33) / 3));
            if (t > 0.55f && Hash(px, py) > 0.9985f) c = Mix(c, Color{1, 1, 1, 1}, 0.4f + 0.6f * t);
            const float hNear = MesaHeight(x, 1.7f, 62), hFar = MesaHeight(x + 200, 0.4f, 96);
            if (y < Horizon + hNear) return nearMesa;
            if (y < Horizon + hFar) return Mix(farMesa, low, 0.15f * Clamp01(1 - (y - Horizon) / 96));
            return c;
        }
        // The ground: dusk-dark far away, warm sand near; dune ridges lit from the sun's side.
        const float depth = 1 - y / Horizon;  // 0 at the horizon, 1 at the bottom edge
        Color c = Mix(sandFar, sandNear, Smooth(depth * 1.2f));
        const float freq = 0.010f + 0.02f * (1 - depth);
        const float wave = std::sin(x * freq + std::sin(x * 0.004f) * 3 + y * (0.08f + 0.1f * (1 - depth)));
        c = Scale(c, 0.86f + 0.16f * wave);
        if (depth < 0.08f) c = Mix(c, Color{0.9f, 0.55f, 0.3f, 1}, 0.4f * (1 - depth / 0.08f));  // haze
        const float grain = (Hash(px, py) - 0.5f) * 0.06f;
        return Color{Clamp01(c.r + grain), Clamp01(c.g + grain), Clamp01(c.b + grain), 1};
    });
}

std::shared_ptr<Texture> Car() {
    return Paint("IntroCar", 640, 270, [](int px, int py) {
        float r = 0, g = 0, b = 0, a = 0;
        for (int sy = 0; sy < 3; ++sy)
            for (int sx = 0; sx < 3; ++sx) {
                const Color s =
                    CarSample(float(px) + (float(sx) + 0.5f) / 3, float(py) + (float(sy) + 0.5f) / 3);
                r += s.r * s.a;
                g += s.g * s.a;
                b += s.b * s.a;
                a += s.a;
            }
        if (a <= 0) return Color{0, 0, 0, 0};
        return Color{r / a, g / a, b / a, a / 9};
    });
}

std::shared_ptr<Texture> Tyre() {
    return Paint("IntroTyre", 256, 256, [](int px, int py) {
        const float x = float(px) + 0.5f - 128, y = float(py) + 0.5f - 128;
        const float d = std::sqrt(x * x + y * y);
        const float angle = std::atan2(y, x);  // -pi..pi
        const float alpha = Clamp01(126 - d);
        Color c;
        if (d > 96) {  // tread: raised blocks around the outside
            const int block = int(std::floor((angle + 3.14159265f) / (6.2831853f / 28)));
            const bool raised = d > 108 && (block % 2 == 0);
            c = raised ? Color{0.16f, 0.15f, 0.15f, 1} : Color{0.07f, 0.07f, 0.07f, 1};
        } else if (d > 80) {
            c = std::fabs(d - 88) < 1.5f ? Color{0.24f, 0.23f, 0.22f, 1} : Color{0.12f, 0.12f, 0.12f, 1};
        } else if (d > 24) {  // five spokes with dark gaps between them
            float k = std::fmod(angle + 6.2831853f, 6.2831853f / 5) - 6.2831853f / 10;
            const bool spoke = std::fabs(k) * d < 13 || d > 72;
            c = spoke ? Mix(Color{0.55f, 0.56f, 0.58f, 1}, Color{0.85f, 0.86f, 0.88f, 1},
                            Clamp01((y + 40) / 110))
                      : Color{0.08f, 0.08f, 0.09f, 1};
        } else {
            c = d < 8 ? Color{0.15f, 0.15f, 0.16f, 1} : Color{0.8f, 0.8f, 0.82f, 1};
        }
        c.a = alpha;
        return c;
    });
}

std::shared_ptr<Texture> Vignette() {
    return Paint("IntroVignette", 128, 72, [](int px, int py) {
        const float u = (float(px) + 0.5f) / 64 - 1, v = (float(py) + 0.5f) / 36 - 1;
        const float d = std::sqrt(u * u * 0.8f + v * v);
        return Color{0, 0, 0, 0.85f * Smooth((d - 0.5f) / 0.8f)};
    });
}

std::shared_ptr<Texture> Glow() {
    return Paint("IntroGlow", 64, 64, [](int px, int py) {
        const float x = (float(px) + 0.5f) / 32 - 1, y = (float(py) + 0.5f) / 32 - 1;
        const float f = 1 - Clamp01(std::sqrt(x * x + y * y));
        return Color{1, 1, 1, f * f};
    });
}

}  // namespace intro_paint
