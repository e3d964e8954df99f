// Clips from samples and from files, and the WAV files under them.
#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/audio/wav_file.h"
#include "engine/core/log.h"
#include "engine/platform/assets.h"
#include "support/audio_probe.h"

namespace {

// Builds clips from raw samples, loads them from an assets folder and sends WAV files through a
// write and a read. Log lines are part of the contract here: a piece of work runs under a
// temporary hook that counts each line above Info, and a refused clip must give exactly one. The
// loading test writes its own files and points the shared assets root at them, so it has to move
// the root away again at the end.
int CountWarnings(const std::function<void()>& f) {
    int n = 0;
    int hook =
        engine::Log::AddHook([&](engine::LogLevel l, std::string_view) { n += l != engine::LogLevel::Info; });
    f();
    engine::Log::RemoveHook(hook);
    return n;
}

struct BadClipCase {
    const char* name;
    // Counts single samples over all channels, not frames: one sample in two channels makes no
    // whole frame, so that clip is refused as empty.
    size_t samples;
    int rate;
    int channels;
};

TEST(AudioClip, RefusesWhatCannotPlayWithOneLine) {
    const BadClipCase cases[] = {
        {"no_samples", 0, 22050, 1},      {"rate_too_low", 100, 500, 1},  {"rate_too_high", 100, 400000, 1},
        {"three_channels", 99, 22050, 3}, {"no_channels", 100, 22050, 0}, {"one_stereo_half", 1, 22050, 2},
    };
    for (const BadClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> s(c.samples, 0.25f);
        engine::AudioClip clip;
        EXPECT_EQ(CountWarnings([&] { clip = engine::AudioClip::Create(c.name, s, c.rate, c.channels); }), 1);
        EXPECT_FALSE(clip);
        // A refused clip can still be asked for its size and answers with zeros.
        EXPECT_EQ(clip.Frames(), 0u);
        EXPECT_EQ(clip.Length(), 0.0f);
    }
}

TEST(AudioClip, KeepsItsSamplesNameAndLength) {
    std::vector<float> s = {0.5f, -0.5f, std::nanf(""), 1, 0.25f, -0.25f, 0.125f};
    engine::AudioClip mono, stereo;
    EXPECT_EQ(CountWarnings([&] { mono = engine::AudioClip::Create("ui", s, 22050); }), 1) << "one NaN";
    EXPECT_EQ(mono.Name(), "ui");
    EXPECT_EQ(mono.Frames(), 7u);
    EXPECT_FLOAT_EQ(mono.Length(), 7.0f / 22050);
    EXPECT_EQ(mono.Sample(2), 0.0f) << "the NaN plays as silence";
    EXPECT_EQ(mono.Sample(99), 0.0f);

    // Seven samples in two channels give 7 / 2 = 3 frames. Frame 2, channel 1 is then sample 2 * 2
    // + 1 = 5, which is -0.25.
    stereo = engine::AudioClip::Create("pair", s, 44100, 2);  // the odd last sample is dropped
    EXPECT_EQ(stereo.Frames(), 3u);
    EXPECT_EQ(stereo.Sample(2, 1), -0.25f);
    EXPECT_NE(mono.Id(), stereo.Id());
    EXPECT_TRUE(mono == mono);
    EXPECT_FALSE(mono == stereo);
}

TEST(AudioClip, LoadsClipAssetsByNameAndLogsOneLineWhenMissing) {
    const auto root = audio_probe::TempDir("assets");
    std::filesystem::create_directories(root / "Music");
    std::vector<float> stereo;
    // 2205 frames at 22050 a second last 0.1 s, the length expected below.
    for (int i = 0; i < 2205; ++i) {
        stereo.push_back(0.5f);
        stereo.push_back(-0.25f);
    }
    std::string error;
    ASSERT_TRUE(engine::WriteWav((root / "Music/Song.wav").string(), 22050, 2, engine::WavEncoding::Pcm16,
                                 stereo, error))
        << error;
    engine::Assets::SetRoot(root.string());

    engine::AudioClip song = engine::LoadClip("Music/Song");
    ASSERT_TRUE(song);
    EXPECT_EQ(song.Name(), "Music/Song");
    EXPECT_EQ(song.Channels(), 2);
    EXPECT_EQ(song.SampleRate(), 22050);
    EXPECT_EQ(song.Frames(), 2205u);
    EXPECT_NEAR(song.Length(), 0.1f, 1e-6);
    // The file holds 16-bit samples, so a value may be off by a rounding step of about 1 / 32767 =
    // 0.00003, well within the tolerance.
    EXPECT_NEAR(song.Sample(100, 0), 0.5f, 1e-4);
    EXPECT_NEAR(song.Sample(100, 1), -0.25f, 1e-4);

    engine::AudioClip none;
    EXPECT_EQ(CountWarnings([&] { none = engine::LoadClip("Music/Nothing"); }), 1);
    EXPECT_FALSE(none);
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before LoadClip reads it.
    std::ofstream((root / "Music/Junk.wav").string()) << "not a wave file";
    EXPECT_EQ(CountWarnings([&] { none = engine::LoadClip("Music/Junk"); }), 1);
    EXPECT_FALSE(none);
    // The root outlives this test, so it must not go on pointing at the temporary folder.
    engine::Assets::SetRoot("");
}

struct WavCase {
    const char* name;
    engine::WavEncoding encoding;
    int channels;
    // Largest error allowed per sample: none for float beyond the tiny margin added at the
    // comparison, two 16-bit steps for Pcm16.
    double tolerance;
};

TEST(AudioWav, WritesAndReadsBack) {
    const WavCase cases[] = {
        {"float_stereo", engine::WavEncoding::Float32, 2, 0},
        {"pcm16_mono", engine::WavEncoding::Pcm16, 1, 2.0 / 32767},
    };
    const auto dir = audio_probe::TempDir("wav");
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> s;
        for (int i = 0; i < 1000 * c.channels; ++i) s.push_back(std::sin(float(i) * 0.01f) * 0.9f);
        s[7] = 1.5f;  // clipped in 16 bits, kept in float
        const std::string path = (dir / (std::string(c.name) + ".wav")).string();
        std::string error;
        ASSERT_TRUE(engine::WriteWav(path, 32000, c.channels, c.encoding, s, error)) << error;
        engine::WavData d;
        ASSERT_TRUE(engine::ReadWav(path, d, error)) << error;
        EXPECT_EQ(d.sampleRate, 32000);
        EXPECT_EQ(d.channels, c.channels);
        ASSERT_EQ(d.Frames(), 1000u);
        EXPECT_NEAR(d.samples[7], c.encoding == engine::WavEncoding::Float32 ? 1.5f : 1.0f, 1e-4);
        // Starts after the clipped sample 7, which has its own check above. The odd stride lands
        // on both channels of a stereo file in turn: 8 is left, 105 is right.
        for (size_t i = 8; i < s.size(); i += 97) EXPECT_NEAR(d.samples[i], s[i], c.tolerance + 1e-6);
    }
}

TEST(AudioWav, AStreamThatWasNeverClosedStillReads) {
    // A run killed while recording leaves the lengths of the last flush; the reader takes the data there is.
    const std::string path = (audio_probe::TempDir("cut") / "cut.wav").string();
    engine::WavWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(path, 44100, 2, engine::WavEncoding::Float32, error)) << error;
    std::vector<float> block(2 * 500, 0.25f);
    w.Write(block.data(), 500);
    w.Flush();
    w.Write(block.data(), 500);
    // Pushes out whatever the C library still buffers for open output streams, while the writer
    // itself stays open and has not finished its file.
    std::fflush(nullptr);
    engine::WavData d;
    std::string readError;
    ASSERT_TRUE(engine::ReadWav(path, d, readError)) << readError;
    // Only the 500 flushed frames are certain at this point; the full 1000 are required once the
    // writer has closed.
    EXPECT_GE(d.Frames(), 500u);
    w.Close();
    ASSERT_TRUE(engine::ReadWav(path, d, readError)) << readError;
    EXPECT_EQ(d.Frames(), 1000u);
}

}  // namespace
