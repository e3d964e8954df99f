// AudioSource on the device's voices: one for the clip and up to eight more, made on demand and
// reused, for the one-shots that overlap it.
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_device.h"
#include "engine/audio/voices.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"

namespace engine {
namespace {

using detail::VoiceState;

constexpr float MinPitch = 0.01f, MaxPitch = 8.0f;

}  // namespace

// Registers before asking for a voice, so even a source that ends up without one is in the
// device's list, and OnDestroy must take it out again. Voice id 0 means none, whether the bank is
// missing or has run out.
void AudioSource::Awake() {
    device_ = &GetEngine().Get<AudioDevice>();
    device_->Register(this);
    if (!device_->MakeCurrent()) return;
    voices_ = device_->VoiceBank();
    const uint32_t id = voices_ ? voices_->Make() : 0;
    if (id == 0) {
        device_->WarnOnce(AudioDevice::Trouble::Sources, "AUDIO|out of sound sources; \"" + GetNode().Name() +
                                                             "\" and later ones stay silent");
        return;
    }
    main_ = id;
}

void AudioSource::OnDisable() {
    Stop();
}

// The context must be current before voices are freed, since several engines may be alive.
// Unregistering keeps the device from calling Sync() on a dead pointer, and clearing device_ turns
// a second call into a no-op.
void AudioSource::OnDestroy() {
    if (!device_) return;
    if (voices_ && device_->MakeCurrent()) {
        if (main_) voices_->Free(main_);
        for (int i = 0; i < shotCount_; ++i) voices_->Free(shots_[size_t(i)]);
    }
    main_ = 0;
    shotCount_ = 0;
    device_->Unregister(this);
    device_ = nullptr;
}

// Repairs the public settings in place, so the caller sees the corrected values. Finite volume and
// pitch are clamped, while non-finite ones become 1. The warning comes once per source, as this
// runs every frame.
void AudioSource::SanitiseSettings() {
    bool bad = false;
    if (!std::isfinite(volume) || volume < 0 || volume > 1) {
        bad = true;
        volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    }
    if (!std::isfinite(pitch) || pitch < MinPitch || pitch > MaxPitch) {
        bad = true;
        pitch = std::isfinite(pitch) ? std::clamp(pitch, MinPitch, MaxPitch) : 1.0f;
    }
    if (!std::isfinite(minDistance) || minDistance < 0) {
        bad = true;
        minDistance = 1;
    }
    if (!std::isfinite(maxDistance) || maxDistance <= minDistance) {
        bad = true;
        // The far distance must stay above the near one: 10 and 5 become 10 and 10.01, while a
        // non-finite far distance becomes 500 or just above the near one, whichever is larger.
        maxDistance = std::max(minDistance + 0.01f, std::isfinite(maxDistance) ? maxDistance : 500.0f);
    }
    if (bad && !warnedSettings_) {
        warnedSettings_ = true;
        Log::Warn(
            "AUDIO|\"{}\": volume, pitch or distances out of range; using volume {} pitch {} distances "
            "{}..{}",
            GetNode().Name(), volume, pitch, minDistance, maxDistance);
    }
}

// Sends only what differs from the values last sent to this voice, and records each one as it
// goes. That makes it cheap to call each frame, but a voice must never share its Applied record
// with another. Looping is for the main voice alone; one-shots have it switched off when they are
// made.
void AudioSource::ApplyVoice(uint32_t voice, float gain, Applied& a) {
    if (gain != a.gain) voices_->SetGain(voice, a.gain = gain);
    if (pitch != a.pitch) voices_->SetPitch(voice, a.pitch = pitch);
    if (int(spatial) != a.spatial) voices_->SetSpatial(voice, (a.spatial = spatial) != 0);
    if (minDistance != a.minDistance || maxDistance != a.maxDistance)
        voices_->SetDistances(voice, a.minDistance = minDistance, a.maxDistance = maxDistance);
    if (voice == main_ && int(loop) != a.loop) voices_->SetLooping(voice, (a.loop = loop) != 0);
}

void AudioSource::PlaceVoices() {
    if (!spatial || !voices_->Mixed()) return;  // unmixed, where it sits changes nothing
    const Vec3 pos = GetNode().Position();
    voices_->SetPosition(main_, pos);
    for (int i = 0; i < shotCount_; ++i) voices_->SetPosition(shots_[size_t(i)], pos);
}

bool AudioSource::VoiceActive(uint32_t voice) const {
    VoiceState s = voices_->State(voice);
    return s == VoiceState::Playing || s == VoiceState::Paused;
}

// A voice started while game audio is paused is paused at once instead of sounding until the next
// Sync(). Setting the flag is what makes Sync() resume it when the pause ends.
void AudioSource::HoldForListener(uint32_t voice) {
    if (!GetEngine().gameAudioPaused || ignoreListenerPause) return;
    voices_->Pause(voice);
    heldByListener_ = true;
}

// Called by the device once per frame, after it has made its context current, which is why there
// is no MakeCurrent() here.
void AudioSource::Sync(bool listenerPaused) {
    if (!Ready()) return;
    SanitiseSettings();
    // Assigning another clip, or none, to the field stops the old sound at the next frame. The new
    // clip does not start until Play().
    if (attachedClip_ != 0 && clip.Id() != attachedClip_) {
        voices_->Stop(main_);
        voices_->Detach(main_);
        attachedClip_ = 0;
    }
    ApplyVoice(main_, volume, mainApplied_);
    for (int i = 0; i < shotCount_; ++i)
        ApplyVoice(shots_[size_t(i)], volume * shotScale_[size_t(i)], shotApplied_[size_t(i)]);
    PlaceVoices();

    const bool hold = listenerPaused && !ignoreListenerPause;
    // Acts only when the hold begins or ends, so voices are not paused or resumed anew each frame.
    if (hold && !heldByListener_) {
        heldByListener_ = true;
        PauseVoices();
    } else if (!hold && heldByListener_) {
        heldByListener_ = false;
        // The caller's own pause outlasts the game-audio pause; UnPause() resumes the voices
        // later.
        if (userPaused_) return;
        ResumeVoices();
    }
}

// Restarts the clip from the beginning, or from the position SetTime() left pending, even if it is
// already playing.
void AudioSource::Play() {
    if (!Ready() || !device_->MakeCurrent()) return;
    userPaused_ = false;
    SanitiseSettings();
    voices_->Stop(main_);
    if (!clip) {
        pendingTime_ = -1;
        return;
    }
    // Attaching is skipped when the voice already holds this clip. The voice was stopped above,
    // before its clip is exchanged.
    if (attachedClip_ != clip.Id()) {
        const bool attached = voices_->Attach(main_, clip);
        attachedClip_ = attached ? clip.Id() : 0;
        if (!attached) return;
    }
    ApplyVoice(main_, volume, mainApplied_);
    PlaceVoices();
    voices_->Rewind(main_);
    // The offset goes in after the rewind, which would otherwise undo it, and is then cleared so
    // that it serves one Play() only.
    if (pendingTime_ > 0) voices_->SetOffset(main_, pendingTime_);
    pendingTime_ = -1;
    voices_->Play(main_);
    HoldForListener(main_);
}

void AudioSource::Stop() {
    if (!Ready() || !device_->MakeCurrent()) return;
    userPaused_ = false;
    pendingTime_ = -1;
    voices_->Stop(main_);
    for (int i = 0; i < shotCount_; ++i) voices_->Stop(shots_[size_t(i)]);
}

// The field is emptied first, so the clip is gone even if the source has no voice. The main voice
// must let go before the device frees its copy, because OpenAL will not delete a buffer that a
// source still holds.
void AudioSource::ReleaseClip() {
    AudioClip old = std::move(clip);
    clip = {};
    if (!Ready() || !device_->MakeCurrent()) return;
    Stop();
    if (attachedClip_ != 0) voices_->Detach(main_);
    attachedClip_ = 0;
    device_->Release(old);
}

void AudioSource::Pause() {
    if (!Ready() || !device_->MakeCurrent()) return;
    userPaused_ = true;
    PauseVoices();
}

// Touches only playing voices, so ResumeVoices() finds just the ones that were cut short and does
// not restart finished ones.
void AudioSource::PauseVoices() {
    if (voices_->State(main_) == VoiceState::Playing) voices_->Pause(main_);
    for (int i = 0; i < shotCount_; ++i)
        if (voices_->State(shots_[size_t(i)]) == VoiceState::Playing) voices_->Pause(shots_[size_t(i)]);
}

void AudioSource::ResumeVoices() {
    if (voices_->State(main_) == VoiceState::Paused) voices_->Play(main_);
    for (int i = 0; i < shotCount_; ++i)
        if (voices_->State(shots_[size_t(i)]) == VoiceState::Paused) voices_->Play(shots_[size_t(i)]);
}

void AudioSource::UnPause() {
    if (!userPaused_ || !Ready() || !device_->MakeCurrent()) return;
    userPaused_ = false;
    // With userPaused_ now false, Sync() resumes the voices once the game-audio pause ends.
    if (heldByListener_) return;  // the game-audio pause lets it go
    ResumeVoices();
}

void AudioSource::PlayOneShot(const AudioClip& oneShot, float volumeScale) {
    if (!oneShot || !Ready() || !device_->MakeCurrent()) return;
    if (!std::isfinite(volumeScale) || volumeScale < 0 || volumeScale > 1) {
        if (!warnedSettings_) {
            warnedSettings_ = true;
            Log::Warn("AUDIO|\"{}\": one-shot volume {} is outside 0..1; clamped", GetNode().Name(),
                      volumeScale);
        }
        volumeScale = std::isfinite(volumeScale) ? std::clamp(volumeScale, 0.0f, 1.0f) : 1.0f;
    }
    // Asked before a slot is chosen, so an unplayable clip cannot cut off a one-shot that is still
    // sounding.
    if (!voices_->CanPlay(oneShot)) return;
    SanitiseSettings();
    // A finished voice, else a new one, else the oldest.
    int slot = -1;
    for (int i = 0; i < shotCount_ && slot < 0; ++i)
        if (!VoiceActive(shots_[size_t(i)])) slot = i;
    if (slot < 0 && shotCount_ < MaxOneShots) {
        // If no further voice can be made, slot stays -1 and the oldest existing one is taken
        // below.
        if (const uint32_t id = voices_->Make()) {
            slot = shotCount_++;
            shots_[size_t(slot)] = id;
            voices_->SetLooping(id, false);
        }
    }
    if (slot < 0) {
        slot = 0;
        // The lowest start number is the oldest: with 7, 3 and 9 the second slot is reused.
        for (int i = 1; i < shotCount_; ++i)
            if (shotStarted_[size_t(i)] < shotStarted_[size_t(slot)]) slot = i;
    }
    // With no one-shot voice at all, slot is 0 but names nothing; this stops the use of an id that
    // was never made.
    if (slot < 0 || shotCount_ == 0) return;
    const size_t s = size_t(slot);
    const uint32_t voice = shots_[s];
    voices_->Stop(voice);
    if (!voices_->Attach(voice, oneShot)) return;
    // The scale is kept because Sync() multiplies it with the current volume each frame: 0.5
    // volume and 0.4 scale give a gain of 0.2.
    shotScale_[s] = volumeScale;
    shotStarted_[s] = ++shotCounter_;
    shotApplied_[s] = Applied{};  // a reused voice gets every setting again
    ApplyVoice(voice, volume * volumeScale, shotApplied_[s]);
    PlaceVoices();
    voices_->Play(voice);
    HoldForListener(voice);
}

// Covers the main clip only, not one-shots. A clip held by the game-audio pause still counts as
// playing, so code waiting for its end does not go on early; one paused by the caller does not
// count.
bool AudioSource::IsPlaying() const {
    if (!Ready() || !device_->MakeCurrent() || attachedClip_ == 0) return false;
    VoiceState s = voices_->State(main_);
    return s == VoiceState::Playing || (s == VoiceState::Paused && heldByListener_ && !userPaused_);
}

// Without an active voice this reports the position the next Play() will start from.
float AudioSource::Time() const {
    if (!Ready() || !device_->MakeCurrent()) return 0;
    if (attachedClip_ != 0 && VoiceActive(main_)) return voices_->Offset(main_);
    return pendingTime_ > 0 ? pendingTime_ : 0;
}

void AudioSource::SetTime(float seconds) {
    if (!clip || !Ready() || !device_->MakeCurrent()) return;
    // The end itself is excluded: a 2 s clip refuses 2.0.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= clip.Length()) {
        Log::Warn("AUDIO|\"{}\": position {} s is outside the clip \"{}\" ({} s); ignored", GetNode().Name(),
                  seconds, clip.Name(), clip.Length());
        return;
    }
    // Moves the voice directly only if it is active with this very clip; otherwise the position
    // waits for Play().
    if (attachedClip_ == clip.Id() && VoiceActive(main_))
        voices_->SetOffset(main_, seconds);
    else
        pendingTime_ = seconds;
}

}  // namespace engine
