// Particle systems: validation of definitions, the per-frame simulation (run by one late-frame hook
// for every live system), emission from the shapes, and the billboard mesh handed to the renderer.
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/fx_common.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;
// A full pool is 400000 vertices, which needs 32-bit indices.
constexpr int kPoolLimit = 100000;
constexpr size_t kMeshesPerFrame = 4;  // cameras that may draw one system in a frame
constexpr float kTau = 6.28318531f;

float Checked(float v, float lo, float hi, float fallback, std::string_view owner, const char* field) {
    return CheckedFloat(v, lo, hi, fallback, owner, field);
}

// Checks and orders both ends in place. A range with equal ends is treated as one value, so it is
// checked once and copied. Two NaN ends need their own test because NaN never equals itself. A
// range of 5 to 2 comes out as 2 to 5.
void CheckRange(FloatRange& r, float lo, float hi, float fallback, std::string_view owner,
                const char* field) {
    bool constant = r.min == r.max || (std::isnan(r.min) && std::isnan(r.max));
    r.min = Checked(r.min, lo, hi, fallback, owner, field);
    r.max = constant ? r.min : Checked(r.max, lo, hi, fallback, owner, field);
    if (r.min > r.max) {
        Log::Warn("FX|{}: {} runs from {} down to {}; swapped", owner, field, r.min, r.max);
        std::swap(r.min, r.max);
    }
}

// Pulls every channel into 0..1 (not-a-number reads as 1); true when something had to change.
bool ClampColor(Color& c) {
    bool bad = false;
    for (float* v : {&c.r, &c.g, &c.b, &c.a}) {
        // Must come before the range test: NaN fails both comparisons there and would pass through
        // unchanged.
        if (!std::isfinite(*v)) {
            *v = 1;
            bad = true;
        } else if (*v < 0 || *v > 1) {
            *v = std::clamp(*v, 0.0f, 1.0f);
            bad = true;
        }
    }
    return bad;
}

Color CheckColor(Color c, std::string_view owner, const char* field) {
    if (ClampColor(c)) Log::Warn("FX|{}: {} has channels outside 0..1; clamped", owner, field);
    return c;
}

void CheckColorRange(ColorRange& c, std::string_view owner, const char* field) {
    if (c.mode != ColorPick::Constant && c.mode != ColorPick::BetweenTwo &&
        c.mode != ColorPick::AlongGradient) {
        Log::Warn("FX|{}: {} has an unknown mode; using the constant", owner, field);
        c.mode = ColorPick::Constant;
    }
    // Compared before min is altered, so a constant colour out of range is reported once, not
    // twice.
    bool constant = c.min == c.max;
    c.min = CheckColor(c.min, owner, field);
    c.max = constant ? c.min : CheckColor(c.max, owner, field);
    // The gradient is looked at only in the mode that samples it.
    if (c.mode == ColorPick::AlongGradient) ValidateGradient(c.gradient, std::string(owner) + " " + field);
}

// Accepts the values from 0 to last, so a new enumerator at the end of an enum must also become
// the `last` its callers pass.
template <class E>
E CheckEnum(E v, E last, E fallback, std::string_view owner, const char* field) {
    if (int(v) >= 0 && int(v) <= int(last)) return v;
    Log::Warn("FX|{}: {} has the unknown value {}; using the default", owner, field, int(v));
    return fallback;
}

// Repairs the definition in place rather than refusing it, and the rest of the code leans on the
// resulting ranges: a lifetime of at least 0.001 can be divided by, and a duration of at least
// 0.01 can wrap the cycle.
void Validate(ParticleSystemDef& d, std::string_view owner) {
    d.duration = Checked(d.duration, 0.01f, 1e5f, 5, owner, "duration");
    CheckRange(d.startLifetime, 0.001f, 1e5f, 5, owner, "startLifetime");
    CheckRange(d.startSpeed, -1e4f, 1e4f, 0, owner, "startSpeed");
    CheckRange(d.startSize, 0, 1e4f, 1, owner, "startSize");
    CheckRange(d.startRotation, -1e4f, 1e4f, 0, owner, "startRotation");
    CheckColorRange(d.startColor, owner, "startColor");
    d.gravityModifier = Checked(d.gravityModifier, -100, 100, 0, owner, "gravityModifier");
    if (d.maxParticles < 0 || d.maxParticles > kPoolLimit) {
        int c = std::clamp(d.maxParticles, 0, kPoolLimit);
        Log::Warn("FX|{}: maxParticles {} is outside 0..{}; using {}", owner, d.maxParticles, kPoolLimit, c);
        d.maxParticles = c;
    }
    d.simulationSpace = CheckEnum(d.simulationSpace, SimulationSpace::World, SimulationSpace::Local, owner,
                                  "simulationSpace");
    d.emission.rateOverTime = Checked(d.emission.rateOverTime, 0, 1e6f, 0, owner, "emission rate");

    d.shape.shape = CheckEnum(d.shape.shape, EmitterShape::Sphere, EmitterShape::Cone, owner, "shape");
    d.shape.angle = Checked(d.shape.angle, 0, 90, 25, owner, "cone angle");
    d.shape.radius = Checked(d.shape.radius, 0, 1e5f, 1, owner, "shape radius");
    d.shape.boxSize.x = Checked(d.shape.boxSize.x, 0, 1e5f, 1, owner, "box size x");
    d.shape.boxSize.y = Checked(d.shape.boxSize.y, 0, 1e5f, 1, owner, "box size y");
    d.shape.boxSize.z = Checked(d.shape.boxSize.z, 0, 1e5f, 1, owner, "box size z");

    auto& v = d.velocityOverLifetime;
    CheckRange(v.x, -1e4f, 1e4f, 0, owner, "velocity over lifetime x");
    CheckRange(v.y, -1e4f, 1e4f, 0, owner, "velocity over lifetime y");
    CheckRange(v.z, -1e4f, 1e4f, 0, owner, "velocity over lifetime z");
    v.space = CheckEnum(v.space, SimulationSpace::World, SimulationSpace::Local, owner, "velocity space");

    ValidateGradient(d.colorOverLifetime.gradient, std::string(owner) + " colour over lifetime");
    ValidateCurve(d.sizeOverLifetime.curve, std::string(owner) + " size over lifetime");
    // Runs after ValidateCurve, which has dropped the NaN values that this comparison would miss.
    for (CurveKey& k : d.sizeOverLifetime.curve.keys)
        if (k.value < 0) {
            Log::Warn("FX|{}: size over lifetime goes below 0 ({}); using 0", owner, k.value);
            k.value = 0;
        }
    CheckRange(d.rotationOverLifetime.angularVelocity, -1e4f, 1e4f, 0, owner, "angular velocity");

    d.noise.strength = Checked(d.noise.strength, 0, 1e4f, 1, owner, "noise strength");
    d.noise.frequency = Checked(d.noise.frequency, 0, 1e3f, 0.5f, owner, "noise frequency");
    d.noise.scrollSpeed = Checked(d.noise.scrollSpeed, -1e3f, 1e3f, 0, owner, "noise scroll speed");

    d.render.mode = CheckEnum(d.render.mode, ParticleRenderMode::StretchedBillboard,
                              ParticleRenderMode::Billboard, owner, "render mode");
    d.render.lengthScale = Checked(d.render.lengthScale, 0, 1e4f, 2, owner, "length scale");
    d.render.speedScale = Checked(d.render.speedScale, 0, 1e4f, 0, owner, "speed scale");
}

// Value noise: random vectors on the integer lattice, blended smoothly in between. One hash per
// lattice corner gives all three axes (ten bits each), so the axes sway independently at the cost
// of one field.
uint32_t Hash(int x, int y, int z) {
    // The casts make negative coordinates wrap in a defined way, so the field carries on across
    // zero.
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(z) * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

Vec3 Lattice(int x, int y, int z) {
    uint32_t h = Hash(x, y, z);
    // Maps ten bits onto -1..1: 0 gives -1 and 1023 gives 1.
    constexpr float k = 2.0f / 1023.0f;
    return Vec3(float(h & 1023u), float((h >> 10) & 1023u), float((h >> 20) & 1023u)) * k - 1.0f;
}

Vec3 NoiseVector(Vec3 p) {
    Vec3 f = glm::floor(p);
    int x = int(f.x), y = int(f.y), z = int(f.z);
    Vec3 t = p - f;
    // Smooths the weights so their slope is zero at the cell faces, which hides the lattice: 0.25
    // becomes 0.156, and 0.5 stays.
    t = t * t * (3.0f - 2.0f * t);
    Vec3 c[2][2];
    for (int dy = 0; dy < 2; ++dy)
        for (int dz = 0; dz < 2; ++dz)
            c[dy][dz] = glm::mix(Lattice(x, y + dy, z + dz), Lattice(x + 1, y + dy, z + dz), t.x);
    // The eight corners were blended along x above; z and then y follow. Blending cannot leave the
    // corners' range, so each component stays within -1..1, which the reach in Setup counts on.
    return glm::mix(glm::mix(c[0][0], c[0][1], t.z), glm::mix(c[1][0], c[1][1], t.z), t.y);
}

Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

bool FiniteVec(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// ---- Curves, gradients and ranges ----

Curve Curve::Constant(float v) {
    return Curve{{{0, v}}};
}
Curve Curve::Linear(float from, float to) {
    return Curve{{{0, from}, {1, to}}};
}

// Piecewise linear between keys sorted by time, and flat outside them. Keys (0, 1) and (0.5, 3)
// give 2 at 0.25. No keys give 1, which leaves a size it multiplies unchanged.
float Curve::Evaluate(float t) const {
    if (keys.empty()) return 1;
    if (!(t > keys.front().time)) return keys.front().value;  // NaN reads as the start
    if (t >= keys.back().time) return keys.back().value;
    // Stops at the first key later than t, so where two keys share a time the later one wins and
    // the curve makes a step.
    size_t i = 1;
    while (i + 1 < keys.size() && keys[i].time <= t) ++i;
    const CurveKey& a = keys[i - 1];
    const CurveKey& b = keys[i];
    float span = b.time - a.time;
    return span > 0 ? Lerp(a.value, b.value, (t - a.time) / span) : b.value;
}

// Splits the colour into a colour key and an alpha key, because Evaluate does not read alpha from
// the colour keys.
Gradient Gradient::Constant(Color c) {
    return Gradient{{{c, 0}}, {{c.a, 0}}};
}

// Colour and alpha follow separate key lists, each with its own times. A missing list reads as
// white or as opaque.
Color Gradient::Evaluate(float t) const {
    Color out{1, 1, 1, 1};
    if (!colorKeys.empty()) {
        const auto& k = colorKeys;
        if (!(t > k.front().time)) {
            out = k.front().color;
        } else if (t >= k.back().time) {
            out = k.back().color;
        } else {
            size_t i = 1;
            while (i + 1 < k.size() && k[i].time <= t) ++i;
            float span = k[i].time - k[i - 1].time;
            float f = span > 0 ? (t - k[i - 1].time) / span : 1;
            const Color& a = k[i - 1].color;
            const Color& b = k[i].color;
            out = {Lerp(a.r, b.r, f), Lerp(a.g, b.g, f), Lerp(a.b, b.b, f), 1};
        }
    }
    out.a = 1;
    if (!alphaKeys.empty()) {
        const auto& k = alphaKeys;
        if (!(t > k.front().time)) {
            out.a = k.front().alpha;
        } else if (t >= k.back().time) {
            out.a = k.back().alpha;
        } else {
            size_t i = 1;
            while (i + 1 < k.size() && k[i].time <= t) ++i;
            float span = k[i].time - k[i - 1].time;
            out.a = span > 0 ? Lerp(k[i - 1].alpha, k[i].alpha, (t - k[i - 1].time) / span) : k[i].alpha;
        }
    }
    return out;
}

// Turns the size curve and the colour gradient into straight spans. Both are linear between keys,
// so cutting at the key times of both leaves stretches that a start value and a slope describe. A
// null input stands for a neutral factor of 1.
void LifetimeTable::Build(const Curve* size, const Gradient* color) {
    std::vector<float> cuts{0, 1};
    if (size)
        for (const CurveKey& k : size->keys) cuts.push_back(k.time);
    if (color) {
        for (const GradientColorKey& k : color->colorKeys) cuts.push_back(k.time);
        for (const GradientAlphaKey& k : color->alphaKeys) cuts.push_back(k.time);
    }
    for (float& c : cuts) c = Clamp01(c);
    std::sort(cuts.begin(), cuts.end());
    // Keys at the same time would otherwise make spans of no width.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    auto sizeAt = [&](float t) { return size ? size->Evaluate(t) : 1.0f; };
    auto colorAt = [&](float t) { return color ? color->Evaluate(t) : Color{1, 1, 1, 1}; };
    spans_.clear();
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Two points inside the span give its line; its ends may sit on a step between keys.
        float a = cuts[i], b = cuts[i + 1];
        // For a span 0..0.6 with size going 1 to 4, the samples are 2 at 0.2 and 3 at 0.4, so the
        // slope is 5 and the start value 2 - 5 * 0.2 = 1.
        float m1 = a + (b - a) / 3, m2 = a + 2 * (b - a) / 3;
        // A span too thin for floats to tell the two points apart would divide by zero.
        if (!(m2 > m1)) continue;
        Span s;
        s.t0 = a;
        float s1 = sizeAt(m1), s2 = sizeAt(m2);
        s.dsize = (s2 - s1) / (m2 - m1);
        s.size0 = s1 - s.dsize * (m1 - a);
        Color c1 = colorAt(m1), c2 = colorAt(m2);
        const float v1[4] = {c1.r, c1.g, c1.b, c1.a}, v2[4] = {c2.r, c2.g, c2.b, c2.a};
        for (int k = 0; k < 4; ++k) {
            s.dc[k] = (v2[k] - v1[k]) / (m2 - m1);
            s.c0[k] = v1[k] - s.dc[k] * (m1 - a);
        }
        spans_.push_back(s);
    }
    // The very end reads the last keys as they stand.
    Span end;
    end.t0 = 1;
    end.size0 = sizeAt(1);
    Color c = colorAt(1);
    end.c0[0] = c.r, end.c0[1] = c.g, end.c0[2] = c.b, end.c0[3] = c.a;
    spans_.push_back(end);
    size_t s = 0;
    // Each bin records the last span starting at or before its time. Time only rises here, so s
    // never has to go back and one pass is enough.
    for (int k = 0; k <= kBins; ++k) {
        float t = float(k) / kBins;
        while (s + 1 < spans_.size() && spans_[s + 1].t0 <= t) ++s;
        index_[k] = uint32_t(s);
    }
}

namespace {
// Works in a fixed order: drop keys that are not finite, clamp times, then sort. A NaN time left
// in would break the ordering that sorting needs.
template <class K, class Ok>
void CleanKeys(std::vector<K>& keys, std::string_view what, Ok valueOk) {
    size_t before = keys.size();
    std::erase_if(keys, [&](const K& k) { return !std::isfinite(k.time) || !valueOk(k); });
    if (keys.size() != before)
        Log::Warn("FX|{}: dropped {} keys that are not numbers", what, before - keys.size());
    bool clamped = false;
    for (K& k : keys)
        if (k.time < 0 || k.time > 1) {
            k.time = std::clamp(k.time, 0.0f, 1.0f);
            clamped = true;
        }
    if (clamped) Log::Warn("FX|{}: key times outside 0..1 clamped", what);
    if (!std::is_sorted(keys.begin(), keys.end(), [](const K& a, const K& b) { return a.time < b.time; })) {
        Log::Warn("FX|{}: keys were out of order; sorted by time", what);
        // Stable, so keys sharing a time keep their written order and a step keeps its direction.
        std::stable_sort(keys.begin(), keys.end(), [](const K& a, const K& b) { return a.time < b.time; });
    }
}
}  // namespace

void ValidateCurve(Curve& c, std::string_view what) {
    CleanKeys(c.keys, what, [](const CurveKey& k) { return std::isfinite(k.value); });
}

void ValidateGradient(Gradient& g, std::string_view what) {
    CleanKeys(g.colorKeys, what, [](const GradientColorKey& k) {
        return std::isfinite(k.color.r) && std::isfinite(k.color.g) && std::isfinite(k.color.b);
    });
    CleanKeys(g.alphaKeys, what, [](const GradientAlphaKey& k) { return std::isfinite(k.alpha); });
    bool clamped = false;
    for (GradientColorKey& k : g.colorKeys) {
        Color c = k.color;
        // Alpha is set to 1 because the gradient's opacity comes from its alpha keys.
        k.color = {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f), 1};
        clamped |= c.r != k.color.r || c.g != k.color.g || c.b != k.color.b;
    }
    for (GradientAlphaKey& k : g.alphaKeys) {
        float a = std::clamp(k.alpha, 0.0f, 1.0f);
        clamped |= a != k.alpha;
        k.alpha = a;
    }
    if (clamped) Log::Warn("FX|{}: colours outside 0..1 clamped", what);
}

ColorRange ColorRange::Along(Gradient g) {
    ColorRange c;
    c.mode = ColorPick::AlongGradient;
    c.gradient = std::move(g);
    return c;
}

// Draws at most one random number. BetweenTwo uses it for the four channels together, so the
// result lies on the straight line between the two colours. A constant draws none and leaves the
// generator where it was.
Color ColorRange::Sample(Rng& rng) const {
    switch (mode) {
        case ColorPick::BetweenTwo: {
            float t = rng.Range(0.0f, 1.0f);
            return {Lerp(min.r, max.r, t), Lerp(min.g, max.g, t), Lerp(min.b, max.b, t),
                    Lerp(min.a, max.a, t)};
        }
        case ColorPick::AlongGradient:
            return gradient.Evaluate(rng.Range(0.0f, 1.0f));
        case ColorPick::Constant:
            break;
    }
    return min;
}

// ---- The system ----

namespace {
uint64_t SeedFromGlobal() {
    Rng& g = Random::Global();
    // Taken in a statement of its own so the order of the two draws is fixed. The global generator
    // moves on by two for each system made, so the order of creation decides the seeds.
    uint64_t hi = g.Next();
    return (hi << 32) | g.Next();
}
}  // namespace

ParticleSystem::ParticleSystem() : rng_(SeedFromGlobal()) {
    castShadows = ShadowCasting::Off;
    receiveShadows = false;
}

// Only stores the definition; it is validated and the pool sized when Awake calls Setup.
ParticleSystem::ParticleSystem(const ParticleSystemDef& def) : ParticleSystem() {
    def_ = def;
}

ParticleSystem::~ParticleSystem() {
    // The stepper was given this object's address and must not step it after its death. The
    // pointer is already null if the system was disabled first.
    if (stepper_) stepper_->Remove(this);
}

void ParticleSystem::Awake() {
    // Set before Setup, which asks for the node's name and starts playing only when this is true.
    awake_ = true;
    Setup(def_);
}

void ParticleSystem::OnRendererEnable() {
    hasLastOrigin_ = false;  // where it was before it went off is no path to spread births along
    stepper_ = &GetEngine().Get<LateStepper<ParticleSystem>>();
    stepper_->Add(this);
}

void ParticleSystem::OnRendererDisable() {
    if (stepper_) stepper_->Remove(this);
    stepper_ = nullptr;
}

// The node is asked for its name only once Awake has run.
std::string_view ParticleSystem::OwnerName() const {
    return awake_ ? std::string_view(GetNode().Name()) : std::string_view("(unattached particle system)");
}

// One flag per kind of complaint, so a fault met in each frame is logged once. Setup does not
// reset the flags.
void ParticleSystem::WarnOnce(bool& flag, std::string_view what) const {
    if (flag) return;
    flag = true;
    Log::Warn("FX|{}: {}", OwnerName(), what);
}

// Installs a definition and starts afresh: live particles, clocks and the emission remainder go.
// Validation comes first because the pool, the table and the reach are built from the repaired
// values. It may be called again at any time to swap the effect.
void ParticleSystem::Setup(const ParticleSystemDef& def) {
    def_ = def;
    Validate(def_, OwnerName());
    pool_.assign(size_t(def_.maxParticles), Particle{});
    overLife_.Build(def_.sizeOverLifetime.enabled ? &def_.sizeOverLifetime.curve : nullptr,
                    def_.colorOverLifetime.enabled ? &def_.colorOverLifetime.gradient : nullptr);
    {
        // A bound on how far a particle gets from its emitter, for culling a paused system.
        float speed = std::max(std::abs(def_.startSpeed.min), std::abs(def_.startSpeed.max));
        if (def_.velocityOverLifetime.enabled) {
            const auto& v = def_.velocityOverLifetime;
            auto m = [](const FloatRange& r) { return std::max(std::abs(r.min), std::abs(r.max)); };
            // The length of the per-axis extremes, as if the fastest draw came up on all three
            // axes together.
            speed += glm::length(Vec3(m(v.x), m(v.y), m(v.z)));
        }
        // 1.7321 is about the square root of 3, the length of a noise vector with each axis at its
        // limit of 1.
        if (def_.noise.enabled) speed += def_.noise.strength * 1.7321f;
        float life = def_.startLifetime.max;
        float grow = 1;
        if (def_.sizeOverLifetime.enabled)
            for (const CurveKey& k : def_.sizeOverLifetime.curve.keys) grow = std::max(grow, k.value);
        float size = def_.startSize.max * grow;
        // Slightly over half the diagonal of a unit square, so the quad fits however it is turned.
        float pad = size * 0.7072f;
        if (def_.render.mode == ParticleRenderMode::StretchedBillboard)
            pad = std::max(pad, 0.5f * (size * def_.render.lengthScale + speed * def_.render.speedScale));
        float shape = std::max(def_.shape.radius, 0.5f * glm::length(def_.shape.boxSize));
        // Speed 5, lifetime 2, gravity modifier 1, a plain sprite of size 1 and a shape extent of
        // 1 give 10 + 19.62 + 0.71 + 1, about 31.3.
        reach_ = speed * life + 0.5f * kGravity * std::abs(def_.gravityModifier) * life * life + pad + shape;
    }
    idle_ = 0;
    maxLife_ = 0;
    count_ = 0;
    bounds_ = Bounds();
    boundsPad_ = 0;
    emitDebt_ = 0;
    cycleTime_ = 0;
    hasLastOrigin_ = false;
    // Must be false before the call to Play below, which returns at once for a system already
    // playing.
    playing_ = false;
    if (meshes_.empty()) {
        meshes_.push_back(std::make_unique<Mesh>());
        meshes_.back()->dynamic = true;
    }
    size_t quads = size_t(def_.maxParticles);
    // Room for a full pool in advance, so Collect's resizing need not allocate while particles
    // come and go. Meshes kept from an earlier Setup are grown as well.
    for (auto& m : meshes_) {
        m->positions.reserve(quads * 4);
        m->uvs.reserve(quads * 4);
        m->colors.reserve(quads * 4);
        m->indices.reserve(quads * 6);
    }
    if (awake_ && def_.playOnAwake) Play();
}

// Changes the rate without disturbing live particles or the cycle. Anything not finite becomes 0,
// -3 becomes 0 and two million becomes one million.
void ParticleSystem::SetEmissionRate(float perSecond) {
    if (!std::isfinite(perSecond) || perSecond < 0 || perSecond > 1e6f) {
        float c = std::isfinite(perSecond) ? std::clamp(perSecond, 0.0f, 1e6f) : 0;
        WarnOnce(warnedRate_, fmt::format("emission rate {} is outside 0..1000000; using {}", perSecond, c));
        perSecond = c;
    }
    def_.emission.rateOverTime = perSecond;
}

// Affects later births; living particles keep the start colour they were given.
void ParticleSystem::SetStartColor(const ColorRange& c) {
    def_.startColor = c;
    CheckColorRange(def_.startColor, OwnerName(), "startColor");
}

// Restarts the cycle, but does nothing while already playing. Particles left from an earlier run
// stay. Forgetting the last origin stops the first births from being strewn along the way the node
// moved meanwhile.
void ParticleSystem::Play() {
    if (playing_) return;
    playing_ = true;
    cycleTime_ = 0;
    emitDebt_ = 0;
    hasLastOrigin_ = false;
}

// Without clear, emission ends and the living particles fly out their lives, since Simulate still
// moves them.
void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) Clear();
}

// Removes the particles but leaves playing and the clocks alone, so a playing system goes on
// emitting.
void ParticleSystem::Clear() {
    count_ = 0;
    maxLife_ = 0;
    bounds_ = Bounds();
    boundsPad_ = 0;
}

// Brings colour, size and the bounds padding up to date after a particle's age or motion changes.
// The padding only grows here, so a pass over the pool must zero it first. A stretched sprite of
// size 2, length scale 2, speed 10 and speed scale 0.1 reaches 0.5 * (4 + 1) = 2.5.
void ParticleSystem::Refresh(Particle& p) {
    float grow;
    Color tint;
    overLife_.Sample(p.age / p.lifetime, grow, tint);
    p.color = Multiply(p.startColor, tint);
    p.size = p.startSize * grow;
    float extent = p.size * 0.7072f;  // half the diagonal of a turned quad
    if (def_.render.mode == ParticleRenderMode::StretchedBillboard)
        extent = std::max(extent, 0.5f * (p.size * def_.render.lengthScale +
                                          glm::length(p.motion) * def_.render.speedScale));
    boundsPad_ = std::max(boundsPad_, extent);
}

// Places one particle in the next free slot, or does nothing when the pool is full. params is null
// for births from the emission rate, and preAge is how long before the step's end the birth fell.
// The order of the random draws is part of the behaviour: moving one changes the effects a given
// seed produces.
void ParticleSystem::EmitOne(const EmitParams* params, const Mat4& emitter, float preAge) {
    if (count_ >= pool_.size()) return;
    Particle& p = pool_[count_++];
    // The slot may hold a dead particle's data; drift and spin are written only when their modules
    // are on.
    p = Particle{};

    // The shape's point and heading in the node's frame.
    Vec3 point{0}, heading = kForward;
    if (def_.shape.enabled) {
        const auto& s = def_.shape;
        switch (s.shape) {
            case EmitterShape::Box: {
                // One draw a statement: a call's arguments have no set order (x86-64 and arm64
                // differ); z, y, x is the order the x86-64 build always drew them in.
                const float z = rng_.Range(-0.5f, 0.5f), y = rng_.Range(-0.5f, 0.5f);
                point = Vec3(rng_.Range(-0.5f, 0.5f), y, z) * s.boxSize;
                break;
            }
            case EmitterShape::Sphere: {
                float z = rng_.Range(-1.0f, 1.0f), phi = rng_.Range(0.0f, kTau), r = std::sqrt(1 - z * z);
                heading = Vec3(r * std::cos(phi), r * std::sin(phi), z);
                // An even z with an even angle spreads headings evenly over the sphere. The cube
                // root fills the volume evenly: a draw of 0.125 lands at half the radius, within
                // which lies an eighth of the volume.
                point = heading * (s.radius * std::cbrt(rng_.Value()));
                break;
            }
            case EmitterShape::Cone: {
                // A point on the base disc; the further out, the more its heading leans to the rim,
                // so the spray fans out like a cone. With no radius the headings fill the cone.
                float u = std::sqrt(rng_.Value()), phi = rng_.Range(0.0f, kTau);
                float maxAngle = glm::radians(s.angle);
                // u is the root of an even draw, so points cover the disc evenly. With a 30 degree
                // cone, u = 0.5 leans by 15 degrees. The other branch draws the cosine evenly,
                // which spreads headings evenly over the cone's cap.
                float lean = s.radius > 0 ? maxAngle * u : std::acos(rng_.Range(std::cos(maxAngle), 1.0f));
                point = Vec3(std::cos(phi) * u * s.radius, std::sin(phi) * u * s.radius, 0);
                heading =
                    Vec3(std::sin(lean) * std::cos(phi), std::sin(lean) * std::sin(phi), std::cos(lean));
                break;
            }
        }
    }
    float speed = def_.startSpeed.Sample(rng_);
    bool world = def_.simulationSpace == SimulationSpace::World;
    Vec3 pos = point, vel = heading * speed;
    if (world) {
        pos = Vec3(emitter * Vec4(point, 1));
        // Turned without the translation and brought back to unit length, so the node's scale
        // moves the birth point but does not change the speed. If the scale squashes the heading
        // to nothing, the unturned one serves.
        Vec3 h = glm::mat3(emitter) * heading;
        float l = glm::length(h);
        vel = (l > 1e-12f ? h / l : heading) * speed;
    }

    // Position and velocity overrides are taken in the simulation space as given, with no
    // conversion by the node. The shape and speed draws above have already been made, so these
    // overrides do not shift the random sequence.
    if (params) {
        if (params->position) {
            if (FiniteVec(*params->position))
                pos = params->applyShapeToPosition ? pos + *params->position : *params->position;
            else
                WarnOnce(warnedEmit_, "Emit got a position that is not a number; using the shape");
        }
        if (params->velocity) {
            if (FiniteVec(*params->velocity))
                vel = *params->velocity;
            else
                WarnOnce(warnedEmit_, "Emit got a velocity that is not a number; using the shape");
        }
    }
    // Picks the override if there is one, else a draw from the definition's range. A start size of
    // 20000 is clamped to 10000; one that is not finite falls back to the range's minimum. An
    // override saves a draw, so the later random values shift.
    auto over = [&](const std::optional<float>& v, const FloatRange& r, float lo, float hi) {
        if (params && v) {
            if (std::isfinite(*v) && *v >= lo && *v <= hi) return *v;
            WarnOnce(warnedEmit_, "Emit got an override out of range; clamped");
            return std::isfinite(*v) ? std::clamp(*v, lo, hi) : r.min;
        }
        return r.Sample(rng_);
    };
    p.lifetime = over(params ? params->startLifetime : std::nullopt, def_.startLifetime, 0.001f, 1e5f);
    p.startSize = over(params ? params->startSize : std::nullopt, def_.startSize, 0, 1e4f);
    p.rotation = over(params ? params->startRotation : std::nullopt, def_.startRotation, -1e4f, 1e4f);
    if (params && params->startColor) {
        p.startColor = *params->startColor;
        if (ClampColor(p.startColor)) WarnOnce(warnedEmit_, "Emit got a colour outside 0..1; clamped");
    } else
        p.startColor = def_.startColor.Sample(rng_);
    // Drawn once at birth and kept for life, so particles differ from one another but none
    // jitters.
    if (def_.velocityOverLifetime.enabled) {
        const auto& v = def_.velocityOverLifetime;
        p.drift = Vec3(v.x.Sample(rng_), v.y.Sample(rng_), v.z.Sample(rng_));
    }
    if (def_.rotationOverLifetime.enabled) p.spin = def_.rotationOverLifetime.angularVelocity.Sample(rng_);

    p.position = pos;
    p.velocity = vel;
    p.motion = vel;
    // Longest lifetime handed out since the last Clear. Idle uses it to tell when the last
    // particle must be dead, so it need not shrink as particles die.
    maxLife_ = std::max(maxLife_, p.lifetime);
    if (preAge > 0) {
        // Born earlier in this step: move it on by its share so a frame's births do not bunch up.
        p.age = std::min(preAge, p.lifetime * 0.999f);
        // Only the birth velocity and spin count for this share; gravity, drift and noise start
        // with the next step. The age was held below the lifetime, so the particle is not born
        // dead.
        p.position += vel * p.age;
        p.rotation += p.spin * p.age;
    }
    Refresh(p);
    // Between steps the bounds only grow, so a particle born by Emit is covered before the next
    // Simulate.
    bounds_.Encapsulate(p.position);
}

void ParticleSystem::Emit(int count) {
    EmitParams none;
    Emit(none, count);
}

// Adds births by hand, whether or not the system is playing. They start at the node's present
// place with age 0, and the emission rate's remainder is not touched.
void ParticleSystem::Emit(const EmitParams& params, int count) {
    if (count < 0) {
        WarnOnce(warnedEmit_, fmt::format("Emit got a negative count ({}); ignored", count));
        return;
    }
    if (!awake_) {
        Log::Warn("FX|Emit on a particle system that is on no node; ignored");
        return;
    }
    Mat4 emitter = GetNode().LocalToWorld();
    // Ends as soon as the pool is full, so a huge count costs no more than the free slots.
    for (int i = 0; i < count && count_ < pool_.size(); ++i) EmitOne(&params, emitter, 0);
}

// Chooses between idling and a real step. The missed time is made up before Simulate adds this
// frame's dt; idle_ holds earlier frames only, so no time is counted twice.
void ParticleSystem::StepFrame(const EffectFrame& f) {
    const Time& t = GetEngine().time;
    float dt = def_.useUnscaledTime ? std::min(t.realDelta, t.maxDelta) : t.gameDelta;
    if (culling == EffectCulling::PauseWhenUnseen && !f.Saw(*this)) {
        Idle(dt);
        return;
    }
    if (idle_ > 0) CatchUp();
    Simulate(dt);
}

// Advances the cycle clock and reports in emitDt how much of dt still emits. With a duration of 5,
// a clock at 4.9 and a dt of 0.25, a one-shot emits for 0.1 and stops, while a looping system
// emits for the full 0.25 and wraps to 0.15.
void ParticleSystem::AdvanceCycle(float dt, float& emitDt) {
    emitDt = dt;
    if (!def_.looping && cycleTime_ + dt >= def_.duration) {
        emitDt = std::max(def_.duration - cycleTime_, 0.0f);
        playing_ = false;
    }
    cycleTime_ += dt;
    if (def_.looping && cycleTime_ >= def_.duration) cycleTime_ = std::fmod(cycleTime_, def_.duration);
}

void ParticleSystem::Idle(float dt) {
    // Written as a negation so that a NaN dt is turned away along with zero and negative ones.
    if (!awake_ || !(dt > 0)) return;
    // Only the clocks run: a one-shot still ends on time, and particles whose life is over go.
    idle_ += dt;
    noiseTime_ += dt;
    if (playing_) {
        float emitDt;
        AdvanceCycle(dt, emitDt);
    }
    // Births due while unseen are dropped, so coming back into view brings no burst.
    emitDebt_ = 0;
    hasLastOrigin_ = false;  // no births spread along a path taken unseen
    // Once the pause has lasted as long as the longest lifetime, even a particle born just before
    // it is over.
    if (count_ > 0 && idle_ >= maxLife_) Clear();
    // With no particles there is nothing to catch up on.
    if (count_ == 0) idle_ = 0;
}

void ParticleSystem::CatchUp() {
    // One step over the missed time: straight flight under gravity; the noise's sway is left out.
    float dt = idle_;
    idle_ = 0;
    bool world = def_.simulationSpace == SimulationSpace::World;
    Quat rot = GetNode().Rotation();
    Vec3 gravity{0, -kGravity * def_.gravityModifier, 0};
    // The pool is in the node's frame here, so the world's downward pull is turned into that
    // frame.
    if (!world) gravity = glm::inverse(rot) * gravity;
    bool drift = def_.velocityOverLifetime.enabled;
    bool convertDrift = drift && def_.velocityOverLifetime.space != def_.simulationSpace;
    Quat driftToSim = world ? rot : glm::inverse(rot);
    bounds_ = Bounds();
    boundsPad_ = 0;
    size_t i = 0;
    while (i < count_) {
        Particle& p = pool_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap, and i stays put because that one has not been
            // handled yet.
            p = pool_[--count_];
            continue;
        }
        // The mean velocity over the gap: from rest, one second at full gravity falls 4.905 m and
        // ends at 9.81 m/s, exact for steady gravity however long the pause.
        Vec3 motion = p.velocity + gravity * (0.5f * dt);
        if (drift) motion += convertDrift ? driftToSim * p.drift : p.drift;
        p.position += motion * dt;
        p.velocity += gravity * dt;
        p.motion = motion;
        p.rotation += p.spin * dt;
        Refresh(p);
        bounds_.Encapsulate(p.position);
        ++i;
    }
}

// Moves the living first and emits afterwards, so new particles, which get their own share of the
// step from EmitOne, are not moved twice. The bounds are rebuilt from nothing as it goes.
void ParticleSystem::Simulate(float dt) {
    if (!awake_ || !(dt > 0)) return;
    const Node& node = GetNode();
    const Mat4& emitter = node.LocalToWorld();
    bool world = def_.simulationSpace == SimulationSpace::World;
    Quat rot = node.Rotation();

    Vec3 gravity{0, -kGravity * def_.gravityModifier, 0};
    if (!world) gravity = glm::inverse(rot) * gravity;
    bool drift = def_.velocityOverLifetime.enabled;
    bool convertDrift = drift && def_.velocityOverLifetime.space != def_.simulationSpace;
    Quat driftToSim = world ? rot : glm::inverse(rot);
    const auto& noise = def_.noise;
    bool noisy = noise.enabled && noise.strength > 0;
    noiseTime_ += dt;
    // Unequal factors slide the sampling point along a line that follows no lattice axis, so the
    // three components change together over time.
    Vec3 scroll = Vec3(0.31f, 0.57f, 0.79f) * float(noiseTime_ * noise.scrollSpeed);

    bounds_ = Bounds();
    boundsPad_ = 0;
    size_t i = 0;
    while (i < count_) {
        Particle& p = pool_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            p = pool_[--count_];  // the pool stays packed; order does not matter to the look
            continue;
        }
        // Gravity builds up in the velocity. Drift and noise are added to this step's motion
        // alone; stored in the velocity they would add up frame after frame.
        p.velocity += gravity * dt;
        Vec3 motion = p.velocity;
        if (drift) motion += convertDrift ? driftToSim * p.drift : p.drift;
        if (noisy) motion += NoiseVector(p.position * noise.frequency + scroll) * noise.strength;
        p.position += motion * dt;
        p.motion = motion;
        p.rotation += p.spin * dt;
        Refresh(p);
        bounds_.Encapsulate(p.position);
        ++i;
    }

    Vec3 origin = Vec3(emitter[3]);
    if (playing_) {
        float emitDt;
        AdvanceCycle(dt, emitDt);
        if (def_.emission.enabled && emitDt > 0) {
            // Carries the fraction of a birth between frames. At 50 a second and 0.016 s a step
            // the debt is 0.8 and nothing is born; the next step makes it 1.6, so one is born and
            // 0.6 remains.
            emitDebt_ += def_.emission.rateOverTime * emitDt;
            int n = int(emitDebt_);
            // The whole count is taken off even if the pool cannot hold it, so a full pool does
            // not store up a later burst.
            emitDebt_ -= float(n);
            Vec3 from = hasLastOrigin_ ? lastOrigin_ : origin;
            Mat4 at = emitter;
            for (int k = 0; k < n && count_ < pool_.size(); ++k) {
                // Spread along the path the emitter took this step, the last one where it is now.
                float f = float(k + 1) / float(n);
                // With four births f is 0.25, 0.5, 0.75 and 1, and their ages are 0.75, 0.5, 0.25
                // and 0 of emitDt. Only the position is blended; the rotation is the current one.
                if (world) at[3] = Vec4(glm::mix(from, origin, f), 1);
                EmitOne(nullptr, at, (1 - f) * emitDt);
            }
        }
    }
    // Kept up to date even when nothing is emitted, so the next step's path starts here.
    lastOrigin_ = origin;
    hasLastOrigin_ = true;
}

Bounds ParticleSystem::WorldBounds() const {
    if (count_ == 0 || bounds_.empty) return {};
    Bounds b = bounds_;
    // The box holds the particles' centres; the padding makes room for the widest quad around
    // them.
    b.min -= Vec3(boundsPad_);
    b.max += Vec3(boundsPad_);
    if (def_.simulationSpace == SimulationSpace::World || !awake_) return b;
    return b.Transformed(GetNode().LocalToWorld());
}

// The box to test for visibility, wider than the drawn one. Paused particles still hold their old
// positions, so the box grows by the reach to cover where they may have got to.
Bounds ParticleSystem::CullBounds() const {
    Bounds b = WorldBounds();
    if (!awake_) return b;
    if (!b.empty && idle_ > 0) {
        b.min -= Vec3(reach_);
        b.max += Vec3(reach_);
    }
    if (playing_ && def_.emission.enabled && def_.emission.rateOverTime > 0) {
        Vec3 o = GetNode().Position();
        // Covers births still to come. Without it a playing system with no particles yet would
        // have empty bounds. The false marks the box as not empty.
        b.Encapsulate(Bounds{o - Vec3(reach_), o + Vec3(reach_), false});
    }
    return b;
}

// Hands each Collect in a frame its own mesh, because the draw items of earlier calls still point
// at theirs. A new frame number rewinds to the first. Extra meshes are made when a further camera
// asks, up to kMeshesPerFrame; beyond that the last one is filled again.
Mesh& ParticleSystem::MeshForThisCall() {
    uint64_t frame = GetEngine().time.frameCount;
    if (frame != meshFrame_) {
        meshFrame_ = frame;
        meshNext_ = 0;
    }
    if (meshNext_ >= meshes_.size()) {
        if (meshes_.size() >= kMeshesPerFrame) {
            WarnOnce(warnedMeshes_,
                     "drawn by more cameras in one frame than it keeps meshes for; sharing one");
            return *meshes_.back();
        }
        auto m = std::make_unique<Mesh>();
        m->dynamic = true;
        size_t quads = pool_.size();
        m->positions.reserve(quads * 4);
        m->uvs.reserve(quads * 4);
        m->colors.reserve(quads * 4);
        m->indices.reserve(quads * 6);
        meshes_.push_back(std::move(m));
    }
    return *meshes_[meshNext_++];
}

// Writes the particles as quads in world space, turned to the given view, and adds one draw item.
// The arrays are sized for the full count first, filled without gaps, and cut down at the end if
// some sprites were left out.
void ParticleSystem::Collect(const CameraView& view, std::vector<DrawItem>& out) {
    if (count_ == 0 || !awake_) return;
    if (!material) {
        WarnOnce(warnedMaterial_, "has live particles but no material; nothing drawn");
        return;
    }
    Mesh& m = MeshForThisCall();
    size_t n = count_;
    m.positions.resize(n * 4);
    m.uvs.resize(n * 4);
    m.colors.resize(n * 4);
    m.indices.resize(n * 6);

    bool world = def_.simulationSpace == SimulationSpace::World;
    Mat4 toWorld = world ? Mat4(1) : GetNode().LocalToWorld();
    glm::mat3 dirToWorld(toWorld);
    bool stretched = def_.render.mode == ParticleRenderMode::StretchedBillboard;
    // A zero switches a limit off; stretched sprites skip the near fade, the size cap and the
    // thinning alike.
    const float nearFade = stretched ? 0.0f : def_.render.nearFade;
    // Half the view's height at one metre along the view, times the share a sprite may cover.
    const float maxHalfPerMetre = stretched || def_.render.maxViewShare <= 0
                                      ? 0.0f
                                      : std::tan(glm::radians(view.fieldOfView) * 0.5f) * def_.render.maxViewShare;
    const float halfViewPerMetre = std::tan(glm::radians(view.fieldOfView) * 0.5f);
    const float thinHalfPerMetre = stretched ? 0.0f : halfViewPerMetre * def_.render.thinShare;

    size_t drawn = 0;
    for (size_t i = 0; i < n; ++i) {
        const Particle& p = pool_[i];
        Vec3 c = world ? p.position : Vec3(toWorld * Vec4(p.position, 1));
        float half = p.size * 0.5f;
        float alpha = p.color.a;
        if (nearFade > 0 || maxHalfPerMetre > 0 || thinHalfPerMetre > 0) {
            // Depth along the viewing direction, not distance, so the limits are flat across the
            // screen. It is negative behind the camera.
            float along = glm::dot(c - view.position, view.forward);
            if (nearFade > 0) {
                // With nearFade 2, a sprite 1 m ahead keeps half its alpha and one at 0.5 m about
                // 0.16. Behind the camera k is 0 and the sprite is skipped.
                float k = std::clamp(along / nearFade, 0.0f, 1.0f);
                alpha *= k * k * (3 - 2 * k);
                if (alpha < 0.004f) continue;  // as good as clear: not drawn at all
            }
            float cap = maxHalfPerMetre * std::max(along, 0.0f);
            // A half-size of 3 against a cap of 2 is drawn at 2 with 1.5 times the alpha. The gain
            // stops at double and the alpha at 1. Sprites at or behind the camera have no positive
            // cap and are left alone.
            if (maxHalfPerMetre > 0 && half > cap && cap > 0) {
                alpha = std::min(1.0f, alpha * std::min(half / cap, 2.0f));
                half = cap;
            }
            if (thinHalfPerMetre > 0) {
                // Which ones stay is fixed at birth (by the particle's drawn lifetime), so no sprite
                // pops as others die and the pool is packed. Two tiers: half of them from thinShare
                // on, a quarter from three times it, each eased in over the share that follows.
                float over = half / (thinHalfPerMetre * std::max(along, 1e-3f));
                if (over > 1) {
                    uint32_t bits;
                    // Copies the float's bits, which is the defined way to read them as an
                    // integer.
                    std::memcpy(&bits, &p.lifetime, sizeof bits);
                    bits = (bits ^ (bits >> 15)) * 0x2c1b3c6du;
                    bits ^= bits >> 13;
                    bool drop = false;
                    for (int tier = 0; tier < 2 && !drop; ++tier) {
                        // The first tier runs from over 1 to 2 and the second from 3 to 6, so the
                        // first is complete before the second starts.
                        float k = tier == 0 ? std::min(over - 1, 1.0f) : std::clamp((over - 3) / 3, 0.0f, 1.0f);
                        if (k <= 0) break;
                        k = k * k * (3 - 2 * k);
                        // Each tier tests its own bit. At over = 1.5 the weight is 0.5: a sprite
                        // with alpha 0.4 that stays goes to 0.52, halfway to the 0.64 of two
                        // layers, and one that is leaving goes to 0.2.
                        if ((bits >> (16 + tier)) & 1) {
                            float twice = alpha * (2 - alpha);  // two layers of alpha over each other
                            alpha += (twice - alpha) * k;
                        } else {
                            alpha *= 1 - k;
                            drop = alpha < 0.004f;
                        }
                    }
                    if (drop) continue;
                }
            }
        }
        // Quad corners are c - r - u, c + r - u, c + r + u, c - r + u: counter-clockwise seen from the
        // camera's side, the winding the renderer takes as the front.
        Vec3 r, u;
        bool done = false;
        if (stretched) {
            Vec3 v = world ? p.motion : dirToWorld * p.motion;
            float speed = glm::length(v);
            // A particle almost at rest has no direction to stretch along and is drawn as a plain
            // billboard below.
            if (speed > 1e-4f) {
                Vec3 axis = v / speed;
                // At right angles to both the flight and the line to the camera, so the quad turns
                // about its axis to show its broad side.
                Vec3 side = glm::cross(view.position - c, axis);
                float sl = glm::length(side);
                side = sl > 1e-6f ? side / sl : view.right;  // seen head-on: any side will do
                float length = p.size * def_.render.lengthScale + speed * def_.render.speedScale;
                r = side * half;
                u = axis * (length * 0.5f);
                done = true;
            }
        }
        if (!done) {
            float cs = 1, sn = 0;
            if (p.rotation != 0) {
                cs = std::cos(p.rotation);
                sn = std::sin(p.rotation);
            }
            // Turns the camera's right and up within the picture plane by the rotation in radians.
            // At a quarter turn r points up and u points left.
            r = (view.right * cs + view.up * sn) * half;
            u = (view.up * cs - view.right * sn) * half;
        }
        // Counts by drawn rather than i, so skipped particles leave no holes in the arrays.
        size_t v = drawn * 4;
        m.positions[v] = c - r - u;
        m.positions[v + 1] = c + r - u;
        m.positions[v + 2] = c + r + u;
        m.positions[v + 3] = c - r + u;
        m.uvs[v] = {0, 0};
        m.uvs[v + 1] = {1, 0};
        m.uvs[v + 2] = {1, 1};
        m.uvs[v + 3] = {0, 1};
        Vec4 col{p.color.r, p.color.g, p.color.b, alpha};
        m.colors[v] = m.colors[v + 1] = m.colors[v + 2] = m.colors[v + 3] = col;
        uint32_t b = uint32_t(v);
        uint32_t* idx = &m.indices[drawn * 6];
        ++drawn;
        idx[0] = b;
        idx[1] = b + 1;
        idx[2] = b + 2;
        idx[3] = b;
        idx[4] = b + 2;
        idx[5] = b + 3;
    }
    if (drawn == 0) return;
    if (drawn < n) {
        // Shrinking keeps the capacity: no allocation when the left-out ones come back.
        m.positions.resize(drawn * 4);
        m.uvs.resize(drawn * 4);
        m.colors.resize(drawn * 4);
        m.indices.resize(drawn * 6);
    }
    // Comes after the final sizes are set, since it takes the bounds from the positions as they
    // now stand.
    m.Apply();
    // The corners are already in world space, hence the identity matrix. The item holds plain
    // pointers, so the mesh and the material must outlive its use.
    out.push_back(Item(&m, material.get(), Mat4(1)));
    out.back().lowResolution = def_.render.lowResolution && !stretched;
}

}  // namespace engine
