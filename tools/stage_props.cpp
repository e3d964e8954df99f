// What stands on the ground: each theme's props placed clear of the road, and the spots on the road
// (jumps, pickups, puddles).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/stage_gen.h"

namespace stagegen {

namespace {

// Kinds are unique by name: when the name is already there, k is dropped, mesh and all, and the
// first one's index returned. Two different meshes therefore need two names. Callers keep the
// index, which stays valid when a later push_back moves the vector's storage.
int AddKind(Stage& s, PropKind k) {
    for (size_t i = 0; i < s.kinds.size(); ++i)
        if (s.kinds[i].name == k.name) return int(i);
    s.kinds.push_back(std::move(k));
    return int(s.kinds.size()) - 1;
}

// Places one prop when its footprint keeps clear of the corridor, the start gate and other props.
bool Place(Stage& s, int kind, V2 at, float yaw, float scale, float clearance = 1.5f, bool anywhere = false,
           V3 scale3 = V3(0)) {
    // Every test below returns before anything is written, so a refused prop leaves the stage as
    // it was and the caller may simply try another spot.
    const PropKind& k = s.kinds[size_t(kind)];
    // A scale3 of all zeros means "not given" and the uniform scale counts. PlaceNear relies on
    // this the other way round: it passes scale 0 together with a full vector.
    V3 sc = scale3 == V3(0) ? V3(scale) : scale3;
    // The footprint is a circle sized by the larger horizontal scale, so it holds whatever the
    // yaw.
    float r = k.radius * std::max(sc.x, sc.z);
    float half = s.grid.size * 0.5f - 4;
    if (std::abs(at.x) > half - r * 0.3f || std::abs(at.y) > half - r * 0.3f) return false;
    float d = s.Dist(at);
    // The limit is wallOffset + r + clearance, widened here by one grid cell. With wallOffset 8, r
    // 2, clearance 1.5 and a 4 m cell the limit is 11.5, and a Dist below 15.5 is refused
    // outright.
    if (d < s.st.wallOffset + r + clearance + s.grid.cell) return false;
    // From there to 40 m past the limit ExactDist has the last word, in that example for a Dist
    // from 15.5 up to 51.5. Farther out Dist alone decides, which spares the second query for most
    // of a large map.
    if (d < s.st.wallOffset + r + clearance + 40 && s.ExactDist(at) < s.st.wallOffset + r + clearance)
        return false;
    // The start gate's feet stand just outside the corridor at the start line.
    V2 gate = s.P(StartIndex);
    // Both feet are treated as circles of 6 m, 3 m outside the wall offset to the left and right
    // of the start point.
    for (float side : {-1.0f, 1.0f})
        if (glm::length(at - (gate + s.Right(StartIndex) * side * (s.st.wallOffset + 3))) < r + 6)
            return false;
    // Footprints may overlap a little: centres need only 0.8 of the summed radii, so props of
    // radius 2 and 3 may stand 4 m apart. With anywhere set this test alone is skipped; road,
    // gate, edge and water still count.
    if (!anywhere)
        for (const auto& p : s.placed)
            if (glm::length(p.at - at) < (p.r + r) * 0.8f) return false;
    float h = s.grid.Sample(at.x, at.y);
    // A water level of -1e8 or lower stands for a stage without water. Otherwise the ground at the
    // centre must lie at least 0.4 m above the surface, so nothing is planted in the shallows.
    if (s.water > -1e8f && h < s.water + 0.4f && k.name != "Water") return false;
    // Sunk a little so no edge floats on a slope.
    float lowest = h;
    // The two bits of c pick the signs of the four corners: c = 1 gives (+r, -r), c = 2 gives (-r,
    // +r), each shortened to 0.6. The lowest of these and the centre sets the prop's height.
    for (int c = 0; c < 4; ++c) {
        V2 o = at + V2((c & 1) ? r : -r, (c & 2) ? r : -r) * 0.6f;
        lowest = std::min(lowest, s.grid.Sample(o.x, o.y));
    }
    // From here on the prop blocks its neighbours. Things pushed straight into s.props, such as
    // water sheets and lava, get no entry here and so block nothing.
    s.placed.push_back({at, r});
    // V2's y is the world's z, hence the order x, height, z. The sinking grows with the vertical
    // scale: 0.1 m at scale 1, 0.2 m at scale 2.
    json p = {{"mesh", k.name},
              {"material", k.material},
              {"at", {Round(at.x, 0.01f), Round(lowest - 0.1f * sc.y, 0.01f), Round(at.y, 0.01f)}}};
    // Values equal to the default are left out to keep the stage file short: no yaw means 0 and no
    // scale means 1. A uniform scale is written as one number, an uneven one as three.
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
    // Ring 0 is the wanted spot itself, tried once. Rings 1 to 15 try 12 directions each, 18 m
    // farther out per ring, so the search gives up after 181 tries and 270 m. Because rings run
    // outwards, the first success lies on the nearest ring with room.
    for (int ring = 0; ring < 16; ++ring)
        for (int dir = 0; dir < (ring ? 12 : 1); ++dir) {
            float a = 2 * Pi * dir / 12;
            V2 at = want + V2(std::cos(a), std::sin(a)) * (ring * 18.0f);
            if (Place(s, kind, at, yaw, 0, clearance, false, scale)) return true;
        }
    // Running out of room is reported but does not stop the build. The calls in BuildProps ignore
    // the result, so the stage is then written without that landmark.
    std::fprintf(stderr, "make_stages: %s: no room for %s\n", std::string(s.st.id).c_str(),
                 s.kinds[size_t(kind)].name.c_str());
    return false;
}

// Scatters count props of a kind: near the road (within `band` m of the corridor's edge) or anywhere.
void Scatter(Stage& s, int kind, int count, float band, float smin, float smax,
             std::function<bool(V2)> ok = nullptr) {
    // This is the stage's shared generator. Each draw moves it on, so changing a count, a band or
    // the order of calls changes where all later props land.
    Rng& rng = s.rng;
    int placed = 0;
    // Twelve tries per wanted prop bound the loop where little ground is free: 260 shrubs get at
    // most 3120. When they run out, fewer props stand and nothing is reported.
    for (int attempt = 0; attempt < count * 12 && placed < count; ++attempt) {
        V2 at;
        if (band > 0) {
            int i = rng.I(s.N());
            float side = rng.U() < 0.5f ? -1.0f : 1.0f;
            // The product of two uniform draws leans towards the road: with a band of 60 the
            // average is about 15 m, though offsets run out to nearly 60. Large props drawn close
            // in are then refused by Place, which uses up a try.
            float off = s.st.wallOffset + 3 + band * rng.U() * rng.U();
            // The shift of up to 2 m along the road keeps props from lining up at the route's
            // points.
            at = s.P(i) + s.Right(i) * (side * off) + s.T(i) * rng.R(-2, 2);
        } else {
            float h = s.grid.size * 0.5f - 10;
            // A braced list is evaluated left to right, so x is drawn before z with any compiler.
            at = {rng.R(-h, h), rng.R(-h, h)};
        }
        // The filter runs before scale and yaw are drawn, so a spot it turns down uses fewer draws
        // than one that Place refuses.
        if (ok && !ok(at)) continue;
        // Drawn in its own statement because the order in which call arguments are evaluated is
        // not fixed. Two draws inside the Place call could swap from one compiler to another and
        // give a different stage.
        float sc = rng.R(smin, smax);
        if (Place(s, kind, at, rng.R(0, 360), sc)) ++placed;
    }
}

// A spot on the road beside point i (lateral offset in m to the right).
void Spot(Stage& s, const char* kind, int i, float lateral, V2 size, const char* pickup = nullptr) {
    // Nothing is checked here: BuildSpots must have made sure that the point is free before it
    // calls.
    V2 at = s.P(i) + s.Right(i) * lateral;
    V2 t = s.T(i);
    // The yaw follows the road, 0 degrees heading along +z and 90 along +x, because atan2 is given
    // x first.
    json j = {{"kind", kind},
              {"at", {Round(at.x, 0.01f), Round(s.grid.Sample(at.x, at.y), 0.01f), Round(at.y, 0.01f)}},
              {"yaw", Round(std::atan2(t.x, t.y) * 180 / Pi, 0.1f)}};
    // 4 by 4 is the default size and is not written, which is why jumps carry no size.
    if (size != V2(4, 4)) j["size"] = {Round(size.x, 0.1f), Round(size.y, 0.1f)};
    if (pickup) j["pickup"] = pickup;
    s.spots.push_back(j);
}

// The glowing cracks as ribbons lying on the ground, in tiles so the far ones are left out.
void LavaRibbons(Stage& s) {
    const int Tiles = 4;
    std::vector<MeshB> tiles(size_t(Tiles * Tiles));
    // A generator of its own, derived from the seed, so the number of cracks does not shift the
    // draws that place the props.
    Rng rng(s.seed ^ 0x1AFAu);
    for (const auto& line : s.cracks) {
        // Each crack must hold at least one point, as the middle one is read without a check.
        V2 mid = line[line.size() / 2];
        // A whole ribbon goes into the tile of its middle point, even where it runs over into the
        // next. On a grid of 2000 m starting at -1000, x = 300 gives 2.6 and so column 2. The
        // clamp catches points on or beyond the edge.
        int tx = std::clamp(int((mid.x - s.grid.origin.x) / s.grid.size * Tiles), 0, Tiles - 1);
        int tz = std::clamp(int((mid.y - s.grid.origin.y) / s.grid.size * Tiles), 0, Tiles - 1);
        MeshB& m = tiles[size_t(tz * Tiles + tx)];
        // Measured from the centre line to either side, so a ribbon is up to 2.6 m across at its
        // start.
        float width = rng.R(0.5f, 1.3f);
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            V2 a = line[i], b = line[i + 1];
            V2 d = glm::normalize(b - a), side{-d.y, d.x};
            // The ribbon tapers linearly: with 10 points it begins at full width and ends at a
            // tenth. wb of one piece equals wa of the next, so the widths agree at the joints.
            float wa = width * (1 - float(i) / line.size()), wb = width * (1 - float(i + 1) / line.size());
            // Raised 0.2 m above the sampled ground so the ribbon does not flicker against the
            // surface it follows.
            auto lift = [&](V2 p) { return V3(p.x, s.grid.Sample(p.x, p.y) + 0.2f, p.y); };
            V3 pa0 = lift(a + side * wa), pa1 = lift(a - side * wa), pb0 = lift(b + side * wb),
               pb1 = lift(b - side * wb);
            V3 below = (pa0 + pb1) * 0.5f - V3(0, 5, 0);
            m.Quad(pa0, pb0, pb1, pa1, C(1, 0.42f, 0.08f), below);
        }
    }
    for (int t = 0; t < Tiles * Tiles; ++t) {
        if (tiles[size_t(t)].pos.empty()) continue;
        // The tile number makes each name unique; with a shared name AddKind would keep only the
        // first tile's mesh.
        PropKind k{"LavaTile" + std::to_string(t)};
        k.mesh = tiles[size_t(t)];
        k.material = "Lava";
        k.collider = PropKind::Col::None;
        k.cull = 520;
        k.shadows = false;
        k = Finish(k);
        int idx = AddKind(s, k);
        // The vertices are already in world coordinates, so the prop stands at the origin without
        // yaw or scale.
        s.props.push_back({{"mesh", s.kinds[size_t(idx)].name}, {"material", "Lava"}, {"at", {0, 0, 0}}});
    }
}

}  // namespace

void BuildProps(Stage& s) {
    // Two generators keep shape and placement apart: meshRng feeds the mesh builders and s.rng the
    // spots, so a change in how a rock is modelled leaves the layout alone. In each theme the
    // order of calls is part of the result, since a prop placed earlier takes ground from those
    // after it. Landmarks therefore come before the scatter.
    Rng& rng = s.rng;
    Rng meshRng(s.seed ^ 0x77u);
    const float w = s.st.wallOffset;
    // Makes a filter for Scatter that accepts spots more than m metres beyond the wall offset. m
    // is captured by value because the filter outlives the call that made it.
    auto far = [&](float m) { return [&s, m](V2 p) { return s.Dist(p) > s.st.wallOffset + m; }; };
    switch (s.st.theme) {
        case Theme::Dunes: {
            int shrub = AddKind(s, Shrub("DryBush", {0.56f, 0.5f, 0.3f}, meshRng));
            int rock = AddKind(s, Rock("SandRock", {0.72f, 0.56f, 0.4f}, meshRng));
            Scatter(s, shrub, 260, 60, 0.6f, 1.4f);
            Scatter(s, rock, 90, 80, 0.8f, 2.6f);
            // A band of 0 spreads these over the whole map instead of along the road.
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
            // Set through the stored kind, as AddKind took its own copy of the tower.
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
            // One mesh serves all three pyramids at scales 200, 150 and 110. The largest goes
            // first and gets the best chance of its wanted spot; the others must then keep clear
            // of it.
            PlaceNear(s, pyr, s.feature, 10, V3(200));
            PlaceNear(s, pyr, s.feature - t * 190.0f + left * 120.0f, 10, V3(150));
            PlaceNear(s, pyr, s.feature + t * 170.0f + left * 150.0f, 10, V3(110));
            float yaw = std::atan2(s.Right(StartIndex).x, s.Right(StartIndex).y) * 180 / Pi;
            PlaceNear(s, sphinx, FromStart(s, 170, -95), yaw, V3(1.4f), 4);
            // Place rather than PlaceNear: an obelisk that does not fit is left out instead of
            // moved, so the pair is never pulled askew.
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
                // Ten tries, odd ones buttes and even ones spires, each made once only, so fewer
                // than ten may stand. The distance is measured from the map's centre.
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
            // Pushed directly, since a sheet as wide as the map would fail Place's edge and road
            // tests. The water level went into the mesh, so the height here is 0.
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
                    // The clearance is cut to 0.5 because the poles stand only 6 m beyond the wall
                    // offset, and Place asks for their radius, the clearance and a grid cell
                    // within that.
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
            // A wall of trunks close on both sides of the path, thinning into the wood behind.
            Scatter(s, pine, 1300, 22, 0.9f, 1.6f);
            Scatter(s, pine, 400, 140, 0.8f, 1.5f);
            Scatter(s, pine, 200, 0, 0.9f, 1.5f);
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
            // The temple goes first so that the columns and rubble that follow make way for it.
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
            // The highest of 16 ground samples on a 40 m circle round the crater's centre, never
            // less than 0.
            float top = 0;
            for (int a = 0; a < 16; ++a) {
                V2 rim = s.feature + V2(std::cos(a * Pi / 8), std::sin(a * Pi / 8)) * 40.0f;
                top = std::max(top, s.grid.Sample(rim.x, rim.y));
            }
            float floor = s.grid.Sample(s.feature.x, s.feature.y);
            // The lava stands 6 m above the crater floor but at least 2 m below the highest rim
            // sample: with the floor at 50, a rim of 70 gives 56 and a rim of 54 gives 52.
            V3 c{s.feature.x, std::min(floor + 6, top - 2), s.feature.y};
            for (int a = 0; a < 16; ++a) {
                // The lake is a fan of 16 triangles reaching 48 m, 8 m beyond the circle on which
                // the rim was sampled.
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
                // From just inside the pond's radius to twice that. Spots in the water are refused
                // by Place and not tried again, so fewer than 160 palms come of this loop.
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
            // Pines are kept outside the loop; the broad trees and rocks below may stand on either
            // side.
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
            // Buttes stand on the desert floor below the cliff, the tallest rising above the mesa top.
            for (int i = 0; i < 120; ++i) {
                float h = s.grid.size * 0.5f - 60;
                V2 at{rng.R(-h, h), rng.R(-h, h)};
                // Only ground inside the loop and at least 60 m beyond the wall offset will do.
                // Skipped spots draw no scale or yaw.
                if (!s.Inside(at) || s.Dist(at) < w + 60) continue;
                V3 sc{rng.R(0.6f, 1.3f), rng.R(0.8f, 1.6f), rng.R(0.6f, 1.3f)};
                // Width and depth are made equal. The third draw above is still taken, so removing
                // it would shift every later prop of the stage.
                sc.z = sc.x;
                Place(s, butte, at, rng.R(0, 360), 0, 20, false, sc);
            }
            // Broken rocks along the cliff's lip on the inside of the loop.
            for (int i = 0; i < s.N(); i += 5) {
                // Drawn once per point, before the sides are tested, so the sequence does not
                // depend on which side lies inside the loop.
                const float out = rng.R(9, 13), scale = rng.R(1.2f, 2.6f), yaw = rng.R(0, 360);
                for (float side : {-1.0f, 1.0f}) {
                    V2 at = s.P(i) + s.Right(i) * (side * (w + out));
                    if (s.Inside(at)) Place(s, rock, at, yaw, scale);
                }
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
            Scatter(s, rock, 220, 14, 0.8f, 3.5f);
            Scatter(s, rock, 160, 90, 1.5f, 5);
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
            // The filter turns down most draws, as the band favours the road's edge: only about
            // three in ten offsets reach past 36 m. The twelve tries per tree make up for that.
            Scatter(s, tree, 120, 100, 0.8f, 1.3f, far(36));
            break;
        }
    }
}

void BuildSpots(Stage& s) {
    const float w = s.st.wallOffset;
    int n = s.N();
    // Separate from s.rng, so changes to the props leave the jumps, pickups and puddles where they
    // were.
    Rng rng(s.seed ^ 0x5907u);
    // Away from the start straight, where the grid stands.
    auto free = [&](int i) { return i > StartIndex + 24 && i < n - GridBack - 20; };
    std::vector<int> taken;
    // Gaps are counted in route points against all kinds of spot taken so far. The difference does
    // not wrap round the loop; the stretch that free keeps empty lies between the last points and
    // the first.
    auto apart = [&](int i, int gap) {
        for (int t : taken)
            if (std::abs(t - i) < gap) return false;
        return true;
    };
    // Jumps first: a crest in the road leads up to each.
    for (int i : JumpIndices(s))
        if (free(i)) {
            // Jumps are not tested against each other, only recorded, so pickups and puddles give
            // way to them.
            taken.push_back(i);
            Spot(s, "jump", i, 0, {4, 4});
        }
    // Open desert is for flat-out driving: more signs, and every one a boost. Elsewhere every third
    // sign slows a car down, a hazard to steer round.
    const Theme th = s.st.theme;
    const bool desert = th == Theme::Dunes || th == Theme::GreatDunes || th == Theme::Salt ||
                        th == Theme::Pyramids || th == Theme::Dusk || th == Theme::Ash;
    int pickups = desert ? 10 : 8;
    for (int k = 0; k < pickups; ++k) {
        // Splits the lap into even slots with a shift of up to 11 points. With n = 1000 and 10
        // pickups the slots start 87 points apart, at StartIndex + 40, + 127, + 214 and so on. The
        // route needs more than 130 points for the slots to run forward.
        int i = StartIndex + 40 + (n - 130) * k / pickups + rng.I(12);
        // A slot that is taken is dropped, not moved, so a stage may have fewer pickups than
        // slots.
        if (!free(i) || !apart(i, 20)) continue;
        taken.push_back(i);
        // Goes by the slot's number, not by how many were placed: of eight slots, 2 and 5 slow the
        // car, whether or not others were dropped.
        bool slow = !desert && k % 3 == 2;
        Spot(s, "pickup", i, rng.R(-0.35f, 0.35f) * w, {3, 3}, slow ? "slow" : "boost");
    }
    int puddles = s.st.puddles;
    for (int k = 0; k < puddles * 4 && puddles > 0; ++k) {
        int i = StartIndex + 26 + rng.I(n - GridBack - 60);
        // The stage's own puddleGap applies here, to jumps and pickups as well as other puddles. A
        // wide gap can leave the stage with fewer puddles than it asks for.
        if (!free(i) || !apart(i, s.st.puddleGap)) continue;
        taken.push_back(i);
        const V2 size{rng.R(5, 10), rng.R(6, 13)};  // before the offset: see SequencedDraws
        Spot(s, "puddle", i, rng.R(-0.5f, 0.5f) * w, size);
        if (--puddles == 0) break;
    }
}

}  // namespace stagegen
