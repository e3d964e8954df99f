// Reading stage files and building their scenes. Everything that can be wrong with a file is found
// while the loader is asked whether the stage exists, so a bad file never leaves a half-built stage.
#include "world/stage_file.h"
#include "world/stage_air.h"
#include "world/time_of_day.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/terrain.h"
#include "engine/platform/assets.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_simplify.h"
#include "engine/render/render_settings.h"
#include "engine/render/terrain_renderer.h"
#include "engine/render/texture.h"
#include "common/route_path.h"
#include "common/mats.h"

namespace fs = std::filesystem;
using engine::Color;
using engine::Vec2;
using engine::Vec3;
using nlohmann::json;

namespace {

// Register claims scene names that start with this and takes the rest as the id: "Stage_dunes"
// asks for Stages/dunes.json.
constexpr std::string_view ScenePrefix = "Stage_";
constexpr int PropsPerStep = 300;  // a frame of the loading screen builds this many props

// What a playable stage stays within; a file past them is refused (or, for counts, cut) rather than
// given to the physics and the race as it stands. The generated stages use a tenth of each.
constexpr float kMaxCoordinate = 100000;  // m from the origin, for every place in the file
constexpr float kMinTerrainSide = 10, kMaxTerrainSide = 20000;  // m
constexpr float kMaxHeightScale = 10000;                       // m
constexpr size_t kMinRoutePoints = 16;
constexpr float kMinRouteLength = 100, kMaxRouteLength = 100000;  // m around the closed loop
constexpr float kMaxRouteGap = 100;       // m between two points in driving order
constexpr float kMinRouteWidth = 5;       // m: the loop's narrower spread; a line is not a loop
constexpr float kRouteUnderGround = 1;    // m a route point may lie below the terrain
constexpr float kRouteOverGround = 30;    // m above it (a bridge); more and the cars fall to it
// Counts the game builds at most; past them the rest is left out with one line. The densest
// generated stage has 2,410 props.
constexpr size_t kMaxProps = 10000, kMaxSpots = 1000, kMaxMeshes = 1000, kMaxMaterials = 1000;
// Also the limit for triangles: ReadMesh allows three indices for each, so 600,000 numbers in
// "indices".
constexpr size_t kMaxMeshVertices = 200000;

// Thrown by the reading helpers and caught in Load, which logs the text and answers with no data.
// No scene node exists at that point, so a throw from anywhere in Parse needs no undoing.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Size and center count for Box alone; a Mesh collider takes its triangles from the mesh itself in
// BuildProp.
struct ColliderDef {
    enum class Shape { None, Box, Mesh } shape = Shape::None;
    Vec3 size{1}, center{0};
};

// One definition serves all the props that name it: they share the mesh pointers, and their nodes
// take its name.
struct MeshDef {
    std::string name;
    std::shared_ptr<engine::Mesh> mesh;
    std::shared_ptr<engine::Mesh> far;  // the coarser copy scattered props draw far away; none: the mesh
    ColliderDef collider;
    float cull = 0;
    bool shadows = true;
};

// Mesh and material are positions in StageData's two vectors, resolved from names while parsing.
// Reordering or dropping entries there afterwards would give props the wrong look or an index out
// of range.
struct PropDef {
    int mesh = 0, material = 0;
    Vec3 at{0}, euler{0}, scale{1};
};

struct SpotDef {
    StageSpot::Kind kind = StageSpot::Kind::Pickup;
    Vec3 at{0};
    float yaw = 0;
    Vec2 size{4, 4};
    int pickup = 0;
};

// Parse fills this once; afterwards the cache and the build steps share it as const. The has...
// flags tell a missing section from one with default values: a section that is missing leaves the
// scene's settings as they are, while a missing field inside a present section takes a default.
struct StageData {
    std::string id;
    float worldSize = 2400;
    std::vector<Vec3> points;
    float wallOffset = 21, grip = 1;
    Color trackColor{0.32f, 0.22f, 0.12f, 0.55f}, dustColor{0.95f, 0.86f, 0.70f, 0.60f};
    bool storm = false, snow = false;

    bool hasTerrain = false;
    Vec3 origin{0};
    float sizeX = 0, sizeZ = 0, heightScale = 0;
    int resolution = 0;
    std::vector<float> heights;  // metres above the origin
    int colorMapSize = 0;
    std::vector<uint8_t> colorMap;  // RGBA8, bottom row first
    std::string colorMapFile;       // where it was read, to read again
    Color terrainColor{1, 1, 1, 1};
    float terrainSmoothness = 0.05f;

    bool hasSun = false;
    Vec3 sunEuler{50, 330, 0};
    Color sunColor{1, 0.96f, 0.9f, 1};
    float sunIntensity = 1.3f;
    engine::LightShadows sunShadows = engine::LightShadows::Soft;
    bool hasAmbient = false;
    Color ambientSky, ambientEquator, ambientGround;
    bool hasFog = false;
    Color fogColor;
    float fogDensity = 0;
    bool hasSky = false;
    engine::SkySettings sky;
    bool hasAir = false;
    Color haze{0, 0, 0, 0}, nightGlow{0, 0, 0, 0};
    float hazeDensity = 0, skyDim = 1;
    StageAir::Motes motes = StageAir::Motes::None;

    std::vector<std::shared_ptr<engine::Material>> materials;
    std::vector<MeshDef> meshes;
    std::vector<PropDef> props;
    std::vector<SpotDef> spots;
};

// Reading JSON values; every mistake becomes one Refused with the field's name.

const json& Need(const json& o, const char* key) {
    // A value that is not an object has no keys to find, so it is reported here as a missing
    // field.
    auto it = o.find(key);
    if (it == o.end()) throw Refused(std::string("\"") + key + "\" is missing");
    return *it;
}

// Checked after the conversion: 1e300 is a finite double and an infinite float.
float Num(const json& v, const char* what) {
    if (!v.is_number()) throw Refused(std::string("\"") + what + "\" is not a number");
    float f = float(v.get<double>());
    if (!std::isfinite(f)) throw Refused(std::string("\"") + what + "\" is not finite");
    return f;
}

// A place (or size) in metres that the game can hold: nothing beyond kMaxCoordinate.
Vec3 Placed(Vec3 v, const char* what) {
    // The axes are tested one by one, so the limit is a cube and not a sphere. The comparison
    // would not reliably catch a NaN; the numbers have been through Num, which refuses those
    // first.
    if (std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}) > kMaxCoordinate)
        throw Refused(std::string("\"") + what + "\" lies more than 100 km out");
    return v;
}

// The default stands in for a missing field only. A field that is present but null or text still
// goes to Num and refuses the file; the other "Or" helpers keep the same rule.
float NumOr(const json& o, const char* key, float def) {
    auto it = o.find(key);
    return it == o.end() ? def : Num(*it, key);
}

bool BoolOr(const json& o, const char* key, bool def) {
    auto it = o.find(key);
    if (it == o.end()) return def;
    if (!it->is_boolean()) throw Refused(std::string("\"") + key + "\" is not true or false");
    return it->get<bool>();
}

std::string Text(const json& v, const char* what) {
    if (!v.is_string()) throw Refused(std::string("\"") + what + "\" is not text");
    return v.get<std::string>();
}

std::vector<float> Numbers(const json& v, const char* what, size_t count = 0) {
    if (!v.is_array()) throw Refused(std::string("\"") + what + "\" is not a list");
    // A count of 0 means that any length will do, an empty list included, so such callers check
    // the length themselves.
    if (count && v.size() != count)
        throw Refused(std::string("\"") + what + "\" needs " + std::to_string(count) + " numbers");
    std::vector<float> out;
    out.reserve(v.size());
    for (const json& x : v) out.push_back(Num(x, what));
    return out;
}

Vec3 Vec3Of(const json& v, const char* what) {
    auto n = Numbers(v, what, 3);
    return {n[0], n[1], n[2]};
}

Vec3 Vec3Or(const json& o, const char* key, Vec3 def) {
    auto it = o.find(key);
    return it == o.end() ? def : Vec3Of(*it, key);
}

Color ColorOr(const json& o, const char* key, Color def) {
    auto it = o.find(key);
    if (it == o.end()) return def;
    auto n = Numbers(*it, key);
    if (n.size() != 3 && n.size() != 4) throw Refused(std::string("\"") + key + "\" is not a colour");
    // Red, green and blue may pass 1 for bright light, up to 64; alpha is held to 0..1 below and
    // is 1 when left out. So [2, 0.5, -1] reads as 2, 0.5, 0 with alpha 1.
    for (float& c : n) c = std::clamp(c, 0.0f, 64.0f);
    return {n[0], n[1], n[2], n.size() == 4 ? std::clamp(n[3], 0.0f, 1.0f) : 1.0f};
}

// The pointer leads into the parsed document and is good only while that lives. Null means the
// section is missing, which callers take as "leave this alone" or, for the route, as an error.
const json* Section(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end()) return nullptr;
    if (!it->is_object()) throw Refused(std::string("\"") + key + "\" is not an object");
    return &*it;
}

const json& List(const json& o, const char* key) {
    // Static, because a reference to it is returned: a missing list then reads as an empty one and
    // the loops over it do nothing.
    static const json empty = json::array();
    auto it = o.find(key);
    if (it == o.end()) return empty;
    if (!it->is_array()) throw Refused(std::string("\"") + key + "\" is not a list");
    return *it;
}

// How many entries of a list the game builds: all, up to limit; the rest is left out with one line.
size_t Capped(const json& list, size_t limit, const char* what, std::string_view id) {
    if (list.size() <= limit) return list.size();
    engine::Log::Warn("STAGE|Stages/{}.json has {} {}; only the first {} are built", id, list.size(), what,
                      limit);
    return limit;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // A failed tellg gives -1. It has to be caught before the cast to size_t, which would turn it
    // into a huge allocation. An empty file and an unreadable one both come back as no bytes, so
    // callers compare the size.
    if (size <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) return {};
    return bytes;
}

// A referenced file: found inside the assets folder, of exactly the expected size.
std::vector<uint8_t> ReadAsset(const json& v, const char* what, size_t expected) {
    std::string why;
    std::string path = StageFiles::ResolveAsset(Text(v, what), &why);
    if (path.empty()) throw Refused(std::string("\"") + what + "\" " + why);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw Refused(std::string("\"") + what + "\" names " + v.get<std::string>() + ", which is missing");
    // The size is compared before reading, so a file of the wrong length is turned down without
    // loading it.
    auto size = fs::file_size(path, ec);
    if (ec || size != expected)
        throw Refused(std::string("\"") + what + "\" file " + v.get<std::string>() + " holds " +
                      std::to_string(ec ? 0 : size) + " bytes, not " + std::to_string(expected));
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Checked again on the bytes themselves, since opening or reading can still fail after the
    // size was found. Callers index the result up to the expected size without further tests.
    if (bytes.size() != expected) throw Refused(std::string("\"") + what + "\" file cannot be read");
    return bytes;
}

// The position found is used as an index into the matching StageData vector, so a name must be
// added to the list in the same turn as its entry is added to that vector.
int IndexByName(const std::vector<std::string>& names, const std::string& name, const char* what) {
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) throw Refused(std::string(what) + " \"" + name + "\" is not defined");
    return int(it - names.begin());
}

// A cone 1 m across and 1 m high standing on its base, faceted.
std::shared_ptr<engine::Mesh> MakeCone() {
    auto m = std::make_shared<engine::Mesh>();
    constexpr int Sides = 12;
    for (int i = 0; i < Sides; ++i) {
        float a0 = 6.2831853f * i / Sides, a1 = 6.2831853f * (i + 1) / Sides;
        Vec3 p0{0.5f * std::cos(a0), 0, 0.5f * std::sin(a0)}, p1{0.5f * std::cos(a1), 0, 0.5f * std::sin(a1)};
        uint32_t b = uint32_t(m->positions.size());
        // Six new vertices per side, three for the slope and three for the base, and none shared
        // with a neighbour. The normals therefore cannot be averaged across an edge, which keeps
        // the facets: 12 sides give 72 vertices and 24 triangles.
        m->positions.insert(m->positions.end(), {p0, p1, Vec3(0, 1, 0), p0, Vec3(0), p1});
        m->indices.insert(m->indices.end(), {b, b + 1, b + 2, b + 3, b + 4, b + 5});
    }
    m->RecalculateNormals();
    m->uvs.assign(m->positions.size(), Vec2(0));
    m->Apply();
    return m;
}

std::shared_ptr<engine::Mesh> MakeUpQuad() {
    auto m = std::make_shared<engine::Mesh>();
    m->positions = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
    m->normals.assign(4, engine::kUp);
    m->uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    m->indices = {0, 2, 1, 0, 3, 2};
    m->Apply();
    return m;
}

std::shared_ptr<engine::Mesh> Primitive(const std::string& name) {
    if (name == "box") return engine::Mesh::Cube();
    if (name == "cylinder") return engine::Mesh::Cylinder();
    if (name == "sphere") return engine::Mesh::Sphere();
    if (name == "cone") {
        // Made at the first request and then shared by the meshes that name it, so nobody may
        // change it for a single stage.
        static const std::shared_ptr<engine::Mesh> cone = MakeCone();
        return cone;
    }
    if (name == "quad") {
        static const std::shared_ptr<engine::Mesh> quad = MakeUpQuad();
        return quad;
    }
    throw Refused("no primitive \"" + name + "\"");
}

MeshDef ReadMesh(const json& o) {
    if (!o.is_object()) throw Refused("a mesh is not an object");
    MeshDef d;
    d.name = Text(Need(o, "name"), "name");
    // A primitive wins over positions: when both are given, "positions", "indices" and "colors"
    // are not read. The collider, cull and shadows below apply to either sort.
    if (auto it = o.find("primitive"); it != o.end()) {
        d.mesh = Primitive(Text(*it, "primitive"));
    } else {
        auto pos = Numbers(Need(o, "positions"), "positions");
        const json& idx = Need(o, "indices");
        if (pos.empty() || pos.size() % 3)
            throw Refused("mesh \"" + d.name + "\": positions are not x, y, z");
        if (pos.size() / 3 > kMaxMeshVertices || idx.size() > 3 * kMaxMeshVertices)
            throw Refused("mesh \"" + d.name + "\" has more than 200000 vertices or triangles");
        if (!idx.is_array() || idx.empty() || idx.size() % 3)
            throw Refused("mesh \"" + d.name + "\": indices are not triangles");
        auto m = std::make_shared<engine::Mesh>();
        size_t n = pos.size() / 3;
        for (size_t i = 0; i < n; ++i)
            m->positions.push_back(Placed({pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]}, "positions"));
        for (const json& v : idx) {
            // Whole JSON integers only, so 1.0 is refused as well. With 4 positions the indices
            // may run from 0 to 3; a higher one would send the normals, the bounds or the collider
            // outside the vertex list.
            if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() >= (long long)n)
                throw Refused("mesh \"" + d.name + "\": an index is out of range");
            m->indices.push_back(uint32_t(v.get<long long>()));
        }
        if (auto c = o.find("colors"); c != o.end()) {
            // Alpha has to be given here, unlike in a material's colour: three positions need
            // exactly 12 numbers.
            auto cols = Numbers(*c, "colors");
            if (cols.size() != 4 * n) throw Refused("mesh \"" + d.name + "\": not one colour per position");
            for (size_t i = 0; i < n; ++i)
                m->colors.push_back({cols[4 * i], cols[4 * i + 1], cols[4 * i + 2], cols[4 * i + 3]});
        }
        m->RecalculateNormals();
        m->uvs.assign(n, Vec2(0));
        m->Apply();
        d.mesh = std::move(m);
    }
    // A collider of null counts as none, the same as leaving the field out.
    if (auto c = o.find("collider"); c != o.end() && !c->is_null()) {
        if (!c->is_object()) throw Refused("mesh \"" + d.name + "\": the collider is not an object");
        std::string shape = Text(Need(*c, "shape"), "shape");
        if (shape == "box") {
            d.collider.shape = ColliderDef::Shape::Box;
            d.collider.size = Placed(Vec3Of(Need(*c, "size"), "size"), "size");
            d.collider.center = Placed(Vec3Or(*c, "center", Vec3(0)), "center");
            if (d.collider.size.x <= 0 || d.collider.size.y <= 0 || d.collider.size.z <= 0)
                throw Refused("mesh \"" + d.name + "\": a collider box needs a size above 0");
        } else if (shape == "mesh") {
            d.collider.shape = ColliderDef::Shape::Mesh;
        } else {
            throw Refused("mesh \"" + d.name + "\": no collider shape \"" + shape + "\"");
        }
    }
    // A negative distance becomes 0, which means no draw limit and so also no far copy below.
    d.cull = std::max(0.0f, NumOr(o, "cull", 0));
    d.shadows = BoolOr(o, "shadows", true);
    // Scattered props (those with a draw distance) get a far copy when it saves a good share.
    if (d.cull > 0 && d.mesh && d.mesh->TriangleCount() >= 48) {
        engine::Vec3 size = d.mesh->GetBounds().Size();
        // The cell is 15% of the longest side, so the coarseness follows the size: a rock 4 m long
        // is clustered in cells of 0.6 m.
        float cell = 0.15f * std::max({size.x, size.y, size.z});
        auto far = engine::SimplifyByClustering(*d.mesh, cell, 0);
        // Kept when it has at most 70% of the triangles: of 100, a copy with 70 is worth holding
        // and one with 71 is not. A copy that collapsed to nothing is dropped too, or the prop
        // would vanish in the distance.
        if (far->TriangleCount() > 0 && far->TriangleCount() * 10 <= d.mesh->TriangleCount() * 7) d.far = far;
    }
    return d;
}

// Used for the first read and again when the texture's source is read back, so both give the same
// pixels. The alpha is filled with 255 because the file has none.
void RgbToRgba(const std::vector<uint8_t>& rgb, std::vector<uint8_t>& out) {
    size_t px = rgb.size() / 3;
    out.resize(4 * px);
    for (size_t i = 0; i < px; ++i) {
        out[4 * i] = rgb[3 * i];
        out[4 * i + 1] = rgb[3 * i + 1];
        out[4 * i + 2] = rgb[3 * i + 2];
        out[4 * i + 3] = 255;
    }
}

void ReadTerrain(const json& t, StageData& d) {
    d.hasTerrain = true;
    d.origin = Placed(Vec3Or(t, "origin", Vec3(0)), "origin");
    auto size = Numbers(Need(t, "size"), "size", 2);
    d.sizeX = size[0];
    d.sizeZ = size[1];
    d.heightScale = Num(Need(t, "heightScale"), "heightScale");
    if (d.sizeX <= 0 || d.sizeZ <= 0 || d.heightScale <= 0)
        throw Refused("the terrain's size is not above 0");
    if (std::min(d.sizeX, d.sizeZ) < kMinTerrainSide || std::max(d.sizeX, d.sizeZ) > kMaxTerrainSide)
        throw Refused("the terrain's size is not 10 .. 20000 m a side");
    if (d.heightScale > kMaxHeightScale) throw Refused("the terrain's heightScale is above 10000 m");
    const json& res = Need(t, "resolution");
    // At least 2 samples a side, because GroundAt interpolates inside a cell and needs a neighbour
    // in both directions.
    if (!res.is_number_integer() || res.get<long long>() < 2 || res.get<long long>() > 4097)
        throw Refused("the terrain's resolution is not 2..4097");
    d.resolution = int(res.get<long long>());
    size_t n = size_t(d.resolution) * size_t(d.resolution);
    // Two bytes per sample and no header: a resolution of 513 needs exactly 526,338 bytes.
    std::vector<uint8_t> raw = ReadAsset(Need(t, "heightMap"), "heightMap", 2 * n);
    d.heights.resize(n);
    // Low byte first, with 65535 standing for the full heightScale. The bytes 0 and 128 make
    // 32768, which at a scale of 100 m is about 50 m. The heights leave here in metres, so nothing
    // later may scale them again.
    for (size_t i = 0; i < n; ++i)
        d.heights[i] = float(raw[2 * i] | (raw[2 * i + 1] << 8)) / 65535.0f * d.heightScale;
    if (auto c = t.find("colorMap"); c != t.end()) {
        const json& side = Need(t, "colorMapSize");
        if (!side.is_number_integer() || side.get<long long>() < 1 || side.get<long long>() > 4096)
            throw Refused("the terrain's colorMapSize is not 1..4096");
        d.colorMapSize = int(side.get<long long>());
        size_t px = size_t(d.colorMapSize) * size_t(d.colorMapSize);
        std::vector<uint8_t> rgb = ReadAsset(*c, "colorMap", 3 * px);
        RgbToRgba(rgb, d.colorMap);
        // The full path is kept for reading the colours back after this data is gone. ReadAsset
        // has just accepted the same text, so no reason is asked for.
        d.colorMapFile = StageFiles::ResolveAsset(Text(*c, "colorMap"), nullptr);
    }
    d.terrainColor = ColorOr(t, "color", {1, 1, 1, 1});
    d.terrainSmoothness = NumOr(t, "smoothness", 0.05f);
}

// The terrain's height at (x, z) in metres, sampled as the ground is drawn (bilinear).
float GroundAt(const StageData& d, float x, float z) {
    int n = d.resolution;
    // Places outside the terrain take the height of its nearest edge. Inside, with an origin of 0,
    // a side of 1000 m and 101 samples, x = 255 gives u = 25.5: halfway between samples 25 and 26.
    float u = std::clamp((x - d.origin.x) / d.sizeX, 0.0f, 1.0f) * float(n - 1);
    float v = std::clamp((z - d.origin.z) / d.sizeZ, 0.0f, 1.0f) * float(n - 1);
    // Held to n - 2 so that the far edge uses the last cell with a fraction of 1. Without this, u
    // = n - 1 would read one sample past the row.
    int i = std::min(int(u), n - 2), k = std::min(int(v), n - 2);
    float fu = u - float(i), fv = v - float(k);
    // The samples lie row by row: a runs along x inside a row and b picks the row along z.
    auto h = [&](int a, int b) { return d.heights[size_t(b) * size_t(n) + size_t(a)]; };
    float near = h(i, k) + (h(i + 1, k) - h(i, k)) * fu;
    float far = h(i, k + 1) + (h(i + 1, k + 1) - h(i, k + 1)) * fu;
    return d.origin.y + near + (far - near) * fv;
}

// A route a lap can be driven on: enough distinct points, a closed loop of drivable length without
// gaps, not folded onto a line, and, with a terrain, over it and on its surface.
void CheckRoute(const StageData& d) {
    const std::vector<Vec3>& p = d.points;
    // Counts the steps longer than 1 cm between neighbours, the one from the last point back to
    // the first included. A point repeated in place adds nothing, so 20 entries with 5 such
    // repeats count as 15 and are refused, though Parse found enough numbers.
    size_t distinct = 0;
    for (size_t i = 0; i < p.size(); ++i)
        if (glm::distance(p[i], p[(i + 1) % p.size()]) > 0.01f) ++distinct;
    if (distinct < kMinRoutePoints) throw Refused("the route needs at least 16 distinct points");
    double length = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // The remainder joins the last point to the first, so a route left open shows up as a jump
        // after its last point.
        float gap = glm::distance(p[i], p[(i + 1) % p.size()]);
        if (gap > kMaxRouteGap)
            throw Refused(fmt::format("the route jumps {:.0f} m after point {}", gap, i));
        length += gap;
    }
    if (length < kMinRouteLength || length > kMaxRouteLength)
        throw Refused(fmt::format("the route's loop is {:.0f} m long, not 100 m .. 100 km", length));
    // The spread across the loop's main direction (the smaller axis of its ground plan).
    double mx = 0, mz = 0;
    for (const Vec3& q : p) mx += q.x, mz += q.z;
    mx /= double(p.size());
    mz /= double(p.size());
    double xx = 0, zz = 0, xz = 0;
    for (const Vec3& q : p) {
        double dx = q.x - mx, dz = q.z - mz;
        xx += dx * dx, zz += dz * dz, xz += dx * dz;
    }
    xx /= double(p.size()), zz /= double(p.size()), xz /= double(p.size());
    // The smaller eigenvalue of the 2 x 2 covariance of x and z, which is the variance across the
    // narrow direction whichever way the loop is turned. A circle of radius 100 m gives 5000;
    // points on a diagonal have xx = zz = xz and give 0.
    double narrow = (xx + zz) / 2 - std::sqrt((xx - zz) * (xx - zz) / 4 + xz * xz);
    // The limit is squared to 25 because it is held against a variance: it is a standard deviation
    // of 5 m, not an edge-to-edge width. Written as "not at least" so that a NaN is refused too.
    if (!(narrow >= double(kMinRouteWidth) * kMinRouteWidth))
        throw Refused("the route is a line, not a loop");
    if (!d.hasTerrain) return;
    for (size_t i = 0; i < p.size(); ++i) {
        // This must come before the height test: GroundAt clamps to the edge, so a point outside
        // would be compared with ground that is not below it.
        if (p[i].x < d.origin.x || p[i].x > d.origin.x + d.sizeX || p[i].z < d.origin.z ||
            p[i].z > d.origin.z + d.sizeZ)
            throw Refused(fmt::format("the route leaves the terrain at point {}", i));
        // Positive over the ground, negative under it: -0.5 m passes, -1.2 m is refused as "1.2 m
        // under", and 30 m is the most allowed above.
        float above = p[i].y - GroundAt(d, p[i].x, p[i].z);
        if (above < -kRouteUnderGround || above > kRouteOverGround)
            throw Refused(fmt::format("the route runs {:.1f} m {} the ground at point {}", std::abs(above),
                                      above < 0 ? "under" : "over", i));
    }
}

// Turns the whole document into plain data plus meshes and materials, and places nothing in a
// scene. The order matters: the terrain comes before the route check that samples it, and
// materials and meshes come before the props that name them. The first mistake ends the reading.
std::shared_ptr<StageData> Parse(const json& j, std::string_view id) {
    if (!j.is_object()) throw Refused("it is not a JSON object");
    if (Text(Need(j, "format"), "format") != "karvelo-stage") throw Refused("it is not a stage file");
    if (Num(Need(j, "version"), "version") != 1) throw Refused("its version is not 1");
    auto d = std::make_shared<StageData>();
    d->id = Text(Need(j, "id"), "id");
    // A stage file copied under another name is refused until its id is changed as well.
    if (d->id != id) throw Refused("its id \"" + d->id + "\" is not the file's name");
    d->worldSize = NumOr(j, "worldSize", 2400);
    if (!(d->worldSize > 0) || d->worldSize > 2 * kMaxCoordinate)
        throw Refused("the worldSize is not above 0 and at most 200 km");

    const json* route = Section(j, "route");
    if (!route) throw Refused("\"route\" is missing");
    auto pts = Numbers(Need(*route, "points"), "points");
    if (pts.size() % 3 || pts.size() < 3 * 16) throw Refused("the route needs at least 16 points of x, y, z");
    for (size_t i = 0; i + 2 < pts.size(); i += 3)
        d->points.push_back(Placed({pts[i], pts[i + 1], pts[i + 2]}, "points"));
    d->wallOffset = NumOr(*route, "wallOffset", 21);
    if (d->wallOffset <= 0) throw Refused("the route's wallOffset is not above 0");
    if (d->wallOffset > 1000) throw Refused("the route's wallOffset is above 1000 m");
    d->grip = NumOr(*route, "grip", 1);
    if (d->grip < 0 || d->grip > 10) throw Refused("the route's grip is not 0 .. 10");
    d->trackColor = ColorOr(*route, "trackColor", d->trackColor);
    d->dustColor = ColorOr(*route, "dustColor", d->dustColor);
    d->storm = BoolOr(*route, "storm", false);
    d->snow = BoolOr(*route, "snow", false);

    if (const json* t = Section(j, "terrain")) ReadTerrain(*t, *d);
    // Called after the terrain is read, because it compares the points with the heights. Without a
    // terrain the route's shape alone is tested.
    CheckRoute(*d);
    if (const json* s = Section(j, "sun")) {
        d->hasSun = true;
        d->sunEuler = Vec3Or(*s, "euler", d->sunEuler);
        d->sunColor = ColorOr(*s, "color", d->sunColor);
        d->sunIntensity = NumOr(*s, "intensity", d->sunIntensity);
        if (auto it = s->find("shadows"); it != s->end()) {
            std::string sh = Text(*it, "shadows");
            if (sh == "soft")
                d->sunShadows = engine::LightShadows::Soft;
            else if (sh == "hard")
                d->sunShadows = engine::LightShadows::Hard;
            else if (sh == "none")
                d->sunShadows = engine::LightShadows::None;
            else
                throw Refused("no sun shadows \"" + sh + "\"");
        }
    }
    // A fresh settings object, used for its starting values. Taking them from the live settings
    // instead would let whatever was set earlier leak into the colours a file leaves out.
    const engine::RenderSettings defaults(engine::Engine::Current());
    if (const json* a = Section(j, "ambient")) {
        d->hasAmbient = true;
        d->ambientSky = ColorOr(*a, "sky", defaults.ambientSky);
        d->ambientEquator = ColorOr(*a, "equator", defaults.ambientEquator);
        d->ambientGround = ColorOr(*a, "ground", defaults.ambientGround);
    }
    if (const json* f = Section(j, "fog")) {
        d->hasFog = true;
        d->fogColor = ColorOr(*f, "color", defaults.fogColor);
        // A negative density becomes 0, and BuildLook takes 0 as fog switched off.
        d->fogDensity = std::max(0.0f, NumOr(*f, "density", 0));
    }
    if (const json* s = Section(j, "sky")) {
        d->hasSky = true;
        d->sky.tint = ColorOr(*s, "tint", d->sky.tint);
        d->sky.ground = ColorOr(*s, "ground", d->sky.ground);
        d->sky.exposure = NumOr(*s, "exposure", d->sky.exposure);
        d->sky.sunSize = NumOr(*s, "sunSize", d->sky.sunSize);
        d->sky.atmosphereThickness = NumOr(*s, "atmosphereThickness", d->sky.atmosphereThickness);
    }

    if (const json* a = Section(j, "air")) {
        d->hasAir = true;
        d->haze = ColorOr(*a, "haze", d->haze);
        d->hazeDensity = NumOr(*a, "hazeDensity", 0);
        // Out of range means refused here, not clamped as with fog. The default of 0 leaves the
        // fog's thickness alone when StageAir lays the air over the lighting.
        if (d->hazeDensity < 0 || d->hazeDensity > 0.1f) throw Refused("the air's hazeDensity is not 0 .. 0.1");
        d->skyDim = NumOr(*a, "skyDim", 1);
        if (d->skyDim < 0 || d->skyDim > 1) throw Refused("the air's skyDim is not 0 .. 1");
        d->nightGlow = ColorOr(*a, "nightGlow", d->nightGlow);
        if (auto it = a->find("motes"); it != a->end()) {
            std::string m = Text(*it, "motes");
            if (m == "ash")
                d->motes = StageAir::Motes::Ash;
            else if (m == "dust")
                d->motes = StageAir::Motes::Dust;
            else if (m != "none")
                throw Refused("no motes \"" + m + "\"");
        }
    }

    // These run in step with d->materials and d->meshes, so the position of a name is the index of
    // its entry.
    std::vector<std::string> materialNames, meshNames;
    const json& materials = List(j, "materials");
    // Entries past the limit are not read and their names stay unknown, so a prop that uses one
    // refuses the file rather than going without its material.
    for (size_t i = 0, n = Capped(materials, kMaxMaterials, "materials", id); i < n; ++i) {
        const json& m = materials[i];
        if (!m.is_object()) throw Refused("a material is not an object");
        std::string name = Text(Need(m, "name"), "name");
        if (std::find(materialNames.begin(), materialNames.end(), name) != materialNames.end())
            throw Refused("material \"" + name + "\" is defined twice");
        Color c = ColorOr(m, "color", {1, 1, 1, 1});
        float glow = NumOr(m, "emission", 0);
        // An emission above 0 chooses the glowing material, and anything else the ordinary one.
        auto mat = glow > 0 ? Mats::Emissive(c, glow) : Mats::Make(c, NumOr(m, "smoothness", 0.2f), 0);
        // Read once more so that a glowing material takes the file's smoothness too; without the
        // field the value its maker gave stays, clamped.
        mat->smoothness = std::clamp(NumOr(m, "smoothness", mat->smoothness), 0.0f, 1.0f);
        mat->metallic = std::clamp(NumOr(m, "metallic", 0), 0.0f, 1.0f);
        // A see-through surface that wrote depth would hide whatever is drawn behind it
        // afterwards, so depth writing goes off together with blending.
        if (BoolOr(m, "transparent", false)) {
            mat->blend = engine::BlendMode::Alpha;
            mat->depthWrite = false;
        }
        mat->name = name;
        materialNames.push_back(name);
        d->materials.push_back(std::move(mat));
    }
    const json& meshes = List(j, "meshes");
    for (size_t i = 0, n = Capped(meshes, kMaxMeshes, "meshes", id); i < n; ++i) {
        MeshDef def = ReadMesh(meshes[i]);
        // Names must be unique because props find a mesh by name and IndexByName stops at the
        // first match.
        if (std::find(meshNames.begin(), meshNames.end(), def.name) != meshNames.end())
            throw Refused("mesh \"" + def.name + "\" is defined twice");
        meshNames.push_back(def.name);
        d->meshes.push_back(std::move(def));
    }
    const json& props = List(j, "props");
    for (size_t i = 0, n = Capped(props, kMaxProps, "props", id); i < n; ++i) {
        const json& p = props[i];
        if (!p.is_object()) throw Refused("a prop is not an object");
        PropDef def;
        def.mesh = IndexByName(meshNames, Text(Need(p, "mesh"), "mesh"), "mesh");
        def.material = IndexByName(materialNames, Text(Need(p, "material"), "material"), "material");
        def.at = Placed(Vec3Of(Need(p, "at"), "at"), "at");
        auto tilt = p.contains("tilt") ? Numbers(p["tilt"], "tilt", 2) : std::vector<float>{0, 0};
        // The two tilt numbers are turns about x and z with the yaw between them: a tilt of [5,
        // 10] and a yaw of 90 give 5, 90, 10.
        def.euler = {tilt[0], NumOr(p, "yaw", 0), tilt[1]};
        // One number scales the three axes alike, and a list of three sets them separately; both
        // are held to the coordinate limit.
        if (auto s = p.find("scale"); s != p.end())
            def.scale = Placed(s->is_array() ? Vec3Of(*s, "scale") : Vec3(Num(*s, "scale")), "scale");
        d->props.push_back(def);
    }
    const json& spots = List(j, "spots");
    for (size_t i = 0, n = Capped(spots, kMaxSpots, "spots", id); i < n; ++i) {
        const json& s = spots[i];
        if (!s.is_object()) throw Refused("a spot is not an object");
        SpotDef def;
        std::string kind = Text(Need(s, "kind"), "kind");
        if (kind == "pickup")
            def.kind = StageSpot::Kind::Pickup;
        else if (kind == "jump")
            def.kind = StageSpot::Kind::Jump;
        else if (kind == "puddle")
            def.kind = StageSpot::Kind::Puddle;
        else
            throw Refused("no spot kind \"" + kind + "\"");
        def.at = Placed(Vec3Of(Need(s, "at"), "at"), "at");
        def.yaw = NumOr(s, "yaw", 0);
        if (s.contains("size")) {
            auto sz = Numbers(s["size"], "size", 2);
            // Sizes are clamped to 0.1 .. 1000 m rather than refused. The second number is the
            // extent along z, although it is stored as y.
            def.size = {std::clamp(sz[0], 0.1f, 1000.0f), std::clamp(sz[1], 0.1f, 1000.0f)};
        }
        if (auto it = s.find("pickup"); it != s.end()) {
            // The place in this list becomes the stored number, so "point" is 2. Changing the
            // order changes what existing files mean to whoever reads pickupKind.
            static const char* kinds[] = {"boost", "slow", "point", "extra"};
            std::string k = Text(*it, "pickup");
            auto found = std::find(std::begin(kinds), std::end(kinds), k);
            if (found == std::end(kinds)) throw Refused("no pickup kind \"" + k + "\"");
            def.pickup = int(found - std::begin(kinds));
        }
        d->spots.push_back(def);
    }
    return d;
}

// The file read last, kept while it stays the same on disk and until its stage is built: the loader
// is asked twice per load.
struct Cached {
    // Path, size and time together decide whether the data is still good, which spares reading and
    // parsing the file at the second request. They describe the JSON file alone: after a change to
    // just a height or colour map, ForgetCache has to be called before the next load picks it up.
    std::string path;
    uintmax_t size = 0;
    fs::file_time_type time{};
    std::shared_ptr<const StageData> data;
};
// A single entry: loading another stage replaces it, while builds already under way keep their own
// pointer to the old data.
Cached& Cache() {
    static Cached c;
    return c;
}

// Neither a dot nor a slash can appear, so an id stays a plain file name within Stages. Capitals
// are refused too: "dune_1" passes and "Dune_1" does not.
bool ValidId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The stage's data, or none with the reason logged once.
std::shared_ptr<const StageData> Load(std::string_view id) {
    std::string path = StageFiles::FileFor(id);
    std::string shown = "Stages/" + std::string(id) + ".json";
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        engine::Log::Warn("STAGE|no stage file {}: the flat stage stands in", shown);
        return nullptr;
    }
    // Taken before the bytes are read: if the file is rewritten in between, the stored values no
    // longer match it and the next request reads it again.
    uintmax_t size = fs::file_size(path, ec);
    fs::file_time_type time = fs::last_write_time(path, ec);
    Cached& c = Cache();
    if (c.data && c.path == path && c.size == size && c.time == time) return c.data;
    try {
        std::vector<uint8_t> bytes = ReadBytes(path);
        // With exceptions turned off the parser marks bad text as discarded, and that becomes a
        // Refused like the other mistakes.
        json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (j.is_discarded()) throw Refused("it is not valid JSON");
        auto data = Parse(j, id);
        // Stored only after Parse has succeeded. A refused file leaves the earlier entry in place
        // and is itself read again at the next request.
        c = {path, size, time, data};
        return data;
    } catch (const std::exception& e) {
        // Refused, or a JSON access the checks above let through: the file is refused either way.
        engine::Log::Warn("STAGE|{} is damaged ({}): the flat stage stands in", shown, e.what());
        return nullptr;
    }
}

engine::Node* Child(engine::Node* parent, const char* name) {
    return parent->GetEngine().CreateNode(name, parent);
}

// Sections missing from the file are skipped, so the settings keep what they held before. The sun
// set here is the light that StageAir dims later through the same settings.
void BuildLook(engine::Scene& s, const StageData& d) {
    engine::Engine& e = s.GetEngine();
    auto& rs = e.Get<engine::RenderSettings>();
    if (d.hasSun) {
        engine::Node* sun = s.CreateNode("Sun");
        sun->SetEulerAngles(d.sunEuler);
        auto* light = sun->AddComponent<engine::Light>();
        light->type = engine::LightType::Directional;
        light->color = d.sunColor;
        light->intensity = d.sunIntensity;
        light->shadows = d.sunShadows;
        rs.sun = light;
    }
    if (d.hasAmbient) {
        rs.ambientSky = d.ambientSky;
        rs.ambientEquator = d.ambientEquator;
        rs.ambientGround = d.ambientGround;
    }
    if (d.hasFog) {
        // A fog section with density 0 turns fog off, while no section at all leaves it as it was.
        rs.fog = d.fogDensity > 0;
        rs.fogColor = d.fogColor;
        rs.fogDensity = d.fogDensity;
    }
    if (d.hasSky) {
        rs.sky = d.sky;
        rs.skyOn = true;
        TimeOfDay::ForgetKeptSky();
    }
}

void BuildAir(engine::Scene& s, const StageData& d) {
    if (!d.hasAir) return;
    // Only the values are stored here. They change the lighting when StageAir::LayOverLoaded finds
    // this component and lays it over the settings.
    auto* air = s.CreateNode("Air")->AddComponent<StageAir>();
    air->haze = d.haze;
    air->hazeDensity = d.hazeDensity;
    air->skyDim = d.skyDim;
    air->nightGlow = d.nightGlow;
    air->motes = d.motes;
}

void BuildRoute(engine::Scene& s, const StageData& d) {
    // No position, turn or scale is set: RoadWeather hangs a mesh of world positions below the
    // route's node, and moving the node would shift the patches off the road.
    engine::Node* n = s.CreateNode("Route");
    auto* r = n->AddComponent<RoutePath>();
    r->points = d.points;
    r->worldSize = d.worldSize;
    r->wallOffset = d.wallOffset;
    r->grip = d.grip;
    r->trackColor = d.trackColor;
    r->dustColor = d.dustColor;
    r->storm = d.storm;
    r->snow = d.snow;
}

// The ground's detail patterns (made by the build), read once and kept; none when the file is missing
// or of the wrong size, told once, and the ground is drawn plain.
std::shared_ptr<engine::Texture> GroundDetail() {
    static std::shared_ptr<engine::Texture> made;
    static std::string triedPath;
    constexpr int Size = 256;
    std::string path = engine::Assets::Path("Ground/detail", ".rgba");
    // The path is remembered even when the read fails, so a missing file is tried and reported
    // once, and later stages get the same empty answer straight away.
    if (path == triedPath) return made;  // once per assets folder
    triedPath = path;
    made.reset();
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() != size_t(Size) * Size * 4) {
        engine::Log::Warn("GROUND|detail {} missing or not {}x{} RGBA; the ground is drawn plain", path, Size, Size);
        return made;
    }
    made = std::make_shared<engine::Texture>(Size, Size, true, false);
    made->Pixels() = std::move(bytes);
    made->wrap = engine::WrapMode::Repeat;
    made->filter = engine::FilterMode::Trilinear;
    made->name = "GroundDetail";
    made->Apply();
    // The path is captured by value, since the source may be asked for long after this function
    // has returned. A file that has changed its size meanwhile is answered with false.
    made->SetSource([path](std::vector<uint8_t>& out) {  // the file holds it once uploaded
        out = ReadBytes(path);
        return out.size() == size_t(Size) * Size * 4;
    });
    return made;
}

void BuildTerrain(engine::Node* stage, const StageData& d) {
    if (!d.hasTerrain) return;
    engine::Node* n = Child(stage, "Terrain");
    n->SetPosition(d.origin);
    auto* t = n->AddComponent<engine::Terrain>();
    t->SetSize(d.sizeX, d.sizeZ, d.heightScale);
    // ReadTerrain has already multiplied the samples by heightScale, which is why they go in as
    // metres.
    t->SetHeightsMetres(d.heights, d.resolution);
    n->AddComponent<engine::TerrainCollider>();
    auto* r = n->AddComponent<engine::TerrainRenderer>();
    auto mat = Mats::Make(d.terrainColor, d.terrainSmoothness, 0);
    mat->name = "Terrain";
    if (d.colorMapSize > 0) {
        auto tex = std::make_shared<engine::Texture>(d.colorMapSize, d.colorMapSize, true, true);
        // A copy, because the stage data is const and shared with the cache.
        tex->Pixels() = d.colorMap;
        tex->wrap = engine::WrapMode::Clamp;
        tex->filter = engine::FilterMode::Trilinear;
        tex->name = "TerrainColour";
        tex->Apply();
        if (!d.colorMapFile.empty())  // the file holds the colours once they are uploaded
            tex->SetSource([file = d.colorMapFile, px = size_t(d.colorMapSize) * size_t(d.colorMapSize)](
                               std::vector<uint8_t>& out) {
                // Works from the captured path and pixel count, not from d, which is released once
                // the stage is built. A file of another size gives false, so the pixels cannot
                // fall out of step with the texture's dimensions.
                std::vector<uint8_t> rgb = ReadBytes(file);
                if (rgb.size() != 3 * px) return false;
                RgbToRgba(rgb, out);
                return true;
            });
        mat->mainTexture = std::move(tex);
    }
    mat->detailMap = GroundDetail();
    r->material = std::move(mat);
}

void BuildProp(engine::Node* parent, const StageData& d, const PropDef& p) {
    // The index needs no test: IndexByName refused unknown names while the file was read.
    const MeshDef& m = d.meshes[size_t(p.mesh)];
    engine::Node* n = parent->GetEngine().CreateNode(m.name, parent);
    n->SetPosition(p.at);
    n->SetEulerAngles(p.euler);
    n->SetLocalScale(p.scale);
    auto* r = n->AddComponent<StageProp>();
    r->mesh = m.mesh;
    r->material = d.materials[size_t(p.material)];
    r->cullDistance = m.cull;
    // Dressing only: props with a short enough draw distance also get a size and a reach, with
    // which StageProp::Collect drops small ones sooner. The rest keep the component's own values.
    if (m.cull > 0 && m.cull <= StageProp::DressingCull && m.mesh) {
        // The size in the world, with abs because a negative scale mirrors the mesh without
        // shrinking it. Turning is left out, as it does not change the longest side.
        Vec3 size = m.mesh->GetBounds().Size() * glm::abs(p.scale);
        r->sizeMetres = std::max({size.x, size.y, size.z});
        // A hash of the spot: the same prop goes at the same distance on every run.
        uint32_t h = uint32_t(int32_t(std::floor(p.at.x * 16))) * 73856093u ^
                     uint32_t(int32_t(std::floor(p.at.z * 16))) * 19349663u;
        // Unsigned arithmetic wraps by rule, so the mixing is well defined. Places stay within
        // 100,000 m, and times 16 that is 1.6 million, which fits the int32_t cast.
        h = (h ^ (h >> 13)) * 1274126177u;
        // The low 16 bits spread the reach from 0.75 (0) to 1 (65535), so that a field of equal
        // stones thins out bit by bit instead of ending at one line.
        r->reach = 0.75f + 0.25f * float((h ^ (h >> 16)) & 0xffff) / 65535.0f;
    }
    r->farMesh = m.far;
    r->castShadows = m.shadows ? engine::ShadowCasting::On : engine::ShadowCasting::Off;
    if (m.collider.shape == ColliderDef::Shape::Box) {
        n->AddComponent<engine::BoxCollider>(m.collider.size, m.collider.center);
    } else if (m.collider.shape == ColliderDef::Shape::Mesh) {
        // The full mesh, not the far copy, so what a car hits does not depend on how the prop is
        // drawn.
        n->AddComponent<engine::MeshCollider>()->SetMesh(m.mesh->positions, m.mesh->indices);
    }
}

void BuildSpots(engine::Scene& s, const StageData& d, engine::Node* stage) {
    engine::Node* root = s.CreateNode("Spots");
    engine::Terrain* terrain = nullptr;
    // Needs BuildTerrain to have run first. A stage without terrain leaves this null, and its
    // puddles lie level at the height the file gives.
    if (engine::Node* t = stage->Find("Terrain")) terrain = t->GetComponent<engine::Terrain>();
    std::shared_ptr<engine::Material> water;
    for (const SpotDef& def : d.spots) {
        // Indexed by the number of the kind, so the order must follow StageSpot::Kind.
        static const char* names[] = {"PickupSpot", "JumpSpot", "PuddleSpot"};
        engine::Node* n = Child(root, names[int(def.kind)]);
        n->SetPosition(def.at);
        n->SetEulerAngles({0, def.yaw, 0});
        auto* spot = n->AddComponent<StageSpot>();
        spot->kind = def.kind;
        spot->pickupKind = def.pickup;
        spot->size = def.size;
        if (def.kind == StageSpot::Kind::Pickup) {
            // 3 m high and centred 1.5 m up, so it stands on the spot. Being a trigger, it notices
            // a car without stopping it. A jump gets no collider here.
            n->AddComponent<engine::BoxCollider>(Vec3(def.size.x, 3, def.size.y), Vec3(0, 1.5f, 0))
                ->SetTrigger(true);
        } else if (def.kind == StageSpot::Kind::Puddle) {
            // 1 m high and centred at 0.3 m, so it reaches from 0.2 m below the spot to 0.8 m
            // above and still meets the wheels on uneven ground.
            n->AddComponent<engine::BoxCollider>(Vec3(def.size.x, 1, def.size.y), Vec3(0, 0.3f, 0))
                ->SetTrigger(true);
            // The water lies on the ground as it slopes there; it is the stage's, so it sits below "Stage".
            if (!water) {
                // Dark and glossy: what it shows is mostly the sky it mirrors.
                water = Mats::Make({0.09f, 0.11f, 0.12f, 0.9f}, 0.97f, 0);
                water->reflectivity = 1;
                water->blend = engine::BlendMode::Alpha;
                water->depthWrite = false;
                water->name = "PuddleWater";
            }
            engine::Node* sheet = Child(stage, "PuddleWater");
            Vec3 up = terrain ? terrain->NormalAt(def.at) : engine::kUp;
            Vec3 at = def.at;
            if (terrain) at.y = terrain->HeightAt(def.at);
            // 5 cm out along the ground's normal, so that the sheet does not flicker against the
            // terrain.
            sheet->SetPosition(at + up * 0.05f);
            // Read from the right: the sheet is first turned by its yaw on the level and then
            // tipped onto the slope. The other way round, the yaw would swing the tilt away from
            // the ground.
            sheet->SetRotation(engine::FromToRotation(engine::kUp, up) *
                               engine::AngleAxis(def.yaw, engine::kUp));
            sheet->SetLocalScale({def.size.x, 0.01f, def.size.y});
            auto* r = sheet->AddComponent<StageProp>();
            r->mesh = engine::Mesh::Cylinder();
            r->material = water;
            r->cullDistance = 260;
            r->castShadows = engine::ShadowCasting::Off;
        }
    }
}

// The build, one piece per frame: look and route, terrain, props in batches, then the spots.
engine::SceneStep Steps(std::shared_ptr<const StageData> data) {
    // Held through a shared pointer, so copies of the step function go on from the same place. The
    // node pointers are weak because frames pass between steps: if a node has been destroyed, its
    // part of the build is skipped.
    struct State {
        int phase = 0;
        size_t nextProp = 0;
        engine::Weak<engine::Node> stage, props;
    };
    auto st = std::make_shared<State>();
    return [data = std::move(data), st](engine::Scene& s) -> float {
        const StageData& d = *data;
        size_t total = d.props.size();
        // Without props the share is 1, which avoids a division by zero.
        auto propShare = [&] { return total ? float(st->nextProp) / float(total) : 1.0f; };
        switch (st->phase) {
            // The Stage node and its Props child come first because the later phases hang their
            // pieces below them.
            case 0: {
                engine::Node* stage = s.CreateNode("Stage");
                st->stage = stage;
                st->props = Child(stage, "Props");
                BuildLook(s, d);
                BuildRoute(s, d);
                BuildAir(s, d);
                st->phase = 1;
                return 0.05f;
            }
            case 1:
                if (engine::Node* stage = st->stage.Get()) BuildTerrain(stage, d);
                st->phase = 2;
                return 0.3f;
            // Repeats until the props are done: 2,410 of them take nine calls, eight of 300 and
            // one of 10.
            case 2: {
                engine::Node* props = st->props.Get();
                size_t end = std::min(total, st->nextProp + PropsPerStep);
                // The counter moves on even when the Props node is gone, or the phase would never
                // end.
                for (; st->nextProp < end; ++st->nextProp)
                    if (props) BuildProp(props, d, d.props[st->nextProp]);
                if (st->nextProp >= total) st->phase = 3;
                // Props fill the bar from 0.3 to 0.95. After the first 300 of 2,410 it stands at
                // about 0.38.
                return 0.3f + 0.65f * propShare();
            }
            // The spots come last, since puddles ask the finished terrain for height and slope.
            // The cache is emptied only if it still holds this very data, so another stage read
            // meanwhile stays; this function's own pointer keeps the data alive until it goes too.
            default:
                if (engine::Node* stage = st->stage.Get()) BuildSpots(s, d, stage);
                // Built: the terrain, its colours and the props now live in the scene, so the file's
                // data would only hold them twice through the race (a few MB). The next load reads it again.
                if (Cache().data == data) Cache() = Cached{};
                return 1.0f;
        }
    };
}

}  // namespace

namespace StageFiles {

void Register(engine::Engine& e) {
    // The file is read and checked while the name is being looked up. A null answer therefore
    // covers a foreign name, a bad id and a damaged file alike, and a builder is handed out only
    // for data that passed.
    e.AddSceneSource([](std::string_view name) -> engine::SceneBuilder {
        if (!name.starts_with(ScenePrefix)) return nullptr;
        std::string_view id = name.substr(ScenePrefix.size());
        if (!ValidId(id)) return nullptr;
        std::shared_ptr<const StageData> data = Load(id);
        if (!data) return nullptr;
        // Each call starts a new set of steps with its own progress, while the parsed data is
        // shared and not copied.
        return [data] { return Steps(data); };
    });
}

// The id goes into the path as it stands; Register has passed it through ValidId before Load comes
// here.
std::string FileFor(std::string_view id) {
    return engine::Assets::Path("Stages/" + std::string(id), ".json");
}

std::string ResolveAsset(std::string_view relative, std::string* why) {
    // Refusing means an empty path. The reasons are worded to follow the field's name, so
    // ReadAsset can report: "heightMap" is empty.
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return std::string();
    };
    if (relative.empty()) return refuse("is empty");
    fs::path rel(relative);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory() || relative.front() == '/' ||
        relative.front() == '\\')
        return refuse("is an absolute path");
    // Compared part by part: "a/../b" is refused even though it would stay inside, while a file
    // called "..b" is not.
    for (const fs::path& part : rel)
        if (part == "..") return refuse("leads out of the assets folder");
    // Some platforms take a backslash or a colon as part of a name and others as a separator or
    // drive mark. Refusing both gives a stage file the same meaning on either.
    if (relative.find('\\') != std::string_view::npos || relative.find(':') != std::string_view::npos)
        return refuse("is not a plain relative path");
    // Links inside the folder must not lead out of it either.
    std::error_code ec;
    fs::path root = fs::weakly_canonical(fs::path(engine::Assets::Root()), ec);
    // The weak form follows links in the part of the path that exists and accepts a missing end,
    // so a missing file gets its own message from ReadAsset.
    fs::path full = fs::weakly_canonical(fs::path(engine::Assets::Root()) / rel, ec);
    if (ec) return refuse("cannot be resolved");
    auto r = root.lexically_normal().native(), f = full.lexically_normal().native();
    // A closing slash is cut off so that the test below can expect the separator right after the
    // root.
    if (!r.empty() && r.back() == '/') r.pop_back();
    // The separator must follow the root's text, or a root of /game/assets would also accept
    // /game/assets2/rock. A path equal to the root itself is refused as well.
    if (f.size() <= r.size() || f.compare(0, r.size(), r) != 0 || f[r.size()] != '/')
        return refuse("leads out of the assets folder");
    return full.string();
}

void ForgetCache() {
    // Builds under way are not disturbed, because they hold the data through their own pointers.
    Cache() = Cached{};
}

}  // namespace StageFiles

float StageProp::DrawDistance() const {
    // 0 means no limit, not hidden. The quality setting stretches or shortens a real distance: 260
    // m at a scale of 0.5 becomes 130 m.
    return cullDistance > 0 ? cullDistance * GetEngine().quality.DistanceScale() : 0;
}

void StageProp::Collect(const engine::CameraView& view, std::vector<engine::DrawItem>& out) {
    if (!mesh || !material || mesh->indices.empty()) return;
    bool shadow = true;
    if (float far = DrawDistance(); far > 0) {
        if (sizeMetres > 0) {
            // How many pixels one radian covers near the middle of the picture: 1080 lines at a
            // field of view of 60 degrees give about 935.
            const float pixelsPerRadian = float(view.pixelHeight) / (2 * std::tan(glm::radians(view.fieldOfView) * 0.5f));
            // The distance at which the longest side would cover just MinPixels, shortened by the
            // prop's own reach. It can only bring the limit nearer, not push it past the draw
            // distance.
            far = std::min(far, sizeMetres * pixelsPerRadian / MinPixels * reach);
        }
        engine::Bounds b = mesh->GetBounds().Transformed(GetNode().LocalToWorld());
        // Measured to the nearest point of the box and not to its centre, so a long prop stays
        // while one end is close. With the camera inside the box the distance is 0.
        Vec3 nearest = glm::clamp(view.position, b.min, b.max);
        Vec3 dv = nearest - view.position;
        float d2 = glm::dot(dv, dv);
        // Both sides are squared, which saves a root for a test made on each prop.
        if (d2 > far * far) return;
        // Scattered props cast only near the camera; landmarks (drawn at any distance) always do.
        shadow = d2 <= ShadowReach * ShadowReach;
    }
    // The base class may add nothing. Without this count the line below would then change another
    // object's item, or reach into an empty list.
    size_t before = out.size();
    MeshRenderer::Collect(view, out);  // the far copy beyond FarMetres
    // Joined with "and", so being near does not give a shadow to a prop whose own shadows are off.
    if (out.size() > before) out.back().castShadows = out.back().castShadows && shadow;
}
