// Fades the menu music in over the first 1.2 s of every pass through the track and out over its
// last 1.2 s, so the loop point is never heard as a cut.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"

class MusicFade : public engine::Component {
  public:
    static constexpr float Base = 0.4f;  // full music volume
    static constexpr float Edge = 1.2f;  // fade length, s

    engine::Weak<engine::AudioSource> src;
    bool trackMissing = false;  // the track would not load once: not asked for again

    // The volume at a playback position of a track that long.
    static float VolumeAt(float time, float length);

  protected:
    void Update() override;
};
