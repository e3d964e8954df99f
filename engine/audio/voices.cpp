// The two banks of voices: OpenAL's sources, and the clock-only voices of the null output.
#include "engine/audio/voices.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/al_common.h"
#include "engine/audio/audio_device.h"

namespace engine::detail {
namespace {

// Two banks behind one interface. The OpenAL bank passes each call on to OpenAL, using the voice
// id as the source name and asking the device for buffers. The null bank runs a small state
// machine per voice and keeps a position that moves on only in Advance. Its ids are slot index
// plus one, which leaves 0 to mean no voice. The list of playing ids has to match the voices in
// the Playing state, so Play, Pause, Stop, Rewind, Free and Advance change both together.
class AlVoices final : public Voices {
  public:
    explicit AlVoices(AudioDevice& device) : device_(device) {}

    // OpenAL holds on to an error until it is read, so the first alGetError clears any left by
    // earlier calls; otherwise a good alGenSources could be taken for a failed one.
    uint32_t Make() override {
        alGetError();
        ALuint id = 0;
        alGenSources(1, &id);
        return alGetError() == AL_NO_ERROR ? id : 0;
    }
    void Free(uint32_t v) override {
        ALuint id = v;
        alDeleteSources(1, &id);
    }
    // Buffer 0 is OpenAL's "no buffer", so a clip without a device buffer also clears whatever the
    // voice held before.
    bool Attach(uint32_t v, const AudioClip& clip) override {
        uint32_t buf = device_.BufferFor(clip);
        alSourcei(v, AL_BUFFER, ALint(buf));
        return buf != 0;
    }
    void Detach(uint32_t v) override { alSourcei(v, AL_BUFFER, 0); }
    bool CanPlay(const AudioClip& clip) override { return device_.BufferFor(clip) != 0; }
    void Play(uint32_t v) override { alSourcePlay(v); }
    void Pause(uint32_t v) override { alSourcePause(v); }
    void Stop(uint32_t v) override { alSourceStop(v); }
    void Rewind(uint32_t v) override { alSourceRewind(v); }
    VoiceState State(uint32_t v) const override {
        // Starting from AL_INITIAL lets voice 0 read as Initial without asking OpenAL.
        ALint s = AL_INITIAL;
        if (v) alGetSourcei(v, AL_SOURCE_STATE, &s);
        switch (s) {
            case AL_PLAYING:
                return VoiceState::Playing;
            case AL_PAUSED:
                return VoiceState::Paused;
            case AL_STOPPED:
                return VoiceState::Stopped;
            default:
                return VoiceState::Initial;
        }
    }
    float Offset(uint32_t v) const override {
        ALfloat t = 0;
        alGetSourcef(v, AL_SEC_OFFSET, &t);
        return t;
    }
    void SetOffset(uint32_t v, float seconds) override { alSourcef(v, AL_SEC_OFFSET, seconds); }
    void SetGain(uint32_t v, float gain) override { alSourcef(v, AL_GAIN, gain); }
    void SetPitch(uint32_t v, float pitch) override { alSourcef(v, AL_PITCH, pitch); }
    void SetLooping(uint32_t v, bool loop) override { alSourcei(v, AL_LOOPING, loop ? AL_TRUE : AL_FALSE); }
    void SetSpatial(uint32_t v, bool spatial) override {
        alSourcei(v, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
        alSourcef(v, AL_ROLLOFF_FACTOR, spatial ? 1.0f : 0.0f);
        // A relative source takes its position as an offset from the listener, so a place left
        // over from 3D use must be zeroed. Going back to 3D sets no position here; that needs
        // SetPosition.
        if (!spatial) alSource3f(v, AL_POSITION, 0, 0, 0);
    }
    void SetDistances(uint32_t v, float minDistance, float maxDistance) override {
        alSourcef(v, AL_REFERENCE_DISTANCE, minDistance);
        alSourcef(v, AL_MAX_DISTANCE, maxDistance);
    }
    void SetPosition(uint32_t v, Vec3 position) override {
        ALfloat pos[3];
        al::ToAl(position, pos);
        alSourcefv(v, AL_POSITION, pos);
    }
    bool Mixed() const override { return true; }

  private:
    AudioDevice& device_;
};

}  // namespace

std::unique_ptr<Voices> MakeAlVoices(AudioDevice& device) {
    return std::make_unique<AlVoices>(device);
}

// Make stops at Max and no id is listed twice, so these vectors never reallocate and the pointers
// from Get stay valid.
NullVoices::NullVoices() {
    voices_.reserve(Max);
    free_.reserve(Max);
    playing_.reserve(Max);
}

NullVoices::Voice* NullVoices::Get(uint32_t v) {
    return v >= 1 && v <= voices_.size() && voices_[v - 1].used ? &voices_[v - 1] : nullptr;
}

const NullVoices::Voice* NullVoices::Get(uint32_t v) const {
    return v >= 1 && v <= voices_.size() && voices_[v - 1].used ? &voices_[v - 1] : nullptr;
}

// Looking the id up first makes repeated calls harmless. A duplicate entry would make Advance move
// that voice twice per step.
void NullVoices::SetPlaying(uint32_t v, bool on) {
    auto it = std::find(playing_.begin(), playing_.end(), v);
    if (on && it == playing_.end()) playing_.push_back(v);
    if (!on && it != playing_.end()) playing_.erase(it);
}

uint32_t NullVoices::Make() {
    uint32_t v;
    if (!free_.empty()) {
        v = free_.back();
        free_.pop_back();
    } else if (voices_.size() < size_t(Max)) {
        voices_.emplace_back();
        v = uint32_t(voices_.size());
    } else {
        return 0;
    }
    // A reused slot still has the clip length, loop flag, pitch and state of its last user, so it
    // starts over from the defaults.
    voices_[v - 1] = Voice{};
    voices_[v - 1].used = true;
    return v;
}

// The id must leave the playing list here, as Advance doesn't check the used flag. A second Free
// finds no voice and returns, so an id can't be put on the free list twice and handed to two
// callers.
void NullVoices::Free(uint32_t v) {
    Voice* x = Get(v);
    if (!x) return;
    SetPlaying(v, false);
    x->used = false;
    free_.push_back(v);
}

bool NullVoices::Attach(uint32_t v, const AudioClip& clip) {
    Voice* x = Get(v);
    if (!x) return false;
    x->length = clip ? double(clip.Length()) : -1.0;
    return x->length >= 0;
}

void NullVoices::Detach(uint32_t v) {
    if (Voice* x = Get(v)) x->length = -1;
}

void NullVoices::Play(uint32_t v) {
    Voice* x = Get(v);
    if (!x) return;
    // Resuming leaves the position alone; it also ignores the pending start.
    if (x->state == VoiceState::Paused) {
        x->state = VoiceState::Playing;
    } else if (x->length < 0) {
        x->state = VoiceState::Stopped;  // nothing to play: stopped at once, as OpenAL does
        x->at = x->pending = 0;
        return;
    } else {
        // The pending start serves one Play only: SetOffset(2.5) on a stopped voice makes Play
        // begin at 2.5 s, and a Play after that has ended begins at 0.
        x->at = x->state == VoiceState::Playing ? 0 : x->pending;
        x->pending = 0;
        x->state = VoiceState::Playing;
    }
    SetPlaying(v, true);
}

void NullVoices::Pause(uint32_t v) {
    Voice* x = Get(v);
    if (!x || x->state != VoiceState::Playing) return;
    x->state = VoiceState::Paused;
    SetPlaying(v, false);
}

void NullVoices::Stop(uint32_t v) {
    Voice* x = Get(v);
    if (!x) return;
    x->state = VoiceState::Stopped;
    // This drops a pending start too, so SetOffset has to come after Stop, not before it.
    x->at = x->pending = 0;
    SetPlaying(v, false);
}

void NullVoices::Rewind(uint32_t v) {
    Voice* x = Get(v);
    if (!x) return;
    x->state = VoiceState::Initial;
    x->at = x->pending = 0;
    SetPlaying(v, false);
}

VoiceState NullVoices::State(uint32_t v) const {
    const Voice* x = Get(v);
    return x ? x->state : VoiceState::Initial;
}

float NullVoices::Offset(uint32_t v) const {
    const Voice* x = Get(v);
    if (!x) return 0;
    return float(x->state == VoiceState::Playing || x->state == VoiceState::Paused ? x->at : x->pending);
}

void NullVoices::SetOffset(uint32_t v, float seconds) {
    Voice* x = Get(v);
    // A position equal to the length is refused as well: a 3 s clip takes 2.9 but not 3.0. With no
    // clip attached there is no upper limit to check.
    if (!x || !std::isfinite(seconds) || seconds < 0 || (x->length >= 0 && seconds >= x->length)) return;
    if (x->state == VoiceState::Playing || x->state == VoiceState::Paused)
        x->at = seconds;
    else
        x->pending = seconds;
}

void NullVoices::SetPitch(uint32_t v, float pitch) {
    if (Voice* x = Get(v)) x->pitch = pitch;
}

void NullVoices::SetLooping(uint32_t v, bool loop) {
    if (Voice* x = Get(v)) x->loop = loop;
}

void NullVoices::Advance(double seconds) {
    // Written this way round, the test turns away NaN along with zero and negative steps.
    if (!(seconds > 0)) return;
    // Voices still playing are moved down to the front of the list as the loop goes, and the rest
    // is cut off at the end. SetPlaying would erase from the list while it is being walked.
    size_t keep = 0;
    for (uint32_t v : playing_) {
        Voice& x = voices_[v - 1];
        x.at += seconds * double(x.pitch);
        if (x.at >= x.length) {
            // At 1.5 s in a 2 s clip, a 1 s step at pitch 1 gives 2.5: a looping voice goes on
            // from 0.5, another stops. The length test keeps fmod from dividing by zero and also
            // stops a looping voice whose clip was detached, as its length is -1.
            if (x.loop && x.length > 0) {
                x.at = std::fmod(x.at, x.length);
            } else {
                x.state = VoiceState::Stopped;
                x.at = 0;
                continue;
            }
        }
        playing_[keep++] = v;
    }
    playing_.resize(keep);
}

}  // namespace engine::detail
