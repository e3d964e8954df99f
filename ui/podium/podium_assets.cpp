// The podium's generated assets: spectators from a handful of coloured boxes, the crowd's cheer
// synthesised from noise, voices and claps, and the label shader.
#include "ui/podium/podium_assets.h"

#include <algorithm>
#include <cmath>

#include "common/mats.h"
#include "engine/core/color.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_system.h"

using engine::Color;
using engine::Vec3;

namespace {

constexpr float TwoPi = 6.28318530718f;

enum Faces : unsigned { All = 0, NoBottom = 1, NoTop = 2 };

// Appends a box of that size centred at c, in one colour, copied from the shared cube, leaving out
// faces that another box covers (a crowd is hundreds of these, so every hidden face counts).
void AddBox(engine::Mesh& m, Vec3 c, Vec3 size, Color col, unsigned skip = NoBottom) {
    const engine::Mesh& cube = *engine::Mesh::Cube();
    auto base = uint32_t(m.positions.size());
    for (size_t i = 0; i < cube.positions.size(); ++i) {
        m.positions.push_back(c + cube.positions[i] * size);
        m.normals.push_back(cube.normals[i]);
        m.uvs.push_back({0, 0});
        m.colors.push_back({col.r, col.g, col.b, 1});
    }
    for (size_t t = 0; t + 2 < cube.indices.size(); t += 3) {
        Vec3 n = cube.normals[cube.indices[t]];
        if (((skip & NoBottom) && n.y < -0.5f) || ((skip & NoTop) && n.y > 0.5f)) continue;
        for (size_t k = 0; k < 3; ++k) m.indices.push_back(base + cube.indices[t + k]);
    }
}

struct Look {
    Color shirt, legs, skin;
    bool armsUp;
};

// Shirts in the colours a rally crowd wears, some with both arms up.
constexpr Look Looks[] = {
    {{0.85f, 0.16f, 0.12f, 1}, {0.14f, 0.16f, 0.26f, 1}, {0.86f, 0.66f, 0.5f, 1}, true},
    {{0.16f, 0.36f, 0.8f, 1}, {0.2f, 0.2f, 0.22f, 1}, {0.62f, 0.44f, 0.3f, 1}, false},
    {{0.95f, 0.8f, 0.16f, 1}, {0.12f, 0.13f, 0.2f, 1}, {0.78f, 0.58f, 0.42f, 1}, false},
    {{0.2f, 0.62f, 0.3f, 1}, {0.34f, 0.28f, 0.2f, 1}, {0.9f, 0.72f, 0.58f, 1}, true},
    {{0.92f, 0.92f, 0.9f, 1}, {0.16f, 0.2f, 0.34f, 1}, {0.45f, 0.31f, 0.22f, 1}, false},
    {{0.95f, 0.5f, 0.1f, 1}, {0.1f, 0.1f, 0.12f, 1}, {0.84f, 0.64f, 0.48f, 1}, true},
    {{0.5f, 0.22f, 0.62f, 1}, {0.3f, 0.3f, 0.32f, 1}, {0.7f, 0.5f, 0.36f, 1}, false},
    {{0.1f, 0.6f, 0.66f, 1}, {0.18f, 0.16f, 0.14f, 1}, {0.88f, 0.7f, 0.54f, 1}, false},
};

std::shared_ptr<engine::Mesh> Figure(const Look& l) {
    auto m = std::make_shared<engine::Mesh>();
    AddBox(*m, {0, 0.42f, 0}, {0.36f, 0.84f, 0.22f}, l.legs, NoBottom | NoTop);
    AddBox(*m, {0, 1.12f, 0}, l.armsUp ? Vec3(0.42f, 0.58f, 0.26f) : Vec3(0.56f, 0.58f, 0.26f), l.shirt);
    AddBox(*m, {0, 1.55f, 0.01f}, {0.22f, 0.26f, 0.23f}, l.skin);
    if (l.armsUp) {
        AddBox(*m, {-0.27f, 1.62f, 0}, {0.11f, 0.62f, 0.11f}, l.shirt);
        AddBox(*m, {0.27f, 1.62f, 0}, {0.11f, 0.62f, 0.11f}, l.shirt);
    }
    m->Apply();
    return m;
}

}  // namespace

std::shared_ptr<const std::vector<CrowdFigure>> PodiumAssets::CrowdSet() {
    static const std::shared_ptr<const std::vector<CrowdFigure>> set = [] {
        auto v = std::make_shared<std::vector<CrowdFigure>>();
        auto mat = Mats::Make({1, 1, 1, 1}, 0.1f, 0);
        mat->name = "CrowdSet";
        mat->renderQueue = -1;  // in front of the terrain: drawn first, it hides what lies behind
        for (const Look& l : Looks) v->push_back({Figure(l), mat});
        return v;
    }();
    return set;
}

std::vector<float> PodiumAssets::CheerSamples() {
    const int n = int(CheerSeconds * float(CheerRate));
    const int fade = CheerRate / 4;  // the tail is blended into the head so the loop has no seam
    const int total = n + fade;
    std::vector<float> raw(size_t(total), 0.0f);
    engine::Rng rng(23);

    // The murmur: noise through two low-passes, a low roar and a brighter hiss of many mouths.
    float lo = 0, mid = 0;
    for (int i = 0; i < total; ++i) {
        float w = 2 * rng.Value() - 1;
        lo += 0.06f * (w - lo);
        mid += 0.35f * (w - mid);
        float t = float(i) / float(CheerRate);
        float swell = 0.8f + 0.2f * std::sin(TwoPi * t / CheerSeconds * 2);
        raw[size_t(i)] = swell * (1.6f * lo + 0.35f * (mid - lo));
    }
    // Voices: short vowel-like shouts on a buzzing tone that slides up, as "hey" and "ooh" do.
    for (int k = 0; k < 46; ++k) {
        float start = rng.Range(0.0f, float(total) / float(CheerRate) - 0.3f);
        float len = rng.Range(0.25f, 0.8f);
        float f0 = rng.Range(160.0f, 420.0f), slide = rng.Range(1.0f, 1.35f), gain = rng.Range(0.05f, 0.12f);
        float phase = 0, formant = 0;
        int a = int(start * CheerRate), b = std::min(total, a + int(len * CheerRate));
        for (int i = a; i < b; ++i) {
            float x = float(i - a) / float(b - a);
            float env = std::sin(3.14159265f * x);
            phase += f0 * (1 + (slide - 1) * x) / float(CheerRate);
            phase -= std::floor(phase);
            float saw = 2 * phase - 1;
            formant += 0.3f * (saw - formant);
            raw[size_t(i)] += gain * env * env * formant;
        }
    }
    // Claps: bursts of bright noise a few milliseconds long.
    for (int k = 0; k < 90; ++k) {
        int a = int(rng.Range(0.0f, float(total - 400)));
        float gain = rng.Range(0.08f, 0.22f);
        for (int i = 0; i < 330; ++i)
            raw[size_t(a + i)] += gain * std::exp(-float(i) / 45.0f) * (2 * rng.Value() - 1);
    }
    // Two whistles.
    for (int k = 0; k < 2; ++k) {
        float start = rng.Range(0.3f, float(n) / float(CheerRate) - 1.0f);
        float f = rng.Range(1900.0f, 2600.0f), phase = 0;
        int a = int(start * CheerRate), b = a + int(0.55f * CheerRate);
        for (int i = a; i < b; ++i) {
            float x = float(i - a) / float(b - a);
            phase += f * (1 + 0.12f * std::sin(TwoPi * x)) / float(CheerRate);
            phase -= std::floor(phase);
            raw[size_t(i)] += 0.07f * std::sin(3.14159265f * x) * std::sin(TwoPi * phase);
        }
    }
    std::vector<float> out(raw.begin(), raw.begin() + n);
    for (int i = 0; i < fade; ++i) {
        float w = float(i) / float(fade);
        out[size_t(i)] = w * raw[size_t(i)] + (1 - w) * raw[size_t(n + i)];
    }
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    float scale = peak > 0 ? 0.9f / peak : 1;
    for (float& s : out) s = std::clamp(s * scale, -1.0f, 1.0f);
    return out;
}

const engine::AudioClip& PodiumAssets::CrowdCheer() {
    static const engine::AudioClip clip = engine::AudioClip::Create("CrowdCheer", CheerSamples(), CheerRate);
    return clip;
}

std::shared_ptr<engine::Material> PodiumAssets::TextDepthMaterial(engine::Engine& e) {
    auto& rs = e.Get<engine::RenderSystem>();
    if (!rs.HasShader("TextDepth"))
        rs.RegisterShader("TextDepth", {R"(
void main() {
    vec4 c = texture(_MainTex, vUv) * _Color * vColor;
    if (c.a < 0.45) discard;
    fragColor = vec4(c.rgb, 1.0);
}
)",
                                        false, false});
    auto m = std::make_shared<engine::Material>("TextDepth");
    m->name = "TextDepth";
    return m;
}
