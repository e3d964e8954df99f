// The colours a car body can wear: six liveries, eleven body paints and six trim paints, and which
// bodies are light enough that a body paint must first grey them. CarController reaches them as its
// Schemes, BodyPaints, TrimPaints and LightBodies; the recolouring itself is in car_paint.cpp.
#pragma once

#include <array>
#include <string_view>

#include "engine/core/color.h"

namespace car_paint {

// A livery: the paint area turns to hue; with recolorWhite the near-white trim turns to white too.
struct Scheme {
    std::string_view name;
    float hue;
    bool recolorWhite;
    engine::Color white;
};

struct Swatch {
    std::string_view name;
    engine::Color color;
};

// The standard hexcone conversion, so the paint tables can be written as the painters think of them.
constexpr engine::Color FromHsv(float h, float s, float v) {
    float h6 = (h - float(int(h))) * 6;
    int sector = int(h6);
    float f = h6 - float(sector);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector % 6) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}

// The livery index.
inline constexpr std::array<Scheme, 6> Schemes{{
    {"ORİJİNAL", 0, false, {0, 0, 0, 0}},
    {"KIRMIZI", 0, false, {0, 0, 0, 0}},
    {"MAVİ", 0.59f, false, {0, 0, 0, 0}},
    {"YEŞİL - SARI", 0.33f, true, {1, 0.88f, 0.25f, 1}},
    {"SİYAH - ALTIN", 0.12f, true, {0.1f, 0.1f, 0.12f, 1}},
    {"MOR - PEMBE", 0.78f, true, {1, 0.68f, 0.88f, 1}},
}};

// The body paint index.
inline constexpr std::array<Swatch, 11> BodyPaints{{
    {"KIRMIZI", FromHsv(0, 0.9f, 0.9f)},
    {"TURUNCU", FromHsv(0.07f, 0.9f, 0.95f)},
    {"SARI", FromHsv(0.15f, 0.9f, 1.0f)},
    {"YEŞİL", FromHsv(0.33f, 0.85f, 0.75f)},
    {"TURKUAZ", FromHsv(0.48f, 0.85f, 0.85f)},
    {"MAVİ", FromHsv(0.6f, 0.9f, 0.9f)},
    {"MOR", FromHsv(0.78f, 0.8f, 0.8f)},
    {"PEMBE", FromHsv(0.9f, 0.7f, 1.0f)},
    {"BEYAZ", {0.95f, 0.95f, 0.95f, 1}},
    {"GRİ", {0.45f, 0.46f, 0.48f, 1}},
    {"SİYAH", {0.07f, 0.07f, 0.08f, 1}},
}};

// The trim paint index.
inline constexpr std::array<Swatch, 6> TrimPaints{{
    {"BEYAZ", {1, 1, 1, 1}},
    {"SİYAH", {0.1f, 0.1f, 0.12f, 1}},
    {"ALTIN", {1, 0.8f, 0.2f, 1}},
    {"KIRMIZI", {0.9f, 0.1f, 0.1f, 1}},
    {"MAVİ", {0.2f, 0.45f, 0.95f, 1}},
    {"TURUNCU", {1, 0.5f, 0.1f, 1}},
}};

// Bodies whose paint is pale: a chosen body paint greys them first so the new colour takes.
inline constexpr std::array<std::string_view, 6> LightBodies{"GroupB", "RallyA",       "Pickup",
                                                             "RaptorRunner", "Safari", "Dakar"};

// Index into a table of n, wrapping both ways (-1 is the last).
constexpr int Wrap(int i, int n) {
    int m = i % n;
    return m < 0 ? m + n : m;
}

// What the recolouring material is told for a body paint: hue, saturation and value as the shader
// takes them (saturation and value relative to the tables' usual 0.9, value kept off pure black).
struct PaintTarget {
    float hue, sat, val;
};
PaintTarget TargetFor(engine::Color paint);

bool IsLightBody(std::string_view carId);

}  // namespace car_paint
