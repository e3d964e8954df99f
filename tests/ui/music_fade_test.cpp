// The menu music's fade: 0.4 in the middle of the track, rising from silence over its first 1.2 s and
// sinking over its last 1.2 s, read from the real playback position.
#include "ui/music_fade.h"

#include <gtest/gtest.h>

#include "support/audio_probe.h"

namespace {

struct FadeCase {
    float time, length, volume;
};

TEST(MusicFade, VolumeByPlaybackPosition) {
    const FadeCase cases[] = {
        {0, 60, 0},
        {0.3f, 60, 0.1f},
        {0.6f, 60, 0.2f},
        {1.2f, 60, 0.4f},
        {30, 60, 0.4f},
        {58.8f, 60, 0.4f},
        {59.4f, 60, 0.2f},
        {60, 60, 0},
        {-1, 60, 0},
        {61, 60, 0},
        {1, 2, 0.4f * (1 / 1.2f) * (1 / 1.2f)},  // a track shorter than both fades never reaches full
    };
    for (const FadeCase& c : cases)
        EXPECT_NEAR(MusicFade::VolumeAt(c.time, c.length), c.volume, 1e-5) << c.time << " of " << c.length;
}

TEST(MusicFade, FollowsTheSourcesPositionEachFrame) {
    audio_probe::Rig rig;
    engine::Node* n = rig.engine.CreateNode("MenuMusic");
    auto* s = n->AddComponent<engine::AudioSource>();
    s->clip = audio_probe::Tone(441, 6);
    s->loop = true;
    s->volume = 1;
    auto* fade = n->AddComponent<MusicFade>();

    rig.Frames(2);
    EXPECT_EQ(s->volume, 1) << "no source bound: nothing";
    fade->src = s;
    rig.Frames(2);
    EXPECT_EQ(s->volume, 1) << "not playing: nothing";

    s->Play();
    s->SetTime(0.6f);
    rig.Frames(1);
    EXPECT_NEAR(s->volume, 0.2f, 1e-4) << "at 0.6 s";
    s->SetTime(3);
    rig.Frames(1);
    EXPECT_NEAR(s->volume, 0.4f, 1e-4) << "in the middle";
    s->SetTime(5.4f);
    rig.Frames(1);
    EXPECT_NEAR(s->volume, 0.2f, 1e-4) << "0.6 s before the end";
    // Round the loop: silent at the seam, rising again.
    rig.Seconds(0.7);
    EXPECT_LT(s->volume, 0.05f);
    rig.Seconds(0.6);
    EXPECT_NEAR(s->volume, MusicFade::VolumeAt(s->Time(), 6), 0.01f);
    EXPECT_GT(s->volume, 0.1f);
}

}  // namespace
