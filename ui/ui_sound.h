// The interface sounds: a click for buttons, a lower click for buttons that go back, and the thunder
// clap of the race's lightning, all synthesised at first use and played on one persistent 2D source
// that keeps sounding on the pause screen.
#pragma once

#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/lifetime.h"

class UiSound {
  public:
    static constexpr int Rate = 22050;

    static engine::Weak<engine::AudioSource> src;
    static engine::AudioClip click, back, thunder;

    // Makes the "UiSound" node and its source once per engine, the two clicks once per run.
    static void Ensure();
    // A click sweeping from f0 to f1 hertz over len seconds.
    static engine::AudioClip Make(float f0, float f1, float len);
    // The buttons' sound: the back click when the label holds "GERİ", the click otherwise, at a pitch
    // a few percent either side of 1 so repeated taps do not sound machine-made.
    static void Click(std::string_view label = {});
    static void Thunder();

    // The samples behind Make and thunder (the clips are these, named "ui" and "thunder").
    static std::vector<float> ClickSamples(float f0, float f1, float len);
    static std::vector<float> ThunderSamples();
};
