// What a source sounds like in the recorded mix: distance roll-off, panning, the listener on the main
// camera, master volume, the game-audio pause, looping, one-shots, pitch and playback position.
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/alloc_count.h"
#include "engine/core/log.h"
#include "support/audio_probe.h"

namespace {

using audio_probe::Rig;
using audio_probe::Rms;
using audio_probe::Tone;

// Plays sources into a recorded mix and measures the loudness of its last moments, left and right
// apart. Small helpers set up a tagged main camera and a looping source, the rig advances engine
// time, and the recording is then read back. Loudness is measured only after the sound has had
// time to settle, and mostly as a ratio or a wide bound. Playback positions are checked against
// the engine time that was run.
constexpr size_t Rate = 44100;
constexpr size_t FramesPerTick = Rate / 60;

// The tag marks this node as the main camera, whose place and direction the listener takes. Yaw is
// in degrees about the up axis.
engine::Node* Camera(Rig& rig, engine::Vec3 at = {0, 0, 0}, float yaw = 0) {
    engine::Node* cam = rig.engine.CreateNode("Main Camera");
    cam->SetTag("MainCamera");
    cam->SetPosition(at);
    cam->SetEulerAngles({0, yaw, 0});
    return cam;
}

// The source comes back stopped, so a test can still set its distances, pitch or pause behaviour
// before calling Play.
engine::AudioSource* Looping(Rig& rig, const char* name, engine::AudioClip clip, engine::Vec3 at = {}) {
    engine::Node* n = rig.engine.CreateNode(name);
    n->SetPosition(at);
    auto* s = n->AddComponent<engine::AudioSource>();
    s->clip = std::move(clip);
    s->loop = true;
    return s;
}

// The level of the last `seconds` recorded, per channel: {left, right}.
std::pair<double, double> Level(Rig& rig, double seconds) {
    engine::WavData d = rig.Recorded();
    // 0.2 s covers the last 8820 frames. At least that much must have been recorded, because the
    // subtraction is unsigned.
    size_t to = d.Frames(), from = to - size_t(seconds * Rate);
    return {Rms(d, from, to, 0), Rms(d, from, to, 1)};
}

struct RollOffCase {
    float distance;
    // Falls linearly over the 142 m between 8 and 150: at 43.5 m it is (150 - 43.5) / 142 = 0.75.
    // Nearer than 8 m it stays 1, and past 150 m it stays 0.
    double gain;  // relative to the level at minDistance
};

TEST(AudioSource, ThreeDGainFallsLinearlyFromMinToMaxDistance) {
    // Linear roll-off between 8 m and 150 m, as the computer cars' engines use.
    const RollOffCase cases[] = {{2, 1},         {8, 1},   {43.5f, 0.75}, {79, 0.5},
                                 {114.5f, 0.25}, {150, 0}, {400, 0}};
    Rig rig;
    Camera(rig, {0, 0, 100});  // the listener follows the camera, wherever it is
    engine::AudioSource* s = Looping(rig, "Engine", Tone(441, 1));
    s->spatial = true;
    s->minDistance = 8;
    s->maxDistance = 150;
    engine::Node& node = s->GetNode();
    // 8 m ahead of the camera at z = 100, exactly the minimum distance, so the level measured here
    // stands for a gain of 1.
    node.SetPosition({0, 0, 108});
    s->Play();
    rig.Seconds(0.3);
    const auto [refL, refR] = Level(rig, 0.2);
    // The sum is the divisor for each case below, so a silent reference must end the test.
    ASSERT_GT(refL + refR, 0.1);
    for (const RollOffCase& c : cases) {
        node.SetPosition({0, 0, 100 + c.distance});
        rig.Seconds(0.3);  // the mixer glides to a new gain; measure once it is there
        const auto [l, r] = Level(rig, 0.2);
        EXPECT_NEAR((l + r) / (refL + refR), c.gain, 0.01) << "at " << c.distance << " m";
    }
}

TEST(AudioSource, TwoDSourcesIgnoreDistanceAndSitInTheMiddle) {
    Rig rig;
    Camera(rig);
    engine::AudioSource* s = Looping(rig, "Music", Tone(441, 1), {500, 0, 900});
    // Over 1000 m from the camera, where a spatial source with the distances used above would be
    // silent.
    s->Play();
    rig.Seconds(0.3);
    const auto [l, r] = Level(rig, 0.2);
    EXPECT_GT(l, 0.2);
    EXPECT_NEAR(l, r, 1e-3);
}

struct PanCase {
    const char* name;
    float cameraYaw;      // degrees about up
    engine::Vec3 source;  // world position, camera at the origin
    // Judged from the camera, not the world: turned by 180 degrees it has world +x on its left,
    // and turned by -90 it looks along -x with +z on its right.
    bool louderRight;
};

TEST(AudioSource, PansByWhereTheSourceIsSeenFromTheCamera) {
    const PanCase cases[] = {
        {"right_of_a_forward_camera", 0, {10, 0, 0}, true},
        {"left_of_a_forward_camera", 0, {-10, 0, 0}, false},
        {"right_seen_by_a_camera_turned_round", 180, {10, 0, 0}, false},
        {"ahead_seen_by_a_camera_turned_left", -90, {0, 0, 10}, true},
    };
    for (const PanCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.name);
        Camera(rig, {0, 0, 0}, c.cameraYaw);
        engine::AudioSource* s = Looping(rig, "Horn", Tone(441, 1), c.source);
        s->spatial = true;
        // The sources stand 10 m away, inside this distance, so roll-off takes nothing away and
        // only the panning is measured.
        s->minDistance = 20;
        s->maxDistance = 100;
        s->Play();
        rig.Seconds(0.3);
        const auto [l, r] = Level(rig, 0.2);
        EXPECT_GT(c.louderRight ? r : l, 2 * (c.louderRight ? l : r));
    }
}

TEST(AudioSource, MasterVolumeScalesTheWholeMix) {
    // The settings' volume 0..10 arrives as 0..1; the mix scales linearly with it.
    const float volumes[] = {0.0f, 0.5f, 1.0f};
    double level[3] = {};
    for (int i = 0; i < 3; ++i) {
        // A fresh rig for each volume, so no recording holds sound made at another setting.
        Rig rig("v" + std::to_string(i));
        rig.engine.quality.masterVolume = volumes[i];
        Looping(rig, "Tone", Tone(441, 1))->Play();
        rig.Seconds(0.3);
        level[i] = Level(rig, 0.2).first;
    }
    EXPECT_EQ(level[0], 0.0);
    EXPECT_GT(level[2], 0.15) << "a tone of RMS 0.35, centred";
    EXPECT_NEAR(level[1] / level[2], 0.5, 0.01);
}

TEST(AudioSource, GameAudioPauseHoldsSourcesButNotTheOnesThatIgnoreIt) {
    Rig rig;
    // Two seconds is long enough that no position wraps: the menu's source plays longest and
    // reaches 1.75 s.
    engine::AudioSource* race = Looping(rig, "Engine", Tone(441, 2));
    engine::AudioSource* menu = Looping(rig, "Click", Tone(441, 2));
    engine::AudioSource* stopped = Looping(rig, "Horn", Tone(441, 2));
    menu->ignoreListenerPause = true;
    race->Play();
    menu->Play();
    stopped->Play();
    rig.Seconds(0.5);
    stopped->Pause();  // paused by the game before the pause screen
    const float raceAt = race->Time(), menuAt = menu->Time(), stoppedAt = stopped->Time();
    EXPECT_NEAR(raceAt, 0.5, 0.02);

    rig.engine.gameAudioPaused = true;
    rig.Seconds(0.5);
    // Compared without a frame's tolerance, because a held source must not move at all.
    EXPECT_FLOAT_EQ(race->Time(), raceAt);
    EXPECT_TRUE(race->IsPlaying()) << "held by the pause, still playing as far as the game knows";
    EXPECT_NEAR(menu->Time(), menuAt + 0.5, 0.02);
    // The other two are held or paused, so whatever is heard here comes from the menu's source.
    EXPECT_GT(Level(rig, 0.3).first, 0.1) << "the keep-playing source is heard";

    // A source started during the pause waits for its end.
    engine::AudioSource* late = Looping(rig, "Late", Tone(441, 2));
    late->Play();
    rig.Seconds(0.25);
    EXPECT_FLOAT_EQ(late->Time(), 0);

    rig.engine.gameAudioPaused = false;
    rig.Seconds(0.5);
    EXPECT_NEAR(race->Time(), raceAt + 0.5, 0.02);
    // The late source counts from the end of the pause, not from its Play call 0.25 s before that.
    EXPECT_NEAR(late->Time(), 0.5, 0.02);
    EXPECT_FLOAT_EQ(stopped->Time(), stoppedAt) << "what the game paused stays paused";
    EXPECT_FALSE(stopped->IsPlaying());
    stopped->UnPause();
    rig.Seconds(0.25);
    EXPECT_NEAR(stopped->Time(), stoppedAt + 0.25, 0.02);
}

TEST(AudioSource, PlaybackFollowsTheEngineClock) {
    Rig rig;
    engine::Node* n = rig.engine.CreateNode("Voice");
    auto* s = n->AddComponent<engine::AudioSource>();
    s->clip = Tone(441, 1);

    // Once through, then stopped.
    s->Play();
    rig.Seconds(0.5);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->Time(), 0.5, 0.02);
    rig.Seconds(0.75);
    EXPECT_FALSE(s->IsPlaying());

    // Looping wraps the position.
    s->loop = true;
    s->Play();
    // 1.25 s into a one-second loop is 0.25 s into its second round.
    rig.Seconds(1.25);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->Time(), 0.25, 0.02);

    // Double pitch runs twice as fast.
    s->pitch = 2;
    // Play on a source that is already playing starts the clip over: 0.25 s at double pitch gives
    // 0.5, where carrying on from 0.25 would give 0.75.
    s->Play();
    rig.Seconds(0.25);
    EXPECT_NEAR(s->Time(), 0.5, 0.03);

    // A position set while stopped is where the next Play starts.
    s->pitch = 1;
    s->Stop();
    s->SetTime(0.6f);
    EXPECT_FLOAT_EQ(s->Time(), 0.6f);
    s->Play();
    rig.Seconds(0.1);
    // 0.6 s set while stopped plus 0.1 s played.
    EXPECT_NEAR(s->Time(), 0.7, 0.02);

    // Pause keeps the place; Stop forgets it.
    s->Pause();
    const float at = s->Time();
    rig.Seconds(0.3);
    EXPECT_FLOAT_EQ(s->Time(), at);
    EXPECT_TRUE(s->IsPaused());
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FLOAT_EQ(s->Time(), 0);
}

TEST(AudioSource, OneShotsOverlapTheClipAndStopWithIt) {
    Rig rig;
    engine::AudioSource* s = Looping(rig, "Car", Tone(441, 1, 44100, 0.2f));
    s->Play();
    rig.Seconds(0.3);
    // Taken before the one-shot starts, as the base of the ratio below.
    const double clipOnly = Level(rig, 0.2).first;
    engine::AudioClip burst = Tone(882, 1, 22050, 0.2f, "burst");
    s->PlayOneShot(burst, 1);
    rig.Seconds(0.2);
    const double both = Level(rig, 0.1).first;
    // Tones of different pitch add in power, not in amplitude: two of level a give the root of a *
    // a + a * a, about 1.41 a.
    EXPECT_NEAR(both / clipOnly, std::sqrt(2.0), 0.05) << "two equal tones of different pitch";
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->Time(), 0.5, 0.02) << "the one-shot did not restart the clip";

    // More than eight at once: the oldest gives way, nothing breaks.
    for (int i = 0; i < 12; ++i) s->PlayOneShot(burst, 0.1f);
    rig.Seconds(0.1);
    s->Stop();
    rig.Seconds(0.2);
    // The bursts would still be sounding by their own length, so exact silence shows that Stop
    // ends one-shots as well as the clip.
    EXPECT_EQ(Level(rig, 0.1).first, 0.0);
}

TEST(AudioSource, BadSettingsAreLoggedOnceAndPlayedSafely) {
    Rig rig;
    std::vector<std::string> warnings;
    int hook = engine::Log::AddHook([&](engine::LogLevel l, std::string_view line) {
        if (l == engine::LogLevel::Warning) warnings.emplace_back(line);
    });
    engine::AudioSource* s = Looping(rig, "Broken", Tone(441, 1));
    s->pitch = std::nanf("");
    s->volume = 7;
    s->minDistance = 10;
    s->maxDistance = 5;
    // The bad pitch, volume and distances share one warning, and later frames do not repeat it.
    // The corrected values are written back into the source's own fields, which are read below.
    s->Play();
    rig.Seconds(0.2);
    // The clip is one second long, so this gives the second and last warning.
    s->SetTime(99);
    s->PlayOneShot(engine::AudioClip(), 1);  // no clip: nothing
    engine::Log::RemoveHook(hook);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_FLOAT_EQ(s->pitch, 1);
    EXPECT_FLOAT_EQ(s->volume, 1);
    EXPECT_GT(s->maxDistance, s->minDistance);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("out of range"), std::string::npos);
    EXPECT_NE(warnings[1].find("outside the clip"), std::string::npos);
}

TEST(AudioSource, SteadyFramesAllocateNothing) {
    Rig rig;
    Camera(rig);
    std::vector<engine::AudioSource*> cars;
    for (int i = 0; i < 24; ++i) {
        engine::AudioSource* s = Looping(rig, "Car", Tone(60 + i, 1), {float(i) * 5, 0, 30});
        s->spatial = true;
        s->Play();
        cars.push_back(s);
    }
    // A second of warm-up lets buffers and anything else made on first use reach their size before
    // counting starts.
    rig.Seconds(1);
    const uint64_t before = engine::AllocationCount();
    for (int i = 0; i < 120; ++i) {
        for (engine::AudioSource* s : cars) {
            // Pitch and position change on every frame, so the count covers updating moving
            // sources and not just idle ones.
            s->pitch = 1 + 0.001f * float(i);
            s->GetNode().SetPosition(s->GetNode().Position() + engine::Vec3(0, 0, 0.1f));
        }
        rig.Frames(1);
    }
    // Covers all 120 frames and 24 sources, so a single allocation in any frame fails the test.
    EXPECT_EQ(engine::AllocationCount() - before, 0u);
}

}  // namespace
