// The music behind the menus: one looping track on a persistent 2D source, faded at both ends of every
// pass by MusicFade. The track is the asset "Music/RacingGameMenu"; without it the menus are silent.
#pragma once

#include <functional>

#include "engine/audio/audio_source.h"
#include "engine/core/lifetime.h"

class MenuMusic {
  public:
    static constexpr const char* Asset = "Music/RacingGameMenu";

    static engine::Weak<engine::AudioSource> src;
    // Whether the intro is on screen; the intro sets it (the music waits for the intro to end).
    static std::function<bool()> introShowing;

    // Makes the "MenuMusic" node, its looping source and its fade, once per engine. The track itself
    // is read by the first Play.
    static void Ensure();
    // Starts the track unless the run has no graphics (-headless), the intro is showing, the track is
    // missing or it plays already.
    static void Play();
    // Stops and lets go of the track (its samples and the sound device's copy): a race has no use
    // for megabytes of menu music. The next Play reads it again.
    static void Stop();
};
