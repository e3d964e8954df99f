// Builds the twenty race stages at build time: for each, Stages/<id>.json (route, props, spots, sun
// and sky), a 16-bit height map and a colour map of the ground, and the menus' StagePreview/<id>.png
// with StagePreview/<id>.txt, the route's length in metres. The same source gives the same bytes.
// Usage: make_stages ASSETS_DIR [id ...]
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tools/stage_preview.h"
#include "world/stages.h"

namespace {

using V2 = glm::vec2;
using V3 = glm::vec3;
using V4 = glm::vec4;
using nlohmann::json;

constexpr float Pi = 3.14159265358979f;
constexpr float Spacing = 4;    // metres between route points
constexpr int StartIndex = 12;  // the start line
constexpr int GridBack = 60;    // route points behind the start that the grid may use
constexpr float StraightLength = 420;
constexpr float StartIntoStraight = 272;  // the start line's distance from the straight's beginning
// Route points of the level, straight stretch round the grid and the start line.
constexpr int LevelFrom = StartIndex - GridBack - 4, LevelTo = StartIndex + 34;
constexpr int LevelBlend = 20;  // route points either side over which the road eases into the level
// The tightest bend the computer drivers take safely: they slow for a bend by at most 28 %, and aim
// some 30-40 m ahead, which cuts across the inside of anything tighter.
constexpr float MinBendRadius = 45;
// The most the road's grade may change from one point to the next: over a crest any sharper a car at
// 140 km/h leaves the ground.
constexpr float MaxGradeTurn = 0.025f;
// Height samples a side: 12 x 12 chunks of 32 cells, 3.6 to 5.2 m apart, which carve the corridor
// cleanly and keep the frame within the software renderer's budget.
constexpr int Res = 385;
constexpr int ColorRes = 512;

// ---------------------------------------------------------------- random numbers and noise

// SequencedDraws: C++ leaves the order in which a call's arguments are evaluated open, and GCC
// evaluates them last to first on x86-64 but first to last on arm64, so two draws in one call made
// different stages on the two. Every draw is its own statement, in the order x86-64 always drew them
// (which is why some read last argument first), so both builds write the same stages as before.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float U() { return float(Next() >> 40) / float(1 << 24); }
    float R(float a, float b) { return a + (b - a) * U(); }
    int I(int n) { return int(U() * float(n)) % std::max(n, 1); }
};

uint64_t HashText(std::string_view t) {
    uint64_t h = 1469598103934665603ull;
    for (char c : t) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
}

float Lattice(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xffffff) / float(0x800000) - 1.0f;
}

// Smooth value noise, -1..1, features about one unit apart.
float Noise(float x, float y, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float Fbm(float x, float y, uint32_t seed, int octaves = 4) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise(x, y, seed + uint32_t(o) * 101u);
        norm += amp;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 9.7f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Sharp crests where the noise crosses zero, 0..1.
float Ridged(float x, float y, uint32_t seed, int octaves = 4) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        float n = 1 - std::abs(Noise(x, y, seed + uint32_t(o) * 77u));
        sum += amp * n * n;
        norm += amp;
        x = x * 2.1f + 5.3f;
        y = y * 2.1f + 1.9f;
        amp *= 0.5f;
    }
    return sum / norm;
}

float Smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

V3 Mix(V3 a, V3 b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

float Round(float v, float step) {
    return std::round(v / step) * step;
}

// ---------------------------------------------------------------- stage descriptions

enum class Theme {
    Dunes,
    Canyon,
    Pyramids,
    Monuments,
    Coast,
    Salt,
    Forest,
    Ruins,
    Summit,
    Volcano,
    Oasis,
    Lake,
    Mesa,
    Pass,
    Glacier,
    Ash,
    River,
    Dusk,
    Valley,
    GreatDunes
};

struct Sky {
    V3 sunEuler;
    V3 sunColor;
    float sunIntensity;
    V3 ambSky, ambEquator, ambGround;
    V3 fogColor;
    float fogDensity;
    V3 tint, ground;
    float exposure, sunSize, thickness;
};

struct Style {
    std::string_view id;
    Theme theme;
    float size;    // terrain side, m
    float radius;  // mean radius of the loop
    float aspect;  // x stretch of the loop (z is 1 / aspect)
    int controls;  // control points round the loop
    float wiggle;  // radial variation of the control points
    float wallOffset;
    float grip;
    float shoulder;  // m beyond the corridor over which the ground returns to its own shape
    float maxGrade;  // steepest slope of the road along its length
    bool snow, storm;
    V4 track;
    Sky sky;
    bool mirror = false;  // driven the other way round, so the inside of the loop is on the right
};

// The look of each stage: sun, ambient, fog and sky settings.
const Sky ClearDay{{48, 320, 0},
                   {1, 0.95f, 0.86f},
                   1.15f,
                   {0.56f, 0.66f, 0.84f},
                   {0.72f, 0.68f, 0.6f},
                   {0.36f, 0.31f, 0.26f},
                   {0.84f, 0.82f, 0.78f},
                   0.0014f,
                   {0.5f, 0.58f, 0.78f},
                   {0.6f, 0.55f, 0.48f},
                   1.25f,
                   0.045f,
                   1.0f};

Sky Tweak(Sky s, std::function<void(Sky&)> f) {
    f(s);
    return s;
}

std::vector<Style> Styles() {
    std::vector<Style> s;
    auto add = [&](Style st) { s.push_back(st); };
    // Sand valley: warm noon, light haze.
    add({"kum",
         Theme::Dunes,
         1500,
         520,
         1.15f,
         12,
         0.17f,
         22,
         0.95f,
         12,
         0.09f,
         false,
         false,
         {0.58f, 0.44f, 0.28f, 0.5f},
         Tweak(ClearDay, [](Sky& k) {
             k.fogColor = {0.9f, 0.83f, 0.7f};
             k.fogDensity = 0.0016f;
             k.tint = {0.5f, 0.56f, 0.74f};
         })});
    add({"kanyon",
         Theme::Canyon,
         1400,
         460,
         1.05f,
         16,
         0.22f,
         15,
         1.0f,
         7,
         0.1f,
         false,
         false,
         {0.36f, 0.17f, 0.1f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {40, 295, 0};
             k.sunColor = {1, 0.86f, 0.7f};
             k.fogColor = {0.86f, 0.66f, 0.52f};
             k.fogDensity = 0.0015f;
             k.ambEquator = {0.76f, 0.56f, 0.44f};
             k.tint = {0.52f, 0.54f, 0.7f};
         })});
    add({"piramit",
         Theme::Pyramids,
         1600,
         540,
         1.2f,
         10,
         0.12f,
         21,
         1.0f,
         16,
         0.08f,
         false,
         false,
         {0.56f, 0.44f, 0.28f, 0.5f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {38, 25, 0};
             k.sunColor = {1, 0.9f, 0.74f};
             k.fogColor = {0.92f, 0.84f, 0.68f};
             k.fogDensity = 0.0011f;
             k.tint = {0.5f, 0.55f, 0.72f};
         })});
    add({"anit",
         Theme::Monuments,
         1700,
         600,
         1.1f,
         11,
         0.15f,
         21,
         1.0f,
         14,
         0.08f,
         false,
         false,
         {0.38f, 0.18f, 0.1f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {30, 300, 0};
             k.sunColor = {1, 0.84f, 0.66f};
             k.fogColor = {0.84f, 0.7f, 0.6f};
             k.fogDensity = 0.0009f;
             k.tint = {0.46f, 0.56f, 0.84f};
         })});
    add({"kiyi",
         Theme::Coast,
         1700,
         600,
         1.3f,
         10,
         0.1f,
         21,
         1.0f,
         16,
         0.08f,
         false,
         false,
         {0.6f, 0.52f, 0.38f, 0.45f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {52, 200, 0};
             k.fogColor = {0.78f, 0.86f, 0.92f};
             k.fogDensity = 0.0012f;
             k.tint = {0.44f, 0.6f, 0.9f};
             k.ambSky = {0.56f, 0.7f, 0.9f};
         })});
    s.back().mirror = true;  // the sea lies on the driver's left along the straight
    add({"tuz",
         Theme::Salt,
         2000,
         620,
         1.35f,
         8,
         0.06f,
         26,
         1.0f,
         20,
         0.06f,
         false,
         false,
         {0.55f, 0.55f, 0.52f, 0.45f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {60, 330, 0};
             k.sunIntensity = 1.25f;
             k.fogColor = {0.86f, 0.9f, 0.96f};
             k.fogDensity = 0.0007f;
             k.tint = {0.42f, 0.56f, 0.92f};
             k.exposure = 1.35f;
             k.ambGround = {0.6f, 0.6f, 0.6f};
         })});
    add({"orman",
         Theme::Forest,
         1300,
         440,
         1.1f,
         14,
         0.2f,
         17,
         0.88f,
         14,
         0.1f,
         false,
         false,
         {0.2f, 0.14f, 0.08f, 0.6f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {42, 120, 0};
             k.sunColor = {1, 0.94f, 0.82f};
             k.fogColor = {0.62f, 0.7f, 0.68f};
             k.fogDensity = 0.0032f;
             k.tint = {0.46f, 0.56f, 0.66f};
             k.ambEquator = {0.5f, 0.56f, 0.46f};
             k.ambGround = {0.2f, 0.22f, 0.14f};
         })});
    add({"harabe",
         Theme::Ruins,
         1300,
         450,
         1.15f,
         13,
         0.18f,
         18,
         1.0f,
         14,
         0.09f,
         false,
         false,
         {0.42f, 0.33f, 0.24f, 0.5f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {34, 250, 0};
             k.sunColor = {1, 0.88f, 0.72f};
             k.fogColor = {0.86f, 0.8f, 0.72f};
             k.fogDensity = 0.0018f;
             k.tint = {0.52f, 0.56f, 0.72f};
         })});
    add({"kar",
         Theme::Summit,
         1500,
         480,
         1.1f,
         13,
         0.16f,
         18,
         0.62f,
         16,
         0.1f,
         true,
         false,
         {0.5f, 0.54f, 0.62f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {28, 340, 0};
             k.sunColor = {0.96f, 0.97f, 1};
             k.sunIntensity = 1.2f;
             k.fogColor = {0.82f, 0.86f, 0.92f};
             k.fogDensity = 0.0024f;
             k.tint = {0.46f, 0.52f, 0.66f};
             k.ambSky = {0.66f, 0.72f, 0.86f};
             k.ambGround = {0.6f, 0.62f, 0.68f};
             k.exposure = 1.1f;
         })});
    add({"volkan",
         Theme::Volcano,
         1500,
         520,
         1.1f,
         12,
         0.15f,
         20,
         0.95f,
         14,
         0.1f,
         false,
         false,
         {0.1f, 0.09f, 0.08f, 0.6f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {30, 280, 0};
             k.sunColor = {1, 0.7f, 0.5f};
             k.sunIntensity = 1.25f;
             k.fogColor = {0.5f, 0.38f, 0.34f};
             k.fogDensity = 0.0024f;
             k.tint = {0.5f, 0.34f, 0.3f};
             k.ground = {0.2f, 0.14f, 0.12f};
             k.exposure = 1.0f;
             k.thickness = 1.8f;
             k.ambSky = {0.56f, 0.44f, 0.42f};
             k.ambEquator = {0.6f, 0.4f, 0.3f};
             k.ambGround = {0.3f, 0.16f, 0.1f};
         })});
    add({"vaha",
         Theme::Oasis,
         1400,
         480,
         1.1f,
         12,
         0.17f,
         20,
         0.92f,
         16,
         0.11f,
         false,
         false,
         {0.36f, 0.27f, 0.16f, 0.6f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {46, 150, 0};
             k.fogColor = {0.8f, 0.8f, 0.74f};
             k.fogDensity = 0.0019f;
             k.tint = {0.48f, 0.58f, 0.8f};
         })});
    add({"gol",
         Theme::Lake,
         1500,
         520,
         1.1f,
         12,
         0.12f,
         20,
         1.0f,
         14,
         0.09f,
         false,
         false,
         {0.26f, 0.22f, 0.14f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {44, 20, 0};
             k.fogColor = {0.72f, 0.8f, 0.86f};
             k.fogDensity = 0.0016f;
             k.tint = {0.42f, 0.58f, 0.88f};
             k.ambEquator = {0.6f, 0.66f, 0.6f};
         })});
    add({"mesa",
         Theme::Mesa,
         1600,
         460,
         1.15f,
         12,
         0.16f,
         19,
         1.0f,
         10,
         0.08f,
         false,
         false,
         {0.42f, 0.24f, 0.12f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {26, 230, 0};
             k.sunColor = {1, 0.8f, 0.58f};
             k.fogColor = {0.9f, 0.72f, 0.56f};
             k.fogDensity = 0.0011f;
             k.tint = {0.54f, 0.54f, 0.7f};
             k.thickness = 1.3f;
         })});
    add({"kaya",
         Theme::Pass,
         1400,
         470,
         1.1f,
         14,
         0.2f,
         18,
         1.0f,
         9,
         0.13f,
         false,
         false,
         {0.3f, 0.27f, 0.24f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {40, 60, 0};
             k.fogColor = {0.76f, 0.76f, 0.76f};
             k.fogDensity = 0.0019f;
             k.tint = {0.46f, 0.54f, 0.74f};
         })});
    add({"buzul",
         Theme::Glacier,
         1500,
         500,
         1.15f,
         12,
         0.14f,
         20,
         0.45f,
         16,
         0.08f,
         true,
         false,
         {0.62f, 0.72f, 0.82f, 0.4f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {24, 160, 0};
             k.sunColor = {0.92f, 0.96f, 1};
             k.sunIntensity = 1.15f;
             k.fogColor = {0.76f, 0.84f, 0.92f};
             k.fogDensity = 0.0022f;
             k.tint = {0.4f, 0.54f, 0.74f};
             k.ambSky = {0.6f, 0.72f, 0.9f};
             k.ambGround = {0.56f, 0.64f, 0.74f};
         })});
    add({"kul",
         Theme::Ash,
         1500,
         520,
         1.1f,
         12,
         0.16f,
         21,
         0.95f,
         16,
         0.09f,
         false,
         false,
         {0.26f, 0.26f, 0.26f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {36, 200, 0};
             k.sunColor = {0.86f, 0.86f, 0.84f};
             k.sunIntensity = 0.95f;
             k.fogColor = {0.6f, 0.6f, 0.6f};
             k.fogDensity = 0.0048f;
             k.tint = {0.44f, 0.45f, 0.47f};
             k.ground = {0.4f, 0.4f, 0.4f};
             k.ambSky = {0.56f, 0.56f, 0.58f};
             k.ambEquator = {0.52f, 0.52f, 0.52f};
             k.sunSize = 0.02f;
         })});
    add({"nehir",
         Theme::River,
         1500,
         500,
         1.15f,
         14,
         0.2f,
         20,
         0.95f,
         9,
         0.09f,
         false,
         false,
         {0.28f, 0.2f, 0.13f, 0.6f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {40, 100, 0};
             k.fogColor = {0.78f, 0.76f, 0.72f};
             k.fogDensity = 0.0017f;
             k.tint = {0.5f, 0.56f, 0.74f};
         })});
    add({"gece",
         Theme::Dusk,
         1500,
         520,
         1.1f,
         12,
         0.15f,
         21,
         0.95f,
         16,
         0.09f,
         false,
         true,
         {0.36f, 0.26f, 0.16f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {7, 240, 0};
             k.sunColor = {1, 0.56f, 0.32f};
             k.sunIntensity = 1.3f;
             k.fogColor = {0.5f, 0.34f, 0.3f};
             k.fogDensity = 0.0032f;
             k.tint = {0.46f, 0.3f, 0.42f};
             k.ground = {0.3f, 0.2f, 0.16f};
             k.exposure = 0.9f;
             k.thickness = 2.0f;
             k.sunSize = 0.05f;
             k.ambSky = {0.42f, 0.36f, 0.56f};
             k.ambEquator = {0.62f, 0.42f, 0.36f};
             k.ambGround = {0.24f, 0.16f, 0.12f};
         })});
    add({"yesil",
         Theme::Valley,
         1500,
         520,
         1.1f,
         12,
         0.16f,
         20,
         1.0f,
         14,
         0.1f,
         false,
         false,
         {0.24f, 0.18f, 0.1f, 0.55f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {50, 30, 0};
             k.fogColor = {0.74f, 0.82f, 0.88f};
             k.fogDensity = 0.0014f;
             k.tint = {0.42f, 0.58f, 0.9f};
             k.ambEquator = {0.62f, 0.68f, 0.56f};
             k.ambGround = {0.24f, 0.28f, 0.16f};
         })});
    add({"sahra",
         Theme::GreatDunes,
         2000,
         660,
         1.15f,
         12,
         0.14f,
         24,
         0.93f,
         20,
         0.08f,
         false,
         false,
         {0.58f, 0.4f, 0.24f, 0.5f},
         Tweak(ClearDay, [](Sky& k) {
             k.sunEuler = {30, 60, 0};
             k.sunColor = {1, 0.88f, 0.7f};
             k.fogColor = {0.94f, 0.8f, 0.62f};
             k.fogDensity = 0.0010f;
             k.tint = {0.52f, 0.56f, 0.76f};
         })});
    return s;
}

// ---------------------------------------------------------------- meshes

// A mesh of unshared faces (the loader's normals then come out faceted), one colour per face.
struct MeshB {
    std::vector<V3> pos;
    std::vector<V4> col;
    std::vector<uint32_t> idx;

    // Triangle turned so that its front faces away from `inside`.
    void Tri(V3 a, V3 b, V3 c, V4 colour, V3 inside) {
        V3 n = glm::cross(c - a, b - a);
        if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0) std::swap(b, c);
        for (V3 p : {a, b, c}) {
            idx.push_back(uint32_t(pos.size()));
            pos.push_back(p);
            col.push_back(colour);
        }
    }
    void Quad(V3 a, V3 b, V3 c, V3 d, V4 colour, V3 inside) {
        Tri(a, b, c, colour, inside);
        Tri(a, c, d, colour, inside);
    }
    // A ring-sided frustum standing on `base`, optionally tilted by `lean` at the top.
    void Frustum(V3 base, float rb, float rt, float h, int sides, V4 cb, V4 ct, float phase = 0,
                 V3 lean = V3(0), bool cap = true) {
        V3 top = base + V3(0, h, 0) + lean;
        for (int i = 0; i < sides; ++i) {
            float a0 = phase + 2 * Pi * i / sides, a1 = phase + 2 * Pi * (i + 1) / sides;
            V3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
            V3 inside = (base + top) * 0.5f;
            V4 c = (cb + ct) * 0.5f * (0.92f + 0.08f * std::cos(a0 * 3 + 1));
            c.w = 1;
            Quad(base + d0 * rb, base + d1 * rb, top + d1 * rt, top + d0 * rt, c, inside);
            if (cap && rt > 0.001f) Tri(top, top + d0 * rt, top + d1 * rt, ct, top - V3(0, 1, 0));
        }
    }
    void Box(V3 c, V3 size, float yawDeg, V4 colour, V3 tiltAxis = V3(0), float tiltDeg = 0) {
        V3 h = size * 0.5f;
        float y = yawDeg * Pi / 180;
        auto tf = [&](V3 p) {
            if (tiltDeg != 0) {
                float t = tiltDeg * Pi / 180;
                V3 k = glm::normalize(tiltAxis);
                p = p * std::cos(t) + glm::cross(k, p) * std::sin(t) + k * glm::dot(k, p) * (1 - std::cos(t));
            }
            return c + V3(p.x * std::cos(y) + p.z * std::sin(y), p.y, -p.x * std::sin(y) + p.z * std::cos(y));
        };
        V3 v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = tf({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
        const int f[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        const float shade[6] = {0.9f, 0.9f, 0.85f, 1.0f, 0.94f, 0.94f};
        for (int i = 0; i < 6; ++i) {
            V4 cc = colour * shade[i];
            cc.w = 1;
            Quad(v[f[i][0]], v[f[i][1]], v[f[i][2]], v[f[i][3]], cc, c);
        }
    }
    // A lumpy ball: an icosahedron, split once when `fine`, each corner pushed in or out.
    void Blob(V3 c, V3 radii, bool fine, V4 colour, Rng& rng, float jitter, float flatBottom = -2) {
        const float t = 1.618034f;
        std::vector<V3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
        std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                                 {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                                 {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                                 {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
        for (V3& p : v) p = glm::normalize(p);
        if (fine) {
            std::vector<std::array<int, 3>> out;
            auto mid = [&](int a, int b) {
                v.push_back(glm::normalize(v[size_t(a)] + v[size_t(b)]));
                return int(v.size()) - 1;
            };
            // Shared midpoints so the pushed corners stay joined.
            std::vector<std::pair<std::pair<int, int>, int>> cache;
            auto midc = [&](int a, int b) {
                auto key = std::make_pair(std::min(a, b), std::max(a, b));
                for (auto& [k, i] : cache)
                    if (k == key) return i;
                int i = mid(a, b);
                cache.push_back({key, i});
                return i;
            };
            for (auto f : faces) {
                int a = midc(f[0], f[1]), b = midc(f[1], f[2]), cc = midc(f[2], f[0]);
                out.push_back({f[0], a, cc});
                out.push_back({f[1], b, a});
                out.push_back({f[2], cc, b});
                out.push_back({a, b, cc});
            }
            faces = out;
        }
        std::vector<V3> w(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            V3 p = v[i] * (1 + jitter * (rng.U() * 2 - 1));
            p.y = std::max(p.y, flatBottom);
            w[i] = c + p * radii;
        }
        for (auto f : faces) {
            V4 cc = colour * (0.88f + 0.18f * rng.U());
            cc.w = 1;
            Tri(w[size_t(f[0])], w[size_t(f[1])], w[size_t(f[2])], cc, c);
        }
    }
    V3 Min() const {
        V3 m(1e9f);
        for (V3 p : pos) m = glm::min(m, p);
        return m;
    }
    V3 Max() const {
        V3 m(-1e9f);
        for (V3 p : pos) m = glm::max(m, p);
        return m;
    }
};

struct PropKind {
    std::string name;
    MeshB mesh;
    std::string material = "Painted";
    enum class Col { None, Box, Mesh } collider = Col::Box;
    V3 boxSize{0}, boxCenter{0};  // the box collider; zero: the mesh's bounds
    float cull = 300;
    bool shadows = true;
    float radius = 1;  // footprint in plan at scale 1, for spacing and the corridor
};

V4 C(float r, float g, float b) {
    return {r, g, b, 1};
}
V4 C(V3 c) {
    return {c.x, c.y, c.z, 1};
}

PropKind Finish(PropKind k) {
    V3 lo = k.mesh.Min(), hi = k.mesh.Max();
    if (k.collider == PropKind::Col::Box && k.boxSize == V3(0)) {
        k.boxSize = hi - lo;
        k.boxCenter = (hi + lo) * 0.5f;
    }
    // The footprint's reach from the prop's origin in plan, whichever way the prop is turned.
    k.radius = 0;
    for (V3 p : k.mesh.pos) k.radius = std::max(k.radius, glm::length(V2(p.x, p.z)));
    return k;
}

PropKind Rock(std::string name, V3 colour, Rng& rng, float flat = 0.7f) {
    PropKind k{name};
    k.mesh.Blob({0, 0.35f, 0}, {1.0f, flat, 0.9f}, false, C(colour), rng, 0.28f, -0.5f);
    k.cull = 220;
    k.boxSize = {1.5f, flat * 1.4f, 1.4f};
    k.boxCenter = {0, 0.35f, 0};
    return Finish(k);
}

PropKind Pine(V3 needles, bool snowy, Rng& rng) {
    PropKind k{snowy ? "SnowPine" : "Pine"};
    k.mesh.Frustum({0, -0.5f, 0}, 0.32f, 0.2f, 3.0f, 6, C(0.32f, 0.22f, 0.14f), C(0.3f, 0.2f, 0.12f));
    float y = 1.6f;
    for (int tier = 0; tier < 3; ++tier) {
        float r = 2.6f - tier * 0.7f, h = 3.6f - tier * 0.6f;
        V3 c = needles * (0.9f + 0.1f * tier);
        V3 tip = snowy ? Mix(c, V3(0.93f, 0.95f, 1.0f), 0.55f + 0.15f * tier) : c * 1.08f;
        k.mesh.Frustum({0, y, 0}, r, 0.05f, h, 7, C(c), C(tip), rng.R(0, 1));
        y += h * 0.55f;
    }
    k.boxSize = {0.8f, 6, 0.8f};
    k.boxCenter = {0, 2.5f, 0};
    k.cull = 260;
    return Finish(k);
}

PropKind BroadTree(V3 leaves, Rng& rng) {
    PropKind k{"Tree"};
    k.mesh.Frustum({0, -0.5f, 0}, 0.35f, 0.22f, 4.0f, 6, C(0.36f, 0.26f, 0.16f), C(0.34f, 0.24f, 0.14f));
    k.mesh.Blob({0, 5.0f, 0}, {3.0f, 2.6f, 3.0f}, false, C(leaves), rng, 0.2f);
    k.mesh.Blob({1.4f, 4.0f, 0.6f}, {1.8f, 1.6f, 1.8f}, false, C(leaves * 0.9f), rng, 0.2f);
    k.boxSize = {0.9f, 6, 0.9f};
    k.boxCenter = {0, 2.5f, 0};
    k.cull = 260;
    return Finish(k);
}

PropKind Palm(Rng& rng) {
    PropKind k{"Palm"};
    V3 p{0, -0.5f, 0};
    V3 lean{0.35f, 0, 0.1f};
    for (int s = 0; s < 5; ++s) {
        V3 step = V3(0, 1.9f, 0) + lean * float(s + 1) * 0.35f;
        k.mesh.Frustum(p, 0.3f - s * 0.03f, 0.27f - s * 0.03f, 1.9f, 6, C(0.5f, 0.38f, 0.24f),
                       C(0.46f, 0.34f, 0.2f), s * 0.5f, step - V3(0, 1.9f, 0), false);
        p += step;
    }
    V3 crown = p;
    for (int f = 0; f < 7; ++f) {
        float a = 2 * Pi * f / 7 + rng.R(-0.2f, 0.2f);
        V3 d{std::cos(a), 0, std::sin(a)};
        V3 side{-d.z, 0, d.x};
        V3 mid = crown + d * 2.2f + V3(0, 0.5f, 0), end = crown + d * 4.2f + V3(0, -1.2f, 0);
        V4 green = C(0.22f, 0.46f, 0.16f) * (0.9f + 0.2f * rng.U());
        green.w = 1;
        // Both sides of each leaf, so it shows from below and above.
        for (float sgn : {1.0f, -1.0f}) {
            V3 off = V3(0, sgn * 0.04f, 0);
            k.mesh.Tri(crown + off, mid + side * 0.7f + off, mid - side * 0.7f + off, green,
                       crown + off - V3(0, sgn, 0));
            k.mesh.Tri(mid + side * 0.7f + off, end + off, mid - side * 0.7f + off, green,
                       mid + off - V3(0, sgn, 0));
        }
    }
    k.boxSize = {0.8f, 9, 0.8f};
    k.boxCenter = {0.5f, 4, 0.1f};
    k.cull = 380;
    return Finish(k);
}

PropKind Cactus(V3 colour) {
    PropKind k{"Cactus"};
    V4 c = C(colour);
    k.mesh.Frustum({0, -0.3f, 0}, 0.42f, 0.36f, 5.0f, 8, c, c);
    k.mesh.Frustum({0.3f, 1.8f, 0}, 0.26f, 0.26f, 0.2f, 6, c, c, 0, {0.9f, 0, 0}, false);
    k.mesh.Frustum({1.2f, 2.0f, 0}, 0.26f, 0.22f, 1.8f, 6, c, c);
    k.mesh.Frustum({-0.3f, 2.5f, 0}, 0.24f, 0.24f, 0.2f, 6, c, c, 0, {-0.8f, 0, 0}, false);
    k.mesh.Frustum({-1.1f, 2.7f, 0}, 0.24f, 0.2f, 1.4f, 6, c, c);
    k.boxSize = {0.9f, 5, 0.9f};
    k.boxCenter = {0, 2.2f, 0};
    k.cull = 300;
    return Finish(k);
}

PropKind Shrub(std::string name, V3 colour, Rng& rng) {
    PropKind k{name};
    k.mesh.Blob({0, 0.3f, 0}, {1.1f, 0.7f, 1.1f}, false, C(colour), rng, 0.3f, -0.3f);
    k.collider = PropKind::Col::None;
    k.cull = 160;
    k.shadows = false;
    return Finish(k);
}

PropKind DeadTree(V3 colour) {
    PropKind k{"DeadTree"};
    V4 c = C(colour);
    k.mesh.Frustum({0, -0.5f, 0}, 0.4f, 0.18f, 5.5f, 6, c, c, 0, {0.3f, 0, 0});
    k.mesh.Frustum({0.1f, 2.6f, 0}, 0.16f, 0.05f, 1.0f, 5, c, c, 0, {1.6f, 0.6f, 0.3f});
    k.mesh.Frustum({0.2f, 3.4f, 0}, 0.14f, 0.04f, 1.0f, 5, c, c, 0, {-1.3f, 0.4f, -0.6f});
    k.mesh.Frustum({0.25f, 4.2f, 0}, 0.1f, 0.03f, 0.8f, 5, c, c, 0, {0.2f, 0.2f, 1.2f});
    k.boxSize = {0.8f, 5, 0.8f};
    k.boxCenter = {0.1f, 2, 0};
    k.cull = 300;
    return Finish(k);
}

PropKind Column(V3 stone, bool fallen) {
    PropKind k{fallen ? "FallenColumn" : "Column"};
    V4 c = C(stone);
    if (fallen) {
        // Two drums lying end to end, a little apart, the capital beside them.
        for (int i = 0; i < 2; ++i) {
            float x0 = -3.8f + i * 3.9f;
            V3 a{x0, 0.55f, 0};
            MeshB& m = k.mesh;
            for (int s = 0; s < 10; ++s) {
                float a0 = 2 * Pi * s / 10, a1 = 2 * Pi * (s + 1) / 10;
                V3 d0{0, std::sin(a0) * 0.6f, std::cos(a0) * 0.6f},
                    d1{0, std::sin(a1) * 0.6f, std::cos(a1) * 0.6f};
                V4 cc = c * (0.9f + 0.1f * std::cos(a0 * 4));
                cc.w = 1;
                m.Quad(a + d0, a + d1, a + d1 + V3(3.6f, 0, 0), a + d0 + V3(3.6f, 0, 0), cc,
                       a + V3(1.8f, 0, 0));
                for (float end : {0.0f, 3.6f})
                    m.Tri(a + V3(end, 0, 0), a + d0 + V3(end, 0, 0), a + d1 + V3(end, 0, 0), c * 0.95f,
                          a + V3(1.8f, 0, 0));
            }
        }
        k.mesh.Box({4.6f, 0.45f, 1.2f}, {1.4f, 0.9f, 1.4f}, 20, c * 0.95f);
        k.boxSize = {8.2f, 1.2f, 1.4f};
        k.boxCenter = {0.1f, 0.55f, 0};
    } else {
        k.mesh.Box({0, 0.2f, 0}, {1.7f, 0.8f, 1.7f}, 0, c * 0.92f);
        k.mesh.Frustum({0, 0.6f, 0}, 0.62f, 0.56f, 7.0f, 10, c, c);
        k.mesh.Box({0, 7.8f, 0}, {1.6f, 0.5f, 1.6f}, 0, c * 0.96f);
        k.boxSize = {1.4f, 8, 1.4f};
        k.boxCenter = {0, 4, 0};
    }
    k.cull = 420;
    return Finish(k);
}

PropKind Block(std::string name, V3 stone, V3 size) {
    PropKind k{name};
    k.mesh.Box({0, size.y * 0.5f - 0.2f, 0}, size, 0, C(stone));
    k.mesh.Box({size.x * 0.2f, size.y + 0.1f, 0}, size * V3(0.45f, 0.5f, 0.8f), 12, C(stone * 0.95f));
    k.cull = 300;
    return Finish(k);
}

PropKind Wall(V3 stone) {
    PropKind k{"Wall"};
    float heights[] = {3.2f, 2.4f, 3.6f, 1.6f, 2.8f, 1.1f};
    for (int i = 0; i < 6; ++i)
        k.mesh.Box({-7.5f + i * 3.0f, heights[i] * 0.5f - 0.2f, 0}, {3.0f, heights[i], 1.4f}, 0,
                   C(stone * (0.92f + 0.03f * i)));
    k.boxSize = {18, 3.6f, 1.4f};
    k.boxCenter = {0, 1.6f, 0};
    k.cull = 400;
    return Finish(k);
}

// A temple in ruins: a stepped floor, two rows of columns, some still carrying their beams.
PropKind Temple(V3 stone) {
    PropKind k{"Temple"};
    V4 c = C(stone);
    for (int step = 0; step < 3; ++step)
        k.mesh.Box({0, 0.35f + step * 0.7f - 0.7f, 0}, {22 - step * 1.6f, 0.7f, 40 - step * 1.6f}, 0,
                   c * (0.9f + 0.03f * step));
    const bool standing[2][7] = {{true, true, false, true, true, true, false},
                                 {true, false, true, true, false, true, true}};
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 7; ++i) {
            if (!standing[side][i]) continue;
            float x = side ? 8.0f : -8.0f, z = -15 + i * 5.0f;
            float h = (i + side) % 3 == 0 ? 5.5f : 9.0f;
            k.mesh.Frustum({x, 1.4f, z}, 0.8f, 0.7f, h, 8, c, c);
            if (h > 8) k.mesh.Box({x, 1.4f + h + 0.4f, z}, {2.0f, 0.8f, 2.0f}, 0, c * 0.95f);
        }
    k.mesh.Box({-8, 11.6f, -5}, {2.2f, 1.4f, 21}, 0, c * 0.97f);
    k.mesh.Box({8, 11.6f, 7.5f}, {2.2f, 1.4f, 11}, 0, c * 0.97f);
    k.collider = PropKind::Col::Mesh;
    k.cull = 0;
    return Finish(k);
}

// A tall rock tower in layers: each band a little narrower, the colour of its stratum.
PropKind Tower(std::string name, std::vector<V3> bands, float radius, float height, Rng& rng, int sides = 9) {
    PropKind k{name};
    float y = -3, r = radius * 1.25f;
    int n = int(bands.size());
    for (int b = 0; b < n; ++b) {
        float h = (height + 3) / n;
        float rt = r * (b == n - 1 ? 0.92f : rng.R(0.84f, 0.98f));
        const float leanZ = rng.R(-0.04f, 0.04f) * radius;  // drawn before x: see SequencedDraws
        const float leanX = rng.R(-0.04f, 0.04f) * radius;
        k.mesh.Frustum({0, y, 0}, r, rt, h, sides, C(bands[size_t(b)]), C(bands[size_t(b)] * 1.04f),
                       b * 0.37f, V3(leanX, 0, leanZ));
        y += h;
        r = rt;
    }
    k.collider = PropKind::Col::Mesh;
    k.cull = 0;
    return Finish(k);
}

PropKind Pyramid(V3 stone, float base, float height) {
    PropKind k{"Pyramid"};
    float h = base * 0.5f;
    V3 apex{0, height, 0};
    // The base sinks 1 % of its width into the ground (the kind is scaled up whole), so uneven sand
    // shows no gap under its edges.
    float sink = base * 0.01f;
    V3 corners[4] = {{-h, -sink, -h}, {h, -sink, -h}, {h, -sink, h}, {-h, -sink, h}};
    const float shade[4] = {0.86f, 1.0f, 0.92f, 0.8f};
    for (int i = 0; i < 4; ++i) {
        // Courses of stone: each face in horizontal bands, slightly darker towards the top.
        for (int band = 0; band < 6; ++band) {
            float t0 = band / 6.0f, t1 = (band + 1) / 6.0f;
            V3 a0 = Mix(corners[i], apex, t0), b0 = Mix(corners[(i + 1) % 4], apex, t0);
            V3 a1 = Mix(corners[i], apex, t1), b1 = Mix(corners[(i + 1) % 4], apex, t1);
            V4 c = C(stone * shade[i] * (1.0f - 0.03f * band));
            if (band == 5)
                k.mesh.Tri(a0, b0, apex, c, V3(0, height * 0.3f, 0));
            else
                k.mesh.Quad(a0, b0, b1, a1, c, V3(0, height * 0.3f, 0));
        }
    }
    k.collider = PropKind::Col::Mesh;
    k.cull = 0;
    return Finish(k);
}

PropKind Sphinx(V3 stone) {
    PropKind k{"Sphinx"};
    V4 c = C(stone);
    MeshB& m = k.mesh;
    m.Box({0, 3, 0}, {9, 7, 30}, 0, c);                        // body, lying along z
    m.Box({0, 7.2f, -7}, {8, 3, 13}, 0, c * 0.97f);            // haunches
    m.Box({-2.6f, 1.4f, 19}, {2.6f, 2.8f, 12}, 0, c * 0.95f);  // paws
    m.Box({2.6f, 1.4f, 19}, {2.6f, 2.8f, 12}, 0, c * 0.95f);
    m.Box({0, 9, 10.5f}, {7, 8, 6}, 0, c);                                           // chest
    m.Box({0, 15, 12}, {5.2f, 6.5f, 5.2f}, 0, c * 1.03f);                            // head
    m.Box({0, 14.2f, 10.4f}, {8.5f, 7.5f, 3}, 0, C(stone * V3(0.95f, 0.9f, 0.8f)));  // headdress
    m.Box({0, 19, 11.5f}, {4.2f, 1.6f, 4.2f}, 0, c * 0.97f);
    k.collider = PropKind::Col::Mesh;
    k.cull = 0;
    return Finish(k);
}

PropKind Obelisk(V3 stone) {
    PropKind k{"Obelisk"};
    k.mesh.Frustum({0, -0.5f, 0}, 1.3f, 0.9f, 16, 4, C(stone), C(stone), Pi / 4);
    k.mesh.Frustum({0, 15.5f, 0}, 0.9f, 0.0f, 2.2f, 4, C(stone * 1.1f), C(stone * 1.1f), Pi / 4);
    k.boxSize = {1.9f, 18, 1.9f};
    k.boxCenter = {0, 8.5f, 0};
    k.cull = 700;
    return Finish(k);
}

PropKind IceBlock(Rng& rng) {
    PropKind k{"IceBlock"};
    for (int i = 0; i < 3; ++i) {
        V3 at{rng.R(-1.5f, 1.5f), -0.5f, rng.R(-1.5f, 1.5f)};
        float h = rng.R(3, 8);
        // Drawn last argument first: see SequencedDraws.
        const float leanZ = rng.R(-1, 1), leanX = rng.R(-1, 1), twist = rng.R(0, 3);
        const float top = rng.R(0.3f, 1.0f), bottom = rng.R(1.4f, 2.2f);
        k.mesh.Frustum(at, bottom, top, h, 5, C(0.62f, 0.82f, 0.95f), C(0.85f, 0.95f, 1.0f), twist,
                       V3(leanX, 0, leanZ));
    }
    k.boxSize = {4.5f, 6, 4.5f};
    k.boxCenter = {0, 2.5f, 0};
    k.material = "Ice";
    k.cull = 360;
    return Finish(k);
}

PropKind Log(V3 bark) {
    PropKind k{"Log"};
    V4 c = C(bark);
    for (int s = 0; s < 7; ++s) {
        float a0 = 2 * Pi * s / 7, a1 = 2 * Pi * (s + 1) / 7;
        V3 d0{0, std::sin(a0) * 0.35f + 0.3f, std::cos(a0) * 0.35f},
            d1{0, std::sin(a1) * 0.35f + 0.3f, std::cos(a1) * 0.35f};
        k.mesh.Quad(d0 + V3(-3, 0, 0), d1 + V3(-3, 0, 0), d1 + V3(3, 0, 0), d0 + V3(3, 0, 0),
                    c * (0.9f + 0.1f * std::sin(a0)), V3(0, 0.3f, 0));
    }
    k.boxSize = {6, 0.7f, 0.7f};
    k.boxCenter = {0, 0.3f, 0};
    k.cull = 200;
    return Finish(k);
}

PropKind Pole() {
    PropKind k{"Pole"};
    for (int i = 0; i < 4; ++i)
        k.mesh.Box({0, 0.6f + i * 1.1f, 0}, {0.22f, 1.1f, 0.22f}, 0,
                   i % 2 ? C(0.95f, 0.95f, 0.95f) : C(0.85f, 0.12f, 0.08f));
    k.boxSize = {0.3f, 4.4f, 0.3f};
    k.boxCenter = {0, 2.2f, 0};
    k.cull = 260;
    k.shadows = false;
    return Finish(k);
}

// The water: one sheet over the whole terrain at its level.
PropKind WaterSheet(float size, float level, V3 colour) {
    PropKind k{"Water"};
    float h = size * 0.5f + 400;
    k.mesh.Quad({-h, level, -h}, {h, level, -h}, {h, level, h}, {-h, level, h}, C(colour),
                {0, level - 10, 0});
    k.material = "Water";
    k.collider = PropKind::Col::None;
    k.cull = 0;
    k.shadows = false;
    return Finish(k);
}

// ---------------------------------------------------------------- the ground

struct Grid {
    int n = Res;
    float size = 1000, cell = 1;
    V2 origin{0};
    std::vector<float> h;
    V2 Pos(int i, int j) const { return origin + V2(i * cell, j * cell); }
    float At(int i, int j) const {
        return h[size_t(std::clamp(j, 0, n - 1)) * size_t(n) + size_t(std::clamp(i, 0, n - 1))];
    }
    // Heights as the game's terrain collider has them: each cell split along its 10-01 diagonal.
    float Sample(float x, float z) const {
        float gx = std::clamp((x - origin.x) / cell, 0.0f, float(n - 1) - 0.001f);
        float gz = std::clamp((z - origin.y) / cell, 0.0f, float(n - 1) - 0.001f);
        int i = int(gx), j = int(gz);
        float fx = gx - i, fz = gz - j;
        float h00 = At(i, j), h10 = At(i + 1, j), h01 = At(i, j + 1), h11 = At(i + 1, j + 1);
        if (fx + fz <= 1) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
        return h11 + (1 - fx) * (h01 - h11) + (1 - fz) * (h10 - h11);
    }
    V3 Normal(float x, float z) const {
        float e = cell;
        V3 n{Sample(x - e, z) - Sample(x + e, z), 2 * e, Sample(x, z - e) - Sample(x, z + e)};
        return glm::normalize(n);
    }
};

// Distance from each height sample to the route's centre line, the road height there and which
// segment is nearest; and whether the sample lies inside the loop.
struct Field {
    std::vector<float> dist, road;
    std::vector<int> seg;
    std::vector<uint8_t> inside;
};

struct Stage {
    Style st;
    StageDef def;
    uint32_t seed = 0;
    Rng rng{1};
    std::vector<V2> plan;      // route points in plan
    std::vector<float> roadH;  // their road heights
    Grid grid;
    Field field;
    float water = -1e9f;  // water level, when the stage has water
    V2 feature{0};        // where a stage's landmark stands: inside the loop, in view from the start
    V2 pond{0};           // the oasis pond's centre
    float pondRadius = 0;
    std::vector<std::vector<V2>> cracks;  // lava cracks in plan
    std::vector<PropKind> kinds;
    json props = json::array(), spots = json::array();
    struct Placed {
        V2 at;
        float r;
    };
    std::vector<Placed> placed;
    std::vector<uint8_t> colour;  // RGB, ColorRes x ColorRes

    int N() const { return int(plan.size()); }
    V2 P(int i) const { return plan[size_t(((i % N()) + N()) % N())]; }
    V2 T(int i) const { return glm::normalize(P(i + 1) - P(i - 1)); }
    V2 Right(int i) const {
        V2 t = T(i);
        return {t.y, -t.x};  // x right, z forward: the right of (tx, tz) is (tz, -tx)
    }
    float Dist(V2 p) const {
        float gx = (p.x - grid.origin.x) / grid.cell, gz = (p.y - grid.origin.y) / grid.cell;
        int i = std::clamp(int(std::round(gx)), 0, grid.n - 1),
            j = std::clamp(int(std::round(gz)), 0, grid.n - 1);
        return field.dist[size_t(j) * size_t(grid.n) + size_t(i)];
    }
    // Exact plan distance to the centre line, searched over every segment.
    float ExactDist(V2 p) const {
        float best = 1e9f;
        for (int i = 0; i < N(); ++i) {
            V2 a = P(i), b = P(i + 1), ab = b - a;
            float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
            best = std::min(best, glm::length(p - (a + ab * t)));
        }
        return best;
    }
    bool Inside(V2 p) const {
        float gx = (p.x - grid.origin.x) / grid.cell, gz = (p.y - grid.origin.y) / grid.cell;
        int i = std::clamp(int(std::round(gx)), 0, grid.n - 1),
            j = std::clamp(int(std::round(gz)), 0, grid.n - 1);
        return field.inside[size_t(j) * size_t(grid.n) + size_t(i)] != 0;
    }
};

// ---------------------------------------------------------------- the route

// A closed centripetal Catmull-Rom curve through the control points, densely sampled.
std::vector<V2> Spline(const std::vector<V2>& c, int perSegment) {
    std::vector<V2> out;
    int n = int(c.size());
    for (int i = 0; i < n; ++i) {
        V2 p0 = c[size_t((i - 1 + n) % n)], p1 = c[size_t(i)], p2 = c[size_t((i + 1) % n)],
           p3 = c[size_t((i + 2) % n)];
        auto knot = [](V2 a, V2 b) { return std::sqrt(std::max(glm::length(b - a), 1e-3f)); };
        float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
        for (int k = 0; k < perSegment; ++k) {
            float t = t1 + (t2 - t1) * k / perSegment;
            V2 a1 = (t1 - t) / (t1 - t0) * p0 + (t - t0) / (t1 - t0) * p1;
            V2 a2 = (t2 - t) / (t2 - t1) * p1 + (t - t1) / (t2 - t1) * p2;
            V2 a3 = (t3 - t) / (t3 - t2) * p2 + (t - t2) / (t3 - t2) * p3;
            V2 b1 = (t2 - t) / (t2 - t0) * a1 + (t - t0) / (t2 - t0) * a2;
            V2 b2 = (t3 - t) / (t3 - t1) * a2 + (t - t1) / (t3 - t1) * a3;
            out.push_back((t2 - t) / (t2 - t1) * b1 + (t - t1) / (t2 - t1) * b2);
        }
    }
    return out;
}

// Points `count` steps apart along a closed line, the first of them `from` metres along it (at most
// one lap before its first point).
std::vector<V2> Resample(const std::vector<V2>& line, float from, int count) {
    std::vector<float> arc(line.size() + 1, 0);
    for (size_t i = 0; i < line.size(); ++i)
        arc[i + 1] = arc[i] + glm::length(line[(i + 1) % line.size()] - line[i]);
    float total = arc.back(), step = total / float(count);
    std::vector<V2> out;
    size_t j = 0;
    for (int i = 0; i < count; ++i) {
        float want = std::fmod(from + float(i) * step + total, total);
        if (want < arc[j]) j = 0;
        while (j + 1 < arc.size() && arc[j + 1] < want) ++j;
        float t = (want - arc[j]) / std::max(arc[j + 1] - arc[j], 1e-6f);
        out.push_back(glm::mix(line[j], line[(j + 1) % line.size()], t));
    }
    return out;
}

// The radius of a closed line's bend at point i: its turn over the six steps round i.
float BendRadius(const std::vector<V2>& p, int i) {
    int n = int(p.size());
    auto at = [&](int k) { return p[size_t(((k % n) + n) % n)]; };
    V2 a = glm::normalize(at(i - 2) - at(i - 4)), b = glm::normalize(at(i + 4) - at(i + 2));
    float turn = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
    float arc = 0;
    for (int k = i - 3; k < i + 3; ++k) arc += glm::length(at(k + 1) - at(k));
    return turn > 1e-6f ? arc / turn : 1e9f;
}

// Spreads every bend tighter than MinBendRadius over more of the loop: the points round it move a
// little towards the middle of their neighbours, pass after pass, until it is wide enough. Points
// `keepFrom` .. `keepTo` (the start straight) stay; the loop is then resampled with the start line
// where it was.
void EaseBends(std::vector<V2>& plan, int keepFrom, int keepTo) {
    const int n = int(plan.size());
    auto wrap = [n](int i) { return size_t(((i % n) + n) % n); };
    std::vector<uint8_t> keep(size_t(n), 0), close(size_t(n), 0);
    for (int i = keepFrom; i <= keepTo; ++i) keep[wrap(i)] = 1;
    bool eased = false;
    for (int pass = 0; pass < 2000; ++pass) {
        std::fill(close.begin(), close.end(), 0);
        bool tight = false;
        for (int i = 0; i < n; ++i)
            if (BendRadius(plan, i) < MinBendRadius) {
                tight = true;
                for (int k = -5; k <= 5; ++k) close[wrap(i + k)] = 1;
            }
        if (!tight) break;
        eased = true;
        std::vector<V2> next = plan;
        for (int i = 0; i < n; ++i)
            if (close[size_t(i)] && !keep[size_t(i)])
                next[size_t(i)] += 0.5f * (0.5f * (plan[wrap(i - 1)] + plan[wrap(i + 1)]) - plan[size_t(i)]);
        plan = next;
    }
    if (!eased) return;
    float total = 0, toStart = 0;
    for (int i = 0; i < n; ++i) {
        if (i == StartIndex) toStart = total;
        total += glm::length(plan[wrap(i + 1)] - plan[size_t(i)]);
    }
    int count = int(std::round(total / Spacing));
    plan = Resample(plan, toStart - float(StartIndex) * (total / float(count)), count);
}

// The loop round the stage's centre: control points at rising angles with their own radii, the
// bottom side replaced by a long straight driven towards +x, which holds the start and the grid.
void BuildRoute(Stage& s) {
    const Style& st = s.st;
    Rng rng(s.seed ^ 0x51u);
    float ax = st.aspect, az = 1 / st.aspect;
    float limit = st.size * 0.5f - st.wallOffset - 90;
    float scale = 1;
    std::vector<V2> dense;
    float total = 0;
    std::vector<float> radii(size_t(st.controls)), jitter(size_t(st.controls));
    for (int k = 0; k < st.controls; ++k) {
        radii[size_t(k)] = 1 + st.wiggle * (rng.U() * 2 - 1);
        jitter[size_t(k)] = rng.R(-0.25f, 0.25f);
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        float R = st.radius * scale;
        float zb = -az * R;
        float half = StraightLength * 0.5f;
        std::vector<V2> ctrl;
        ctrl.push_back({-half - 80, zb});
        ctrl.push_back({-half, zb});
        ctrl.push_back({half, zb});
        ctrl.push_back({half + 80, zb});
        float skip = std::atan2(half + 170, az * R);  // the straight's share of the angles
        for (int k = 0; k < st.controls; ++k) {
            float a = -Pi / 2 + 2 * Pi * (k + 0.5f + jitter[size_t(k)]) / st.controls;
            float off = a + Pi / 2;  // 0 at the straight, rising the way the loop is driven
            if (off < skip || off > 2 * Pi - skip) continue;
            float r = R * radii[size_t(k)];
            ctrl.push_back({ax * r * std::cos(a), az * r * std::sin(a)});
        }
        // Keep the loop inside the terrain.
        for (V2& c : ctrl) c = glm::clamp(c, V2(-limit), V2(limit));
        dense = Spline(ctrl, 160);
        total = 0;
        for (size_t i = 0; i < dense.size(); ++i)
            total += glm::length(dense[(i + 1) % dense.size()] - dense[i]);
        if (total > 4700)
            scale *= 4500 / total;
        else if (total < 2300)
            scale *= 2500 / total;
        else
            break;
    }
    // The straight's beginning is control point 1, the first dense sample of segment 1.
    size_t first = 160;
    float toFirst = 0;
    for (size_t i = 0; i < first; ++i) toFirst += glm::length(dense[i + 1] - dense[i]);
    int n = int(std::round(total / Spacing));
    float step = total / float(n);
    s.plan = Resample(dense, toFirst + StartIntoStraight - StartIndex * step, n);
    EaseBends(s.plan, LevelFrom, LevelTo);
    if (st.mirror)
        for (V2& p : s.plan) p.x = -p.x;
}

// ---------------------------------------------------------------- terrain shapes

float Dune(const Stage& s, V2 p, float amp, float wavelength, float angle) {
    V2 dir{std::cos(angle), std::sin(angle)};
    float warp = 0.9f * Fbm(p.x / 380, p.y / 380, s.seed + 3);
    float u = glm::dot(p, dir) / wavelength + warp;
    float f = u - std::floor(u);
    // Long windward slope, short steep lee face.
    float profile = f < 0.72f ? Smooth(0, 0.72f, f) : 1 - Smooth(0.72f, 1.0f, f);
    float crestVar = 0.55f + 0.45f * Fbm(p.x / 260, p.y / 260, s.seed + 5);
    return amp * profile * crestVar;
}

// The ground's own height before the road is cut in; d is the distance to the centre line.
float Natural(const Stage& s, V2 p, float d, bool inside) {
    const Style& st = s.st;
    uint32_t k = s.seed;
    float r = glm::length(p);
    float n1 = Fbm(p.x / 220, p.y / 220, k + 11), n2 = Fbm(p.x / 60, p.y / 60, k + 13, 3);
    float edge = std::max(std::abs(p.x), std::abs(p.y)) / (st.size * 0.5f);
    float w = st.wallOffset;
    switch (st.theme) {
        case Theme::Dunes:
            return 4 + Dune(s, p, 15, 115, 0.5f) + 4 * n1 + 0.6f * n2;
        case Theme::GreatDunes:
            return 8 + Dune(s, p, 40, 230, 0.3f) + Dune(s, p * 1.7f, 9, 120, 1.3f) + 10 * n1;
        case Theme::Ash:
            return 4 + Dune(s, p, 7, 70, 2.2f) + 2.5f * n1 + 0.8f * n2;
        case Theme::Dusk:
            return 4 + Dune(s, p, 9, 110, 1.0f) + 3 * n1;
        case Theme::Canyon: {
            float run = 6 + 12 * (0.5f + 0.5f * Fbm(p.x / 140, p.y / 140, k + 21));
            float wall = 46 + 12 * n1;
            float rise = Smooth(w + 1.5f, w + 1.5f + run, d);
            // The walls step back in ledges on the way up; the plateau above stays calm, since its
            // unseen detail would only cost triangles.
            float top = wall * rise;
            float ledges = std::floor(top / 9) * 9 + 9 * Smooth(0.6f, 1.0f, top / 9 - std::floor(top / 9));
            top = ledges + (top - ledges) * Smooth(0.85f, 1.0f, rise);
            return 2 + 1.5f * n2 * (1 - rise) + top + 5 * Fbm(p.x / 300, p.y / 300, k + 23) * rise;
        }
        case Theme::Pyramids:
            return 3 + Dune(s, p, 3.5f, 140, 0.2f) + 2 * n1;
        case Theme::Monuments:
            return 3 + 3 * n1 + 0.5f * n2 + 30 * Smooth(0.82f, 1.0f, edge) * Ridged(p.x / 200, p.y / 200, k);
        case Theme::Coast: {
            float shore = s.water;  // the level
            float zs = s.P(StartIndex).y - w - 55 + 25 * Fbm(p.x / 300, 0.5f, k + 31);
            float land = 5 + 3 * n1 + Dune(s, p, 3, 60, 1.2f);
            float beach = Smooth(zs - 90, zs + 70, p.y);
            return shore - 9 + (land + 9) * beach;
        }
        case Theme::Salt:
            return 1 + 0.25f * n2 +
                   150 * Smooth(0.74f, 1.0f, edge) * (0.45f + 0.55f * Ridged(p.x / 260, p.y / 260, k));
        case Theme::Forest:
            return 12 + 16 * n1 + 5 * Fbm(p.x / 90, p.y / 90, k + 41);
        case Theme::Valley:
            return 10 + 14 * n1 + 3 * n2 +
                   80 * Smooth(0.7f, 1.0f, edge) * (0.5f + 0.5f * Fbm(p.x / 180, p.y / 180, k + 3));
        case Theme::Ruins:
            return 4 + 5 * n1 + 1.2f * n2;
        case Theme::Summit: {
            // A broad mountain top the loop runs round, its peak inside, the slopes falling away outside.
            float rf = glm::length(p - s.feature);
            float dome = 150 * std::exp(-(r / 1000) * (r / 1000));
            float calm = Smooth(w + 20, w + 160, d);
            float peak =
                160 * std::exp(-(rf / 200) * (rf / 200)) + 45 * Ridged(p.x / 240, p.y / 240, k + 51) * calm;
            return dome + peak + 4 * n2 - 90 * Smooth(0.7f, 1.0f, edge);
        }
        case Theme::Volcano: {
            float rf = glm::length(p - s.feature);
            float cone = 200 * std::exp(-std::pow(rf / 190, 1.5f)) - 60 * std::exp(-(rf / 55) * (rf / 55));
            return 10 + cone + 7 * Ridged(p.x / 80, p.y / 80, k + 61) + 3 * n1;
        }
        case Theme::Oasis: {
            float basin = -14 * std::exp(-std::pow(glm::length(p - s.pond) / (s.pondRadius * 1.3f), 2.0f));
            return 9 + Dune(s, p, 8, 90, 0.9f) + 7 * n1 + basin;
        }
        case Theme::Lake: {
            float deep = inside ? Smooth(w + 26, w + 120, d) : 0;
            float hills = 30 * Smooth(0.55f, 1.0f, edge) * (0.6f + 0.4f * n1);
            return 4 + 2.5f * n1 + 0.6f * n2 - 13 * deep + (inside ? 0 : hills * Smooth(w + 30, w + 200, d));
        }
        case Theme::Mesa: {
            // High ground outside the loop; inside, past a band along the road, the cliff drops away.
            float plateau =
                !inside ? 1.0f : 1 - Smooth(w + 18, w + 30, d - 8 * Fbm(p.x / 80, p.y / 80, k + 71));
            if (inside && d > 1e8f) plateau = 0;
            return 4 + 2 * n1 + (86 + 3 * n2) * plateau;
        }
        case Theme::Pass:
            return 14 + 30 * Ridged(p.x / 220, p.y / 220, k + 81) + 12 * n1 +
                   3 * Ridged(p.x / 90, p.y / 90, k + 83);
        case Theme::Glacier: {
            float walls =
                170 * Smooth(0.62f, 1.0f, edge) * (0.5f + 0.5f * Ridged(p.x / 200, p.y / 200, k + 91));
            return 10 + 6 * n1 + walls;
        }
        case Theme::River: {
            float bank = Smooth(w + 1, w + 16, d);
            return 3 + 2 * n1 + (9 + 4 * n1) * bank + 1.2f * n2 * bank;
        }
    }
    return 0;
}

void BuildField(Stage& s) {
    Grid& g = s.grid;
    size_t total = size_t(g.n) * size_t(g.n);
    s.field.dist.assign(total, 1e9f);
    s.field.road.assign(total, 0);
    s.field.seg.assign(total, -1);
    float reach = s.st.wallOffset + 120;
    for (int i = 0; i < s.N(); ++i) {
        V2 a = s.P(i), b = s.P(i + 1), ab = b - a;
        float len2 = std::max(glm::dot(ab, ab), 1e-6f);
        V2 lo = glm::min(a, b) - V2(reach), hi = glm::max(a, b) + V2(reach);
        int i0 = std::max(0, int((lo.x - g.origin.x) / g.cell)),
            i1 = std::min(g.n - 1, int((hi.x - g.origin.x) / g.cell) + 1);
        int j0 = std::max(0, int((lo.y - g.origin.y) / g.cell)),
            j1 = std::min(g.n - 1, int((hi.y - g.origin.y) / g.cell) + 1);
        for (int jz = j0; jz <= j1; ++jz)
            for (int ix = i0; ix <= i1; ++ix) {
                V2 p = g.Pos(ix, jz);
                float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
                float d = glm::length(p - (a + ab * t));
                size_t at = size_t(jz) * size_t(g.n) + size_t(ix);
                if (d < s.field.dist[at]) {
                    s.field.dist[at] = d;
                    s.field.seg[at] = i;
                    s.field.road[at] = t;  // the road height is filled in once the profile exists
                }
            }
    }
    // Inside the loop, row by row: crossings of the centre line with each row.
    s.field.inside.assign(total, 0);
    for (int jz = 0; jz < g.n; ++jz) {
        float z = g.origin.y + jz * g.cell;
        std::vector<float> xs;
        for (int i = 0; i < s.N(); ++i) {
            V2 a = s.P(i), b = s.P(i + 1);
            if ((a.y <= z) != (b.y <= z)) xs.push_back(a.x + (z - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t q = 0; q + 1 < xs.size(); q += 2)
            for (int ix = 0; ix < g.n; ++ix) {
                float x = g.origin.x + ix * g.cell;
                if (x >= xs[q] && x <= xs[q + 1]) s.field.inside[size_t(jz) * size_t(g.n) + size_t(ix)] = 1;
            }
    }
}

// The road's height along the loop: the ground smoothed, its slopes limited, the start straight level.
void BuildProfile(Stage& s, const std::vector<int>& jumps) {
    int n = s.N();
    std::vector<float> h(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) h[size_t(i)] = Natural(s, s.P(i), 0, false);
    auto blur = [&](int radius) {
        std::vector<float> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += h[size_t(((i + k) % n + n) % n)];
            out[size_t(i)] = sum / float(2 * radius + 1);
        }
        h = out;
    };
    for (int pass = 0; pass < 3; ++pass) blur(14);
    // Rises and dips where the stage asks for them: crests before jumps.
    for (int j : jumps)
        for (int k = -14; k <= 4; ++k) {
            float t = k <= 0 ? Smooth(-14, 0, float(k)) : 1 - Smooth(0, 4, float(k));
            h[size_t(((j + k) % n + n) % n)] += 2.2f * t;
        }
    if (s.water > -1e8f)
        for (float& v : h) v = std::max(v, s.water + 2.2f);
    // The straight, from the back of the grid to past the start, is level.
    std::vector<uint8_t> locked(size_t(n), 0);
    float level = 0;
    for (int i = LevelFrom; i <= LevelTo; ++i) level += h[size_t((i % n + n) % n)];
    level /= float(LevelTo - LevelFrom + 1);
    for (int i = LevelFrom; i <= LevelTo; ++i) {
        h[size_t((i % n + n) % n)] = level;
        locked[size_t((i % n + n) % n)] = 1;
    }
    // The road either side eases into the level over LevelBlend points: a hard edge there would be a
    // kerb or a crest where the cars pass at full speed.
    for (int k = 1; k <= LevelBlend; ++k) {
        float t = Smooth(0, float(LevelBlend + 1), float(k));
        for (int i : {LevelFrom - k, LevelTo + k}) {
            float& v = h[size_t((i % n + n) % n)];
            v = level + (v - level) * t;
        }
    }
    float rise = s.st.maxGrade * Spacing;
    for (int pass = 0; pass < 60; ++pass) {
        bool changed = false;
        for (int dir : {1, -1})
            for (int k = 0; k < n; ++k) {
                int i = dir > 0 ? k : n - 1 - k;
                int prev = ((i - dir) % n + n) % n;
                if (locked[size_t(i)]) continue;
                float v = std::clamp(h[size_t(i)], h[size_t(prev)] - rise, h[size_t(prev)] + rise);
                if (v != h[size_t(i)]) {
                    h[size_t(i)] = v;
                    changed = true;
                }
            }
        if (!changed) break;
    }
    // Where the grade turns sharply (where a ramp at the limit starts or ends) a car at speed would
    // take off over the crest or slam into the dip: the road there is rounded off, pass after pass,
    // until its grade turns by at most MaxGradeTurn a point. Jumps keep their crests.
    std::vector<uint8_t> keep = locked, soften(size_t(n), 0);
    for (int j : jumps)
        for (int k = -16; k <= 6; ++k) keep[size_t(((j + k) % n + n) % n)] = 1;
    auto at = [&](int i) -> float& { return h[size_t(((i % n) + n) % n)]; };
    for (int pass = 0; pass < 2000; ++pass) {
        std::fill(soften.begin(), soften.end(), 0);
        bool sharp = false;
        for (int i = 0; i < n; ++i)
            if (std::abs(at(i + 1) - 2 * at(i) + at(i - 1)) > MaxGradeTurn * Spacing) {
                sharp = true;
                for (int k = -3; k <= 3; ++k) soften[size_t(((i + k) % n + n) % n)] = 1;
            }
        if (!sharp) break;
        std::vector<float> next = h;
        for (int i = 0; i < n; ++i)
            if (soften[size_t(i)] && !keep[size_t(i)])
                next[size_t(i)] += 0.25f * (at(i + 1) - 2 * at(i) + at(i - 1));
        h = next;
    }
    s.roadH = h;
}

void BuildHeights(Stage& s) {
    Grid& g = s.grid;
    const float w = s.st.wallOffset;
    g.h.assign(size_t(g.n) * size_t(g.n), 0);
    for (int jz = 0; jz < g.n; ++jz)
        for (int ix = 0; ix < g.n; ++ix) {
            size_t at = size_t(jz) * size_t(g.n) + size_t(ix);
            V2 p = g.Pos(ix, jz);
            float d = s.field.dist[at];
            float nat = Natural(s, p, d, s.field.inside[at] != 0);
            if (s.field.seg[at] >= 0) {
                int i = s.field.seg[at];
                float t = s.field.road[at];
                float road = glm::mix(s.roadH[size_t(i)], s.roadH[size_t((i + 1) % s.N())], t);
                float blend = Smooth(w + 1.5f, w + s.st.shoulder, d);
                nat = road + (nat - road) * blend;
            }
            g.h[at] = nat;
        }
}

// ---------------------------------------------------------------- the ground's colours

struct Palette {
    V3 a, b;  // the ground, two tones blended by noise
    V3 rock;  // steep slopes
    V3 road, roadEdge;
    float rockSlope = 0.6f;  // normal.y below this shows rock
};

Palette PaletteOf(Theme t) {
    switch (t) {
        case Theme::Dunes:
            return {{0.86f, 0.7f, 0.46f}, {0.8f, 0.62f, 0.4f},  {0.7f, 0.5f, 0.32f},
                    {0.74f, 0.6f, 0.42f}, {0.8f, 0.66f, 0.46f}, 0.95f};
        case Theme::GreatDunes:
            return {{0.92f, 0.64f, 0.36f}, {0.86f, 0.58f, 0.32f}, {0.72f, 0.42f, 0.22f},
                    {0.76f, 0.56f, 0.38f}, {0.84f, 0.6f, 0.36f},  0.94f};
        case Theme::Canyon:
            return {{0.7f, 0.34f, 0.2f},  {0.62f, 0.28f, 0.16f}, {0.56f, 0.24f, 0.14f},
                    {0.62f, 0.4f, 0.28f}, {0.66f, 0.36f, 0.22f}, 0.7f};
        case Theme::Pyramids:
            return {{0.9f, 0.78f, 0.56f}, {0.84f, 0.72f, 0.5f}, {0.74f, 0.62f, 0.44f},
                    {0.72f, 0.6f, 0.44f}, {0.82f, 0.7f, 0.5f},  0.6f};
        case Theme::Monuments:
            return {{0.72f, 0.36f, 0.2f}, {0.64f, 0.3f, 0.18f},  {0.58f, 0.28f, 0.18f},
                    {0.6f, 0.38f, 0.26f}, {0.68f, 0.36f, 0.22f}, 0.7f};
        case Theme::Coast:
            return {{0.93f, 0.86f, 0.66f}, {0.88f, 0.8f, 0.6f}, {0.6f, 0.56f, 0.5f},
                    {0.76f, 0.68f, 0.52f}, {0.88f, 0.8f, 0.6f}, 0.6f};
        case Theme::Salt:
            return {{0.95f, 0.95f, 0.93f}, {0.9f, 0.9f, 0.88f}, {0.56f, 0.52f, 0.5f},
                    {0.82f, 0.82f, 0.8f},  {0.9f, 0.9f, 0.88f}, 0.85f};
        case Theme::Forest:
            return {{0.2f, 0.3f, 0.12f},   {0.26f, 0.28f, 0.14f}, {0.4f, 0.38f, 0.34f},
                    {0.36f, 0.27f, 0.18f}, {0.28f, 0.24f, 0.14f}, 0.6f};
        case Theme::Valley:
            return {{0.32f, 0.52f, 0.18f}, {0.4f, 0.56f, 0.2f},  {0.46f, 0.44f, 0.38f},
                    {0.5f, 0.38f, 0.24f},  {0.4f, 0.44f, 0.22f}, 0.65f};
        case Theme::Ruins:
            return {{0.76f, 0.66f, 0.5f},  {0.7f, 0.6f, 0.44f},   {0.6f, 0.54f, 0.46f},
                    {0.64f, 0.54f, 0.42f}, {0.72f, 0.62f, 0.46f}, 0.6f};
        case Theme::Summit:
            return {{0.94f, 0.96f, 1.0f},  {0.86f, 0.9f, 0.97f}, {0.42f, 0.42f, 0.46f},
                    {0.74f, 0.76f, 0.82f}, {0.88f, 0.9f, 0.95f}, 0.86f};
        case Theme::Volcano:
            return {{0.2f, 0.18f, 0.18f}, {0.27f, 0.23f, 0.21f}, {0.12f, 0.11f, 0.11f},
                    {0.34f, 0.3f, 0.27f}, {0.24f, 0.21f, 0.2f},  0.7f};
        case Theme::Oasis:
            return {{0.82f, 0.68f, 0.46f}, {0.72f, 0.6f, 0.4f}, {0.66f, 0.54f, 0.38f},
                    {0.56f, 0.44f, 0.3f},  {0.7f, 0.58f, 0.4f}, 0.55f};
        case Theme::Lake:
            return {{0.34f, 0.5f, 0.2f},   {0.42f, 0.5f, 0.24f}, {0.5f, 0.5f, 0.46f},
                    {0.58f, 0.54f, 0.46f}, {0.5f, 0.5f, 0.38f},  0.65f};
        case Theme::Mesa:
            return {{0.84f, 0.5f, 0.26f}, {0.76f, 0.44f, 0.22f}, {0.66f, 0.34f, 0.18f},
                    {0.7f, 0.48f, 0.3f},  {0.8f, 0.5f, 0.28f},   0.6f};
        case Theme::Pass:
            return {{0.56f, 0.52f, 0.46f}, {0.48f, 0.46f, 0.42f}, {0.4f, 0.38f, 0.36f},
                    {0.6f, 0.55f, 0.48f},  {0.54f, 0.5f, 0.44f},  0.75f};
        case Theme::Glacier:
            return {{0.78f, 0.88f, 0.96f}, {0.7f, 0.84f, 0.94f}, {0.36f, 0.38f, 0.42f},
                    {0.84f, 0.9f, 0.96f},  {0.8f, 0.88f, 0.95f}, 0.72f};
        case Theme::Ash:
            return {{0.52f, 0.52f, 0.52f}, {0.44f, 0.44f, 0.45f}, {0.34f, 0.34f, 0.35f},
                    {0.44f, 0.43f, 0.42f}, {0.48f, 0.48f, 0.48f}, 0.95f};
        case Theme::River:
            return {{0.5f, 0.46f, 0.32f},  {0.44f, 0.44f, 0.28f}, {0.5f, 0.44f, 0.36f},
                    {0.56f, 0.48f, 0.38f}, {0.6f, 0.52f, 0.4f},   0.7f};
        case Theme::Dusk:
            return {{0.8f, 0.6f, 0.4f},    {0.72f, 0.54f, 0.36f}, {0.62f, 0.42f, 0.28f},
                    {0.68f, 0.52f, 0.36f}, {0.76f, 0.58f, 0.4f},  0.95f};
    }
    return {};
}

float SegDist(V2 p, V2 a, V2 b) {
    V2 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

void BuildColours(Stage& s) {
    const Grid& g = s.grid;
    Palette pal = PaletteOf(s.st.theme);
    const float w = s.st.wallOffset;
    uint32_t k = s.seed;
    s.colour.assign(size_t(ColorRes) * ColorRes * 3, 0);
    // Lava cracks: how far each texel is from one, through a coarse lookup of crack segments.
    std::vector<std::pair<V2, V2>> crackSegs;
    for (const auto& c : s.cracks)
        for (size_t i = 0; i + 1 < c.size(); ++i) crackSegs.push_back({c[i], c[i + 1]});
    const int Bins = 32;
    std::vector<std::vector<int>> bins(size_t(Bins * Bins));
    auto binOf = [&](V2 p) {
        int bx = std::clamp(int((p.x - g.origin.x) / g.size * Bins), 0, Bins - 1);
        int bz = std::clamp(int((p.y - g.origin.y) / g.size * Bins), 0, Bins - 1);
        return std::make_pair(bx, bz);
    };
    for (size_t i = 0; i < crackSegs.size(); ++i) {
        auto [x0, z0] = binOf(glm::min(crackSegs[i].first, crackSegs[i].second) - V2(8));
        auto [x1, z1] = binOf(glm::max(crackSegs[i].first, crackSegs[i].second) + V2(8));
        for (int bz = z0; bz <= z1; ++bz)
            for (int bx = x0; bx <= x1; ++bx) bins[size_t(bz * Bins + bx)].push_back(int(i));
    }
    for (int jz = 0; jz < ColorRes; ++jz)
        for (int ix = 0; ix < ColorRes; ++ix) {
            V2 p = g.origin + V2((ix + 0.5f) / ColorRes * g.size, (jz + 0.5f) / ColorRes * g.size);
            float h = g.Sample(p.x, p.y);
            V3 nrm = g.Normal(p.x, p.y);
            float d = s.Dist(p);
            float n1 = Fbm(p.x / 40, p.y / 40, k + 101, 3), n2 = Fbm(p.x / 9, p.y / 9, k + 103, 2);
            V3 c = Mix(pal.a, pal.b, 0.5f + 0.9f * n1);
            c *= 0.94f + 0.1f * n2;
            float rock = Smooth(pal.rockSlope + 0.08f, pal.rockSlope - 0.08f, nrm.y);
            switch (s.st.theme) {
                case Theme::Canyon:
                case Theme::Mesa:
                case Theme::Monuments: {
                    // Strata: bands by height, wavering a little.
                    float band = std::sin((h + 3 * n1) * 0.55f) * 0.5f + 0.5f;
                    V3 strata = Mix(pal.rock, V3(0.82f, 0.56f, 0.36f), band * 0.7f);
                    if (s.st.theme == Theme::Mesa)
                        strata = Mix(pal.rock, V3(0.92f, 0.72f, 0.5f), band * 0.6f);
                    c = Mix(c, strata, rock);
                    break;
                }
                case Theme::Salt: {
                    // Polygonal crust: dark seams along the edges of a jittered cell pattern.
                    V2 q = p / 16.0f;
                    float best = 9, second = 9;
                    for (int oy = -1; oy <= 1; ++oy)
                        for (int ox = -1; ox <= 1; ++ox) {
                            V2 cellp = glm::floor(q) + V2(ox, oy);
                            V2 site = cellp + V2(0.5f + 0.4f * Lattice(int(cellp.x), int(cellp.y), k),
                                                 0.5f + 0.4f * Lattice(int(cellp.x), int(cellp.y), k + 7));
                            float dd = glm::length(q - site);
                            if (dd < best) {
                                second = best;
                                best = dd;
                            } else if (dd < second) {
                                second = dd;
                            }
                        }
                    c *= 1 - 0.3f * Smooth(0.1f, 0.0f, second - best);
                    c = Mix(c, pal.rock, rock);
                    break;
                }
                case Theme::Summit:
                case Theme::Glacier: {
                    c = Mix(c, pal.rock, rock);
                    if (s.st.theme == Theme::Glacier) {
                        // Crevasses: thin deep-blue lines across the ice.
                        float cr = std::abs(Noise(p.x / 70, p.y / 24, k + 111));
                        c = Mix(c, V3(0.2f, 0.38f, 0.6f), Smooth(0.05f, 0.0f, cr) * Smooth(w + 8, w + 20, d));
                    }
                    break;
                }
                case Theme::Volcano: {
                    c = Mix(c, pal.rock, rock);
                    auto [bx, bz] = binOf(p);
                    float best = 99;
                    for (int si : bins[size_t(bz * Bins + bx)])
                        best = std::min(
                            best, SegDist(p, crackSegs[size_t(si)].first, crackSegs[size_t(si)].second));
                    c = Mix(c, V3(0.55f, 0.14f, 0.04f), Smooth(6, 1, best));
                    c = Mix(c, V3(1.0f, 0.5f, 0.1f), Smooth(1.8f, 0.4f, best));
                    break;
                }
                case Theme::Coast:
                case Theme::Lake:
                case Theme::Oasis: {
                    c = Mix(c, pal.rock, rock);
                    float above = h - s.water;
                    V3 wet = s.st.theme == Theme::Coast ? V3(0.7f, 0.62f, 0.46f) : V3(0.4f, 0.36f, 0.26f);
                    c = Mix(c, wet, Smooth(1.6f, 0.2f, above));
                    c = Mix(c, wet * 0.6f, Smooth(0.0f, -3.0f, above));
                    if (s.st.theme == Theme::Oasis) {
                        float green =
                            Smooth(s.pondRadius * 2.2f, s.pondRadius * 1.0f, glm::length(p - s.pond));
                        c = Mix(c, V3(0.3f, 0.46f, 0.16f) * (0.9f + 0.2f * n2),
                                green * (above > 0.6f ? 1.0f : 0.0f));
                    }
                    break;
                }
                case Theme::River: {
                    // The old bed: pale cracked mud and pebbles, grass up on the banks.
                    float bed = Smooth(w + 14, w - 4, d);
                    float crack = std::abs(Noise(p.x / 3.5f, p.y / 3.5f, k + 121));
                    V3 mud = V3(0.62f, 0.54f, 0.42f) * (1 - 0.25f * Smooth(0.06f, 0.0f, crack));
                    c = Mix(c, mud, bed);
                    c = Mix(c, pal.rock, rock);
                    break;
                }
                case Theme::Forest:
                case Theme::Valley: {
                    c = Mix(c, pal.rock, rock);
                    // Earth shows through the grass in patches.
                    c = Mix(c, V3(0.36f, 0.3f, 0.2f),
                            Smooth(0.3f, 0.6f, Fbm(p.x / 25, p.y / 25, k + 131, 3)) * 0.6f);
                    break;
                }
                default:
                    c = Mix(c, pal.rock, rock);
                    break;
            }
            // The road: packed and a shade apart, with two worn lanes, its edge frayed.
            float fray = 2.5f * Fbm(p.x / 6, p.y / 6, k + 141, 2);
            float road = Smooth(w + 1.5f, w - 3.0f, d + fray);
            if (road > 0) {
                V3 rc = Mix(pal.roadEdge, pal.road, Smooth(w - 2, w * 0.6f, d));
                float lanes = Smooth(2.4f, 0.6f, std::abs(std::abs(d) - 5.0f));
                rc *= 1 - 0.08f * lanes + 0.05f * n2;
                c = Mix(c, rc, road);
            }
            // Colours above are as they look in full sun: the lit shader adds sun and sky on top.
            c = glm::clamp(c * 0.8f, V3(0), V3(1));
            size_t at = (size_t(jz) * ColorRes + size_t(ix)) * 3;
            s.colour[at] = uint8_t(std::lround(c.x * 255));
            s.colour[at + 1] = uint8_t(std::lround(c.y * 255));
            s.colour[at + 2] = uint8_t(std::lround(c.z * 255));
        }
}

// ---------------------------------------------------------------- props

int AddKind(Stage& s, PropKind k) {
    for (size_t i = 0; i < s.kinds.size(); ++i)
        if (s.kinds[i].name == k.name) return int(i);
    s.kinds.push_back(std::move(k));
    return int(s.kinds.size()) - 1;
}

// Places one prop when its footprint keeps clear of the corridor, the start gate and other props.
bool Place(Stage& s, int kind, V2 at, float yaw, float scale, float clearance = 1.5f, bool anywhere = false,
           V3 scale3 = V3(0)) {
    const PropKind& k = s.kinds[size_t(kind)];
    V3 sc = scale3 == V3(0) ? V3(scale) : scale3;
    float r = k.radius * std::max(sc.x, sc.z);
    float half = s.grid.size * 0.5f - 4;
    if (std::abs(at.x) > half - r * 0.3f || std::abs(at.y) > half - r * 0.3f) return false;
    float d = s.Dist(at);
    if (d < s.st.wallOffset + r + clearance + s.grid.cell) return false;
    if (d < s.st.wallOffset + r + clearance + 40 && s.ExactDist(at) < s.st.wallOffset + r + clearance)
        return false;
    // The start gate's feet stand just outside the corridor at the start line.
    V2 gate = s.P(StartIndex);
    for (float side : {-1.0f, 1.0f})
        if (glm::length(at - (gate + s.Right(StartIndex) * side * (s.st.wallOffset + 3))) < r + 6)
            return false;
    if (!anywhere)
        for (const auto& p : s.placed)
            if (glm::length(p.at - at) < (p.r + r) * 0.8f) return false;
    float h = s.grid.Sample(at.x, at.y);
    if (s.water > -1e8f && h < s.water + 0.4f && k.name != "Water") return false;
    // Sunk a little so no edge floats on a slope.
    float lowest = h;
    for (int c = 0; c < 4; ++c) {
        V2 o = at + V2((c & 1) ? r : -r, (c & 2) ? r : -r) * 0.6f;
        lowest = std::min(lowest, s.grid.Sample(o.x, o.y));
    }
    s.placed.push_back({at, r});
    json p = {{"mesh", k.name},
              {"material", k.material},
              {"at", {Round(at.x, 0.01f), Round(lowest - 0.1f * sc.y, 0.01f), Round(at.y, 0.01f)}}};
    if (yaw != 0) p["yaw"] = Round(yaw, 0.1f);
    if (sc != V3(1)) {
        if (sc.x == sc.y && sc.y == sc.z)
            p["scale"] = Round(sc.x, 0.01f);
        else
            p["scale"] = {Round(sc.x, 0.01f), Round(sc.y, 0.01f), Round(sc.z, 0.01f)};
    }
    s.props.push_back(p);
    return true;
}

// Places a landmark at the wanted spot or, when that is taken, the nearest free one round it.
bool PlaceNear(Stage& s, int kind, V2 want, float yaw, V3 scale, float clearance = 10) {
    for (int ring = 0; ring < 16; ++ring)
        for (int dir = 0; dir < (ring ? 12 : 1); ++dir) {
            float a = 2 * Pi * dir / 12;
            V2 at = want + V2(std::cos(a), std::sin(a)) * (ring * 18.0f);
            if (Place(s, kind, at, yaw, 0, clearance, false, scale)) return true;
        }
    std::fprintf(stderr, "make_stages: %s: no room for %s\n", std::string(s.st.id).c_str(),
                 s.kinds[size_t(kind)].name.c_str());
    return false;
}

// Scatters count props of a kind: near the road (within `band` m of the corridor's edge) or anywhere.
void Scatter(Stage& s, int kind, int count, float band, float smin, float smax,
             std::function<bool(V2)> ok = nullptr) {
    Rng& rng = s.rng;
    int placed = 0;
    for (int attempt = 0; attempt < count * 12 && placed < count; ++attempt) {
        V2 at;
        if (band > 0) {
            int i = rng.I(s.N());
            float side = rng.U() < 0.5f ? -1.0f : 1.0f;
            float off = s.st.wallOffset + 3 + band * rng.U() * rng.U();
            at = s.P(i) + s.Right(i) * (side * off) + s.T(i) * rng.R(-2, 2);
        } else {
            float h = s.grid.size * 0.5f - 10;
            at = {rng.R(-h, h), rng.R(-h, h)};
        }
        if (ok && !ok(at)) continue;
        float sc = rng.R(smin, smax);
        if (Place(s, kind, at, rng.R(0, 360), sc)) ++placed;
    }
}

// A spot on the road beside point i (lateral offset in m to the right).
void Spot(Stage& s, const char* kind, int i, float lateral, V2 size, const char* pickup = nullptr) {
    V2 at = s.P(i) + s.Right(i) * lateral;
    V2 t = s.T(i);
    json j = {{"kind", kind},
              {"at", {Round(at.x, 0.01f), Round(s.grid.Sample(at.x, at.y), 0.01f), Round(at.y, 0.01f)}},
              {"yaw", Round(std::atan2(t.x, t.y) * 180 / Pi, 0.1f)}};
    if (size != V2(4, 4)) j["size"] = {Round(size.x, 0.1f), Round(size.y, 0.1f)};
    if (pickup) j["pickup"] = pickup;
    s.spots.push_back(j);
}

// Landmarks are placed relative to the start: `ahead` along the straight, `side` to its right.
V2 FromStart(const Stage& s, float ahead, float side) {
    return s.P(StartIndex) + s.T(StartIndex) * ahead + s.Right(StartIndex) * side;
}

void BuildCracks(Stage& s) {
    Rng rng(s.seed ^ 0xC4u);
    const float w = s.st.wallOffset;
    for (int c = 0; c < 140; ++c) {
        float h = s.grid.size * 0.5f - 30;
        V2 p{rng.R(-h, h), rng.R(-h, h)};
        if (s.Dist(p) < w + 12) continue;
        float a = rng.R(0, 2 * Pi);
        std::vector<V2> line{p};
        int steps = 6 + rng.I(14);
        for (int k = 0; k < steps; ++k) {
            a += rng.R(-0.6f, 0.6f);
            V2 q = line.back() + V2(std::cos(a), std::sin(a)) * rng.R(5, 9);
            if (s.Dist(q) < w + 8 || std::abs(q.x) > h || std::abs(q.y) > h) break;
            line.push_back(q);
        }
        if (line.size() >= 3) s.cracks.push_back(line);
    }
}

// The glowing cracks as ribbons lying on the ground, in tiles so the far ones are left out.
void LavaRibbons(Stage& s) {
    const int Tiles = 4;
    std::vector<MeshB> tiles(size_t(Tiles * Tiles));
    Rng rng(s.seed ^ 0x1AFAu);
    for (const auto& line : s.cracks) {
        V2 mid = line[line.size() / 2];
        int tx = std::clamp(int((mid.x - s.grid.origin.x) / s.grid.size * Tiles), 0, Tiles - 1);
        int tz = std::clamp(int((mid.y - s.grid.origin.y) / s.grid.size * Tiles), 0, Tiles - 1);
        MeshB& m = tiles[size_t(tz * Tiles + tx)];
        float width = rng.R(0.5f, 1.3f);
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            V2 a = line[i], b = line[i + 1];
            V2 d = glm::normalize(b - a), side{-d.y, d.x};
            float wa = width * (1 - float(i) / line.size()), wb = width * (1 - float(i + 1) / line.size());
            auto lift = [&](V2 p) { return V3(p.x, s.grid.Sample(p.x, p.y) + 0.2f, p.y); };
            V3 pa0 = lift(a + side * wa), pa1 = lift(a - side * wa), pb0 = lift(b + side * wb),
               pb1 = lift(b - side * wb);
            V3 below = (pa0 + pb1) * 0.5f - V3(0, 5, 0);
            m.Quad(pa0, pb0, pb1, pa1, C(1, 0.42f, 0.08f), below);
        }
    }
    for (int t = 0; t < Tiles * Tiles; ++t) {
        if (tiles[size_t(t)].pos.empty()) continue;
        PropKind k{"LavaTile" + std::to_string(t)};
        k.mesh = tiles[size_t(t)];
        k.material = "Lava";
        k.collider = PropKind::Col::None;
        k.cull = 520;
        k.shadows = false;
        k = Finish(k);
        int idx = AddKind(s, k);
        s.props.push_back({{"mesh", s.kinds[size_t(idx)].name}, {"material", "Lava"}, {"at", {0, 0, 0}}});
    }
}

void BuildProps(Stage& s) {
    Rng& rng = s.rng;
    Rng meshRng(s.seed ^ 0x77u);
    const float w = s.st.wallOffset;
    auto far = [&](float m) { return [&s, m](V2 p) { return s.Dist(p) > s.st.wallOffset + m; }; };
    switch (s.st.theme) {
        case Theme::Dunes: {
            int shrub = AddKind(s, Shrub("DryBush", {0.56f, 0.5f, 0.3f}, meshRng));
            int rock = AddKind(s, Rock("SandRock", {0.72f, 0.56f, 0.4f}, meshRng));
            Scatter(s, shrub, 260, 60, 0.6f, 1.4f);
            Scatter(s, rock, 90, 80, 0.8f, 2.6f);
            Scatter(s, rock, 60, 0, 2, 5);
            break;
        }
        case Theme::GreatDunes: {
            int rock = AddKind(s, Rock("SandRock", {0.74f, 0.5f, 0.32f}, meshRng));
            int shrub = AddKind(s, Shrub("DryBush", {0.6f, 0.5f, 0.3f}, meshRng));
            Scatter(s, rock, 40, 90, 1, 3);
            Scatter(s, shrub, 60, 50, 0.6f, 1.2f);
            break;
        }
        case Theme::Ash: {
            int dead = AddKind(s, DeadTree({0.2f, 0.19f, 0.18f}));
            int rock = AddKind(s, Rock("AshRock", {0.32f, 0.32f, 0.33f}, meshRng));
            Scatter(s, dead, 150, 70, 0.8f, 1.4f);
            Scatter(s, rock, 140, 80, 0.8f, 3);
            break;
        }
        case Theme::Dusk: {
            int cactus = AddKind(s, Cactus({0.3f, 0.4f, 0.22f}));
            int rock = AddKind(s, Rock("DuskRock", {0.56f, 0.4f, 0.28f}, meshRng));
            int shrub = AddKind(s, Shrub("DryBush", {0.46f, 0.4f, 0.24f}, meshRng));
            Scatter(s, cactus, 120, 60, 0.8f, 1.3f);
            Scatter(s, rock, 100, 80, 1, 3);
            Scatter(s, shrub, 160, 50, 0.6f, 1.2f);
            break;
        }
        case Theme::Canyon: {
            int rock = AddKind(s, Rock("RedRock", {0.6f, 0.28f, 0.16f}, meshRng));
            int hoodoo = AddKind(
                s,
                Tower(
                    "Hoodoo",
                    {{0.62f, 0.3f, 0.18f}, {0.74f, 0.42f, 0.26f}, {0.66f, 0.32f, 0.2f}, {0.8f, 0.56f, 0.38f}},
                    2.2f, 14, meshRng, 7));
            s.kinds[size_t(hoodoo)].cull = 420;
            // Boulders at the foot of the walls, hoodoos on the plateau above.
            Scatter(s, rock, 260, 14, 0.9f, 3.2f);
            Scatter(s, hoodoo, 70, 0, 0.8f, 1.6f, far(30));
            break;
        }
        case Theme::Pyramids: {
            V3 stone{0.86f, 0.74f, 0.52f};
            int pyr = AddKind(s, Pyramid(stone, 1, 0.64f));
            int sphinx = AddKind(s, Sphinx({0.8f, 0.66f, 0.46f}));
            int obelisk = AddKind(s, Obelisk({0.78f, 0.66f, 0.48f}));
            int block = AddKind(s, Block("StoneBlock", {0.78f, 0.68f, 0.5f}, {2.4f, 1.4f, 1.8f}));
            int palm = AddKind(s, Palm(meshRng));
            // Three pyramids across the loop from the straight, the sphinx between them and the road.
            V2 t = s.T(StartIndex), left = -s.Right(StartIndex);
            PlaceNear(s, pyr, s.feature, 10, V3(200));
            PlaceNear(s, pyr, s.feature - t * 190.0f + left * 120.0f, 10, V3(150));
            PlaceNear(s, pyr, s.feature + t * 170.0f + left * 150.0f, 10, V3(110));
            float yaw = std::atan2(s.Right(StartIndex).x, s.Right(StartIndex).y) * 180 / Pi;
            PlaceNear(s, sphinx, FromStart(s, 170, -95), yaw, V3(1.4f), 4);
            Place(s, obelisk, FromStart(s, 60, 44), 0, 1);
            Place(s, obelisk, FromStart(s, 60, -44), 0, 1);
            Scatter(s, block, 120, 60, 0.7f, 1.6f);
            Scatter(s, palm, 40, 40, 0.9f, 1.2f);
            break;
        }
        case Theme::Monuments: {
            std::vector<V3> red = {{0.6f, 0.28f, 0.16f},
                                   {0.7f, 0.36f, 0.2f},
                                   {0.64f, 0.3f, 0.18f},
                                   {0.76f, 0.44f, 0.26f},
                                   {0.68f, 0.34f, 0.2f}};
            int butte = AddKind(s, Tower("Butte", red, 30, 110, meshRng, 10));
            int spire = AddKind(s, Tower("Spire", red, 9, 70, meshRng, 7));
            int cactus = AddKind(s, Cactus({0.28f, 0.4f, 0.2f}));
            int rock = AddKind(s, Rock("RedRock", {0.6f, 0.3f, 0.18f}, meshRng));
            int shrub = AddKind(s, Shrub("Sage", {0.46f, 0.5f, 0.34f}, meshRng));
            PlaceNear(s, butte, s.feature, 0, V3(1.2f));
            PlaceNear(s, spire, FromStart(s, 120, -90), 0, V3(1.0f));
            PlaceNear(s, butte, FromStart(s, 520, -120), 40, V3(1.0f));
            PlaceNear(s, spire, s.feature + V2(-150, 120), 0, V3(0.9f));
            for (int i = 0; i < 10; ++i) {
                float ang = rng.R(0, 2 * Pi), dist = rng.R(150, s.grid.size * 0.45f);
                const float scale = rng.R(0.6f, 1.2f), yaw = rng.R(0, 360);  // see SequencedDraws
                Place(s, i % 2 ? butte : spire, V2(std::cos(ang), std::sin(ang)) * dist, yaw, scale, 12);
            }
            Scatter(s, cactus, 90, 60, 0.8f, 1.3f);
            Scatter(s, rock, 120, 80, 0.8f, 3);
            Scatter(s, shrub, 200, 60, 0.6f, 1.1f);
            break;
        }
        case Theme::Coast: {
            int palm = AddKind(s, Palm(meshRng));
            int rock = AddKind(s, Rock("ShoreRock", {0.5f, 0.48f, 0.44f}, meshRng));
            int water = AddKind(s, WaterSheet(s.grid.size, s.water, {0.12f, 0.42f, 0.56f}));
            s.props.push_back(
                {{"mesh", s.kinds[size_t(water)].name}, {"material", "Water"}, {"at", {0, 0, 0}}});
            Scatter(s, palm, 160, 50, 0.9f, 1.3f);
            Scatter(s, rock, 110, 70, 0.8f, 3);
            break;
        }
        case Theme::Salt: {
            int pole = AddKind(s, Pole());
            int rock = AddKind(s, Rock("SaltRock", {0.62f, 0.58f, 0.54f}, meshRng));
            // Marker poles in pairs down the long straights, a few rocks far out.
            for (int i = 0; i < s.N(); i += 25) {
                for (float side : {-1.0f, 1.0f}) {
                    V2 at = s.P(i) + s.Right(i) * side * (w + 6);
                    Place(s, pole, at, 0, 1, 0.5f);
                }
            }
            Scatter(s, rock, 50, 120, 1, 3);
            break;
        }
        case Theme::Forest: {
            int pine = AddKind(s, Pine({0.14f, 0.3f, 0.14f}, false, meshRng));
            int log = AddKind(s, Log({0.36f, 0.26f, 0.16f}));
            int rock = AddKind(s, Rock("MossRock", {0.4f, 0.42f, 0.34f}, meshRng));
            int fern = AddKind(s, Shrub("Fern", {0.2f, 0.36f, 0.14f}, meshRng));
            Scatter(s, pine, 1500, 140, 0.8f, 1.5f);
            Scatter(s, pine, 500, 0, 0.9f, 1.5f);
            Scatter(s, log, 60, 30, 0.8f, 1.2f);
            Scatter(s, rock, 90, 50, 0.7f, 2);
            Scatter(s, fern, 260, 40, 0.6f, 1.2f);
            break;
        }
        case Theme::Valley: {
            int tree = AddKind(s, BroadTree({0.26f, 0.46f, 0.16f}, meshRng));
            int bush = AddKind(s, Shrub("Bush", {0.24f, 0.42f, 0.14f}, meshRng));
            int rock = AddKind(s, Rock("FieldRock", {0.54f, 0.52f, 0.46f}, meshRng));
            Scatter(s, tree, 340, 120, 0.8f, 1.4f);
            Scatter(s, tree, 200, 0, 0.9f, 1.5f);
            Scatter(s, bush, 300, 60, 0.7f, 1.4f);
            Scatter(s, rock, 70, 70, 0.8f, 2);
            break;
        }
        case Theme::Ruins: {
            V3 stone{0.84f, 0.78f, 0.66f};
            int column = AddKind(s, Column(stone, false));
            int fallen = AddKind(s, Column(stone, true));
            int block = AddKind(s, Block("StoneBlock", stone * 0.92f, {2.2f, 1.2f, 1.6f}));
            int wall = AddKind(s, Wall(stone * 0.88f));
            int shrub = AddKind(s, Shrub("DryBush", {0.5f, 0.5f, 0.32f}, meshRng));
            int temple = AddKind(s, Temple(stone));
            PlaceNear(s, temple, s.feature,
                      std::atan2(s.Right(StartIndex).x, s.Right(StartIndex).y) * 180 / Pi, V3(1.6f));
            // A colonnade along the straight, then ruins scattered round the loop.
            for (int c = -4; c <= 6; ++c)
                for (float side : {-1.0f, 1.0f})
                    if (rng.U() < 0.75f) Place(s, column, FromStart(s, c * 16.0f, side * (w + 9)), 0, 1);
            Scatter(s, column, 90, 40, 0.8f, 1.1f);
            Scatter(s, fallen, 80, 40, 0.9f, 1.1f);
            Scatter(s, block, 200, 50, 0.7f, 1.5f);
            Scatter(s, wall, 40, 60, 0.8f, 1.1f);
            Scatter(s, shrub, 160, 60, 0.6f, 1.1f);
            break;
        }
        case Theme::Summit: {
            int pine = AddKind(s, Pine({0.12f, 0.26f, 0.16f}, true, meshRng));
            int rock = AddKind(s, Rock("GraniteRock", {0.46f, 0.46f, 0.5f}, meshRng));
            Scatter(s, pine, 600, 110, 0.8f, 1.4f);
            Scatter(s, rock, 180, 80, 0.8f, 3.5f);
            break;
        }
        case Theme::Volcano: {
            int rock = AddKind(s, Rock("Basalt", {0.14f, 0.13f, 0.13f}, meshRng, 0.9f));
            int dead = AddKind(s, DeadTree({0.1f, 0.09f, 0.08f}));
            LavaRibbons(s);
            // The crater holds a lake of lava, glowing from afar.
            PropKind lake{"LavaLake"};
            float top = 0;
            for (int a = 0; a < 16; ++a) {
                V2 rim = s.feature + V2(std::cos(a * Pi / 8), std::sin(a * Pi / 8)) * 40.0f;
                top = std::max(top, s.grid.Sample(rim.x, rim.y));
            }
            float floor = s.grid.Sample(s.feature.x, s.feature.y);
            V3 c{s.feature.x, std::min(floor + 6, top - 2), s.feature.y};
            for (int a = 0; a < 16; ++a) {
                V3 e0 = c + V3(std::cos(a * Pi / 8), 0, std::sin(a * Pi / 8)) * 48.0f;
                V3 e1 = c + V3(std::cos((a + 1) * Pi / 8), 0, std::sin((a + 1) * Pi / 8)) * 48.0f;
                lake.mesh.Tri(c, e0, e1, C(1, 0.5f, 0.1f), c - V3(0, 1, 0));
            }
            lake.material = "Lava";
            lake.collider = PropKind::Col::None;
            lake.cull = 0;
            lake.shadows = false;
            AddKind(s, Finish(lake));
            s.props.push_back({{"mesh", "LavaLake"}, {"material", "Lava"}, {"at", {0, 0, 0}}});
            Scatter(s, rock, 320, 90, 0.8f, 4);
            Scatter(s, dead, 60, 60, 0.8f, 1.3f);
            break;
        }
        case Theme::Oasis: {
            int palm = AddKind(s, Palm(meshRng));
            int bush = AddKind(s, Shrub("Bush", {0.3f, 0.44f, 0.16f}, meshRng));
            int rock = AddKind(s, Rock("SandRock", {0.7f, 0.56f, 0.38f}, meshRng));
            int water = AddKind(s, WaterSheet(s.grid.size, s.water, {0.14f, 0.4f, 0.42f}));
            s.props.push_back(
                {{"mesh", s.kinds[size_t(water)].name}, {"material", "Water"}, {"at", {0, 0, 0}}});
            // Palms crowd the pond and line the road.
            for (int i = 0; i < 160; ++i) {
                float a = rng.R(0, 2 * Pi), d = s.pondRadius * rng.R(0.9f, 2.0f);
                const float scale = rng.R(0.9f, 1.4f), yaw = rng.R(0, 360);  // see SequencedDraws
                Place(s, palm, s.pond + V2(std::cos(a), std::sin(a)) * d, yaw, scale);
            }
            Scatter(s, palm, 120, 50, 0.9f, 1.3f);
            Scatter(s, bush, 200, 50, 0.7f, 1.3f);
            Scatter(s, rock, 60, 70, 0.8f, 2.5f);
            break;
        }
        case Theme::Lake: {
            int pine = AddKind(s, Pine({0.16f, 0.32f, 0.16f}, false, meshRng));
            int tree = AddKind(s, BroadTree({0.3f, 0.48f, 0.18f}, meshRng));
            int rock = AddKind(s, Rock("LakeRock", {0.52f, 0.52f, 0.5f}, meshRng));
            int water = AddKind(s, WaterSheet(s.grid.size, s.water, {0.12f, 0.36f, 0.5f}));
            s.props.push_back(
                {{"mesh", s.kinds[size_t(water)].name}, {"material", "Water"}, {"at", {0, 0, 0}}});
            Scatter(s, pine, 400, 120, 0.8f, 1.4f, [&s](V2 p) { return !s.Inside(p); });
            Scatter(s, tree, 200, 60, 0.8f, 1.3f);
            Scatter(s, rock, 120, 50, 0.8f, 2.5f);
            break;
        }
        case Theme::Mesa: {
            std::vector<V3> bands = {
                {0.7f, 0.38f, 0.2f}, {0.84f, 0.56f, 0.32f}, {0.74f, 0.42f, 0.22f}, {0.9f, 0.66f, 0.42f}};
            int butte = AddKind(s, Tower("Butte", bands, 28, 90, meshRng, 10));
            int rock = AddKind(s, Rock("OrangeRock", {0.72f, 0.44f, 0.24f}, meshRng));
            int shrub = AddKind(s, Shrub("Sage", {0.5f, 0.5f, 0.32f}, meshRng));
            int cactus = AddKind(s, Cactus({0.3f, 0.42f, 0.22f}));
            // Buttes stand on the desert floor below the cliff.
            for (int i = 0; i < 120; ++i) {
                float h = s.grid.size * 0.5f - 60;
                V2 at{rng.R(-h, h), rng.R(-h, h)};
                if (!s.Inside(at) || s.Dist(at) < w + 90) continue;
                V3 sc{rng.R(0.6f, 1.3f), rng.R(0.5f, 1.0f), rng.R(0.6f, 1.3f)};
                sc.z = sc.x;
                Place(s, butte, at, rng.R(0, 360), 0, 20, false, sc);
            }
            Scatter(s, rock, 120, 18, 0.8f, 2.5f);
            Scatter(s, shrub, 200, 40, 0.6f, 1.2f);
            Scatter(s, cactus, 50, 30, 0.8f, 1.2f);
            break;
        }
        case Theme::Pass: {
            int rock = AddKind(s, Rock("Boulder", {0.5f, 0.47f, 0.43f}, meshRng, 0.85f));
            int slab = AddKind(s, Block("Slab", {0.46f, 0.44f, 0.4f}, {4, 1.2f, 2.5f}));
            int shrub = AddKind(s, Shrub("Scrub", {0.36f, 0.4f, 0.24f}, meshRng));
            Scatter(s, rock, 420, 90, 0.8f, 5);
            Scatter(s, slab, 80, 50, 0.8f, 1.6f);
            Scatter(s, shrub, 180, 50, 0.6f, 1.2f);
            break;
        }
        case Theme::Glacier: {
            int ice = AddKind(s, IceBlock(meshRng));
            int rock = AddKind(s, Rock("DarkRock", {0.3f, 0.31f, 0.34f}, meshRng));
            int mound = AddKind(s, Shrub("SnowMound", {0.9f, 0.94f, 1.0f}, meshRng));
            Scatter(s, ice, 220, 90, 0.8f, 2.2f);
            Scatter(s, rock, 120, 90, 0.8f, 3);
            Scatter(s, mound, 160, 50, 0.8f, 2.2f);
            break;
        }
        case Theme::River: {
            int stone = AddKind(s, Rock("RiverStone", {0.58f, 0.56f, 0.52f}, meshRng, 0.55f));
            int log = AddKind(s, Log({0.5f, 0.44f, 0.36f}));
            int reed = AddKind(s, Shrub("Reeds", {0.46f, 0.5f, 0.26f}, meshRng));
            int tree = AddKind(s, BroadTree({0.36f, 0.46f, 0.2f}, meshRng));
            Scatter(s, stone, 300, 24, 0.5f, 2);
            Scatter(s, log, 40, 20, 0.8f, 1.2f);
            Scatter(s, reed, 260, 30, 0.7f, 1.4f);
            Scatter(s, tree, 120, 100, 0.8f, 1.3f, far(36));
            break;
        }
    }
}

std::vector<int> JumpIndices(const Stage& s) {
    int n = s.N();
    int jumpCount =
        s.st.theme == Theme::Pass ? 5 : (s.st.theme == Theme::Salt || s.st.theme == Theme::Glacier ? 1 : 2);
    std::vector<int> out;
    for (int k = 0; k < jumpCount; ++k)
        out.push_back(StartIndex + 80 + (n - 200) * (k + 1) / (jumpCount + 1));
    return out;
}

void BuildSpots(Stage& s) {
    const float w = s.st.wallOffset;
    int n = s.N();
    Rng rng(s.seed ^ 0x5907u);
    // Away from the start straight, where the grid stands.
    auto free = [&](int i) { return i > StartIndex + 24 && i < n - GridBack - 20; };
    std::vector<int> taken;
    auto apart = [&](int i, int gap) {
        for (int t : taken)
            if (std::abs(t - i) < gap) return false;
        return true;
    };
    // Jumps first: a crest in the road leads up to each.
    for (int i : JumpIndices(s))
        if (free(i)) {
            taken.push_back(i);
            Spot(s, "jump", i, 0, {4, 4});
        }
    int pickups = 8;
    for (int k = 0; k < pickups; ++k) {
        int i = StartIndex + 40 + (n - 130) * k / pickups + rng.I(12);
        if (!free(i) || !apart(i, 20)) continue;
        taken.push_back(i);
        Spot(s, "pickup", i, rng.R(-0.35f, 0.35f) * w, {3, 3}, k % 3 == 2 ? "slow" : "boost");
    }
    int puddles = 0;
    switch (s.st.theme) {
        case Theme::River:
            puddles = 48;
            break;
        case Theme::Forest:
            puddles = 12;
            break;
        case Theme::Oasis:
            puddles = 10;
            break;
        case Theme::Lake:
        case Theme::Valley:
            puddles = 7;
            break;
        case Theme::Coast:
        case Theme::Ruins:
        case Theme::Pass:
            puddles = 3;
            break;
        default:
            puddles = 0;
            break;
    }
    for (int k = 0; k < puddles * 4 && puddles > 0; ++k) {
        int i = StartIndex + 26 + rng.I(n - GridBack - 60);
        if (!free(i) || !apart(i, s.st.theme == Theme::River ? 6 : 14)) continue;
        taken.push_back(i);
        const V2 size{rng.R(5, 10), rng.R(6, 13)};  // before the offset: see SequencedDraws
        Spot(s, "puddle", i, rng.R(-0.5f, 0.5f) * w, size);
        if (--puddles == 0) break;
    }
}

// ---------------------------------------------------------------- output

json Col(V3 c, float a = 1) {
    return {Round(c.x, 0.001f), Round(c.y, 0.001f), Round(c.z, 0.001f), a};
}
json Col(V4 c) {
    return {Round(c.x, 0.001f), Round(c.y, 0.001f), Round(c.z, 0.001f), Round(c.w, 0.001f)};
}

json MeshJson(const PropKind& k) {
    json pos = json::array(), col = json::array();
    for (size_t i = 0; i < k.mesh.pos.size(); ++i) {
        V3 p = k.mesh.pos[i];
        pos.push_back(Round(p.x, 0.001f));
        pos.push_back(Round(p.y, 0.001f));
        pos.push_back(Round(p.z, 0.001f));
        V4 c = glm::clamp(k.mesh.col[i], V4(0), V4(1));
        for (int q = 0; q < 4; ++q) col.push_back(Round(c[q], 0.004f));
    }
    json m = {{"name", k.name}, {"positions", pos}, {"indices", k.mesh.idx}, {"colors", col}};
    if (k.collider == PropKind::Col::Box)
        m["collider"] = {
            {"shape", "box"},
            {"size", {Round(k.boxSize.x, 0.01f), Round(k.boxSize.y, 0.01f), Round(k.boxSize.z, 0.01f)}},
            {"center",
             {Round(k.boxCenter.x, 0.01f), Round(k.boxCenter.y, 0.01f), Round(k.boxCenter.z, 0.01f)}}};
    else if (k.collider == PropKind::Col::Mesh)
        m["collider"] = {{"shape", "mesh"}};
    if (k.cull > 0) m["cull"] = k.cull;
    if (!k.shadows) m["shadows"] = false;
    return m;
}

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

bool Generate(const Style& st, const StageDef& def, const std::filesystem::path& dir) {
    Stage s;
    s.st = st;
    s.def = def;
    s.seed = uint32_t(HashText(st.id));
    s.rng = Rng(s.seed);
    s.grid.size = st.size;
    s.grid.n = Res;
    s.grid.cell = st.size / float(s.grid.n - 1);
    s.grid.origin = V2(-st.size * 0.5f);

    BuildRoute(s);
    if (st.theme == Theme::Coast || st.theme == Theme::Lake) s.water = 0;
    BuildField(s);
    {
        // The landmark's place: inside the loop, ahead and to the left of the start, as far from the
        // road as the search round that spot finds.
        V2 want = FromStart(s, 260, -300);
        switch (st.theme) {
            case Theme::Summit:
            case Theme::Volcano:
                want = FromStart(s, 330, -580);
                break;  // a mountain wants distance
            case Theme::Oasis:
                want = FromStart(s, 170, -210);
                break;
            case Theme::Ruins:
                want = FromStart(s, 170, -140);
                break;
            default:
                break;
        }
        float bestD = -1e9f;
        Rng rng(s.seed ^ 0x90u);
        for (int k = 0; k < 300; ++k) {
            const float dy = rng.R(-160, 160), dx = rng.R(-160, 160);  // see SequencedDraws
            V2 p = want + V2(dx, dy);
            if (!s.Inside(p)) continue;
            float d = std::min(s.Dist(p), 400.0f);
            // Room enough from the road, but no further from the wanted spot than it needs.
            float score = std::min(d, 190.0f) - 0.4f * glm::length(p - want);
            if (score > bestD) {
                bestD = score;
                s.feature = p;
            }
        }
        s.pond = s.feature;
        s.pondRadius = std::clamp(std::min(s.Dist(s.feature), 400.0f) - st.wallOffset - 45, 40.0f, 120.0f);
    }
    if (st.theme == Theme::Oasis) s.water = Natural(s, s.pond, 1e9f, true) + 6;
    BuildProfile(s, JumpIndices(s));
    BuildHeights(s);
    if (st.theme == Theme::Volcano) BuildCracks(s);
    BuildColours(s);
    BuildProps(s);
    BuildSpots(s);

    // Heights to 16 bits over the stage's own range.
    float lo = *std::min_element(s.grid.h.begin(), s.grid.h.end()) - 1;
    float hi = *std::max_element(s.grid.h.begin(), s.grid.h.end()) + 1;
    float scale = hi - lo;
    std::vector<uint8_t> raw(s.grid.h.size() * 2);
    for (size_t i = 0; i < s.grid.h.size(); ++i) {
        uint16_t v = uint16_t(std::lround(std::clamp((s.grid.h[i] - lo) / scale, 0.0f, 1.0f) * 65535));
        s.grid.h[i] = lo + v / 65535.0f * scale;  // what the game will read back
        raw[2 * i] = uint8_t(v & 0xff);
        raw[2 * i + 1] = uint8_t(v >> 8);
    }

    json pts = json::array();
    for (int i = 0; i < s.N(); ++i) {
        V2 p = s.P(i);
        pts.push_back(Round(p.x, 0.01f));
        pts.push_back(Round(s.grid.Sample(p.x, p.y), 0.01f));
        pts.push_back(Round(p.y, 0.01f));
    }
    const Sky& k = st.sky;
    json materials = json::array({
        {{"name", "Painted"}, {"color", {1, 1, 1, 1}}, {"smoothness", 0.12}},
        {{"name", "Water"}, {"color", {1, 1, 1, 1}}, {"smoothness", 0.9}},
        {{"name", "Ice"}, {"color", {1, 1, 1, 1}}, {"smoothness", 0.75}},
        {{"name", "Lava"}, {"color", {1, 0.45, 0.1, 1}}, {"emission", 2.2}},
    });
    json meshes = json::array();
    for (const PropKind& pk : s.kinds) meshes.push_back(MeshJson(pk));
    std::string id(st.id);
    json j = {
        {"format", "karvelo-stage"},
        {"version", 1},
        {"id", id},
        {"worldSize", st.size},
        {"route",
         {{"points", pts},
          {"wallOffset", st.wallOffset},
          {"grip", st.grip},
          {"trackColor", Col(st.track)},
          {"dustColor", Col(V4(def.dust.r, def.dust.g, def.dust.b, def.dust.a))},
          {"storm", st.storm},
          {"snow", st.snow}}},
        {"terrain",
         {{"origin", {s.grid.origin.x, Round(lo, 0.001f), s.grid.origin.y}},
          {"size", {st.size, st.size}},
          {"heightScale", scale},
          {"resolution", s.grid.n},
          {"heightMap", "Stages/" + id + ".r16"},
          {"colorMap", "Stages/" + id + "_color.rgb"},
          {"colorMapSize", ColorRes},
          {"smoothness", st.theme == Theme::Glacier ? 0.5 : (st.theme == Theme::Salt ? 0.25 : 0.05)}}},
        {"sun",
         {{"euler", {k.sunEuler.x, k.sunEuler.y, k.sunEuler.z}},
          {"color", Col(k.sunColor)},
          {"intensity", k.sunIntensity},
          {"shadows", "soft"}}},
        {"ambient", {{"sky", Col(k.ambSky)}, {"equator", Col(k.ambEquator)}, {"ground", Col(k.ambGround)}}},
        {"fog", {{"color", Col(k.fogColor)}, {"density", k.fogDensity}}},
        {"sky",
         {{"tint", Col(k.tint)},
          {"ground", Col(k.ground)},
          {"exposure", k.exposure},
          {"sunSize", k.sunSize},
          {"atmosphereThickness", k.thickness}}},
        {"materials", materials},
        {"meshes", meshes},
        {"props", s.props},
        {"spots", s.spots},
    };
    // The height was rounded into the scale: write the terrain's numbers exactly as read back.
    std::string text = j.dump(1);
    bool ok = WriteFile(dir / (id + ".r16"), raw.data(), raw.size()) &&
              WriteFile(dir / (id + "_color.rgb"), s.colour.data(), s.colour.size()) &&
              WriteFile(dir / (id + ".json"), text.data(), text.size());
    // The menus' picture of the stage and its length, from the file as written.
    std::string why;
    std::vector<uint8_t> png = stage_preview::EncodePng(stage_preview::Draw(j, {s.grid.h, s.colour}, &why));
    if (png.empty())
        std::fprintf(stderr, "make_stages: %s: no preview: %s\n", id.c_str(), why.c_str());
    else if (!why.empty())
        std::fprintf(stderr, "make_stages: %s: preview: %s\n", id.c_str(), why.c_str());
    std::string length = std::to_string(std::lround(stage_preview::RouteLength(j)));
    std::filesystem::path previews = dir.parent_path() / "StagePreview";
    ok = ok && !png.empty() && WriteFile(previews / (id + ".png"), png.data(), png.size()) &&
         WriteFile(previews / (id + ".txt"), length.data(), length.size());
    std::printf("stage %-8s %4d points %5s m, %4zu props, %3zu spots\n", id.c_str(), s.N(), length.c_str(),
                s.props.size(), s.spots.size());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_stages ASSETS_DIR [id ...]\n");
        return 2;
    }
    std::filesystem::path dir = std::filesystem::path(argv[1]) / "Stages";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::create_directories(dir.parent_path() / "StagePreview", ec);
    std::vector<std::string> only(argv + 2, argv + argc);
    std::vector<Style> styles = Styles();
    std::vector<const Style*> todo;
    for (const Style& st : styles)
        if (only.empty() || std::find(only.begin(), only.end(), st.id) != only.end()) todo.push_back(&st);
    // Stages are independent: one per thread, each written whole by the thread that made it.
    std::vector<int> results(todo.size(), 0);
    unsigned workers = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    std::vector<std::thread> pool;
    std::atomic<size_t> next{0};
    for (unsigned t = 0; t < workers; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < todo.size();) {
                int index = 0;
                for (int s = 0; s < Stages::Count; ++s)
                    if (Stages::All[size_t(s)].id == todo[i]->id) index = s;
                results[i] = Generate(*todo[i], Stages::All[size_t(index)], dir) ? 1 : 0;
            }
        });
    for (auto& t : pool) t.join();
    for (size_t i = 0; i < todo.size(); ++i)
        if (!results[i]) {
            std::fprintf(stderr, "make_stages: could not write stage %s\n", std::string(todo[i]->id).c_str());
            return 1;
        }
    return 0;
}
