// The menu music's node and its start and stop.
#include "ui/menu_music.h"

#include "engine/audio/audio_clip.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "ui/music_fade.h"

engine::Weak<engine::AudioSource> MenuMusic::src;
std::function<bool()> MenuMusic::introShowing;

namespace {
// A run without graphics (tests of the real binary, servers) has no one to play music to.
bool BatchMode() {
    return engine::Args::Has("-headless");
}
}  // namespace

void MenuMusic::Ensure() {
    if (src) return;
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) {
        engine::Log::Error("MUSIC|no engine to make the sound node in");
        return;
    }
    engine::Engine& e = *engine;
    engine::Node* node = e.CreateNode("MenuMusic");
    e.MakePersistent(node);
    engine::AudioSource* s = node->AddComponent<engine::AudioSource>();
    s->spatial = false;
    s->loop = true;
    s->volume = 0;  // the fade brings it in
    // The track (megabytes of samples) is read when it first plays and let go when it stops.
    src = s;
    node->AddComponent<MusicFade>()->src = s;
}

void MenuMusic::Play() {
    if (BatchMode() || (introShowing && introShowing())) return;
    Ensure();
    engine::AudioSource* s = src.Get();
    if (!s) return;
    if (!s->clip) {
        MusicFade* fade = s->GetNode().GetComponent<MusicFade>();
        if (fade && fade->trackMissing) return;
        s->clip = engine::LoadClip(Asset);  // none, logged, when the track is missing
        if (!s->clip && fade) fade->trackMissing = true;
    }
    if (!s->clip || s->IsPlaying()) return;
    s->volume = MusicFade::VolumeAt(0, s->clip.Length());  // silent until the fade's first frame
    s->Play();
}

void MenuMusic::Stop() {
    if (engine::AudioSource* s = src.Get()) s->ReleaseClip();
}
