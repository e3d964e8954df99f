// AudioSource on OpenAL: one OpenAL source for the clip and up to eight more, made on demand and
// reused, for the one-shots that overlap it.
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/al_common.h"
#include "engine/audio/audio_device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"

namespace engine {
namespace {

constexpr float MinPitch = 0.01f, MaxPitch = 8.0f;

ALint State(ALuint voice) {
    ALint s = AL_INITIAL;
    if (voice) alGetSourcei(voice, AL_SOURCE_STATE, &s);
    return s;
}

}  // namespace

void AudioSource::Awake() {
    device_ = &GetEngine().Get<AudioDevice>();
    device_->Register(this);
    if (!device_->MakeCurrent()) return;
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() != AL_NO_ERROR) {
        device_->WarnOnce(AudioDevice::Trouble::Sources, "AUDIO|out of sound sources; \"" + GetNode().Name() +
                                                             "\" and later ones stay silent");
        return;
    }
    main_ = id;
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    if (!device_) return;
    if (device_->MakeCurrent()) {
        if (main_) alDeleteSources(1, &main_);
        for (int i = 0; i < shotCount_; ++i) alDeleteSources(1, &shots_[size_t(i)]);
    }
    main_ = 0;
    shotCount_ = 0;
    device_->Unregister(this);
    device_ = nullptr;
}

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

void AudioSource::ApplyVoice(uint32_t voice, float gain, Applied& a) {
    if (gain != a.gain) alSourcef(voice, AL_GAIN, a.gain = gain);
    if (pitch != a.pitch) alSourcef(voice, AL_PITCH, a.pitch = pitch);
    if (int(spatial) != a.spatial) {
        a.spatial = spatial;
        alSourcei(voice, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
        alSourcef(voice, AL_ROLLOFF_FACTOR, spatial ? 1.0f : 0.0f);
        if (!spatial) alSource3f(voice, AL_POSITION, 0, 0, 0);
    }
    if (minDistance != a.minDistance) alSourcef(voice, AL_REFERENCE_DISTANCE, a.minDistance = minDistance);
    if (maxDistance != a.maxDistance) alSourcef(voice, AL_MAX_DISTANCE, a.maxDistance = maxDistance);
    if (voice == main_ && int(loop) != a.loop)
        alSourcei(voice, AL_LOOPING, (a.loop = loop) ? AL_TRUE : AL_FALSE);
}

void AudioSource::PlaceVoices() {
    if (!spatial) return;
    ALfloat pos[3];
    al::ToAl(GetNode().Position(), pos);
    alSourcefv(main_, AL_POSITION, pos);
    for (int i = 0; i < shotCount_; ++i) alSourcefv(shots_[size_t(i)], AL_POSITION, pos);
}

bool AudioSource::VoiceActive(uint32_t voice) const {
    ALint s = State(voice);
    return s == AL_PLAYING || s == AL_PAUSED;
}

void AudioSource::HoldForListener(uint32_t voice) {
    if (!GetEngine().gameAudioPaused || ignoreListenerPause) return;
    alSourcePause(voice);
    heldByListener_ = true;
}

void AudioSource::Sync(bool listenerPaused) {
    if (!Ready()) return;
    SanitiseSettings();
    if (attachedClip_ != 0 && clip.Id() != attachedClip_) {
        alSourceStop(main_);
        alSourcei(main_, AL_BUFFER, 0);
        attachedClip_ = 0;
    }
    ApplyVoice(main_, volume, mainApplied_);
    for (int i = 0; i < shotCount_; ++i)
        ApplyVoice(shots_[size_t(i)], volume * shotScale_[size_t(i)], shotApplied_[size_t(i)]);
    PlaceVoices();

    const bool hold = listenerPaused && !ignoreListenerPause;
    if (hold && !heldByListener_) {
        heldByListener_ = true;
        if (State(main_) == AL_PLAYING) alSourcePause(main_);
        for (int i = 0; i < shotCount_; ++i)
            if (State(shots_[size_t(i)]) == AL_PLAYING) alSourcePause(shots_[size_t(i)]);
    } else if (!hold && heldByListener_) {
        heldByListener_ = false;
        if (userPaused_) return;
        if (State(main_) == AL_PAUSED) alSourcePlay(main_);
        for (int i = 0; i < shotCount_; ++i)
            if (State(shots_[size_t(i)]) == AL_PAUSED) alSourcePlay(shots_[size_t(i)]);
    }
}

void AudioSource::Play() {
    if (!Ready() || !device_->MakeCurrent()) return;
    userPaused_ = false;
    SanitiseSettings();
    alSourceStop(main_);
    if (!clip) {
        pendingTime_ = -1;
        return;
    }
    if (attachedClip_ != clip.Id()) {
        uint32_t buf = device_->BufferFor(clip);
        alSourcei(main_, AL_BUFFER, ALint(buf));
        attachedClip_ = buf ? clip.Id() : 0;
        if (!buf) return;
    }
    ApplyVoice(main_, volume, mainApplied_);
    PlaceVoices();
    alSourceRewind(main_);
    if (pendingTime_ > 0) alSourcef(main_, AL_SEC_OFFSET, pendingTime_);
    pendingTime_ = -1;
    alSourcePlay(main_);
    HoldForListener(main_);
}

void AudioSource::Stop() {
    if (!Ready() || !device_->MakeCurrent()) return;
    userPaused_ = false;
    pendingTime_ = -1;
    alSourceStop(main_);
    for (int i = 0; i < shotCount_; ++i) alSourceStop(shots_[size_t(i)]);
}

void AudioSource::ReleaseClip() {
    AudioClip old = std::move(clip);
    clip = {};
    if (!Ready() || !device_->MakeCurrent()) return;
    Stop();
    if (attachedClip_ != 0) alSourcei(main_, AL_BUFFER, 0);
    attachedClip_ = 0;
    device_->Release(old);
}

void AudioSource::Pause() {
    if (!Ready() || !device_->MakeCurrent()) return;
    userPaused_ = true;
    if (State(main_) == AL_PLAYING) alSourcePause(main_);
    for (int i = 0; i < shotCount_; ++i)
        if (State(shots_[size_t(i)]) == AL_PLAYING) alSourcePause(shots_[size_t(i)]);
}

void AudioSource::UnPause() {
    if (!userPaused_ || !Ready() || !device_->MakeCurrent()) return;
    userPaused_ = false;
    if (heldByListener_) return;  // the game-audio pause lets it go
    if (State(main_) == AL_PAUSED) alSourcePlay(main_);
    for (int i = 0; i < shotCount_; ++i)
        if (State(shots_[size_t(i)]) == AL_PAUSED) alSourcePlay(shots_[size_t(i)]);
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
    uint32_t buf = device_->BufferFor(oneShot);
    if (!buf) return;
    SanitiseSettings();
    // A finished voice, else a new one, else the oldest.
    int slot = -1;
    for (int i = 0; i < shotCount_ && slot < 0; ++i)
        if (!VoiceActive(shots_[size_t(i)])) slot = i;
    if (slot < 0 && shotCount_ < MaxOneShots) {
        alGetError();
        ALuint id = 0;
        alGenSources(1, &id);
        if (alGetError() == AL_NO_ERROR) {
            slot = shotCount_++;
            shots_[size_t(slot)] = id;
            alSourcei(id, AL_LOOPING, AL_FALSE);
        }
    }
    if (slot < 0) {
        slot = 0;
        for (int i = 1; i < shotCount_; ++i)
            if (shotStarted_[size_t(i)] < shotStarted_[size_t(slot)]) slot = i;
    }
    if (slot < 0 || shotCount_ == 0) return;
    const size_t s = size_t(slot);
    const ALuint voice = shots_[s];
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, ALint(buf));
    shotScale_[s] = volumeScale;
    shotStarted_[s] = ++shotCounter_;
    shotApplied_[s] = Applied{};  // a reused voice gets every setting again
    ApplyVoice(voice, volume * volumeScale, shotApplied_[s]);
    PlaceVoices();
    alSourcePlay(voice);
    HoldForListener(voice);
}

bool AudioSource::IsPlaying() const {
    if (!Ready() || !device_->MakeCurrent() || attachedClip_ == 0) return false;
    ALint s = State(main_);
    return s == AL_PLAYING || (s == AL_PAUSED && heldByListener_ && !userPaused_);
}

float AudioSource::Time() const {
    if (!Ready() || !device_->MakeCurrent()) return 0;
    if (attachedClip_ != 0 && VoiceActive(main_)) {
        ALfloat t = 0;
        alGetSourcef(main_, AL_SEC_OFFSET, &t);
        return t;
    }
    return pendingTime_ > 0 ? pendingTime_ : 0;
}

void AudioSource::SetTime(float seconds) {
    if (!clip || !Ready() || !device_->MakeCurrent()) return;
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= clip.Length()) {
        Log::Warn("AUDIO|\"{}\": position {} s is outside the clip \"{}\" ({} s); ignored", GetNode().Name(),
                  seconds, clip.Name(), clip.Length());
        return;
    }
    if (attachedClip_ == clip.Id() && VoiceActive(main_))
        alSourcef(main_, AL_SEC_OFFSET, seconds);
    else
        pendingTime_ = seconds;
}

}  // namespace engine
