// The menu music: its persistent node and looping source, when Play does nothing, what a missing track
// does, and the track the build composes.
#include "ui/menu_music.h"

#include <gtest/gtest.h>

#include "engine/core/args.h"
#include "engine/core/log.h"
#include "engine/platform/assets.h"
#include "support/audio_probe.h"
#include "ui/music_fade.h"

namespace {

// An engine recording its mix, with an assets folder that holds a 6-second track.
struct MusicRig : audio_probe::Rig {
    std::filesystem::path assets;
    // With withTrack false the Music folder is never made, so looking up the track fails while the
    // rest of the rig stays the same.
    explicit MusicRig(bool withTrack = true) : Rig("music"), assets(audio_probe::TempDir("assets")) {
        if (withTrack) {
            std::filesystem::create_directories(assets / "Music");
            std::vector<float> stereo;
            // 6 s at 22050 frames a second make 132300 frames, each pushed twice because the
            // samples are interleaved left, right. A 441 Hz wave takes exactly 50 frames, so the
            // track ends on a whole wave and loops without a jump.
            for (int i = 0; i < 6 * 22050; ++i) {
                float v = 0.5f * std::sin(6.2831853f * 441 * float(i) / 22050);
                stereo.push_back(v);
                stereo.push_back(v);
            }
            std::string error;
            EXPECT_TRUE(engine::WriteWav((assets / "Music/RacingGameMenu.wav").string(), 22050, 2,
                                         engine::WavEncoding::Pcm16, stereo, error))
                << error;
        }
        // The assets root, the arguments and introShowing are shared by the whole process. They
        // are set before a test's first Play, which reads them, and set again in the destructor so
        // that no later test inherits them.
        engine::Assets::SetRoot(assets.string());
        engine::Args::Set(std::vector<std::string>{});
        MenuMusic::introShowing = nullptr;
    }
    ~MusicRig() {
        engine::Assets::SetRoot("");
        engine::Args::Set(std::vector<std::string>{});
        MenuMusic::introShowing = nullptr;
    }
};

TEST(MenuMusic, PlayMakesALoopingTwoDSourceOnAPersistentNodeAndFadesItIn) {
    MusicRig rig;
    MenuMusic::Play();
    engine::Node* node = rig.engine.Find("MenuMusic");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetScene(), &rig.engine.PersistentScene());
    engine::AudioSource* s = MenuMusic::src.Get();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->loop);
    EXPECT_FALSE(s->spatial);
    EXPECT_EQ(s->clip.Name(), MenuMusic::Asset);
    EXPECT_FLOAT_EQ(s->clip.Length(), 6);
    MusicFade* fade = node->GetComponent<MusicFade>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->src.Get(), s);
    EXPECT_TRUE(s->IsPlaying());

    rig.Frames(1);
    engine::WavData d = rig.Recorded();
    EXPECT_LT(audio_probe::Peak(d), 0.01) << "the first frame is the start of the fade";
    rig.Seconds(2);
    EXPECT_NEAR(s->volume, 0.4f, 1e-4);
    // The tone has amplitude 0.5 and the full fade is 0.4, which gives an RMS of about 0.14, so
    // 0.05 tells music from silence with room to spare.
    EXPECT_GT(audio_probe::Rms(rig.Recorded(), 44100, 88200), 0.05);
}

TEST(MenuMusic, PlayingAgainDoesNotRestartAndStopStops) {
    MusicRig rig;
    MenuMusic::Stop();  // nothing made yet: nothing to stop
    EXPECT_EQ(rig.engine.Find("MenuMusic"), nullptr);
    MenuMusic::Play();
    rig.Seconds(1);
    // No frame runs between this reading and the second Play, so the two times can be equal only
    // if that Play leaves the position alone.
    const float at = MenuMusic::src->Time();
    EXPECT_NEAR(at, 1, 0.03);
    MenuMusic::Play();
    EXPECT_FLOAT_EQ(MenuMusic::src->Time(), at);
    MenuMusic::Stop();
    EXPECT_FALSE(MenuMusic::src->IsPlaying());
    MenuMusic::Play();
    rig.Seconds(0.5);
    EXPECT_NEAR(MenuMusic::src->Time(), 0.5, 0.03) << "after a stop it starts from the top";
}

TEST(MenuMusic, WaitsForTheIntroAndStaysOffWithoutGraphics) {
    MusicRig rig;
    bool intro = true;
    // The callback captures intro by reference, so changing the local changes what the next Play
    // sees.
    MenuMusic::introShowing = [&] { return intro; };
    MenuMusic::Play();
    EXPECT_EQ(rig.engine.Find("MenuMusic"), nullptr) << "nothing while the intro shows";
    intro = false;  // the intro ends and starts the music
    MenuMusic::Play();
    ASSERT_TRUE(MenuMusic::src);
    EXPECT_TRUE(MenuMusic::src->IsPlaying());

    // The music is stopped first, so that silence at the end shows that Play declined. The source
    // outlives Stop and can still be asked.
    MenuMusic::Stop();
    engine::Args::Set(std::vector<std::string>{"-headless", "-flat"});
    MenuMusic::Play();
    EXPECT_FALSE(MenuMusic::src->IsPlaying()) << "batch mode has no music";
}

TEST(MenuMusic, AMissingTrackLogsOneLineAndStaysSilent) {
    MusicRig rig(/*withTrack=*/false);
    std::vector<std::string> warnings;
    // Everything that is not Info is collected. Two calls of Play must add a single line between
    // them, so the failed load is not reported again.
    int hook = engine::Log::AddHook([&](engine::LogLevel l, std::string_view line) {
        if (l != engine::LogLevel::Info) warnings.emplace_back(line);
    });
    MenuMusic::Play();
    MenuMusic::Play();
    // 1.5 s is longer than the 1.2 s rise, so a fade that ran without a clip would have moved the
    // volume off 0 by now.
    rig.Seconds(1.5);
    MenuMusic::Stop();
    // The hook goes before the first ASSERT, which can return from the test, because it writes to
    // a local vector.
    engine::Log::RemoveHook(hook);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Music/RacingGameMenu"), std::string::npos) << warnings[0];
    ASSERT_TRUE(MenuMusic::src);
    EXPECT_FALSE(MenuMusic::src->clip);
    EXPECT_FALSE(MenuMusic::src->IsPlaying());
    EXPECT_EQ(MenuMusic::src->volume, 0) << "the fade leaves a source without a clip alone";
    EXPECT_EQ(audio_probe::Peak(rig.Recorded()), 0.0);
}

TEST(MenuMusic, TheBuiltTrackIsAMinuteAndLoopsWithoutASeam) {
    engine::Assets::SetRoot("");
    const std::string path = engine::Assets::Path(MenuMusic::Asset, ".wav");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no composed track at " << path;
    engine::WavData d;
    std::string error;
    ASSERT_TRUE(engine::ReadWav(path, d, error)) << error;
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.sampleRate, 44100);
    EXPECT_EQ(d.Frames(), 60u * 44100) << "32 bars at 128 beats a minute";
    // Across the loop point the wave moves no more than it does from sample to sample nearby.
    const size_t n = d.Frames();
    for (int c = 0; c < 2; ++c) {
        // The modulo lets f + 1 run past the end to the start: at(n) is at(0), as in a looping
        // playback.
        auto at = [&](size_t f) { return double(d.samples[(f % n) * 2 + size_t(c)]); };
        double nearby = 0;
        // The yardstick is the largest step within 2205 frames, 50 ms, on either side of the loop
        // point. The step from n - 1 to 0 is left out, as it is the one being judged.
        for (size_t f = n - 2205; f < n + 2205; ++f)
            if (f != n - 1) nearby = std::max(nearby, std::fabs(at(f + 1) - at(f)));
        EXPECT_LE(std::fabs(at(0) - at(n - 1)), nearby) << "channel " << c;
    }
    // Loud enough to be music, with headroom.
    EXPECT_GT(audio_probe::Rms(d, 0, n), 0.1);
    EXPECT_LT(audio_probe::Peak(d), 0.95);
}

}  // namespace
