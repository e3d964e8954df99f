// The interface sounds, synthesised sample by sample.
#include "ui/ui_sound.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

// Synthesises the interface sounds and plays them on one shared source. Click and Thunder each
// call Ensure, which makes the source and the two click clips if they are missing, and return
// silently if there is still no source. The thunder clip is made at the first clap. Both set the
// source's pitch before playing, so neither inherits the other's.
engine::Weak<engine::AudioSource> UiSound::src;
engine::AudioClip UiSound::click, UiSound::back, UiSound::thunder;

namespace {
constexpr float TwoPi = 6.28318530718f;
}

std::vector<float> UiSound::ClickSamples(float f0, float f1, float len) {
    // Unusable input gives an empty result, and the limit of 10 seconds caps the buffer at 220500
    // samples.
    if (!std::isfinite(f0) || !std::isfinite(f1) || !std::isfinite(len) || len <= 0 || len > 10) return {};
    // Single precision, ties to even: 0.11 s gives 2426 samples and 0.14 s 3087.
    const float exact = len * float(Rate);
    const int n = int(std::nearbyint(exact));
    std::vector<float> out(size_t(std::max(n, 0)));
    engine::Rng rng(5);
    float p = 0;
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / float(Rate);
        // The decay leaves about 7% of the level after 0.11 s, so the end of the clip doesn't cut
        // off a loud tone.
        const float envelope = std::exp(-24 * t);
        const float sweep = std::clamp(t / len, 0.0f, 1.0f);
        // A short burst of noise gives the click its edge.
        const float noise = i <= 59 ? (2 * rng.Value() - 1) * 0.35f : 0.0f;
        // Adding up the phase step by step keeps the wave continuous while its frequency moves
        // from f0 to f1.
        p += (f0 + (f1 - f0) * sweep) * TwoPi / float(Rate);
        const float tone = 0.8f * std::sin(p) + 0.45f * std::sin(p / 2) + 0.06f * std::sin(2 * p);
        out[size_t(i)] = std::clamp(envelope * tone + 0.5f * noise, -1.0f, 1.0f);
    }
    return out;
}

std::vector<float> UiSound::ThunderSamples() {
    constexpr int N = 66150;  // 3 s
    std::vector<float> out(N);
    engine::Rng rng(9);
    float lo = 0, hi = 0;
    for (int i = 0; i < N; ++i) {
        const float t = float(i) / float(Rate);
        const float w = 2 * rng.Value() - 1;
        // A slow and a quicker low-pass of the same noise: the rumble and its crackle.
        lo = 0.97f * lo + 0.03f * w;
        hi = 0.9f * hi + 0.1f * w;
        // Reaches 1 after 0.125 s, so the clap rises from silence instead of starting with a jump.
        const float swell = std::min(8 * t, 1.0f);
        const float waver = 0.3f * std::sin(9 * t) + 0.7f;
        out[size_t(i)] = std::clamp(std::exp(-1.3f * t) * swell * waver * (5 * lo + 0.6f * hi), -1.0f, 1.0f);
    }
    return out;
}

engine::AudioClip UiSound::Make(float f0, float f1, float len) {
    return engine::AudioClip::Create("ui", ClickSamples(f0, f1, len), Rate);
}

void UiSound::Ensure() {
    // The reference is weak: once the source is destroyed it reads as empty and a new one is made,
    // while the static clips are kept.
    if (src) return;
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) {
        engine::Log::Error("UI|no engine to make the sound node in");
        return;
    }
    engine::Engine& e = *engine;
    engine::Node* node = e.CreateNode("UiSound");
    e.MakePersistent(node);
    engine::AudioSource* s = node->AddComponent<engine::AudioSource>();
    s->spatial = false;
    s->ignoreListenerPause = true;  // the pause screen's buttons click too
    src = s;
    if (!click) click = Make(480, 660, 0.11f);
    if (!back) back = Make(330, 210, 0.14f);
}

void UiSound::Click(std::string_view label) {
    Ensure();
    engine::AudioSource* s = src.Get();
    if (!s) return;
    // Gives a pitch between 0.96 and 1.04.
    s->pitch = 1 + (engine::Random::Value() - 0.5f) * 0.08f;
    // An exact, case-sensitive match; any other spelling gets the ordinary click.
    const bool goesBack = label.find("GERİ") != std::string_view::npos;
    s->PlayOneShot(goesBack ? back : click, 0.75f);
}

void UiSound::Thunder() {
    Ensure();
    engine::AudioSource* s = src.Get();
    if (!s) return;
    if (!thunder) thunder = engine::AudioClip::Create("thunder", ThunderSamples(), Rate);
    s->pitch = 1;
    s->PlayOneShot(thunder, 0.9f);
}
