// Drawing the atlas cells. Colours that are not the car's paint are kept out of its hue range, so a
// livery recolours the paint and nothing else.
#include "tools/car_atlas.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace cars {

namespace {

// Channels nominally run 0..1. Nothing here clamps them; that happens only when a finished colour
// is rounded to bytes at the end of Draw and DrawWheelFace.
struct Rgb {
    float r, g, b;
};

// These neutrals all have a saturation under 0.15 (kBlack is the highest, 0.01 / 0.07 = 0.14), so
// Apart would return them unchanged and the drawing code uses them directly. A replacement with
// more tint than that has to go through Apart.
constexpr Rgb kWhite{0.94f, 0.94f, 0.93f}, kBlack{0.06f, 0.06f, 0.07f}, kDarkGrey{0.18f, 0.18f, 0.2f};
constexpr Rgb kGrey{0.42f, 0.43f, 0.45f}, kChrome{0.66f, 0.68f, 0.72f}, kTyre{0.09f, 0.09f, 0.1f};
// The livery's hue range is ±0.07; other colours keep a little more than that away from the paint.
constexpr float kApart = 0.09f;

// Hue is counted in turns and wraps, so callers may add or subtract offsets freely: -0.05 becomes
// 0.95, which is sector 5 with f = 0.7. Saturation and value are clamped instead, so a brightened
// colour such as the khaki stops at full value.
Rgb FromHsv(Hsv c) {
    float h = (c.h - std::floor(c.h)) * 6, s = std::clamp(c.s, 0.0f, 1.0f), v = std::clamp(c.v, 0.0f, 1.0f);
    // The remainder matters when a tiny negative hue rounds up to a whole turn: h is then 6, which
    // has to count as sector 0.
    int i = int(h) % 6;
    float f = h - std::floor(h), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}

// The 3 x 5 digits of the door numbers, a row of three bits per line, top line first.
constexpr uint16_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Bit 2 is the left column. Row 1 of the 7 is 1, or 001 in binary, so only x = 2 is lit. The
// arguments are not checked; the caller keeps digit within 0..9.
bool DigitPixel(int digit, int x, int y) {  // x 0..2, y 0..4
    return (kDigits[digit][y] >> (2 - x)) & 1;
}

// A repeatable pseudo-random value in 0..1, both ends included. It depends on the arguments alone,
// so the same palette gives the same camouflage on every run. The arithmetic is unsigned because
// it relies on wrapping round.
float Hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

// Smooth blobs for the camouflage, 0..1.
float Blobs(float x, float y, int seed) {
    float v = 0;
    for (int i = 0; i < 7; ++i) {
        // Each blob takes its centre and its radius, 5 to 12 pixels, from separate hash rows. The
        // value falls from 1 at the centre to 0 at the radius, so a threshold of 0.15 keeps a blob
        // of radius 10 out to 8.5 pixels.
        float cx = Hash(i, 1, seed) * 32, cy = Hash(i, 2, seed) * 32, r = 5 + Hash(i, 3, seed) * 7;
        // Copies of the blob one period of 32 pixels away on each side let it run over an edge and
        // come back in at the opposite one. The factor 1.4 on dy makes the blobs wider than they
        // are tall.
        for (int wx = -1; wx <= 1; ++wx)
            for (int wy = -1; wy <= 1; ++wy) {
                float dx = x - cx - float(wx) * 32, dy = (y - cy - float(wy) * 32) * 1.4f;
                v = std::max(v, 1 - std::sqrt(dx * dx + dy * dy) / r);
            }
    }
    return v;
}

}  // namespace

// Distance the short way round the hue circle, 0 to 0.5. For 0.95 and 0.05 the plain difference is
// 0.9, and the result is 0.1. Whole turns drop out, so neither argument has to be wrapped first.
float HueDistance(float a, float b) {
    float d = std::abs(a - b);
    d -= std::floor(d);
    return std::min(d, 1 - d);
}

void ToHsv(float r, float g, float b, float& h, float& s, float& v) {
    float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    v = mx;
    s = mx > 0 ? d / mx : 0;
    h = 0;
    // Greys and black have no hue. They leave with h = 0, and the division by d below is never
    // reached with zero.
    if (d <= 0) return;
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = 2 + (b - r) / d;
    else
        h = 4 + (r - g) / d;
    h /= 6;
    // When red is the largest channel and blue exceeds green the hue comes out negative: (1, 0,
    // 0.5) gives -0.083, wrapped to 0.917.
    if (h < 0) h += 1;
}

namespace {

// c moved out of the paint's hue range, unless it is grey, dark or far from the paint anyway.
Rgb Apart(const Palette& pal, Rgb c) {
    // With no single paint hue, as in camouflage, there is no range to keep clear of.
    if (!pal.hasPaint) return c;
    float h, s, v;
    ToHsv(c.r, c.g, c.b, h, s, v);
    if (s < 0.15f || v < 0.1f || HueDistance(h, pal.paint.h) >= kApart) return c;
    // A small step up from the paint's hue tells which side c lies on: if the step brings it
    // closer, c is above. With paint at 0.10 and c at 0.14 the distance drops from 0.04 to 0.03,
    // so c goes to 0.19. A colour exactly on the paint's hue goes below it. Saturation and value
    // are kept.
    float side = HueDistance(h, pal.paint.h + 0.01f) < HueDistance(h, pal.paint.h) ? 1.0f : -1.0f;
    return FromHsv({pal.paint.h + side * kApart, s, v});
}

// Tail lamps must read red yet stay out of the paint's hue range, or a livery would repaint them:
// the red nearest pure red (within kLampReach of it) that keeps kLampApart from the paint, or the
// farthest of them. A paint too close to red for any of them is the body's plan to change.
constexpr float kLampReach = 0.03f, kLampApart = 0.085f;

// Tries hues outward from pure red in steps of 0.005, the positive side first, and stops at the
// first with enough distance. For paint at 0.072 that is -0.015, returned as 0.985. For paint at
// 0.02 none qualifies, and the farthest, -0.03, is returned as 0.97. The 1e-4 in the loop
// condition keeps float rounding from dropping the last step.
float LampHue(const Palette& pal) {
    if (!pal.hasPaint) return 0;
    float best = 0, gap = -1;
    for (int step = 0; step * 0.005f <= kLampReach + 1e-4f; ++step)
        for (float side : {1.0f, -1.0f}) {
            float h = side * float(step) * 0.005f, g = HueDistance(h, pal.paint.h);
            if (g >= kLampApart) return h - std::floor(h);
            if (g > gap) gap = g, best = h;
        }
    return best - std::floor(best);
}

Rgb LampRed(const Palette& pal, float s, float v) {
    return FromHsv({LampHue(pal), s, v});
}

// Angle from the nearest of n evenly spread directions (the first at 0), in radians.
float OffSpoke(float angle, int n) {
    // Taking the distance to the nearest multiple folds the whole circle onto one spoke, so
    // callers test a single shape and get n of them. With n = 5 the step is 1.257, and an angle of
    // 1.4 gives 0.143.
    float step = 6.2831853f / float(n), t = angle / step;
    return std::abs(t - std::round(t)) * step;
}

// The wheel face at a point d (in tyre radii, y down) for a rim of the given share of the radius.
Rgb WheelFacePixel(V2 d, float share, RimStyle style, Rgb rim) {
    constexpr Rgb kLug{0.17f, 0.17f, 0.18f}, kShade{0.035f, 0.035f, 0.04f}, kBrake{0.05f, 0.05f, 0.055f};
    constexpr Rgb kHole{0.03f, 0.03f, 0.035f};
    // The tests below run from the outside in, and each relies on the earlier ones having
    // returned. Nothing stops at r = 1, so the corners of the cell are filled with tyre and lugs
    // too.
    float r = glm::length(d), a = std::atan2(d.y, d.x);
    if (r > 0.87f) {
        // Shoulder lugs round the edge, long and short by turns.
        float t = a / 6.2831853f * 28 + 28, f = t - std::floor(t);
        bool longLug = int(std::floor(t)) % 2 == 0;
        return f > 0.2f && f < 0.75f && r > (longLug ? 0.87f : 0.92f) ? kLug : kTyre;
    }
    if (r > share + 0.05f) {
        float band = (share + 0.87f) / 2 + 0.02f;  // a raised ring of lettering on the sidewall
        return std::abs(r - band) < 0.018f ? Rgb{0.15f, 0.15f, 0.16f} : kTyre;
    }
    if (r > share) return kShade;                           // the bead, in the rim's shadow
    if (r > share - 0.045f) return Mix(rim, kWhite, 0.3f);  // the rim's lip catches the light
    if (r > share - 0.085f) return Scale(rim, 0.5f);        // and steps down into the wheel
    // The lip tests above have already taken the outer 0.085 of the tyre radius, so q stops at 1 -
    // 0.085 / share here, about 0.86 for a share of 0.6.
    float q = r / share;                                    // 0 at the hub, 1 at the lip
    if (q < 0.3f) {
        // Hub: nuts round a centre cap.
        int nuts = style == RimStyle::Spokes ? 5 : 6;
        // The folded angle puts every nut at (0.19, 0), so one distance test draws them all. They
        // cover q from 0.13 to 0.25, clear of the cap, which ends at 0.11.
        float na = OffSpoke(a + 0.3f, nuts);
        if (glm::length(V2(q * std::cos(na), q * std::sin(na)) - V2(0.19f, 0)) < 0.06f) return kChrome;
        if (q < 0.11f) return Mix(rim, kChrome, 0.7f);  // a bright cap, like the old raised hub
        return q > 0.27f ? Scale(rim, 0.45f) : Scale(rim, 0.75f);
    }
    switch (style) {
        case RimStyle::Steel: {
            float ha = OffSpoke(a, 6);
            V2 p{q * std::cos(ha), q * std::sin(ha)};
            if (glm::length(p - V2(0.62f, 0)) < 0.14f) return kHole;
            return q < 0.42f ? Scale(rim, 0.95f) : Scale(rim, 0.82f);
        }
        case RimStyle::Spokes: {
            // Angle times q is roughly the distance sideways from the spoke's centre line, so the
            // spoke does not fan out like a wedge. The 0.05 * q term widens it only slightly
            // towards the rim.
            if (OffSpoke(a, 5) * q < 0.1f + 0.05f * q) return q > 0.85f ? Scale(rim, 0.85f) : rim;
            return q > 0.45f && q < 0.82f ? Scale(kGrey, 0.55f) : kBrake;
        }
        case RimStyle::Beadlock: {
            if (q > 0.8f) {
                float ba = OffSpoke(a, 16);
                V2 p{q * std::cos(ba), q * std::sin(ba)};
                return glm::length(p - V2(0.89f, 0)) < 0.05f ? kHole : Mix(rim, kChrome, 0.4f);
            }
            if (OffSpoke(a + 0.2f, 8) * q < 0.07f) return Scale(rim, 0.9f);
            return q < 0.4f ? Scale(rim, 0.6f) : kBrake;
        }
        case RimStyle::Dish: {
            float ha = OffSpoke(a, 10);
            V2 p{q * std::cos(ha), q * std::sin(ha)};
            if (glm::length(p - V2(0.76f, 0)) < 0.075f) return kHole;
            return Scale(rim, 0.62f + 0.38f * q);  // darker down in the dish
        }
        case RimStyle::Turbine: {
            // The angle offset grows with q, which bends the nine vanes into a swirl: between q =
            // 0.3 and 0.8 they turn by 0.7 radians.
            if (OffSpoke(a - 1.4f * q, 9) * q < 0.09f) return Scale(rim, 0.75f + 0.25f * q);
            return kBrake;
        }
    }
    return rim;
}

}  // namespace

// The buffer starts as opaque white, which is what cells nobody draws keep. Paint cells come first
// and trim cells follow on in the same index sequence. The wheel faces are drawn last and
// overwrite whatever lies beneath them.
Atlas::Atlas(const Palette& p, float frontRimShare, float rearRimShare)
    : pal_(p), px_(size_t(Size) * Size * 4, 255) {
    for (int i = 0; i < int(Paint::Count) + int(Trim::Count); ++i) Draw(i);
    DrawWheelFace(0, frontRimShare);
    DrawWheelFace(1, rearRimShare);
}

// Each face is a block of 2 x 2 cells starting at row 6, in columns 0 and 1 for axle 0 and columns
// 2 and 3 otherwise. Paint and trim indices must not grow into those cells. The one-pixel inset
// keeps filtered lookups from picking up a neighbour.
Cell Atlas::WheelFace(int axle) const {
    float x0 = float((axle == 0 ? 0 : 2) * CellPx), y0 = float(6 * CellPx), w = 2 * CellPx;
    return {(x0 + 1) / Size, (y0 + 1) / Size, (x0 + w - 1) / Size, (y0 + w - 1) / Size};
}

void Atlas::DrawWheelFace(int axle, float share) {
    // The upper limit leaves some sidewall: at 0.8 the rim and its shadow end at 0.85, still
    // inside the lugs at 0.87.
    share = std::clamp(share, 0.3f, 0.8f);
    Rgb rim = Apart(pal_, FromHsv(pal_.rim));
    Cell c = WheelFace(axle);
    // Undoes the one-pixel inset of WheelFace to get back to the block's corner. Rounding absorbs
    // the float error of the division by Size, so a change to the inset must be made in both
    // places.
    int x0 = int(std::lround(c.u0 * Size)) - 1, y0 = int(std::lround(c.v0 * Size)) - 1, w = 2 * CellPx;
    // The disc fills the cell inside its one-pixel margin; four samples a pixel smooth its edges.
    float half = float(w) / 2 - 1;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb sum{0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                // The bits of k pick the sample, at 0.25 or 0.75 of the pixel in each direction.
                V2 d{(float(x) + 0.25f + 0.5f * float(k & 1) - float(w) / 2) / half,
                     (float(y) + 0.25f + 0.5f * float(k >> 1) - float(w) / 2) / half};
                Rgb s = WheelFacePixel(d, share, pal_.rims, rim);
                sum = {sum.r + s.r / 4, sum.g + s.g / 4, sum.b + s.b / 4};
            }
            uint8_t* p = &px_[(size_t(y0 + y) * Size + size_t(x0 + x)) * 4];
            p[0] = uint8_t(std::lround(std::clamp(sum.r, 0.0f, 1.0f) * 255));
            p[1] = uint8_t(std::lround(std::clamp(sum.g, 0.0f, 1.0f) * 255));
            p[2] = uint8_t(std::lround(std::clamp(sum.b, 0.0f, 1.0f) * 255));
            p[3] = 255;
        }
}

// Tells which cells must be read almost to their edges. Camouflage makes every paint cell
// patterned, even the three that are otherwise flat. A trim that gains a pattern in Draw has to be
// listed here as well, or a caller relying on this would see only its middle.
bool Atlas::Patterned(int index) const {
    if (index < int(Paint::Count)) {
        auto c = Paint(index);
        return !pal_.hasPaint || (c != Paint::Base && c != Paint::Light && c != Paint::Dark);
    }
    switch (Trim(index - int(Paint::Count))) {
        case Trim::Glass:
        case Trim::Tread:
        case Trim::TailLamp:
        case Trim::Amber:
        case Trim::Headlamp:
        case Trim::Grille:
        case Trim::Slots:
        case Trim::Plate:
        case Trim::Number:
        case Trim::Checker:
        case Trim::Net:
            return true;
        default:
            return false;
    }
}

Cell Atlas::CellAt(int index, bool patterned) {
    float x0 = float((index % PerRow) * CellPx), y0 = float((index / PerRow) * CellPx);
    float m = patterned ? 1.0f : 11.0f;  // plain colours are read well inside their cell
    return {(x0 + m) / Size, (y0 + m) / Size, (x0 + CellPx - m) / Size, (y0 + CellPx - m) / Size};
}

void Atlas::Draw(int index) {
    Rgb paint = FromHsv(pal_.paint);
    Rgb light = FromHsv({pal_.paint.h, pal_.paint.s * 0.85f, std::min(1.0f, pal_.paint.v * 1.12f)});
    Rgb dark = FromHsv({pal_.paint.h, std::min(1.0f, pal_.paint.s * 1.05f), pal_.paint.v * 0.72f});
    // Anything but the paint itself is moved out of the paint's hue range.
    auto apart = [&](Rgb c) { return Apart(pal_, c); };
    Rgb accent = apart(FromHsv(pal_.accent));

    int cx = (index % PerRow) * CellPx, cy = (index / PerRow) * CellPx;
    for (int y = 0; y < CellPx; ++y)
        for (int x = 0; x < CellPx; ++x) {
            float u = (float(x) + 0.5f) / CellPx, v = (float(y) + 0.5f) / CellPx;  // v down
            // Measured from the centre of a 32-pixel cell; several patterns below also use fixed
            // pixel positions, so they depend on that cell size.
            float dx = float(x) - 15.5f, dy = float(y) - 15.5f, r = std::sqrt(dx * dx + dy * dy);
            bool edge = x < 2 || y < 2 || x >= CellPx - 2 || y >= CellPx - 2;
            Rgb c = kWhite;
            if (index < int(Paint::Count)) {
                Paint k = Paint(index);
                Rgb base = k == Paint::Light ? light : k == Paint::Dark ? dark : paint;
                c = base;
                // This test comes first, so without a paint hue the stripes, bands and flames are
                // not drawn at all and those cells become camouflage.
                if (!pal_.hasPaint) {
                    // Camouflage: the paint's own colour with khaki and dark brown blobs.
                    Rgb khaki = FromHsv({pal_.paint.h - 0.05f, pal_.paint.s * 0.6f, pal_.paint.v * 1.35f});
                    Rgb brown = FromHsv({pal_.paint.h - 0.1f, pal_.paint.s * 0.8f, pal_.paint.v * 0.55f});
                    // Each cell and each layer has its own seed: cell 3 uses 7 and 8, cell 4 uses
                    // 9 and 10. Brown is tested second and so covers khaki where they overlap.
                    if (Blobs(float(x), float(y), index * 2 + 1) > 0.15f) c = khaki;
                    if (Blobs(float(x), float(y), index * 2 + 2) > 0.25f) c = brown;
                    if (k == Paint::Light) c = Mix(c, khaki, 0.3f);
                    if (k == Paint::Dark) c = Scale(c, 0.8f);
                } else if (k == Paint::StripeAlong) {
                    if (v > 0.38f && v < 0.62f) c = kWhite;
                } else if (k == Paint::StripeAcross) {
                    if ((u > 0.22f && u < 0.42f) || (u > 0.58f && u < 0.78f)) c = kWhite;
                } else if (k == Paint::LowerHalf) {
                    if (v < 0.5f) c = kWhite;
                    if (v >= 0.5f && v < 0.56f) c = apart(FromHsv(pal_.accent));
                } else if (k == Paint::Bands) {
                    c = (v > 0.3f && v < 0.5f) || (v > 0.58f && v < 0.66f) ? base : kWhite;
                } else if (k == Paint::Flames) {
                    // Tongues from the front (u = 1) back along the side.
                    float reach = 0.35f + 0.4f * std::abs(std::sin(v * 9.4f + 0.6f)) * (1 - std::abs(v - 0.5f));
                    if (v > 0.12f && v < 0.88f && 1 - u < reach) {
                        // 0 at the front, 1 at the tip of the tongue. At v = 0.5 the reach is
                        // about 0.68, so the yellow fills the first 0.41 of the width and orange
                        // the rest.
                        float inner = (1 - u) / reach;
                        c = apart(inner < 0.6f ? Rgb{1.0f, 0.82f, 0.1f} : Rgb{1.0f, 0.42f, 0.05f});
                    }
                }
            } else {
                switch (Trim(index - int(Paint::Count))) {
                    case Trim::White: c = kWhite; break;
                    case Trim::Black: c = kBlack; break;
                    case Trim::DarkGrey: c = kDarkGrey; break;
                    case Trim::Grey: c = kGrey; break;
                    case Trim::Chrome: c = kChrome; break;
                    case Trim::Glass: {
                        // Distance from a slanted line that crosses the cell from u = 0.15 at the
                        // top to u = 0.75 at the bottom.
                        float streak = std::abs((u + (1 - v) * 0.6f) - 0.75f);
                        c = streak < 0.12f ? Rgb{0.22f, 0.26f, 0.3f} : Rgb{0.09f, 0.11f, 0.14f};
                        if (edge) c = Rgb{0.05f, 0.05f, 0.06f};
                        c = apart(c);
                        break;
                    }
                    case Trim::Tread: {
                        // Two staggered rows of blocks. The lower one runs on past u = 1 to 0.03,
                        // so it joins up when the cell repeats round the tyre.
                        bool block = (v > 0.08f && v < 0.44f && u > 0.08f && u < 0.55f) ||
                                     (v > 0.56f && v < 0.92f && (u > 0.5f || u < 0.03f));
                        c = block ? Rgb{0.16f, 0.16f, 0.17f} : kBlack;
                        break;
                    }
                    case Trim::TailLamp:
                        // Uses LampRed and not apart, which could push the colour 0.09 from the
                        // paint and out of red altogether.
                        c = edge ? LampRed(pal_, 0.93f, 0.3f)
                                 : (v > 0.3f && v < 0.45f ? LampRed(pal_, 0.74f, 1.0f) : LampRed(pal_, 0.94f, 0.82f));
                        break;
                    case Trim::Amber:
                        c = apart(edge ? Rgb{0.35f, 0.18f, 0.02f} : Rgb{1.0f, 0.58f, 0.06f});
                        break;
                    case Trim::Headlamp:
                        c = r > 14 ? kDarkGrey : r > 11 ? kChrome : r < 4 ? Rgb{1.0f, 0.97f, 0.78f} : Rgb{0.96f, 0.9f, 0.62f};
                        c = apart(c);
                        break;
                    case Trim::Grille:
                        c = y % 6 < 2 && !edge ? Rgb{0.3f, 0.3f, 0.32f} : kBlack;
                        break;
                    case Trim::Slots:
                        // The ground is the paint itself, not passed through apart, so the panel
                        // between the slots is recoloured with the body.
                        c = (x >= 2 && x < 30 && (x - 2) % 4 < 2 && y > 3 && y < 28) ? kBlack : paint;
                        break;
                    case Trim::Plate: {
                        bool mark = y > 9 && y < 23 && x > 3 && x < 28 && (x - 4) % 4 < 2 && !(x > 13 && x < 17);
                        c = edge ? kBlack : mark ? kBlack : apart(Rgb{0.98f, 0.86f, 0.32f});
                        break;
                    }
                    case Trim::Number: {
                        c = edge ? kBlack : kWhite;
                        // The clamp also keeps the digit lookup inside its table. At 4 pixels per
                        // dot two digits are 26 pixels wide and one is 12; in a 32-pixel cell they
                        // start at x = 3 and x = 10.
                        int n = std::clamp(pal_.number, 0, 99), digits = n >= 10 ? 2 : 1, scale = 4;
                        int w = digits * 3 * scale + (digits - 1) * 2, left = (CellPx - w) / 2, top = 6;
                        for (int d = 0; d < digits; ++d) {
                            int digit = digits == 2 ? (d == 0 ? n / 10 : n % 10) : n;
                            int gx = (x - left - d * (3 * scale + 2)), gy = y - top;
                            // Negative offsets must be rejected before the division, since -1 / 4
                            // truncates to 0 and would light the first column again.
                            if (gx >= 0 && gx < 3 * scale && gy >= 0 && gy < 5 * scale &&
                                DigitPixel(digit, gx / scale, gy / scale))
                                c = kBlack;
                        }
                        break;
                    }
                    case Trim::Checker: c = ((x / 8) + (y / 8)) % 2 ? kBlack : kWhite; break;
                    case Trim::Accent: c = accent; break;
                    case Trim::AccentDark: c = Scale(accent, 0.6f); break;
                    case Trim::Neon: c = apart(FromHsv(pal_.neon)); break;
                    case Trim::Neon2: c = apart(FromHsv(pal_.neon2)); break;
                    case Trim::Net: c = (x % 6 < 1 || y % 6 < 1) ? kGrey : kBlack; break;
                    case Trim::Count: break;
                }
            }
            uint8_t* p = &px_[(size_t(cy + y) * Size + size_t(cx + x)) * 4];
            p[0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
            p[1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
            p[2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
            p[3] = 255;
        }
}

std::vector<uint8_t> Atlas::Png() const {
    std::vector<uint8_t> out;
    // The encoder hands its output to the callback, which appends it to the vector passed as ctx.
    // The last argument is the length of a row in bytes. If encoding fails the callback is not
    // called and the result is empty.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(ctx);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, Size, Size, 4, px_.data(), Size * 4);
    return out;
}

}  // namespace cars
