// The sound device of one engine (OpenAL Soft behind it): opens the output, uploads clips, moves the
// listener with the main camera, applies the master volume and the game-audio pause, and, for the
// outputs that have no sound card behind them, mixes in step with the engine's real clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/engine.h"

namespace engine {

class AudioSource;
namespace detail {
class Voices;
}

enum class AudioOutput {
    Auto,      // WaveFile when KARVELO_AUDIO_WAV names a file, else Speakers when a window shows, else Null
    Null,      // nothing mixed: the voices keep only their clocks, so clips still play on and end with it
    Speakers,  // the platform's default device, mixed by OpenAL in real time; Null when it fails
    WaveFile,  // mixed in step with the engine clock into a 32-bit float stereo WAV file
};

struct AudioConfig {
    AudioOutput output = AudioOutput::Auto;
    std::string wavePath;  // WaveFile: where the mix goes
    int sampleRate = 44100;
};

class AudioDevice : public Service {
  public:
    // Opens the process default (SetDefaultConfig; Auto until someone says otherwise).
    explicit AudioDevice(Engine& engine);
    ~AudioDevice() override;

    // What devices made from now on open, when the App wants other than Auto.
    static void SetDefaultConfig(AudioConfig config);
    static const AudioConfig& DefaultConfig();
    // The engine's device opened with this config. An engine that has one already keeps it (logged).
    static AudioDevice& Open(Engine& engine, AudioConfig config);

    // The output in use: Speakers fall back to Null when the device will not open, and WaveFile does
    // too when its file cannot be written.
    AudioOutput Output() const;
    // Sources have voices to play through (an OpenAL context, or the null output's clocks); without
    // them every source stays silent and stopped.
    bool Ready() const;
    int SampleRate() const;
    // Frames mixed in step with the engine clock (WaveFile; the null output mixes none).
    uint64_t FramesMixed() const;
    // WaveFile: makes what was recorded so far readable in the file.
    void Flush();

    // Mixes this much more time now, beyond what the frames mix (tests and tools).
    void Mix(double seconds);

    // Sources register themselves and call these; the game does not.
    // Makes this device's context the one OpenAL calls go to (several engines may live at once).
    bool MakeCurrent();
    // The voices sources play through; null when there are none.
    detail::Voices* VoiceBank();
    void Register(AudioSource* source);
    void Unregister(AudioSource* source);
    // The device's copy of a clip (0 when it cannot be made); made on first use.
    uint32_t BufferFor(const AudioClip& clip);
    // Frees the device's copy of a clip, unless a voice still holds it (then it stays until the end).
    void Release(const AudioClip& clip);
    bool ListenerPaused() const { return listenerPaused_; }
    // One warning per kind of trouble, so a broken device does not flood the log.
    enum class Trouble { Buffer = 1, Sources = 2, Write = 4, Format = 8 };
    void WarnOnce(Trouble kind, const std::string& line);

  private:
    struct Impl;
    void LateFrame();
    void FollowCamera();

    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    std::vector<AudioSource*> sources_;
    Weak<Node> camera_;
    double nextCameraSearch_ = 0;
    bool listenerPaused_ = false;
    float appliedMaster_ = -1;
};

}  // namespace engine
