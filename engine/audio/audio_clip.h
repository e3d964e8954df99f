// Sound clips: samples the game synthesised or loaded, with a name and a rate. A clip is a cheap
// shared handle; the sound device uploads it the first time it plays, once per device, so clips made
// once per run outlive any one engine.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip {
  public:
    AudioClip() = default;  // none

    // Samples in -1..1, interleaved when stereo. Empty samples, a rate outside 1000..192000 Hz or more
    // than two channels give no clip (logged); non-finite samples are played as silence.
    static AudioClip Create(std::string name, std::span<const float> samples, int sampleRate,
                            int channels = 1);
    // 16-bit samples as loaded from a file, kept as they are.
    static AudioClip FromPcm16(std::string name, std::vector<int16_t> samples, int sampleRate, int channels);

    explicit operator bool() const { return d_ != nullptr; }
    bool operator==(const AudioClip& o) const { return d_ == o.d_; }

    const std::string& Name() const;
    int SampleRate() const;
    int Channels() const;
    size_t Frames() const;  // samples per channel
    float Length() const;   // seconds
    // One sample, 0 outside the clip.
    float Sample(size_t frame, int channel = 0) const;
    // Unique for the run; the device keys its uploaded copies by it.
    uint64_t Id() const;

    struct Data;

  private:
    friend class AudioDevice;
    std::shared_ptr<const Data> d_;
};

struct AudioClip::Data {
    uint64_t id = 0;
    std::string name;
    int sampleRate = 0;
    int channels = 1;
    size_t frames = 0;
    std::vector<float> samples;  // either these
    std::vector<int16_t> pcm16;  // or these
};

// The clip asset by name, e.g. "Music/RacingGameMenu": Assets::Path(name, ".wav"). None, with one
// log line, when the file is missing or unreadable.
AudioClip LoadClip(std::string_view name);

}  // namespace engine
