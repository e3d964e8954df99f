// Private to engine/audio: the voices that sources play through. OpenAL's sources where a mix is heard
// or recorded; where nobody hears it (the null output), a bank that only keeps each voice's clock, so
// clips still start, loop, pause and end with the engine's time while not a sample is mixed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/math.h"

namespace engine {

class AudioDevice;

namespace detail {

enum class VoiceState : uint8_t { Initial, Playing, Paused, Stopped };

// Voice ids are never 0. Calls with an id the bank did not make are ignored.
class Voices {
  public:
    // As many as an OpenAL Soft context gives sources (whatever number of them it mixes at once), so a
    // source runs out of voices at the same point whichever output plays it.
    static constexpr int Max = 256;

    virtual ~Voices() = default;
    // 0 when none is left.
    virtual uint32_t Make() = 0;
    virtual void Free(uint32_t v) = 0;
    // The clip the voice plays from its start; false when it cannot be played (it keeps none then).
    virtual bool Attach(uint32_t v, const AudioClip& clip) = 0;
    virtual void Detach(uint32_t v) = 0;
    // Whether Attach would take the clip (the device makes its copy of it now, when it has none).
    virtual bool CanPlay(const AudioClip& clip) = 0;

    // Play restarts a playing voice and resumes a paused one; Rewind goes back to the start, not playing.
    virtual void Play(uint32_t v) = 0;
    virtual void Pause(uint32_t v) = 0;
    virtual void Stop(uint32_t v) = 0;
    virtual void Rewind(uint32_t v) = 0;
    virtual VoiceState State(uint32_t v) const = 0;
    // Seconds into the clip while playing or paused; set while not, where the next Play starts.
    virtual float Offset(uint32_t v) const = 0;
    virtual void SetOffset(uint32_t v, float seconds) = 0;

    virtual void SetGain(uint32_t v, float gain) = 0;
    virtual void SetPitch(uint32_t v, float pitch) = 0;
    virtual void SetLooping(uint32_t v, bool loop) = 0;
    // Spatial: placed in the world, fading from minDistance to maxDistance; else 2D at the listener.
    virtual void SetSpatial(uint32_t v, bool spatial) = 0;
    virtual void SetDistances(uint32_t v, float minDistance, float maxDistance) = 0;
    virtual void SetPosition(uint32_t v, Vec3 position) = 0;
    // Whether anything is mixed: when not, positions, gains and the listener need not be worked out.
    virtual bool Mixed() const = 0;
};

// OpenAL's sources in the device's context; buffers come from the device.
std::unique_ptr<Voices> MakeAlVoices(AudioDevice& device);

// Clock-only voices for the null output: Advance moves every playing one on by real seconds × pitch.
class NullVoices final : public Voices {
  public:
    NullVoices();
    uint32_t Make() override;
    void Free(uint32_t v) override;
    bool Attach(uint32_t v, const AudioClip& clip) override;
    void Detach(uint32_t v) override;
    bool CanPlay(const AudioClip& clip) override { return bool(clip); }
    void Play(uint32_t v) override;
    void Pause(uint32_t v) override;
    void Stop(uint32_t v) override;
    void Rewind(uint32_t v) override;
    VoiceState State(uint32_t v) const override;
    float Offset(uint32_t v) const override;
    void SetOffset(uint32_t v, float seconds) override;
    void SetGain(uint32_t, float) override {}
    void SetPitch(uint32_t v, float pitch) override;
    void SetLooping(uint32_t v, bool loop) override;
    void SetSpatial(uint32_t, bool) override {}
    void SetDistances(uint32_t, float, float) override {}
    void SetPosition(uint32_t, Vec3) override {}
    bool Mixed() const override { return false; }

    void Advance(double seconds);
    int Playing() const { return int(playing_.size()); }

  private:
    struct Voice {
        bool used = false;
        bool loop = false;
        VoiceState state = VoiceState::Initial;
        double length = -1;  // seconds; < 0: no clip
        double at = 0;       // position while playing or paused
        double pending = 0;  // where the next Play starts from Initial or Stopped
        float pitch = 1;
    };
    Voice* Get(uint32_t v);
    const Voice* Get(uint32_t v) const;
    void SetPlaying(uint32_t v, bool on);

    std::vector<Voice> voices_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> playing_;  // ids of the playing voices, the only ones Advance touches
};

}  // namespace detail
}  // namespace engine
