// The kit's sprites and the sand texture, painted pixel by pixel the first time each is asked for.
// Rows count from the bottom (as the textures store them), columns from the left.
#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/render/texture.h"
#include "engine/ui/sprite.h"
#include "ui/ui_kit.h"

using engine::Color;
using engine::Sprite;
using engine::Texture;

namespace {

int gPainted = 0;

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float Smooth(float t) {
    return t * t * (3 - 2 * t);
}

struct Settings {
    bool mipmaps = false;
    engine::FilterMode filter = engine::FilterMode::Bilinear;
    engine::WrapMode wrap = engine::WrapMode::Clamp;
};

// A texture of w x h whose pixel (x, y) is paint(x, y); counted once.
template <class F>
std::shared_ptr<Texture> Paint(const char* name, int w, int h, Settings s, F&& paint) {
    auto t = std::make_shared<Texture>(w, h, s.mipmaps, true);
    t->name = name;
    t->filter = s.filter;
    t->wrap = s.wrap;
    // Visits each pixel once, row by row; SandTexture's random draws depend on this order.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, paint(x, y));
    t->Apply();
    ++gPainted;
    return t;
}

// White with the shape in its alpha, so that the image's tint alone sets the colour. The clamp
// lets callers pass a plain distance to an edge, however large or negative.
Color Alpha(float a) {
    return {1, 1, 1, Clamp01(a)};
}

// The border applies to all four sides, in texture pixels; 0 leaves the sprite unsliced.
std::shared_ptr<Sprite> Make(std::shared_ptr<Texture> t, float border = 0) {
    return Sprite::Create(std::move(t), engine::Vec4(border), 100, engine::Vec2(0.5f));
}

// Distance from a pixel's centre to the rounded square of the 64 x 64 sprites (negative never: 0
// inside the straight parts).
float RoundedDistance(int x, int y) {
    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
    // Clamping finds the nearest point of the inner square from 22 to 42. Pixel (0, 32) is 21.5
    // away and pixel (0, 0) about 30.4, which is what rounds the corners off.
    const float dx = px - std::clamp(px, 22.0f, 42.0f), dy = py - std::clamp(py, 22.0f, 42.0f);
    return std::sqrt(dx * dx + dy * dy);
}

// Tests the cup part by part, each a range of rows with a greatest distance from column 64, and
// stops at the first part that holds the pixel.
bool InCup(int x, int y) {
    const float c = float(x - 64), ac = std::fabs(c), fy = float(y);
    if (y >= 20 && y <= 25 && ac <= 32) return true;                     // base plate
    // The half-width grows upwards, from 21.6 at row 26 to 23.8 at row 37.
    if (y >= 26 && y <= 37 && ac <= 24 - 0.2f * (38 - fy)) return true;  // foot
    if (y >= 38 && y <= 63 && ac <= 6) return true;                      // stem
    // The bowl opens from a half-width of 14 at row 64 to 38 at row 112. The exponent below 1
    // makes it widen fastest near the stem: halfway up, at row 88, it is already about 28.
    if (y >= 64 && y <= 112 && ac <= 14 + 24 * std::min(1.0f, std::pow((fy - 64) / 48, 0.75f))) return true;
    if (y >= 112 && y <= 116 && ac <= 42) return true;  // rim
    for (int k = -1; k <= 1; k += 2) {                  // handles
        // Each handle is a ring centred 46 columns from the middle at row 92. The test on c below
        // keeps only its outer part, so the ring doesn't run on into the bowl.
        const float hx = float(x) - (64 + 46 * float(k)), hy = fy - 92;
        const float d = std::sqrt(hx * hx + hy * hy);
        if (d >= 11 && d <= 17 && c * float(k) > 36) return true;
    }
    return false;
}

bool InResetIcon(int x, int y) {
    const float u = float(x) - 47.5f, v = float(y) - 47.5f;
    const float r = std::sqrt(u * u + v * v);
    const float theta = std::atan2(v, u) * 57.29577951f;
    // A ring 10 pixels thick, open between 20 and 70 degrees.
    if (r > 21 && r < 31 && !(theta > 20 && theta < 70)) return true;
    // The arrowhead at the gap's upper end, pointing along the ring counter-clockwise.
    const float C = 0.34202f, S = 0.93969f;
    // C and S are the cosine and sine of 70 degrees, which puts the arrowhead's origin on the
    // ring's middle radius, 26, at the edge of the gap.
    const float px = u - 26 * C, py = v - 26 * S;
    // t runs along the ring's tangent and n is the distance to either side of it.
    const float t = -S * px + C * py, n = std::fabs(-C * px - S * py);
    // The head narrows towards its tip: at t = 0 it reaches 10 pixels to each side, and at t = 16
    // nothing is left.
    return t > -2 && t < 16 - 1.6f * n && n < 11;
}

}  // namespace

int UiKit::PaintCount() {
    return gPainted;
}

const std::shared_ptr<Sprite>& UiKit::White() {
    // Wraps the engine's own white texture and paints nothing, so it doesn't add to PaintCount.
    static const std::shared_ptr<Sprite> s = Make(Texture::White());
    return s;
}

const std::shared_ptr<Sprite>& UiKit::Rounded() {
    // Alpha drops from 1 to 0 between distances 21.5 and 22.5, a soft edge one pixel wide. The
    // border of 22 holds the rounded corners, so slicing stretches only the 20 pixels between
    // them.
    static const std::shared_ptr<Sprite> s = Make(
        Paint("Rounded", 64, 64, {}, [](int x, int y) { return Alpha(22.5f - RoundedDistance(x, y)); }), 22);
    return s;
}

const std::shared_ptr<Sprite>& UiKit::RoundedBorder() {
    static const std::shared_ptr<Sprite> s =
        Make(Paint("RoundedBorder", 64, 64, {},
                   [](int x, int y) {
                       const float d = RoundedDistance(x, y);
                       // The full shape minus one that is 2.2 pixels smaller. At distance 21 this
                       // gives 1 - 0, the line; at distance 10 it gives 1 - 1, the empty middle.
                       return Alpha(Clamp01(22.5f - d) - Clamp01(20.3f - d));
                   }),
             22);
    return s;
}

const std::shared_ptr<Sprite>& UiKit::Checker() {
    static const std::shared_ptr<Sprite> s = Make(Paint(
        "Checker", 16, 16, {false, engine::FilterMode::Point, engine::WrapMode::Repeat}, [](int x, int y) {
            // Two squares each way fill the 16 pixels, so the pattern repeats without a seam.
            return (x / 8 + y / 8) % 2 == 0 ? Color{0.95f, 0.95f, 0.95f, 1} : Color{0.06f, 0.06f, 0.07f, 1};
        }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::IconPause() {
    static const std::shared_ptr<Sprite> s = Make(Paint("IconPause", 96, 96, {true}, [](int x, int y) {
        // Two bars 16 pixels wide with 12 between them, centred with 26 free columns on each side.
        const bool bar = y >= 22 && y <= 73 && ((x >= 26 && x <= 41) || (x >= 54 && x <= 69));
        return Alpha(bar ? 1.0f : 0.0f);
    }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::IconReset() {
    static const std::shared_ptr<Sprite> s = Make(Paint(
        "IconReset", 96, 96, {true}, [](int x, int y) { return Alpha(InResetIcon(x, y) ? 1.0f : 0.0f); }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::IconGear() {
    // Eight teeth round a ring with a hole: the settings button's sign in every language.
    static const std::shared_ptr<Sprite> s = Make(Paint("IconGear", 96, 96, {true}, [](int x, int y) {
        const float u = float(x) + 0.5f - 48, v = float(y) + 0.5f - 48;
        const float d = std::sqrt(u * u + v * v);
        const float a = std::atan2(v, u);
        // The cosine peaks eight times a turn, once per tooth. A threshold above 0 makes the teeth
        // narrower than the gaps, about 39% of the circle.
        const bool tooth = std::cos(a * 8) > 0.35f;
        const float outer = tooth ? 42 : 33;
        // Takes the nearer of the hole's edge and the outer edge and fades over 1.5 pixels, so
        // both come out smooth.
        return Alpha(std::min(d - 13, outer - d) / 1.5f);
    }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::FadeDown() {
    // The fade depends on the row alone, so two columns are enough; dividing by 63 makes the top
    // row exactly 1.
    static const std::shared_ptr<Sprite> s =
        Make(Paint("FadeDown", 2, 64, {}, [](int, int y) { return Alpha(Smooth(float(y) / 63)); }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::FadeUp() {
    static const std::shared_ptr<Sprite> s =
        Make(Paint("FadeUp", 2, 64, {}, [](int, int y) { return Alpha(Smooth(1 - float(y) / 63)); }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::CupSprite() {
    static const std::shared_ptr<Sprite> s =
        Make(Paint("CupSprite", 128, 128, {false, engine::FilterMode::Bilinear, engine::WrapMode::Repeat},
                   [](int x, int y) {
                       // Tested before the shine, so the strip is trimmed to the bowl where it is
                       // narrow: at row 70 the half-width is only about 19.
                       if (!InCup(x, y)) return Color{0, 0, 0, 0};
                       const int c = x - 64;
                       if (c > -26 && c < -18 && y >= 70 && y <= 108)
                           return Color{0.75f, 0.75f, 0.75f, 1};  // the shine
                       return Color{1, 1, 1, 1};
                   }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::Parallelogram() {
    static const std::shared_ptr<Sprite> s = Make(Paint("Parallelogram", 256, 64, {}, [](int x, int y) {
        // The left edge moves 24 columns from the bottom row to the top, where 24 + 231 just
        // reaches the last column, 255.
        const float o = 24.0f * float(y) / 63;
        return float(x) >= o && float(x) <= o + 231 ? Color{1, 1, 1, 1} : Color{0, 0, 0, 0};
    }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::Gradient() {
    static const std::shared_ptr<Sprite> s =
        Make(Paint("Gradient", 128, 4, {}, [](int x, int) { return Alpha(1 - float(x) / 127); }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::Circle() {
    static const std::shared_ptr<Sprite> s = Make(Paint("Circle", 64, 64, {}, [](int x, int y) {
        const float dx = float(x) + 0.5f - 32, dy = float(y) + 0.5f - 32;
        // Opaque up to 30.5 pixels from the centre, then fading to nothing at 32, where the
        // texture ends.
        return Alpha((32 - std::sqrt(dx * dx + dy * dy)) / 1.5f);
    }));
    return s;
}

const std::shared_ptr<Sprite>& UiKit::Wheel() {
    static const std::shared_ptr<Sprite> s = Make(Paint("Wheel", 256, 256, {}, [](int x, int y) {
        const float u = float(x) + 0.5f - 128, v = float(y) + 0.5f - 128;
        const float d = std::sqrt(u * u + v * v);
        // A rim, a hub and three spokes: one to each side and one downwards, as v is negative in
        // the lower rows. The spokes run to 110, past the rim's inner edge at 98, so no gap opens
        // between them.
        const bool inside =
            (d > 98 && d < 122) || d < 26 || (d < 110 && (std::fabs(v) < 8 || (std::fabs(u) < 8 && v < 0)));
        return inside ? Color{1, 1, 1, 1} : Color{0, 0, 0, 0};
    }));
    return s;
}

const std::shared_ptr<Texture>& UiKit::SandTexture() {
    static const std::shared_ptr<Texture> t = [] {
        // One generator serves the whole texture and is captured by reference, so each pixel
        // carries on the sequence; the fixed seed repeats the same sand in every run.
        engine::Rng rng(21);
        // The generator is drawn pixel by pixel in row order, so paint in that order too.
        return Paint("SandTexture", 1024, 256, {}, [&rng](int x, int y) {
            const float b = float(y) / 255;
            Color base;
            if (b <= 0.5f) {
                const float d = Clamp01(2 * b);
                // The lower ramp ends at (0.96, 0.76, 0.42), where the upper one begins, so no
                // line shows at half height.
                base = {0.72f + 0.24f * d, 0.45f + 0.31f * d, 0.20f + 0.22f * d, 1};
            } else {
                const float e = Clamp01(2 * (b - 0.5f));
                base = {0.96f + 0.04f * e, 0.76f + 0.17f * e, 0.42f + 0.30f * e, 1};
            }
            const float fx = float(x), fy = float(y);
            const float ripple =
                0.035f * std::sin(0.09f * fy + 0.035f * fx) + 0.02f * std::sin(0.011f * fx - 0.05f * fy);
            float grain = (rng.Value() - 0.5f) * 0.2f;
            // Only a speck makes the third draw, so changing the 0.03 shifts the random values of
            // the pixels after it as well.
            if (rng.Value() < 0.03f) grain += (rng.Value() - 0.3f) * 0.35f;  // sparse dark and bright specks
            // One factor for all three channels changes the brightness and keeps the hue, except
            // where a channel is clamped at 1.
            const float k = 1 + ripple + grain;
            return Color{Clamp01(base.r * k), Clamp01(base.g * k), Clamp01(base.b * k), 1};
        });
    }();
    return t;
}
