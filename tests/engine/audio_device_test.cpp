// Which output a device opens, how it falls back, and that the recording output keeps in step with
// the engine clock.
#include "engine/audio/audio_device.h"

#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "support/audio_probe.h"

namespace {

struct LogCapture {
    std::vector<std::string> warnings;
    int hook;
    LogCapture() {
        hook = engine::Log::AddHook([this](engine::LogLevel l, std::string_view line) {
            if (l != engine::LogLevel::Info) warnings.emplace_back(line);
        });
    }
    ~LogCapture() { engine::Log::RemoveHook(hook); }
};

struct OutputCase {
    const char* name;
    engine::AudioOutput asked;
    const char* wavePath;          // relative to a temporary folder; "" for none
    engine::AudioOutput expected;  // on a machine without a sound card
    const char* warning;           // part of the one warning expected, or nullptr
};

TEST(AudioDevice, OpensTheAskedOutputOrFallsBackToNullWithOneLine) {
    const OutputCase cases[] = {
        {"auto_without_a_window", engine::AudioOutput::Auto, "", engine::AudioOutput::Null, nullptr},
        {"null", engine::AudioOutput::Null, "", engine::AudioOutput::Null, nullptr},
        {"wave_file", engine::AudioOutput::WaveFile, "mix.wav", engine::AudioOutput::WaveFile, nullptr},
        {"wave_file_unwritable", engine::AudioOutput::WaveFile, "no/such/folder/mix.wav",
         engine::AudioOutput::Null, "cannot record the mix"},
        {"speakers", engine::AudioOutput::Speakers, "", engine::AudioOutput::Null, "no sound device"},
    };
    const auto dir = audio_probe::TempDir("out");
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        engine::Engine e;
        engine::AudioConfig config;
        config.output = c.asked;
        if (*c.wavePath) config.wavePath = (dir / c.wavePath).string();
        engine::AudioDevice& d = engine::AudioDevice::Open(e, config);
        EXPECT_TRUE(d.Ready()) << "every output but a missing OpenAL has a context";
        if (c.asked == engine::AudioOutput::Speakers && d.Output() == engine::AudioOutput::Speakers) {
            EXPECT_TRUE(log.warnings.empty()) << "this machine has a sound device";
            continue;
        }
        EXPECT_EQ(d.Output(), c.expected);
        if (c.warning) {
            ASSERT_EQ(log.warnings.size(), 1u);
            EXPECT_NE(log.warnings[0].find(c.warning), std::string::npos) << log.warnings[0];
        } else {
            EXPECT_TRUE(log.warnings.empty());
        }
    }
}

TEST(AudioDevice, TheFirstSourceOpensTheDefaultAndASecondOpenKeepsIt) {
    LogCapture log;
    engine::Engine e;
    e.CreateNode("Horn")->AddComponent<engine::AudioSource>();
    engine::AudioDevice* d = e.Find<engine::AudioDevice>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Output(), engine::AudioOutput::Null) << "tests show no window";
    engine::AudioConfig wave;
    wave.output = engine::AudioOutput::WaveFile;
    wave.wavePath = (audio_probe::TempDir("again") / "mix.wav").string();
    EXPECT_EQ(&engine::AudioDevice::Open(e, wave), d);
    EXPECT_EQ(d->Output(), engine::AudioOutput::Null);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("open already"), std::string::npos);
}

TEST(AudioDevice, LoopbackOutputsMixExactlyTheEngineClock) {
    audio_probe::Rig rig;
    rig.Frames(90);  // 1.5 s at 60 frames a second: 735 frames each
    EXPECT_EQ(rig.device->FramesMixed(), 90u * 735u);
    engine::WavData d = rig.Recorded();
    EXPECT_EQ(d.sampleRate, 44100);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.Frames(), 90u * 735u);
    EXPECT_EQ(audio_probe::Peak(d), 0.0) << "nothing plays";

    // An odd frame time carries its fractions over instead of losing them.
    rig.engine.time.fastClock = 0.007f;
    for (int i = 0; i < 1000; ++i) rig.engine.Frame(0.007f);
    EXPECT_NEAR(double(rig.device->FramesMixed()), 90 * 735 + 7.0 * 44100, 1.0);
}

TEST(AudioDevice, SeveralEnginesKeepTheirOwnMix) {
    // Tests make engines inside engines; each device must mix only its own sources.
    audio_probe::Rig quiet("quiet");
    audio_probe::Rig loud("loud");
    auto* s = loud.engine.CreateNode("Tone")->AddComponent<engine::AudioSource>();
    s->clip = audio_probe::Tone(441, 1);
    s->loop = true;
    s->Play();
    for (int i = 0; i < 30; ++i) {
        quiet.engine.Frame(1.0f / 60);
        loud.engine.Frame(1.0f / 60);
    }
    EXPECT_EQ(audio_probe::Peak(quiet.Recorded()), 0.0);
    EXPECT_GT(audio_probe::Peak(loud.Recorded()), 0.1);
}

}  // namespace
