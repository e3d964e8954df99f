// The menu music's fade, from the playback position each frame.
#include "ui/music_fade.h"

#include <algorithm>

float MusicFade::VolumeAt(float time, float length) {
    return Base * std::clamp(time / Edge, 0.0f, 1.0f) * std::clamp((length - time) / Edge, 0.0f, 1.0f);
}

void MusicFade::Update() {
    engine::AudioSource* s = src.Get();
    if (!s || !s->clip || !s->IsPlaying()) return;
    s->volume = VolumeAt(s->Time(), s->clip.Length());
}
