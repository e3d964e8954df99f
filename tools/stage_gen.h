// What the stage generator's parts share: the numbers every stage is built to, random numbers and noise,
// the prop meshes and the stage under construction, and the steps that build it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tools/stage_styles.h"
#include "world/stages.h"

namespace stagegen {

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

inline uint64_t HashText(std::string_view t) {
    uint64_t h = 1469598103934665603ull;
    for (char c : t) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
}

inline float Lattice(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xffffff) / float(0x800000) - 1.0f;
}

// Smooth value noise, -1..1, features about one unit apart.
inline float Noise(float x, float y, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

inline float Fbm(float x, float y, uint32_t seed, int octaves = 4) {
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
inline float Ridged(float x, float y, uint32_t seed, int octaves = 4) {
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

inline float Smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

inline V3 Mix(V3 a, V3 b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

inline float Round(float v, float step) {
    return std::round(v / step) * step;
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
                 V3 lean = V3(0), bool cap = true);
    void Box(V3 c, V3 size, float yawDeg, V4 colour, V3 tiltAxis = V3(0), float tiltDeg = 0);
    // A lumpy ball: an icosahedron, split once when `fine`, each corner pushed in or out.
    void Blob(V3 c, V3 radii, bool fine, V4 colour, Rng& rng, float jitter, float flatBottom = -2);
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

inline V4 C(float r, float g, float b) {
    return {r, g, b, 1};
}
inline V4 C(V3 c) {
    return {c.x, c.y, c.z, 1};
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

// ---------------------------------------------------------------- the steps, in the order they run

// stage_route.cpp
void BuildRoute(Stage& s);
// Landmarks are placed relative to the start: `ahead` along the straight, `side` to its right.
V2 FromStart(const Stage& s, float ahead, float side);
// Where the stage's landmark stands, and the oasis pond round it.
void PlaceLandmark(Stage& s);
std::vector<int> JumpIndices(const Stage& s);

// stage_terrain.cpp
void BuildField(Stage& s);
// The ground's own height before the road is cut in; d is the distance to the centre line.
float Natural(const Stage& s, V2 p, float d, bool inside);
void BuildProfile(Stage& s, const std::vector<int>& jumps);
void BuildHeights(Stage& s);
// The volcano's lava cracks in plan, kept off the road.
void BuildCracks(Stage& s);
void BuildColours(Stage& s);

// stage_shapes.cpp
// The box collider, when none was given, and the footprint, from the mesh.
PropKind Finish(PropKind k);
PropKind Rock(std::string name, V3 colour, Rng& rng, float flat = 0.7f);
PropKind Pine(V3 needles, bool snowy, Rng& rng);
PropKind BroadTree(V3 leaves, Rng& rng);
PropKind Palm(Rng& rng);
PropKind Cactus(V3 colour);
PropKind Shrub(std::string name, V3 colour, Rng& rng);
PropKind DeadTree(V3 colour);
PropKind Column(V3 stone, bool fallen);
PropKind Block(std::string name, V3 stone, V3 size);
PropKind Wall(V3 stone);
PropKind Temple(V3 stone);
PropKind Tower(std::string name, std::vector<V3> bands, float radius, float height, Rng& rng, int sides = 9);
PropKind Pyramid(V3 stone, float base, float height);
PropKind Sphinx(V3 stone);
PropKind Obelisk(V3 stone);
PropKind IceBlock(Rng& rng);
PropKind Log(V3 bark);
PropKind Pole();
PropKind WaterSheet(float size, float level, V3 colour);

// stage_props.cpp
void BuildProps(Stage& s);
void BuildSpots(Stage& s);

// stage_dressing.cpp: the small things along the road, drawn near the camera only.
void BuildDressing(Stage& s);

// stage_output.cpp: builds one stage whole and writes its files (and its preview beside them).
bool Generate(const Style& st, const StageDef& def, const std::filesystem::path& dir);

}  // namespace stagegen
