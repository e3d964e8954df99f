// Which output a device opens, how it falls back, and that the recording output keeps in step with
// the engine clock.
#include "engine/audio/audio_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "support/audio_probe.h"

namespace {

// Opens audio devices on each kind of output and checks what they fall back to, how many frames
// they mix and what their sources report. Warnings are gathered by a hook that lives as long as
// its LogCapture. A shared playback script runs once on a recorded mix and once on the null
// output, and the two lists of readings must agree, so that a game behaves alike with or without
// sound. Time moves only through the frames the tests run themselves.
struct LogCapture {
    std::vector<std::string> warnings;
    int hook;
    LogCapture() {
        // The hook keeps a pointer to this object, so a LogCapture must stay where it was built
        // until its destructor removes the hook.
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
        // With a real sound card the speakers do open, so the expected fallback and its warning do
        // not apply and the case ends here.
        if (c.asked == engine::AudioOutput::Speakers && d.Output() == engine::AudioOutput::Speakers) {
            EXPECT_TRUE(log.warnings.empty()) << "this machine has a sound device";
            continue;
        }
        EXPECT_EQ(d.Output(), c.expected);
        if (c.warning) {
            // Stops before lines are indexed, and holds the fallback to a single warning.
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
    // No device has been opened yet; adding the source is what makes the engine open one.
    e.CreateNode("Horn")->AddComponent<engine::AudioSource>();
    engine::AudioDevice* d = e.Find<engine::AudioDevice>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Output(), engine::AudioOutput::Null) << "tests show no window";
    engine::AudioConfig wave;
    wave.output = engine::AudioOutput::WaveFile;
    wave.wavePath = (audio_probe::TempDir("again") / "mix.wav").string();
    // The second call hands back the device already there and ignores the wave file asked for,
    // leaving a warning as the only trace.
    EXPECT_EQ(&engine::AudioDevice::Open(e, wave), d);
    EXPECT_EQ(d->Output(), engine::AudioOutput::Null);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("open already"), std::string::npos);
}

TEST(AudioDevice, LoopbackOutputsMixExactlyTheEngineClock) {
    audio_probe::Rig rig;
    rig.Frames(90);  // 1.5 s at 60 frames a second: 735 frames each
    // 44100 samples a second over 60 frames a second is 735 for each engine frame, with no
    // remainder.
    EXPECT_EQ(rig.device->FramesMixed(), 90u * 735u);
    engine::WavData d = rig.Recorded();
    EXPECT_EQ(d.sampleRate, 44100);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.Frames(), 90u * 735u);
    EXPECT_EQ(audio_probe::Peak(d), 0.0) << "nothing plays";

    // An odd frame time carries its fractions over instead of losing them.
    rig.engine.time.fastClock = 0.007f;
    // Each step is 0.007 * 44100 = 308.7 sample frames. Dropping the fraction every time would
    // lose about 700 of them over the 1000 steps, far more than the one frame allowed below.
    for (int i = 0; i < 1000; ++i) rig.engine.Frame(0.007f);
    EXPECT_NEAR(double(rig.device->FramesMixed()), 90 * 735 + 7.0 * 44100, 1.0);
}

TEST(AudioDevice, SeveralEnginesKeepTheirOwnMix) {
    // Tests make engines inside engines; each device must mix only its own sources.
    audio_probe::Rig quiet("quiet");
    audio_probe::Rig loud("loud");
    auto* s = loud.engine.CreateNode("Tone")->AddComponent<engine::AudioSource>();
    // The clip loops, so the tone is still sounding whenever the recording is examined.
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

// What the game can read of its sources, for one playback script run on a given output.
struct Reading {
    // True also for a source held by the game-audio pause, but false for one the game paused
    // itself.
    bool playing;
    float time;
};

// Plays five sources through pauses, one-shots, pitch changes and a stop, and reads them all at
// five moments. The result is flat, in the order of the list below: entry 5 * reading + source, so
// 11 is the looping source at the third reading. Both runs must go through exactly this sequence
// for their entries to be comparable.
std::vector<Reading> PlayScript(engine::Engine& e) {
    auto frames = [&e](double s) {
        // Seconds become whole frames by rounding, because a product such as 0.3 * 60 may come out
        // just under 18 and lose a frame if cut off.
        for (int i = 0, n = int(std::lround(s * 60)); i < n; ++i) e.Frame(1.0f / 60);
    };
    auto make = [&e](const char* name, float seconds, bool loop) {
        auto* s = e.CreateNode(name)->AddComponent<engine::AudioSource>();
        s->clip = audio_probe::Tone(441, seconds);
        s->loop = loop;
        return s;
    };
    engine::AudioSource* once = make("Once", 1, false);
    engine::AudioSource* looped = make("Loop", 1, true);
    engine::AudioSource* fast = make("Fast", 1, false);
    engine::AudioSource* late = make("Late", 1, false);
    engine::AudioSource* menu = make("Menu", 2, true);
    menu->ignoreListenerPause = true;
    std::vector<engine::AudioSource*> all = {once, looped, fast, late, menu};
    std::vector<Reading> out;
    auto read = [&] {
        for (engine::AudioSource* s : all) out.push_back({s->IsPlaying(), s->Time()});
    };

    // At double speed the one-second clip is over after 0.5 s, between the first and the second
    // reading.
    fast->pitch = 2;
    late->SetTime(0.6f);
    for (engine::AudioSource* s : all) s->Play();
    frames(0.3);
    read();
    once->PlayOneShot(audio_probe::Tone(882, 0.2f), 0.5f);
    for (int i = 0; i < 10; ++i) looped->PlayOneShot(audio_probe::Tone(300, 0.5f), 0.1f);  // past eight
    frames(0.3);  // the fast one has ended, the late one nearly
    read();
    once->Pause();
    e.gameAudioPaused = true;
    // The menu's source goes from 0.6 to 1.1 s here, while the looping one stays at 0.6.
    frames(0.5);  // everything held but the menu's
    read();
    e.gameAudioPaused = false;
    once->UnPause();
    // The loop goes on from 0.6 to 1.2 s, which wraps to 0.2; the paused clip has 0.4 s left and
    // runs out.
    frames(0.6);  // the once-through one ends, the loop wraps
    read();
    looped->Stop();
    menu->pitch = 0.5f;
    // At half speed 0.4 s moves the menu's source by 0.2, from 1.7 to 1.9 s, just short of its
    // two-second end.
    frames(0.4);
    read();
    return out;
}

TEST(AudioDevice, TheNullOutputMixesNothingAndPlaysAsTheMixedOneDoes) {
    audio_probe::Rig mixed;
    std::vector<Reading> heard = PlayScript(mixed.engine);

    engine::Engine e;
    // The same step as the script's frames, so the engine clock and the frame times agree.
    e.time.fastClock = 1.0f / 60;
    engine::AudioConfig null;
    null.output = engine::AudioOutput::Null;
    engine::AudioDevice& d = engine::AudioDevice::Open(e, null);
    std::vector<Reading> unheard = PlayScript(e);
    EXPECT_EQ(d.FramesMixed(), 0u);

    ASSERT_EQ(unheard.size(), heard.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE("reading " + std::to_string(i / 5) + ", source " + std::to_string(i % 5));
        EXPECT_EQ(unheard[i].playing, heard[i].playing);
        // A little more than one frame of 1/60 s, so the outputs may differ by a frame in when
        // they notice a change.
        EXPECT_NEAR(unheard[i].time, heard[i].time, 0.02);
    }
    // The script means something: at the third reading the held ones stand, the menu's plays on.
    EXPECT_TRUE(heard[11].playing) << "held by the pause, still playing as far as the game knows";
    EXPECT_NEAR(heard[11].time, 0.6, 0.02);
    EXPECT_FALSE(heard[10].playing) << "paused by the game itself";
    EXPECT_NEAR(heard[14].time, 1.1, 0.02) << "the menu's ignores the pause";
    EXPECT_FALSE(heard[7].playing) << "the double-speed clip ended";
}

TEST(AudioDevice, EveryOutputRunsOutOfVoicesAtTheSamePoint) {
    for (engine::AudioOutput o : {engine::AudioOutput::WaveFile, engine::AudioOutput::Null}) {
        SCOPED_TRACE(o == engine::AudioOutput::Null ? "null" : "wave file");
        engine::Engine e;
        engine::AudioConfig c;
        c.output = o;
        c.wavePath = (audio_probe::TempDir("voices") / "mix.wav").string();
        engine::AudioDevice::Open(e, c);
        engine::AudioClip tone = audio_probe::Tone(441, 1);
        std::vector<engine::AudioSource*> sources;
        // Fourteen more than the 256 voices there are; the sources left without one must report
        // that they are not playing.
        for (int i = 0; i < 270; ++i) {
            auto* s = e.CreateNode("Car")->AddComponent<engine::AudioSource>();
            s->clip = tone;
            s->Play();
            sources.push_back(s);
        }
        int playing = 0;
        for (auto* s : sources) playing += s->IsPlaying() ? 1 : 0;
        EXPECT_EQ(playing, 256);
        // A voice given back is taken by the next source made.
        e.Destroy(&sources[0]->GetNode());
        // A frame runs between destroying the old source and making the new one, so the voice need
        // not be free at once.
        e.Frame(1.0f / 60);
        auto* next = e.CreateNode("Next")->AddComponent<engine::AudioSource>();
        next->clip = tone;
        next->Play();
        EXPECT_TRUE(next->IsPlaying());
    }
}

}  // namespace
