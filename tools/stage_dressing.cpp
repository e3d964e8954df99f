// The small things along the road's edges (stones, grass tufts, shrubs, reeds, ice chunks) that make
// the ground read as a place from the driver's seat. They are tiny meshes shared by thousands of props,
// so the renderer draws each kind in a few instanced calls, and they are left out a short way off.
// None has a collider: the ones that stand on the corridor's verges are driven through like grass.
#include <algorithm>
#include <cmath>

#include "tools/stage_gen.h"

namespace stagegen {

namespace {

// Past this a dressing prop covers a few pixels; its draw distance at the highest quality.
constexpr float DressCull = 75;

PropKind Small(PropKind k) {
    k.collider = PropKind::Col::None;
    k.cull = DressCull;
    k.shadows = false;
    return Finish(k);
}

// A tuft of blades: each a thin wedge with two faces, so it shows from both sides.
PropKind Tuft(std::string name, V3 colour, V3 tip, float height, int blades, Rng& rng) {
    PropKind k{std::move(name)};
    for (int b = 0; b < blades; ++b) {
        float a = 2 * Pi * (b + rng.U() * 0.6f) / blades;
        V3 dir{std::cos(a), 0, std::sin(a)}, side{-dir.z, 0, dir.x};
        V3 base = dir * rng.R(0.02f, 0.12f);
        float h = height * rng.R(0.6f, 1.0f);
        V3 top = base + dir * (h * rng.R(0.25f, 0.5f)) + V3(0, h, 0);
        V3 l = base - side * 0.06f - V3(0, 0.05f, 0), r = base + side * 0.06f - V3(0, 0.05f, 0);
        V4 c = C(Mix(colour, tip, rng.U() * 0.5f));
        k.mesh.Tri(l, r, top, c, base + dir);
        k.mesh.Tri(l, r, top, c * V4(0.85f, 0.85f, 0.85f, 1), base - dir);
    }
    return Small(k);
}

PropKind Stone(std::string name, V3 colour, Rng& rng, float flat) {
    PropKind k{std::move(name)};
    k.mesh.Blob({0, 0.3f * flat, 0}, {0.5f, 0.5f * flat, 0.42f}, false, C(colour), rng, 0.3f, -0.2f);
    return Small(k);
}

PropKind Bush(std::string name, V3 colour, Rng& rng) {
    PropKind k{std::move(name)};
    k.mesh.Blob({0, 0.25f, 0}, {0.6f, 0.45f, 0.6f}, false, C(colour), rng, 0.3f, -0.3f);
    return Small(k);
}

// A round barrel cactus, a few ribs.
PropKind Barrel(V3 colour) {
    PropKind k{"BarrelCactus"};
    k.mesh.Frustum({0, -0.1f, 0}, 0.28f, 0.2f, 0.55f, 6, C(colour), C(colour * 1.15f));
    return Small(k);
}

// A shard of ice standing proud of the snow.
PropKind IceChunk(Rng& rng) {
    PropKind k{"IceChunk"};
    k.material = "Ice";
    k.mesh.Blob({0, 0.35f, 0}, {0.45f, 0.55f, 0.35f}, false, C(0.78f, 0.9f, 1.0f), rng, 0.35f, -0.3f);
    return Small(k);
}

// A lying sheet of rain water in the riverbed, a darker wet rim round it.
PropKind Pool(Rng& rng) {
    PropKind k{"Pool"};
    k.material = "Water";
    const int Sides = 9;
    float r[Sides];
    for (float& v : r) v = rng.R(0.75f, 1.2f);
    V3 c{0, 0.12f, 0};
    for (int i = 0; i < Sides; ++i) {
        float a0 = 2 * Pi * i / Sides, a1 = 2 * Pi * (i + 1) / Sides;
        float r0 = r[i], r1 = r[(i + 1) % Sides];
        V3 e0{std::cos(a0) * r0 * 1.6f, 0.12f, std::sin(a0) * r0};
        V3 e1{std::cos(a1) * r1 * 1.6f, 0.12f, std::sin(a1) * r1};
        k.mesh.Tri(c, e0, e1, C(0.2f, 0.3f, 0.34f), c - V3(0, 1, 0));
    }
    return Small(k);
}

struct Dress {
    int kind;
    int count;
    float from, to;  // metres past the corridor's edge (negative: on the verge inside it)
    float smin, smax;
};

// Scatters one kind in a band along the road: `from` and `to` are metres from the corridor's edge
// (negative: on the verge inside it), denser towards `from`.
void Lay(Stage& s, Rng& rng, const Dress& d) {
    const PropKind& k = s.kinds[size_t(d.kind)];
    float half = s.grid.size * 0.5f - 6;
    const float w = s.st.wallOffset;
    for (int n = 0; n < d.count; ++n) {
        int i = rng.I(s.N());
        const float side = rng.U() < 0.5f ? -1.0f : 1.0f;
        const float t = rng.U();
        const float along = rng.R(-2, 2);
        const float scale = rng.R(d.smin, d.smax);
        const float yaw = rng.R(0, 360);
        float off = w + d.from + (d.to - d.from) * t * t;
        V2 at = s.P(i) + s.Right(i) * (side * off) + s.T(i) * along;
        if (std::abs(at.x) > half || std::abs(at.y) > half) continue;
        // The road itself stays clear, and so does the grid round the start.
        float dist = s.Dist(at);
        if (dist < w - 4 || (dist < w + 2 && s.ExactDist(at) < w - 4)) continue;
        int ahead = ((i - StartIndex) % s.N() + s.N()) % s.N();
        if (dist < w + 1 && (ahead < 40 || ahead > s.N() - GridBack - 10)) continue;
        float h = s.grid.Sample(at.x, at.y);
        if (s.water > -1e8f && h < s.water + 0.3f) continue;
        if (s.st.theme == Theme::Volcano && s.Dist(at) > w + 8) {
            bool onLava = false;
            for (const auto& line : s.cracks)
                for (V2 q : line)
                    if (glm::length(q - at) < 2.5f) onLava = true;
            if (onLava) continue;
        }
        V3 nrm = s.grid.Normal(at.x, at.y);
        if (nrm.y < 0.75f) continue;  // not on cliffs
        json p = {{"mesh", k.name},
                  {"material", k.material},
                  {"at", {Round(at.x, 0.01f), Round(h - 0.04f * scale, 0.01f), Round(at.y, 0.01f)}},
                  {"yaw", Round(yaw, 1.0f)}};
        if (scale != 1) p["scale"] = Round(scale, 0.01f);
        s.props.push_back(p);
    }
}

int Add(Stage& s, PropKind k) {
    for (size_t i = 0; i < s.kinds.size(); ++i)
        if (s.kinds[i].name == k.name) return int(i);
    s.kinds.push_back(std::move(k));
    return int(s.kinds.size()) - 1;
}

}  // namespace

void BuildDressing(Stage& s) {
    Rng rng(s.seed ^ 0xD2E55u);
    Rng mesh(s.seed ^ 0xD2E56u);
    const Palette& pal = s.st.palette;
    std::vector<Dress> lay;
    auto stones = [&](V3 colour, int count, float flat = 0.6f) {
        lay.push_back({Add(s, Stone("Pebble", colour, mesh, flat)), count * 3 / 2, -3, 14, 0.35f, 1.2f});
    };
    auto tufts = [&](V3 colour, V3 tip, int count, float height = 0.45f) {
        lay.push_back({Add(s, Tuft("GrassTuft", colour, tip, height, 5, mesh)), count * 3 / 2, -3, 12, 0.9f, 1.8f});
    };
    auto bushes = [&](V3 colour, int count) {
        lay.push_back({Add(s, Bush("SmallBush", colour, mesh)), count * 3 / 2, 0, 16, 0.7f, 1.6f});
    };
    const V3 dry{0.62f, 0.56f, 0.34f}, dryTip{0.8f, 0.72f, 0.46f};
    switch (s.st.theme) {
        case Theme::Dunes:
        case Theme::GreatDunes:
        case Theme::Pyramids:
            stones(pal.rock * 1.05f, 900);
            tufts(dry, dryTip, 900, 0.5f);
            bushes({0.5f, 0.46f, 0.28f}, 300);
            break;
        case Theme::Dusk:
            stones(pal.rock, 900);
            tufts(dry * 0.9f, dryTip, 800, 0.5f);
            lay.push_back({Add(s, Barrel({0.3f, 0.42f, 0.22f})), 400, 1, 16, 0.7f, 1.3f});
            break;
        case Theme::Canyon:
        case Theme::Monuments:
        case Theme::Mesa:
            stones(pal.rock, 1200);
            tufts({0.5f, 0.48f, 0.3f}, {0.7f, 0.64f, 0.42f}, 700, 0.45f);
            bushes({0.44f, 0.48f, 0.32f}, 400);
            lay.push_back({Add(s, Barrel({0.3f, 0.42f, 0.22f})), 300, 1, 16, 0.7f, 1.3f});
            break;
        case Theme::Coast:
        case Theme::Oasis:
            stones(pal.rock, 700);
            tufts({0.42f, 0.5f, 0.26f}, {0.66f, 0.66f, 0.4f}, 1000, 0.6f);
            bushes({0.3f, 0.44f, 0.18f}, 300);
            break;
        case Theme::Salt:
            stones({0.8f, 0.79f, 0.76f}, 1200, 0.4f);
            break;
        case Theme::Forest:
        case Theme::Lake:
        case Theme::Valley:
            tufts({0.22f, 0.4f, 0.14f}, {0.44f, 0.56f, 0.22f}, 1800, 0.5f);
            stones(pal.rock, 700);
            bushes({0.2f, 0.36f, 0.14f}, 600);
            break;
        case Theme::Ruins:
            stones(V3(0.84f, 0.78f, 0.66f) * 0.9f, 1200);
            tufts(dry, dryTip, 900, 0.45f);
            break;
        case Theme::Summit:
        case Theme::Glacier:
            lay.push_back({Add(s, IceChunk(mesh)), 1100, -2, 14, 0.4f, 1.3f});
            stones(pal.rock, 700);
            break;
        case Theme::Volcano:
            stones({0.12f, 0.11f, 0.11f}, 1600, 0.8f);
            tufts({0.22f, 0.2f, 0.16f}, {0.3f, 0.26f, 0.2f}, 300, 0.35f);
            break;
        case Theme::Ash:
            stones({0.3f, 0.3f, 0.31f}, 1400, 0.7f);
            tufts({0.36f, 0.35f, 0.33f}, {0.5f, 0.49f, 0.46f}, 500, 0.4f);
            break;
        case Theme::Pass:
            stones(pal.rock * 0.95f, 1100, 0.8f);
            tufts({0.36f, 0.4f, 0.24f}, {0.56f, 0.58f, 0.36f}, 600, 0.4f);
            break;
        case Theme::River:
            stones({0.6f, 0.58f, 0.54f}, 1500, 0.5f);
            lay.push_back(
                {Add(s, Tuft("Reed", {0.4f, 0.48f, 0.22f}, {0.7f, 0.66f, 0.38f}, 1.4f, 7, mesh)), 900, -2, 14,
                 0.7f, 1.4f});
            lay.push_back({Add(s, Pool(mesh)), 900, -3, 10, 1.5f, 3.5f});
            break;
    }
    for (const Dress& d : lay)
        if (d.count > 0) Lay(s, rng, d);
}

}  // namespace stagegen
