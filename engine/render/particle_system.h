// Particle systems: a fixed pool of particles emitted from a shape on the node, aged and moved once a
// frame after every update, and drawn as one world-space mesh of camera-facing quads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/render/renderer.h"

namespace engine {

// A number that is either one constant or drawn uniformly between two (min == max: the constant).
struct FloatRange {
    float min = 0;
    float max = 0;
    constexpr FloatRange() = default;
    constexpr FloatRange(float v) : min(v), max(v) {}  // NOLINT: implicit on purpose, `startSpeed = 0`
    constexpr FloatRange(float lo, float hi) : min(lo), max(hi) {}
    float Sample(Rng& rng) const { return min == max ? min : rng.Range(min, max); }
};

// A curve over 0..1 through keys joined by straight lines; flat beyond the first and last key.
struct CurveKey {
    float time = 0;
    float value = 0;
};
struct Curve {
    std::vector<CurveKey> keys;  // by time; none reads as 1 everywhere
    static Curve Constant(float v);
    static Curve Linear(float from, float to);
    float Evaluate(float t) const;
};

// A colour over 0..1: colour keys carry red, green and blue (their alpha is not read), alpha keys the
// alpha, each joined linearly. No colour keys reads as white, no alpha keys as opaque.
struct GradientColorKey {
    Color color;
    float time = 0;
};
struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};
struct Gradient {
    std::vector<GradientColorKey> colorKeys;
    std::vector<GradientAlphaKey> alphaKeys;
    static Gradient Constant(Color c);
    Color Evaluate(float t) const;
};

// A size curve and a colour gradient over 0..1 read together from one small table, for the values every
// live particle and trail point needs each frame. Every key time of either cuts 0..1 into spans inside
// which all five values run straight, so a span's start and slope give them exactly; a coarse index
// finds the span without walking the keys. Built from validated keys; null reads as 1 / white.
class LifetimeTable {
public:
    void Build(const Curve* size, const Gradient* color);
    float Size(float t) const {
        const Span& s = At(t);
        return s.size0 + (Clamped(t) - s.t0) * s.dsize;
    }
    void Sample(float t, float& size, Color& color) const {
        const Span& s = At(t);
        float u = Clamped(t) - s.t0;
        size = s.size0 + u * s.dsize;
        color = {s.c0[0] + u * s.dc[0], s.c0[1] + u * s.dc[1], s.c0[2] + u * s.dc[2], s.c0[3] + u * s.dc[3]};
    }

private:
    static constexpr int kBins = 32;
    struct Span {
        float t0 = 0;
        float size0 = 1, dsize = 0;
        float c0[4] = {1, 1, 1, 1}, dc[4] = {0, 0, 0, 0};
    };
    // NaN and anything outside 0..1 read as the nearer end, as the curves themselves do.
    static float Clamped(float t) { return t > 0 ? (t < 1 ? t : 1) : 0; }
    const Span& At(float t) const {
        t = Clamped(t);
        size_t s = index_[size_t(t * kBins)];
        while (s + 1 < spans_.size() && spans_[s + 1].t0 <= t) ++s;
        return spans_[s];
    }
    std::vector<Span> spans_{Span{}};
    uint32_t index_[kBins + 1] = {};
};

// Sorts keys by time and pulls times into 0..1, dropping keys that are not numbers. Definitions call
// these at creation; `what` names the owner in the warning.
void ValidateCurve(Curve& c, std::string_view what);
void ValidateGradient(Gradient& g, std::string_view what);

enum class ColorPick { Constant, BetweenTwo, AlongGradient };

// A start colour: constant, a random mix of two colours, or a random point along a gradient.
struct ColorRange {
    ColorPick mode = ColorPick::Constant;
    Color min{1, 1, 1, 1};
    Color max{1, 1, 1, 1};
    Gradient gradient;  // AlongGradient only
    ColorRange() = default;
    ColorRange(Color c) : min(c), max(c) {}  // NOLINT: implicit on purpose, `startColor = {1, 1, 1, 0.9f}`
    ColorRange(Color a, Color b) : mode(ColorPick::BetweenTwo), min(a), max(b) {}
    static ColorRange Along(Gradient g);
    Color Sample(Rng& rng) const;
};

enum class SimulationSpace { Local, World };
enum class EmitterShape { Box, Cone, Sphere };
enum class ParticleRenderMode { Billboard, StretchedBillboard };

struct ParticleSystemDef {
    // Main.
    bool looping = true;
    float duration = 5;       // s of emission per cycle; a one-shot system stops emitting after it
    bool playOnAwake = true;  // also: plays at once when a definition is set on a live system
    FloatRange startLifetime{5};
    FloatRange startSpeed{5};     // m/s along the shape's direction
    FloatRange startSize{1};      // m
    FloatRange startRotation{0};  // radians about the view axis
    ColorRange startColor;
    float gravityModifier = 0;  // multiples of 9.81 m/s² downwards; negative makes particles rise
    int maxParticles = 1000;    // the pool; emission beyond it is dropped
    SimulationSpace simulationSpace = SimulationSpace::Local;
    bool useUnscaledTime = false;  // real time: keeps running through pauses and slow motion

    struct Emission {
        bool enabled = true;
        float rateOverTime = 10;  // particles per second; SetEmissionRate changes it at run time
    } emission;

    // Where particles start and which way they head, in the node's frame (so moved, turned and
    // scaled with it). Off: at the node's origin, along its forward axis.
    struct Shape {
        bool enabled = true;
        EmitterShape shape = EmitterShape::Cone;
        float angle = 25;       // cone: degrees between its axis (+z) and its rim, 0..90
        float radius = 1;       // cone base and sphere, m
        Vec3 boxSize{1, 1, 1};  // box, centred on the node, heading along +z
    } shape;

    // A velocity drawn per particle and per axis at birth and added to its motion for its whole life.
    struct VelocityOverLifetime {
        bool enabled = false;
        FloatRange x, y, z;
        SimulationSpace space = SimulationSpace::Local;
    } velocityOverLifetime;

    // Multiplies the start colour by the gradient at the particle's age / lifetime.
    struct ColorOverLifetime {
        bool enabled = false;
        Gradient gradient;
    } colorOverLifetime;

    // Multiplies the start size by the curve at the particle's age / lifetime.
    struct SizeOverLifetime {
        bool enabled = false;
        Curve curve;
    } sizeOverLifetime;

    // A spin drawn per particle at birth, radians per second.
    struct RotationOverLifetime {
        bool enabled = false;
        FloatRange angularVelocity;
    } rotationOverLifetime;

    // A smooth value noise field over the simulation space that adds up to `strength` m/s per axis.
    struct Noise {
        bool enabled = false;
        float strength = 1;
        float frequency = 0.5f;  // field cells per metre
        float scrollSpeed = 0;   // how fast the field drifts through time, cells per second
    } noise;

    struct Render {
        ParticleRenderMode mode = ParticleRenderMode::Billboard;
        // Stretched billboards: length = size × lengthScale + speed × speedScale, along the motion.
        float lengthScale = 2;
        float speedScale = 0;
        // Near the camera a big soft sprite covers much of the screen, and the software rasteriser
        // pays for every pixel of every layer. Billboards nearer than nearFade metres (along the view)
        // fade out and are left out; none is drawn taller than maxViewShare of the view's height
        // (0: no limit), and one drawn smaller is drawn that much denser, so the cloud keeps its body.
        float nearFade = 0;
        float maxViewShare = 0;
        // Billboards covering more than thinShare of the view's height are drawn half as many, each
        // as opaque as the two layers it stands for (easing in up to twice that share), and those over
        // three times it a quarter as many, each for four (eased in up to six times): near the lens
        // the cloud looks as thick for a fraction of the blended pixels (0: never thinned).
        float thinShare = 0;
        // Soft sprites that may be drawn at half the scene's resolution when the automatic render
        // scale has shrunk it (composited over it, depth-tested against its depth halved).
        bool lowResolution = false;
    } render;
};

// Per-particle overrides for Emit; what is left empty comes from the definition and the shape.
struct EmitParams {
    std::optional<Vec3> position;  // in the simulation space; replaces the shape's point
    std::optional<Vec3> velocity;  // in the simulation space; replaces the shape's direction × speed
    std::optional<float> startSize;
    std::optional<float> startLifetime;
    std::optional<float> startRotation;
    std::optional<Color> startColor;
    bool applyShapeToPosition = false;  // position is an offset from the shape's point instead
};

template <class T>
class LateStepper;
struct EffectFrame;

// Unseen: how a system behaves in frames when no camera had it in view the frame before (and always
// headless). It pauses and, when seen again, moves its particles on by the time it missed in one
// cheap step (those whose life ran out in the meantime are gone); the births it missed are not made up.
enum class EffectCulling { PauseWhenUnseen, AlwaysSimulate };

class ParticleSystem : public Renderer {
public:
    // One live particle. Positions and velocities are in the simulation space.
    struct Particle {
        Vec3 position{0};
        Vec3 velocity{0};  // start velocity plus gravity so far
        Vec3 drift{0};     // velocity over lifetime, in that module's space
        Vec3 motion{0};    // what moved it in the last step, all contributions together
        Color startColor;
        Color color;  // this frame's colour (start colour × colour over lifetime)
        float startSize = 1;
        float size = 1;  // this frame's size
        float age = 0;
        float lifetime = 1;
        float rotation = 0;
        float spin = 0;
    };

    ParticleSystem();
    explicit ParticleSystem(const ParticleSystemDef& def);
    ~ParticleSystem() override;

    std::shared_ptr<Material> material;
    EffectCulling culling = EffectCulling::PauseWhenUnseen;

    // Replaces the definition (validated, clamped and logged), resizes the pool and clears it.
    void Setup(const ParticleSystemDef& def);
    const ParticleSystemDef& Def() const { return def_; }

    // Run-time changes the game makes while a system plays.
    void SetEmissionRate(float perSecond);
    void SetStartColor(const ColorRange& c);

    // Play starts emission (a stopped system starts its cycle again); Stop ends it and lets live
    // particles age out, or removes them too. Live particles keep moving either way.
    void Play();
    void Stop(bool clear = false);
    void Clear();
    bool IsPlaying() const { return playing_; }
    // Playing, or particles still live.
    bool IsAlive() const { return playing_ || count_ > 0; }
    int ParticleCount() const { return int(count_); }
    std::span<const Particle> Particles() const { return {pool_.data(), count_}; }

    // Emits now from the shape at the node's current placement, whether or not the system plays.
    void Emit(int count);
    void Emit(const EmitParams& params, int count);

    // Advances by dt seconds. The engine calls it once a frame after all LateUpdates with game or
    // real time; tests and pre-warming may call it directly.
    void Simulate(float dt);
    // Makes the random draws repeatable from here on (a system seeds itself from the global generator).
    void Reseed(uint64_t seed) { rng_.Seed(seed); }

    Bounds WorldBounds() const override;
    // A world-space mesh (model matrix identity): 4 vertices and 2 triangles per particle.
    void Collect(const CameraView& view, std::vector<DrawItem>& out) override;
    bool CullBeforeCollect() const override { return true; }
    // The live particles, grown by how far they may have gone while paused, and the space around an
    // emitting emitter that its next particles can reach.
    Bounds CullBounds() const override;
    // Seconds missed while paused, not yet made up.
    float PausedTime() const { return idle_; }

protected:
    void Awake() override;
    void OnRendererEnable() override;
    void OnRendererDisable() override;

private:
    friend class LateStepper<ParticleSystem>;
    void StepFrame(const EffectFrame& f);
    void Idle(float dt);
    void CatchUp();
    void AdvanceCycle(float dt, float& emitDt);
    void EmitOne(const EmitParams* params, const Mat4& emitter, float preAge);
    void Refresh(Particle& p);
    std::string_view OwnerName() const;
    Mesh& MeshForThisCall();
    void WarnOnce(bool& flag, std::string_view what) const;

    ParticleSystemDef def_;
    std::vector<Particle> pool_;  // sized to maxParticles once; the first count_ are live
    size_t count_ = 0;
    Rng rng_;
    bool playing_ = false;
    bool awake_ = false;
    float cycleTime_ = 0;
    float emitDebt_ = 0;  // fractional particles owed by the rate
    Vec3 lastOrigin_{0};  // emitter position at the previous step, to spread a frame's births
    bool hasLastOrigin_ = false;
    double noiseTime_ = 0;
    Bounds bounds_;        // particle centres, in the simulation space
    float boundsPad_ = 0;  // the largest half-extent of a particle around its centre
    LifetimeTable overLife_;  // size and colour over lifetime
    float reach_ = 0;         // how far from the emitter a particle can get in its life, m
    float maxLife_ = 0;       // the longest life among the live particles, s
    float idle_ = 0;          // paused time not yet made up, s
    LateStepper<ParticleSystem>* stepper_ = nullptr;

    // One mesh per camera drawn in a frame (main view, mirror...), so one camera's draw does not
    // overwrite another's before it is drawn.
    std::vector<std::unique_ptr<Mesh>> meshes_;
    uint64_t meshFrame_ = ~0ull;
    size_t meshNext_ = 0;

    mutable bool warnedRate_ = false, warnedMaterial_ = false, warnedMeshes_ = false, warnedEmit_ = false;
};

}  // namespace engine
