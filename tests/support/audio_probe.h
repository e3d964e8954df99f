// Helpers for the sound tests: an engine whose device records into a temporary WAV file, read back
// for measuring, plus test tones and loudness measures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/wav_file.h"
#include "engine/core/engine.h"

namespace audio_probe {

inline std::filesystem::path TempDir(const std::string& tag) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "x") + "_" + (info ? info->name() : "y");
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = std::filesystem::temp_directory_path() / ("karvelo_" + tag + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A mono sine tone that loops without a seam: freq × seconds whole cycles.
inline engine::AudioClip Tone(float freq, float seconds, int rate = 44100, float amp = 0.5f,
                              const char* name = "tone") {
    std::vector<float> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = amp * std::sin(6.2831853f * freq * float(i) / float(rate));
    return engine::AudioClip::Create(name, s, rate);
}

// The engine and its recording device.
struct Rig {
    engine::Engine engine;
    std::filesystem::path wav;
    engine::AudioDevice* device;

    explicit Rig(const std::string& tag = "mix") : wav(TempDir(tag) / "mix.wav") {
        engine.time.fastClock = 1.0f / 60;
        engine::AudioConfig c;
        c.output = engine::AudioOutput::WaveFile;
        c.wavePath = wav.string();
        device = &engine::AudioDevice::Open(engine, c);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60);
    }
    void Seconds(double s) { Frames(int(std::lround(s * 60))); }
    // What was recorded so far, interleaved stereo.
    engine::WavData Recorded() {
        device->Flush();
        engine::WavData d;
        std::string error;
        EXPECT_TRUE(engine::ReadWav(wav.string(), d, error)) << error;
        return d;
    }
};

// Root mean square of one channel (or both: channel -1) over frames [from, to).
inline double Rms(const engine::WavData& d, size_t from, size_t to, int channel = -1) {
    double sum = 0;
    size_t n = 0;
    to = std::min(to, d.Frames());
    for (size_t f = from; f < to; ++f)
        for (int c = 0; c < d.channels; ++c) {
            if (channel >= 0 && c != channel) continue;
            double v = d.samples[f * size_t(d.channels) + size_t(c)];
            sum += v * v;
            ++n;
        }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

inline double Peak(const engine::WavData& d, size_t from = 0, size_t to = SIZE_MAX) {
    double p = 0;
    to = std::min(to, d.Frames());
    for (size_t i = from * size_t(d.channels); i < to * size_t(d.channels); ++i)
        p = std::max(p, double(std::fabs(d.samples[i])));
    return p;
}

// First and one-past-last frame whose level exceeds threshold; {0, 0} for silence.
inline std::pair<size_t, size_t> Audible(const engine::WavData& d, double threshold = 1e-4) {
    size_t first = SIZE_MAX, last = 0;
    for (size_t f = 0; f < d.Frames(); ++f)
        for (int c = 0; c < d.channels; ++c)
            if (std::fabs(d.samples[f * size_t(d.channels) + size_t(c)]) > threshold) {
                first = std::min(first, f);
                last = f + 1;
            }
    return first == SIZE_MAX ? std::pair<size_t, size_t>{0, 0} : std::pair<size_t, size_t>{first, last};
}

}  // namespace audio_probe
