// A sound on a node: one clip that plays, loops, pauses and seeks, plus overlapping one-shots. 2D
// sources sound the same wherever they are; 3D ones sit at their node and fade linearly from full
// volume at minDistance to silence at maxDistance from the listener.
#pragma once

#include <array>
#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace engine {

class AudioDevice;
namespace detail {
class Voices;
}

class AudioSource : public Component {
  public:
    // Settings, read by the device every frame and before every play. A new clip stops the old one.
    AudioClip clip;
    float volume = 1;  // 0..1
    float pitch = 1;   // playback rate, above 0 (one-shots follow it)
    bool loop = false;
    bool spatial = false;              // 3D
    float minDistance = 1;             // m, full volume up to here
    float maxDistance = 500;           // m, silent from here on
    bool ignoreListenerPause = false;  // keeps playing while the game's audio is paused

    // Plays the clip from the start (or from where SetTime put it while stopped).
    void Play();
    void Stop();   // the clip and the one-shots
    // Stops, lets go of the clip and asks the device to free its copy: a long track nobody plays
    // for a while (the menu music during a race) then holds no memory on either side.
    void ReleaseClip();
    void Pause();  // the clip and the one-shots, until UnPause
    void UnPause();
    // The clip at volume × volumeScale, over whatever else this source plays. Up to eight overlap;
    // a ninth takes the place of the oldest.
    void PlayOneShot(const AudioClip& oneShot, float volumeScale = 1);

    // The clip is playing, also while only the game-audio pause holds it.
    bool IsPlaying() const;
    bool IsPaused() const { return userPaused_; }
    // Playback position of the clip in seconds.
    float Time() const;
    void SetTime(float seconds);

    // Device side: applies the settings, the node's place and the game-audio pause.
    void Sync(bool listenerPaused);

  protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    static constexpr int MaxOneShots = 8;
    struct Applied {
        float gain = -1, pitch = -1, minDistance = -1, maxDistance = -1;
        int spatial = -1, loop = -1;
    };

    void ApplyVoice(uint32_t voice, float gain, Applied& applied);
    void SanitiseSettings();
    void PlaceVoices();
    void HoldForListener(uint32_t voice);
    void PauseVoices();   // the playing ones
    void ResumeVoices();  // the paused ones
    bool VoiceActive(uint32_t voice) const;
    bool Ready() const { return device_ && main_ != 0; }

    AudioDevice* device_ = nullptr;
    detail::Voices* voices_ = nullptr;  // the device's, while it has any
    uint32_t main_ = 0;
    uint64_t attachedClip_ = 0;
    Applied mainApplied_;
    std::array<uint32_t, MaxOneShots> shots_{};
    std::array<float, MaxOneShots> shotScale_{};
    std::array<Applied, MaxOneShots> shotApplied_{};
    std::array<uint64_t, MaxOneShots> shotStarted_{};
    uint64_t shotCounter_ = 0;
    int shotCount_ = 0;
    float pendingTime_ = -1;  // SetTime while stopped
    bool userPaused_ = false;
    bool heldByListener_ = false;  // paused by the game-audio pause, to be resumed by it
    bool playRequested_ = false;   // Play while the game-audio pause holds this source
    bool warnedSettings_ = false;
};

}  // namespace engine
