// The stage preview, drawn in software: the ground from its colour map with hill shading, every prop by
// its own faces (water sheets as water, glowing materials unlit) with a shadow on the ground, the
// puddles, then the route line and the chequered start. The scene is drawn at twice the picture's size
// and averaged down; the route line is anti-aliased on its own.
#include "tools/stage_preview.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <glm/gtc/quaternion.hpp>
#include <map>

// The PNG's data compressed by zlib at its quickest level: several times faster than the writer's own
// compressor, and as small.
static unsigned char* Deflate(unsigned char* data, int size, int* outSize, int) {
    uLongf bound = compressBound(uLong(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out || compress2(out, &bound, data, uLong(size), 1) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outSize = int(bound);
    return out;
}
#define STBIW_ZLIB_COMPRESS Deflate
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace stage_preview {
namespace {

using V2 = glm::vec2;
using V3 = glm::vec3;
using nlohmann::json;

constexpr int SS = 2;  // samples a side per pixel
constexpr int W = Width * SS, H = Height * SS;
// Small props are drawn MinProp pixels across, puddles MinPuddle, at most MaxGrow times their size.
constexpr float MinProp = 7, MinPuddle = 14, MaxGrow = 3;

// The route's colour, and the box of colours the menus turn into the stage's outline: nothing else in
// the picture may fall inside it.
const V3 Orange{1.0f, 150 / 255.0f, 30 / 255.0f};
const V3 LineEdge{0.14f, 0.09f, 0.05f};
bool InOutline(const uint8_t* c) {
    return c[0] >= 216 && c[1] >= 111 && c[1] <= 194 && c[2] < 75;
}
// An orange of the ground or a prop is darkened just out of the box, keeping its hue.
void KeepOutOfOutline(uint8_t* c) {
    if (!InOutline(c)) return;
    for (int k = 0; k < 3; ++k) c[k] = uint8_t(c[k] * 215 / c[0]);
}

// Adds to what the caller is told about the drawing.
void Note(std::string* why, const std::string& text) {
    if (why) *why += (why->empty() ? "" : "; ") + text;
}

V2 Xz(V3 p) {
    return {p.x, p.z};
}

V3 Vec3Of(const json& j, const char* key, V3 fallback) {
    auto v = j.find(key);
    if (v == j.end() || !v->is_array() || v->size() < 3) return fallback;
    return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
}

const json& ListOf(const json& j, const char* key) {
    static const json empty = json::array();
    auto v = j.find(key);
    return v != j.end() && v->is_array() ? *v : empty;
}

std::vector<V2> RoutePlan(const json& stage) {
    std::vector<V2> out;
    const json& pts = stage.at("route").at("points");
    for (size_t i = 0; i + 2 < pts.size(); i += 3)
        out.push_back({pts[i].get<float>(), pts[i + 2].get<float>()});
    return out;
}

float SegmentDistance(V2 p, V2 a, V2 b) {
    V2 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-9f), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// Brightness of a surface facing n, 1 for level ground.
float Shade(V3 n, V3 light) {
    return std::clamp(0.45f + 0.55f * std::max(glm::dot(n, light), 0.0f) / light.y, 0.3f, 1.6f);
}

// A square grid of values laid over the terrain, n a side: at the corners (the height map) or at cell
// centres (the colour map).
template <class T>
struct Map {
    int n = 0;
    bool centred = false;
    std::vector<T> v;

    T At(int i, int j) const {
        return v[size_t(std::clamp(j, 0, n - 1)) * size_t(n) + size_t(std::clamp(i, 0, n - 1))];
    }
    // Bilinear between the values, at g in grid steps.
    T Between(V2 g) const {
        int i = int(std::floor(g.x)), j = int(std::floor(g.y));
        float fx = g.x - float(i), fz = g.y - float(j);
        T a = At(i, j) + (At(i + 1, j) - At(i, j)) * fx;
        T b = At(i, j + 1) + (At(i + 1, j + 1) - At(i, j + 1)) * fx;
        return a + (b - a) * fz;
    }
    // uv 0..1 over the terrain.
    T Sample(V2 uv) const { return Between(centred ? uv * float(n) - 0.5f : uv * float(n - 1)); }
    V2 Uv(int i, int j) const { return centred ? (V2(i, j) + 0.5f) / float(n) : V2(i, j) / float(n - 1); }
};

// Fills the unknown values (weight 0) of a map from the known ones around them, pulling from ever
// coarser averages: a smooth fill that keeps the ground's colours.
template <class T>
void Inpaint(Map<T>& m, const std::vector<float>& weight) {
    if (m.n <= 1) return;
    Map<T> coarse{(m.n + 1) / 2, false, {}};
    coarse.v.resize(size_t(coarse.n) * size_t(coarse.n));
    std::vector<float> cw(coarse.v.size());
    for (int j = 0; j < coarse.n; ++j)
        for (int i = 0; i < coarse.n; ++i) {
            T sum(0);
            float w = 0;
            for (int b = 0; b < 2; ++b)
                for (int a = 0; a < 2; ++a) {
                    int x = std::min(2 * i + a, m.n - 1), y = std::min(2 * j + b, m.n - 1);
                    float k = weight[size_t(y) * size_t(m.n) + size_t(x)];
                    sum += m.At(x, y) * k;
                    w += k;
                }
            size_t c = size_t(j) * size_t(coarse.n) + size_t(i);
            coarse.v[c] = w > 0 ? sum / w : T(0);
            cw[c] = std::min(w, 1.0f);
        }
    Inpaint(coarse, cw);
    for (int j = 0; j < m.n; ++j)
        for (int i = 0; i < m.n; ++i) {
            size_t k = size_t(j) * size_t(m.n) + size_t(i);
            float w = weight[k];
            if (w < 1) m.v[k] = m.v[k] * w + coarse.Between((V2(i, j) - 0.5f) * 0.5f) * (1 - w);
        }
}

// A map of at most n a side, sampled from a larger one.
template <class T>
Map<T> Shrunk(const Map<T>& m, int n) {
    if (m.n <= n) return m;
    Map<T> out{n, m.centred, std::vector<T>(size_t(n) * size_t(n))};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) out.v[size_t(j) * size_t(n) + size_t(i)] = m.Sample(out.Uv(i, j));
    return out;
}

// The terrain, mirrored at its edges so a frame wider than the stage still has ground all the way out.
// The mirrored ground is the stage's ground with the road filled in, so no second track shows there.
struct Terrain {
    V2 origin{0}, size{1};
    Map<float> height, shade;
    Map<V3> colour, wild, blurred;

    static float Fold(float v, float lo, float len) {
        if (v >= lo && v <= lo + len) return v;
        float t = std::fmod(v - lo, 2 * len);
        if (t < 0) t += 2 * len;
        return lo + (t > len ? 2 * len - t : t);
    }
    V2 Uv(V2 p) const {
        return (V2(Fold(p.x, origin.x, size.x), Fold(p.y, origin.y, size.y)) - origin) / size;
    }
    V2 World(V2 uv) const { return origin + uv * size; }
    // How far p lies outside the terrain, m.
    float Outside(V2 p) const {
        V2 d = glm::max(origin - p, p - (origin + size));
        return std::max({d.x, d.y, 0.0f});
    }

    // Hills are shaded with their slopes scaled by the stage's mean slope: gentle dunes steeper than
    // they are, mountains softer, so each stage shows its shape without its relief drowning the rest.
    void BuildShade(V3 light) {
        int n = height.n;
        float e = size.x / float(n - 1);
        std::vector<V2> slope(height.v.size());
        double sum = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                V2 g{(height.At(i + 1, j) - height.At(i - 1, j)) / (2 * e),
                     (height.At(i, j + 1) - height.At(i, j - 1)) / (2 * e)};
                slope[size_t(j) * size_t(n) + size_t(i)] = g;
                sum += glm::length(g);
            }
        float relief = std::clamp(0.2f / std::max(float(sum / double(slope.size())), 1e-4f), 0.5f, 4.0f);
        shade = {n, false, std::vector<float>(slope.size())};
        for (size_t k = 0; k < slope.size(); ++k)
            shade.v[k] = Shade(glm::normalize(V3(-slope[k].x * relief, 1, -slope[k].y * relief)), light);
    }
    // Weight 0 where the road and its verges lie, 1 elsewhere.
    template <class T>
    std::vector<float> OffRoad(const Map<T>& m, const std::vector<V2>& route, float reach) const {
        std::vector<float> w(m.v.size(), 1);
        V2 cell = size / float(m.n);
        for (size_t k = 0; k < route.size(); ++k) {
            V2 a = route[k], b = route[(k + 1) % route.size()];
            V2 lo = (glm::min(a, b) - reach - origin) / cell, hi = (glm::max(a, b) + reach - origin) / cell;
            for (int j = std::max(0, int(lo.y) - 1); j <= std::min(m.n - 1, int(hi.y) + 1); ++j)
                for (int i = std::max(0, int(lo.x) - 1); i <= std::min(m.n - 1, int(hi.x) + 1); ++i)
                    if (SegmentDistance(World(m.Uv(i, j)), a, b) < reach)
                        w[size_t(j) * size_t(m.n) + size_t(i)] = 0;
        }
        return w;
    }
    // The ground without its road, and a blurred copy of it for further out.
    void BuildWild(const std::vector<V2>& route, float reach) {
        Map<V3> c = Shrunk(colour, 256);
        Inpaint(c, OffRoad(c, route, reach));
        Map<float> s = Shrunk(shade, 256);
        Inpaint(s, OffRoad(s, route, reach));
        wild = {c.n, true, std::vector<V3>(c.v.size())};
        for (int j = 0; j < wild.n; ++j)
            for (int i = 0; i < wild.n; ++i)
                wild.v[size_t(j) * size_t(wild.n) + size_t(i)] = c.At(i, j) * s.Sample(wild.Uv(i, j));
        int n = std::max(1, wild.n / 8);
        blurred = {n, true, std::vector<V3>(size_t(n) * size_t(n), V3(0))};
        for (int j = 0; j < wild.n; ++j)
            for (int i = 0; i < wild.n; ++i)
                blurred.v[size_t(std::min(j * n / wild.n, n - 1)) * size_t(n) +
                          size_t(std::min(i * n / wild.n, n - 1))] +=
                    wild.At(i, j) * (float(n * n) / float(wild.n * wild.n));
    }
    // The ground's height and colour at p. Past the edges: the mirrored ground without its road, going
    // out of focus and darker.
    float At(V2 p, V3& colourOut) const {
        V2 uv = Uv(p);
        float past = Outside(p);
        if (past <= 0) {
            colourOut = colour.Sample(uv) * shade.Sample(uv);
        } else {
            float t = std::clamp(past / 70, 0.0f, 1.0f);
            t = t * t * (3 - 2 * t);
            colourOut = glm::mix(wild.Sample(uv), blurred.Sample(uv), t) * (1 - 0.2f * t);
        }
        return height.Sample(uv);
    }
};

struct Mesh {
    std::vector<V3> pos, col;
    std::vector<uint32_t> idx;
};

struct Material {
    V3 colour{1};
    float glow = 0;
    bool water = false;
};

// The picture being drawn, at SS x SS samples a pixel.
struct Canvas {
    Frame frame;
    V3 light{0, 1, 0};  // towards the sun
    std::vector<V3> colour = std::vector<V3>(size_t(W) * H);
    std::vector<float> top = std::vector<float>(size_t(W) * H);              // height of what is seen
    std::vector<float> ground = std::vector<float>(size_t(Width) * Height);  // height of the ground, a pixel
    std::vector<uint8_t> onGround = std::vector<uint8_t>(size_t(W) * H, 1);  // nothing standing on it
    std::vector<uint8_t> shadow = std::vector<uint8_t>(size_t(W) * H, 0);

    V2 ToSample(V2 xz) const { return frame.ToPixel(xz) * float(SS); }
    V2 ToWorld(int x, int y) const { return frame.ToWorld(V2(x + 0.5f, y + 0.5f) / float(SS)); }
};

// Calls f(index, wa, wb, wc) for every sample whose centre lies inside the triangle.
template <class F>
void Fill(V2 a, V2 b, V2 c, F&& f) {
    for (V2 p : {a, b, c})
        if (!(std::abs(p.x) < 1e6f && std::abs(p.y) < 1e6f)) return;  // far off the picture, or not a number
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::abs(area) < 1e-8f) return;
    int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
    int x1 = std::min(W - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
    int y1 = std::min(H - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            V2 p{x + 0.5f, y + 0.5f};
            float wa = ((c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x)) / area;
            float wb = ((a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x)) / area;
            float wc = 1 - wa - wb;
            if (wa < 0 || wb < 0 || wc < 0) continue;
            f(size_t(y) * W + size_t(x), wa, wb, wc);
        }
}

// The ground, once a pixel: its colours are smooth enough not to need more samples.
void DrawGround(Canvas& cv, const Terrain& t) {
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            V2 p = cv.frame.ToWorld({x + 0.5f, y + 0.5f});
            V3 c;
            float h = cv.ground[size_t(y) * Width + size_t(x)] = t.At(p, c);
            for (int j = 0; j < SS; ++j)
                for (int i = 0; i < SS; ++i) {
                    size_t k = size_t(y * SS + j) * W + size_t(x * SS + i);
                    cv.top[k] = h;
                    cv.colour[k] = c;
                }
        }
}

// One triangle of a prop, already in the world: its face seen from above, its shadow on the ground.
void DrawFace(Canvas& cv, const V3 (&v)[3], V3 colour, const Material& m, float base) {
    V2 s[3];
    for (int k = 0; k < 3; ++k) s[k] = cv.ToSample(Xz(v[k]));
    V3 n = glm::cross(v[2] - v[0], v[1] - v[0]);
    float len = glm::length(n);
    if (len < 1e-9f) return;
    n /= len;
    if (n.y < 0) n = -n;
    V3 lit = colour * m.colour;
    if (m.glow == 0 && !m.water) lit *= Shade(n, cv.light);  // glowing props and water keep their own colour
    Fill(s[0], s[1], s[2], [&](size_t i, float wa, float wb, float wc) {
        float y = v[0].y * wa + v[1].y * wb + v[2].y * wc;
        if (y <= cv.top[i]) return;
        cv.top[i] = y;
        if (m.water) {
            // Clear in the shallows, deeper blue further out, a pale rim at the shore.
            float d = y - cv.ground[i / W / SS * Width + i % W / SS];
            V3 c = glm::mix(cv.colour[i], lit, 0.5f + 0.5f * std::clamp(d / 3, 0.0f, 1.0f));
            c *= 1 - 0.3f * std::clamp(d / 25, 0.0f, 1.0f);
            if (d < 0.4f) c = glm::mix(c, V3(1), 0.4f * (1 - d / 0.4f));
            cv.colour[i] = c;
        } else {
            cv.colour[i] = lit;
            cv.onGround[i] = 0;
        }
    });
    // The shadow falls along the light onto the level of the prop's foot; what lies below that casts none.
    if (m.water || m.glow > 0 || std::max({v[0].y, v[1].y, v[2].y}) <= base) return;
    V2 sh[3];
    for (int k = 0; k < 3; ++k)
        sh[k] =
            cv.ToSample(Xz(v[k]) - V2(cv.light.x, cv.light.z) * (std::max(v[k].y - base, 0.0f) / cv.light.y));
    Fill(sh[0], sh[1], sh[2], [&](size_t i, float, float, float) { cv.shadow[i] = 1; });
}

std::map<std::string, Mesh> MeshesOf(const json& stage) {
    std::map<std::string, Mesh> meshes;
    for (const json& m : ListOf(stage, "meshes")) {
        Mesh mesh;
        const json &p = ListOf(m, "positions"), &c = ListOf(m, "colors");
        for (size_t i = 0; i + 2 < p.size(); i += 3) {
            mesh.pos.push_back({p[i].get<float>(), p[i + 1].get<float>(), p[i + 2].get<float>()});
            size_t k = i / 3 * 4;
            mesh.col.push_back(k + 2 < c.size()
                                   ? V3(c[k].get<float>(), c[k + 1].get<float>(), c[k + 2].get<float>())
                                   : V3(1));
        }
        for (const json& i : ListOf(m, "indices")) mesh.idx.push_back(i.get<uint32_t>());
        meshes[m.value("name", "")] = std::move(mesh);
    }
    return meshes;
}

void DrawProps(Canvas& cv, const json& stage, std::string* why) {
    std::map<std::string, Mesh> meshes = MeshesOf(stage);
    std::map<std::string, Material> materials;
    for (const json& m : ListOf(stage, "materials")) {
        Material mat;
        mat.colour = Vec3Of(m, "color", V3(1));
        mat.glow = m.value("emission", 0.0f);
        mat.water = m.value("name", "") == "Water";
        materials[m.value("name", "")] = mat;
    }
    V2 lo = cv.frame.ToWorld({0, float(Height)}), hi = cv.frame.ToWorld({float(Width), 0});
    int skipped = 0;
    std::vector<V3> world;
    for (const json& p : ListOf(stage, "props")) {
        auto mesh = meshes.find(p.value("mesh", ""));
        auto mat = materials.find(p.value("material", ""));
        if (mesh == meshes.end() || mat == materials.end()) {
            ++skipped;
            continue;
        }
        V3 at = Vec3Of(p, "at", V3(0));
        const json& tilt = ListOf(p, "tilt");
        float yaw = p.value("yaw", 0.0f), pitch = tilt.size() == 2 ? tilt[0].get<float>() : 0,
              roll = tilt.size() == 2 ? tilt[1].get<float>() : 0;
        V3 scale(1);
        if (auto s = p.find("scale"); s != p.end())
            scale = s->is_array() ? Vec3Of(p, "scale", V3(1)) : V3(s->get<float>());
        // Turned z, then x, then y, as the game turns its nodes.
        glm::quat q = glm::angleAxis(glm::radians(yaw), V3(0, 1, 0)) *
                      glm::angleAxis(glm::radians(pitch), V3(1, 0, 0)) *
                      glm::angleAxis(glm::radians(roll), V3(0, 0, 1));
        const Mesh& m = mesh->second;
        world.resize(m.pos.size());
        float reach = 0;
        for (size_t i = 0; i < m.pos.size(); ++i) {
            world[i] = q * (m.pos[i] * scale);
            reach = std::max(reach, glm::length(Xz(world[i])));
        }
        // Small props are drawn wider, as a map's symbols are, so a forest reads as one; their height and
        // so their shadows stay true.
        float grow =
            std::clamp(MinProp * cv.frame.metresPerPixel / std::max(2 * reach, 1e-3f), 1.0f, MaxGrow);
        reach *= grow;
        if (at.x + reach < lo.x || at.x - reach > hi.x || at.z + reach < lo.y || at.z - reach > hi.y)
            continue;
        for (V3& w : world) w = at + V3(w.x * grow, w.y, w.z * grow);
        for (size_t k = 0; k + 2 < m.idx.size(); k += 3) {
            V3 v[3], colour(0);
            int e = 0;
            for (; e < 3 && m.idx[k + size_t(e)] < world.size(); ++e) {
                v[e] = world[m.idx[k + size_t(e)]];
                colour += m.col[m.idx[k + size_t(e)]] / 3.0f;
            }
            if (e == 3) DrawFace(cv, v, colour, mat->second, at.y);  // a corner out of range leaves it out
        }
    }
    if (skipped) Note(why, std::to_string(skipped) + " props name a mesh or material the stage lacks");
    for (size_t i = 0; i < cv.colour.size(); ++i)
        if (cv.shadow[i] && cv.onGround[i]) cv.colour[i] *= 0.62f;
}

// Puddles lie on the road as the game shows them: an oval sheet of water of the spot's size, drawn wide
// enough to show on both sides of the route line.
void DrawPuddles(Canvas& cv, const json& stage) {
    const V3 water{0.45f, 0.64f, 0.8f};  // the game's puddle colour, brighter to read at this size
    for (const json& s : ListOf(stage, "spots")) {
        if (s.value("kind", "") != "puddle") continue;
        V2 at = Xz(Vec3Of(s, "at", V3(0)));
        const json& size = ListOf(s, "size");
        V2 half = size.size() == 2 ? V2(size[0].get<float>(), size[1].get<float>()) * 0.5f : V2(2);
        half *=
            std::clamp(MinPuddle * cv.frame.metresPerPixel / std::max(2 * std::max(half.x, half.y), 1e-3f),
                       1.0f, MaxGrow);
        float yaw = glm::radians(s.value("yaw", 0.0f));
        V2 along{std::sin(yaw), std::cos(yaw)}, across{along.y, -along.x};
        half = glm::max(half, V2(0.1f));
        V2 c = cv.ToSample(at);
        float reach = std::max(half.x, half.y) / cv.frame.metresPerPixel * SS + 1;
        if (!(c.x + reach > 0 && c.y + reach > 0 && c.x - reach < W && c.y - reach < H)) continue;
        int r = int(std::ceil(reach));
        for (int y = std::max(0, int(c.y) - r); y <= std::min(H - 1, int(c.y) + r); ++y)
            for (int x = std::max(0, int(c.x) - r); x <= std::min(W - 1, int(c.x) + r); ++x) {
                V2 d = cv.ToWorld(x, y) - at;
                float u = glm::dot(d, across) / half.x, v = glm::dot(d, along) / half.y;
                size_t i = size_t(y) * W + size_t(x);
                if (u * u + v * v <= 1 && cv.onGround[i]) cv.colour[i] = glm::mix(cv.colour[i], water, 0.85f);
            }
    }
}

// The stage's own light and weather: its sun's colour tints the picture, a sand storm hazes it with
// the stage's dust, snow falls on it.
struct Look {
    V3 tint{1};
    V3 dust{0.93f, 0.78f, 0.52f};
    bool storm = false, snow = false;
};

Look LookOf(const json& stage) {
    Look l;
    if (auto sun = stage.find("sun"); sun != stage.end()) {
        V3 c = Vec3Of(*sun, "color", V3(1));
        l.tint = glm::mix(V3(1), c / std::max({c.x, c.y, c.z, 1e-3f}), 0.55f);
    }
    const json& r = stage.at("route");
    l.dust = Vec3Of(r, "dustColor", l.dust);
    l.storm = r.value("storm", false);
    l.snow = r.value("snow", false);
    return l;
}

// The drawing averaged down, in the stage's light and weather, a little darker towards the corners.
std::vector<uint8_t> Resolve(const Canvas& cv, const Look& look) {
    std::vector<V3> img(size_t(Width) * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            V3 c(0);
            for (int j = 0; j < SS; ++j)
                for (int i = 0; i < SS; ++i) c += cv.colour[size_t(y * SS + j) * W + size_t(x * SS + i)];
            c = c / float(SS * SS) * look.tint;
            if (look.storm) c = glm::mix(c, look.dust, 0.16f + 0.1f * std::sin((x + 0.6f * y) / 70.0f));
            V2 r{(x + 0.5f) / Width * 2 - 1, (y + 0.5f) / Height * 2 - 1};
            img[size_t(y) * Width + size_t(x)] =
                c * (1 - 0.25f * std::clamp((glm::length(r) - 0.7f) / 0.7f, 0.0f, 1.0f));
        }
    if (look.snow) {
        // Flakes a pixel or two across, scattered by a fixed sequence.
        uint32_t seed = 12345;
        auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24); };
        for (int k = 0; k < 900; ++k) {
            V2 at{next() * Width, next() * Height};
            float radius = 0.6f + next() * 0.9f;
            for (int y = std::max(0, int(at.y - 2)); y <= std::min(Height - 1, int(at.y + 2)); ++y)
                for (int x = std::max(0, int(at.x - 2)); x <= std::min(Width - 1, int(at.x + 2)); ++x) {
                    float a =
                        std::clamp(radius + 0.5f - glm::length(V2(x + 0.5f, y + 0.5f) - at), 0.0f, 1.0f);
                    V3& c = img[size_t(y) * Width + size_t(x)];
                    c = glm::mix(c, V3(1), 0.85f * a);
                }
        }
    }
    std::vector<uint8_t> out(img.size() * 3);
    for (size_t i = 0; i < img.size(); ++i)
        for (int k = 0; k < 3; ++k)
            out[i * 3 + size_t(k)] = uint8_t(std::clamp(img[i][k], 0.0f, 1.0f) * 255 + 0.5f);
    return out;
}

// The route on top: a dark edge, the orange line over it, the chequered start across it. Only the
// line's own pixels may keep a colour inside the outline's box.
void DrawRoute(std::vector<uint8_t>& rgb, const Frame& f, const std::vector<V2>& route) {
    constexpr float Core = 2.9f, Edge = 4.6f;  // radii in pixels
    std::vector<float> dist(size_t(Width) * Height, 1e9f);
    size_t n = route.size();
    for (size_t k = 0; k < n; ++k) {
        V2 a = f.ToPixel(route[k]), b = f.ToPixel(route[(k + 1) % n]);
        int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - Edge - 1)));
        int x1 = std::min(Width - 1, int(std::ceil(std::max(a.x, b.x) + Edge + 1)));
        int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - Edge - 1)));
        int y1 = std::min(Height - 1, int(std::ceil(std::max(a.y, b.y) + Edge + 1)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float& d = dist[size_t(y) * Width + size_t(x)];
                d = std::min(d, SegmentDistance({x + 0.5f, y + 0.5f}, a, b));
            }
    }
    // The start line: a bar of black and white squares across the road at point 12.
    const size_t start = std::min<size_t>(12, n - 1);
    V2 s = f.ToPixel(route[start]);
    V2 along = f.ToPixel(route[(start + 1) % n]) - f.ToPixel(route[(start + n - 1) % n]);
    along = glm::length(along) > 1e-6f ? glm::normalize(along) : V2(1, 0);
    V2 across{-along.y, along.x};
    constexpr float Square = 3;
    constexpr int Sub = 4;
    for (size_t i = 0; i < dist.size(); ++i) {
        int x = int(i % Width), y = int(i / Width);
        uint8_t* px = &rgb[i * 3];
        V3 c = V3(px[0], px[1], px[2]) / 255.0f;
        float d = dist[i];
        c = glm::mix(c, LineEdge, 0.8f * std::clamp(Edge + 0.5f - d, 0.0f, 1.0f));
        float line = std::clamp(Core + 0.5f - d, 0.0f, 1.0f);
        c = glm::mix(c, Orange, line);
        V2 rel = V2(x + 0.5f, y + 0.5f) - s;
        if (std::abs(glm::dot(rel, along)) < Square + 1 && std::abs(glm::dot(rel, across)) < 3 * Square + 1) {
            V3 bar(0);
            int covered = 0;
            for (int j = 0; j < Sub; ++j)
                for (int k = 0; k < Sub; ++k) {
                    V2 q = rel + V2((k + 0.5f) / Sub - 0.5f, (j + 0.5f) / Sub - 0.5f);
                    float u = glm::dot(q, across) / Square + 3, v = glm::dot(q, along) / Square + 1;
                    if (u < 0 || u >= 6 || v < 0 || v >= 2) continue;
                    ++covered;
                    bar += ((int(u) + int(v)) % 2) ? V3(0.08f) : V3(0.98f);
                }
            if (covered) {
                float a = float(covered) / (Sub * Sub);
                c = glm::mix(c, bar / float(covered), a);
                line *= 1 - a;
            }
        }
        for (int k = 0; k < 3; ++k) px[k] = uint8_t(std::clamp(c[k], 0.0f, 1.0f) * 255 + 0.5f);
        if (line < 0.5f) KeepOutOfOutline(px);
    }
}

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

double RouteLength(const json& stage) {
    const json& pts = stage.at("route").at("points");
    size_t n = pts.size() / 3;
    double length = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        double dx = pts[3 * j].get<double>() - pts[3 * i].get<double>();
        double dy = pts[3 * j + 1].get<double>() - pts[3 * i + 1].get<double>();
        double dz = pts[3 * j + 2].get<double>() - pts[3 * i + 2].get<double>();
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return length;
}

std::vector<uint8_t> Draw(const json& stage, const Ground& ground, std::string* why) {
    try {
        std::vector<V2> route = RoutePlan(stage);
        if (route.size() < 2) {
            if (why) *why = "the route has fewer than two points";
            return {};
        }
        const json& tj = stage.at("terrain");
        int n = tj.at("resolution").get<int>(), cn = tj.value("colorMapSize", 0);
        Terrain t;
        t.origin = Xz(Vec3Of(tj, "origin", V3(0)));
        t.size = {tj.at("size").at(0).get<float>(), tj.at("size").at(1).get<float>()};
        if (n < 2 || ground.heights.size() != size_t(n) * size_t(n) || t.size.x <= 0 || t.size.y <= 0) {
            if (why) *why = "the terrain's heights do not match its resolution";
            return {};
        }
        t.height = {n, false, ground.heights};
        if (cn > 0 && ground.colour.size() == size_t(cn) * size_t(cn) * 3) {
            t.colour = {cn, true, std::vector<V3>(size_t(cn) * size_t(cn))};
            for (size_t k = 0; k < t.colour.v.size(); ++k)
                t.colour.v[k] =
                    V3(ground.colour[3 * k], ground.colour[3 * k + 1], ground.colour[3 * k + 2]) / 255.0f;
        } else {
            t.colour = {1, true, {V3(0.6f)}};
            Note(why, "the colour map does not match its size; the ground is drawn grey");
        }
        // Lit from the north-west, as maps are, as high in the sky as the stage's own sun within limits:
        // a low evening sun draws long shadows.
        float elevation = glm::radians(
            std::clamp(Vec3Of(stage.value("sun", json::object()), "euler", V3(45)).x, 20.0f, 55.0f));
        V3 light = glm::normalize(
            V3(-std::cos(elevation) * 0.7071f, std::sin(elevation), std::cos(elevation) * 0.7071f));
        t.BuildShade(light);
        t.BuildWild(route, stage.at("route").value("wallOffset", 21.0f) + 12);

        Canvas cv;
        cv.frame = FrameOf(route);
        cv.light = light;
        DrawGround(cv, t);
        DrawProps(cv, stage, why);
        DrawPuddles(cv, stage);
        std::vector<uint8_t> rgb = Resolve(cv, LookOf(stage));
        for (size_t i = 0; i < rgb.size(); i += 3) KeepOutOfOutline(&rgb[i]);
        DrawRoute(rgb, cv.frame, route);
        return rgb;
    } catch (const json::exception& e) {
        if (why) *why = std::string("the stage cannot be read: ") + e.what();
        return {};
    }
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb) {
    // Every row filtered against the one above: as small as the writer's row-by-row choice, and quicker.
    static const bool filterSet = (stbi_write_force_png_filter = 2, true);
    (void)filterSet;
    std::vector<uint8_t> png;
    if (rgb.size() != size_t(Width) * Height * 3) return png;
    if (!stbi_write_png_to_func(Append, &png, Width, Height, 3, rgb.data(), Width * 3)) png.clear();
    return png;
}

}  // namespace stage_preview
