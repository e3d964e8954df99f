// The engine voice: a one-second loop synthesised from the car's engine weight (cached per fundamental,
// so cars of one weight share it), its pitch following the gearbox's revs and its loudness the
// throttle, and the short shift and exhaust bursts for cars that bring their own engine clip.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_rules.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kEngineRate = 44100;
constexpr int kBurstRate = 22050;

// Keyed by the whole-number fundamental and built at first use. It lasts for the whole run, and
// nothing in this file removes an entry.
std::map<int, engine::AudioClip>& EngineClips() {
    static std::map<int, engine::AudioClip> clips;
    return clips;
}

// Built on the first call and shared afterwards. With no crackles it is the bare 70 Hz thump.
engine::AudioClip& ShiftClip() {
    static engine::AudioClip c = CarController::MakeBurst("shift", 0.28f, 70, 0, 1);
    return c;
}

engine::AudioClip& PopClip() {
    static engine::AudioClip c = CarController::MakeBurst("pop", 0.5f, 55, 4, 2);
    return c;
}

}  // namespace

size_t CarController::EngineClipCount() {
    return EngineClips().size();
}

// Weights that give the same fundamental share one clip, mixed for whichever weight asked first.
engine::AudioClip CarController::EngineClip(float weight) {
    // Replaced before the cache key and the mix are worked out from it.
    if (!std::isfinite(weight)) weight = 1300;
    const int f0 = CarRules::EngineFundamental(weight);
    auto& cache = EngineClips();
    if (auto it = cache.find(f0); it != cache.end()) return it->second;

    const double m = CarRules::EngineNorm(weight);
    // As m grows the upper harmonics give way to the fundamental and a tone an octave below. At m
    // = 0, a1 is 0.3, a5 0.16 and aHalf 0; at m = 1 they are 0.55, 0.03 and 0.38.
    const double a1 = 0.3 + 0.25 * m, a2 = 0.3, a3 = 0.3 - 0.15 * m, a4 = 0.24 - 0.18 * m,
                 a5 = 0.16 - 0.13 * m, aHalf = 0.38 * m;
    const double tremolo = CarRules::EngineTremolo(weight);
    const double depth = 0.1 + 0.35 * m;
    std::vector<float> s(kEngineRate);
    for (int i = 0; i < kEngineRate; ++i) {
        // With f0 whole and the clip one second long, the harmonics end on a full cycle and the
        // loop joins without a click. The half-frequency tone does so for an even f0, the tremolo
        // for a whole rate.
        double t = double(i) / kEngineRate, ph = kTwoPi * f0 * t;
        // The harmonics from the fundamental's sine and cosine (sin((k+1)x) = 2 cos x sin kx -
        // sin((k-1)x)): two calls a sample instead of five, for every car a race makes.
        const double s1 = std::sin(ph), c2 = 2 * std::cos(ph);
        const double s2 = c2 * s1, s3 = c2 * s2 - s1, s4 = c2 * s3 - s2, s5 = c2 * s4 - s3;
        double w = (1 + depth * std::sin(kTwoPi * tremolo * t)) *
                   (a1 * s1 + a2 * s2 + a3 * s3 + a4 * s4 + a5 * s5 + aHalf * std::sin(ph / 2)) * 1.5;
        // Peaks are cut flat at 1 and the result halved, so samples stay within -0.5 to 0.5.
        s[size_t(i)] = w < -1 ? -0.5f : float(std::min(w, 1.0) * 0.5);
    }
    engine::AudioClip clip = engine::AudioClip::Create("engine" + std::to_string(f0), s, kEngineRate);
    cache[f0] = clip;
    return clip;
}

engine::AudioClip CarController::MakeBurst(const std::string& name, float length, float lowFreq, int crackles,
                                           float seed) {
    // Length sizes the buffer below, so a NaN, a negative or an overlong value is replaced first.
    if (!std::isfinite(length) || length <= 0 || length > 10) {
        engine::Log::Warn("CAR|burst \"{}\" of length {} s: using 0.3 s", name, length);
        length = 0.3f;
    }
    crackles = std::clamp(crackles, 0, 64);
    const int n = int(length * kBurstRate);
    // The seed fixes the whole burst: 1 becomes 1000, and the same arguments give the same
    // samples. Going through int64_t keeps a negative seed defined.
    engine::Rng rng(uint64_t(int64_t(std::floor(seed * 1000))));
    // A length shorter than one sample gives n = 0; the clip then holds a single silent sample.
    std::vector<float> s(size_t(std::max(n, 1)));
    float noise = 0;
    for (int i = 0; i < n; ++i) {
        float t = float(i) / kBurstRate;
        float thump = float(std::sin(kTwoPi * lowFreq * t)) * std::exp(-18 * t);
        // Each step goes 35% of the way to a new random value, which dulls the noise.
        noise += (2 * rng.Value() - 1 - noise) * 0.35f;
        float crackle = 0;
        for (int j = 0; j < crackles; ++j) {
            float r = rng.Value();
            // Crackle j starts at its even share of the length, scaled by 0.6 to 0.76 as r goes
            // from 0 to 1. For the pop (0.5 s, 4 crackles) j = 1 starts between 0.06 and 0.076 s.
            // As r is drawn anew each sample, the edge is ragged.
            float d = t - (float(j) * length / float(crackles + 1)) * (0.6f + 0.16f * r);
            if (d >= 0 && d < 0.06f) crackle += noise * std::exp(-90 * d) * 1.4f;
        }
        float v = thump * 0.8f + crackle;
        s[size_t(i)] = v < -1 ? -0.8f : std::min(v, 1.0f) * 0.8f;
    }
    return engine::AudioClip::Create(name, s, kBurstRate);
}

void CarController::BuildEngineAudio(engine::Node* parent) {
    engine::AudioClip clip = EngineClip(CarRules::EngineWeight(&def_));
    voice.recordedEngine = false;
    if (!def_.engineSound.empty()) {
        // If the car's own clip does not load, the synthesised one chosen above stays.
        engine::AudioClip own = engine::LoadClip("Audio/Engines/" + std::string(def_.engineSound));
        if (own) {
            clip = own;
            voice.recordedEngine = voice.ownEngine = true;
        }
    }
    float c = CarRules::EngineVolumeFactor(&def_);
    engine_ = parent->AddComponent<engine::AudioSource>();
    engine_->clip = clip;
    engine_->loop = true;
    if (mode_ == Mode::AI) {
        engine_->volume = 0.35f * c;
        engine_->spatial = true;
        engine_->minDistance = 8;
        engine_->maxDistance = 150;
        engine_->pitch = engine::Random::Range(0.9f, 1.1f);
    } else {
        engine_->volume = 0.3f * c;
        engine_->spatial = false;
    }
    // Kept because UpdateEngineSound works out every later volume from it.
    voice.engineBaseVol = engine_->volume;
    engine_->Play();
    if (mode_ == Mode::Player && voice.ownEngine) CreateFx(parent);
}

void CarController::CreateFx(engine::Node* parent) {
    engineFx_ = parent->AddComponent<engine::AudioSource>();
    engineFx_->spatial = false;
    engineFx_->loop = false;
}

void CarController::EngineExtras(float thr) {
    if (!engineFx_) return;
    voice.popCooldown -= GetEngine().time.gameDelta;
    if (gear_ > voice.lastGear && speedKmh_ > 15) engineFx_->PlayOneShot(ShiftClip(), 0.55f);
    voice.lastGear = gear_;
    // The pedal must fall from above 0.6 to below 0.1 between two calls: 0.8 then 0.05 pops, 0.8,
    // 0.4, 0.05 does not.
    if (thr < 0.1f && voice.lastThrottle > 0.6f && speedKmh_ > 55 && voice.popCooldown <= 0) {
        engineFx_->PlayOneShot(PopClip(), 0.6f);
        voice.popCooldown = 1.2f;
    }
    voice.lastThrottle = thr;
}

void CarController::UpdateEngineSound(float dt) {
    if (!engine_) return;
    float thr = std::min(std::abs(throttle), 1.0f);
    EngineExtras(thr);
    // At rpm_ 1 and full throttle this is 1.77 for a recorded clip and 2.4 for the synthesised
    // one. Only the recorded one dips during a shift.
    float target = voice.recordedEngine
                       ? rpm_ * 0.85f + 0.8f + 0.12f * thr - (gearbox.shiftTimer > 0 ? 0.28f : 0.0f)
                       : rpm_ * 1.5f + 0.75f + 0.15f * thr;
    // At 60 updates a second this closes a tenth of the gap each time. The clamp stops a long
    // frame from overshooting the target.
    voice.pitch += (target - voice.pitch) * std::clamp(6 * dt, 0.0f, 1.0f);
    engine_->pitch = std::max(0.05f, voice.pitch * voice.enginePitchScale);
    voice.engineLoad += (thr - voice.engineLoad) * std::clamp(5 * dt, 0.0f, 1.0f);
    // Loudness runs from 30% of the base volume off the throttle to all of it at full load.
    engine_->volume = (0.3f + 0.7f * std::clamp(voice.engineLoad, 0.0f, 1.0f)) * voice.engineBaseVol;
}
