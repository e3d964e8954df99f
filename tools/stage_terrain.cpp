// The ground: its height map (each theme's own landscape with the road cut in, the road's profile
// smoothed) and its colour map.
#include <algorithm>
#include <cmath>

#include "tools/stage_gen.h"

namespace stagegen {

namespace {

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

float SegDist(V2 p, V2 a, V2 b) {
    V2 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

}  // namespace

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
            // Grey dunes in two trains crossing, high enough to close the view off the road.
            return 4 + Dune(s, p, 15, 95, 2.2f) + Dune(s, p * 1.5f, 5, 70, 0.8f) + 3 * n1 + 0.8f * n2;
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
            // High ground outside the loop; inside, just past the corridor's shoulder, the cliff drops
            // away, its lip wandering nearer and further, so the road runs along the mesa's edge.
            float plateau =
                !inside ? 1.0f : 1 - Smooth(w + 9, w + 17, d - 7 * Fbm(p.x / 80, p.y / 80, k + 71));
            if (inside && d > 1e8f) plateau = 0;
            return 4 + 2 * n1 + (86 + 3 * n2) * plateau;
        }
        case Theme::Pass: {
            // Rocky hills rise a few metres past the corridor on both sides, so the road threads
            // between them; rounded, since broken crests cost the ground many triangles.
            float hills = Smooth(w + 4, w + 45, d) * (0.6f + 0.5f * Fbm(p.x / 130, p.y / 130, k + 85, 3));
            return 14 + 30 * Ridged(p.x / 220, p.y / 220, k + 81) + 12 * n1 +
                   3 * Ridged(p.x / 90, p.y / 90, k + 83) + 34 * hills;
        }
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

// ---------------------------------------------------------------- the ground's colours

void BuildColours(Stage& s) {
    const Grid& g = s.grid;
    const Palette& pal = s.st.palette;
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
            V3 c = Mix(pal.ground, pal.groundAlt, 0.5f + 0.9f * n1);
            c *= 0.94f + 0.1f * n2;
            float rock = Smooth(pal.rockSlope + 0.08f, pal.rockSlope - 0.08f, nrm.y);
            switch (s.st.theme) {
                case Theme::Canyon:
                case Theme::Mesa:
                case Theme::Monuments: {
                    // Strata: bands by height, wavering a little.
                    float band = std::sin((h + 3 * n1) * 0.55f) * 0.5f + 0.5f;
                    V3 strata = Mix(pal.rock, V3(0.82f, 0.56f, 0.36f), band * 0.7f);
                    if (s.st.theme == Theme::Mesa) {
                        strata = Mix(pal.rock, V3(0.92f, 0.72f, 0.5f), band * 0.6f);
                        // The desert floor below the cliff is paler sand, so the drop reads from above.
                        c = Mix(c, V3(0.92f, 0.7f, 0.46f) * (0.94f + 0.1f * n2), Smooth(40, 20, h));
                    }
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
                    // Damp patches where the last water stood, darkest beside the road.
                    float damp = Smooth(0.05f, 0.35f, Fbm(p.x / 16, p.y / 16, k + 123, 3)) * bed;
                    c = Mix(c, V3(0.36f, 0.3f, 0.22f), damp * 0.8f);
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
                if (s.st.theme == Theme::River) {
                    // The riverbed's road is damp in long patches, darker where water stood.
                    float damp = Smooth(-0.1f, 0.2f, Fbm(p.x / 22, p.y / 22, k + 125, 3));
                    c = Mix(c, V3(0.3f, 0.25f, 0.19f), damp * 0.85f * road);
                }
            }
            // Colours above are as they look in full sun: the lit shader adds sun and sky on top.
            c = glm::clamp(c * 0.8f, V3(0), V3(1));
            size_t at = (size_t(jz) * ColorRes + size_t(ix)) * 3;
            s.colour[at] = uint8_t(std::lround(c.x * 255));
            s.colour[at + 1] = uint8_t(std::lround(c.y * 255));
            s.colour[at + 2] = uint8_t(std::lround(c.z * 255));
        }
}

}  // namespace stagegen
