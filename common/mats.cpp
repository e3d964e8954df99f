/*
 * Builds lit and alpha-blended materials, and computes the white alpha textures that blended ones
 * can wear. Each shape is a formula handed to one shared pixel loop, and a cache per shape stands
 * in front of it. The caches live in function statics with no lock, so calls must come from one
 * thread.
 */
#include "common/mats.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace {
std::shared_ptr<engine::Texture> AlphaTexture(int size, float (*alphaAt)(int x, int y, int size)) {
    if (size < 1 || size > 4096) {
        engine::Log::Warn("MATS|texture size {} is out of 1..4096; using 32", size);
        size = 32;
    }
    auto t = std::make_shared<engine::Texture>(size, size, false, true);
    t->wrap = engine::WrapMode::Clamp;
    t->filter = engine::FilterMode::Bilinear;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) t->SetPixel(x, y, {1, 1, 1, alphaAt(x, y, size)});
    t->Apply();
    return t;
}
}  // namespace

std::string Mats::Lit() { return "Lit"; }

std::shared_ptr<engine::Material> Mats::Make(engine::Color c, float smooth, float metallic) {
    auto m = std::make_shared<engine::Material>(Lit());
    m->color = c;
    m->smoothness = smooth;
    m->metallic = metallic;
    return m;
}

std::shared_ptr<engine::Material> Mats::Emissive(engine::Color c, float intensity) {
    auto m = Make(c, 0.3f, 0);
    m->emissionOn = true;
    m->emission = {c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity};
    return m;
}

std::shared_ptr<engine::Material> Mats::Unlit(engine::Color c, std::shared_ptr<engine::Texture> tex) {
    auto m = std::make_shared<engine::Material>("Unlit");
    m->color = c;
    m->blend = engine::BlendMode::Alpha;
    // A see-through surface that wrote depth would hide whatever is drawn behind it later.
    m->depthWrite = false;
    m->doubleSided = true;
    if (tex) m->mainTexture = std::move(tex);
    return m;
}

namespace {
// One texture per shape and size for the program's life: every car's lamps and shadow ask for the
// same few, and twenty-one cars each holding their own came to 126 copies on both sides of the GPU.
std::shared_ptr<engine::Texture> Kept(std::vector<std::pair<int, std::shared_ptr<engine::Texture>>>& made, int size,
                                      std::shared_ptr<engine::Texture> (*make)(int)) {
    // The key is the size asked for, not the size made: a request for 0 keeps its 32-pixel texture
    // under 0, so the warning is logged once per bad size.
    for (auto& [s, t] : made)
        if (s == size) return t;
    made.emplace_back(size, make(size));
    return made.back().second;
}
}  // namespace

std::shared_ptr<engine::Texture> Mats::SoftRect(int size) {
    static std::vector<std::pair<int, std::shared_ptr<engine::Texture>>> made;
    return Kept(made, size, MakeSoftRect);
}

std::shared_ptr<engine::Texture> Mats::SoftCircle(int size) {
    static std::vector<std::pair<int, std::shared_ptr<engine::Texture>>> made;
    return Kept(made, size, MakeSoftCircle);
}

std::shared_ptr<engine::Texture> Mats::MakeSoftRect(int size) {
    return AlphaTexture(size, [](int x, int y, int s) {
        // Sampling at pixel centres keeps the shape symmetric: with s = 4, x = 0 gives -0.75 and x
        // = 3 gives 0.75.
        float u = (x + 0.5f) / s * 2 - 1, v = (y + 0.5f) / s * 2 - 1;
        // Mixing square and round distance rounds the corners. Alpha is full up to d = 0.65 and
        // reaches 0 at d = 1, the middle of an edge.
        float d = 0.6f * std::max(std::abs(u), std::abs(v)) + 0.4f * std::sqrt(u * u + v * v);
        return std::clamp((1 - d) / 0.35f, 0.0f, 1.0f);
    });
}

std::shared_ptr<engine::Texture> Mats::MakeSoftCircle(int size) {
    return AlphaTexture(size, [](int x, int y, int s) {
        float h = s / 2.0f;
        float r = std::sqrt((x - h + 0.5f) * (x - h + 0.5f) + (y - h + 0.5f) * (y - h + 0.5f)) / h;
        float a = std::clamp(1 - r, 0.0f, 1.0f);
        // Squaring thins the rim: halfway out, alpha is 0.25 instead of 0.5.
        return a * a;
    });
}
