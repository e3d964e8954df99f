// Ads: one rewarded and one interstitial ad kept loaded, consent asked at start-up, and every
// platform callback turned into work on the main thread by a per-frame pump. Rewarded ads pay for the
// daily chest, paints, trial races and the doubled race points; an interstitial follows every third
// race.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ads/ad_provider.h"
#include "engine/core/component.h"

namespace engine {
class Engine;
}

// Empties the main-thread queue once a frame, on the persistent hidden object "AdsPump".
class AdsPump : public engine::Component {
  protected:
    void Update() override;
    void OnDestroy() override;
};

struct Ads {
    // The build settings of the ad identifiers (overridable from the build: KARVELO_ADS_*).
    static const char* AppId();
    static const char* RewardedUnit();
    static const char* InterstitialUnit();

    // The platform to use; set before Init (the desktop's house ads, none for "-noads", a test double).
    static void SetProvider(std::shared_ptr<AdProvider> provider);
    static AdProvider* Provider() { return provider_.get(); }

    // Once at start-up, on the main thread: records the thread, makes the pump, asks for consent, and
    // once the consent is settled loads one ad of each format.
    static void Init(engine::Engine& e);
    // done(true) only when the player earned the reward, after the ad has closed. Ignored, with no
    // call, while another ad is on screen; done(false) at once when none is loaded (and one is loaded).
    static void ShowRewarded(std::function<void(bool earned)> done);
    // done() when the ad is over, or at once when none can be shown.
    static void ShowInterstitial(std::function<void()> done);
    // Queues an action for the main thread (any thread may call it).
    static void Post(std::function<void()> action);
    static bool MainThreadKnown();

    static bool Showing() { return showing_; }
    static bool RewardedReady() { return rewarded_ != nullptr; }
    static bool InterstitialReady() { return interstitial_ != nullptr; }
    // Runs what is queued now (the pump calls it each frame; tests may too).
    static void Pump();
    // Forgets every ad, the queue and the provider (tests, a new engine).
    static void Reset();

  private:
    friend class AdsPump;
    static void ReadyToLoad();
    static void LoadAd(AdFormat format);

    static inline std::shared_ptr<AdProvider> provider_;
    static inline std::mutex queueLock_;
    static inline std::deque<std::function<void()>> mainQueue_;
    static inline AdsPump* pump_ = nullptr;
    static inline std::thread::id mainId_{};
    static inline bool mainKnown_ = false;
    static inline bool started_ = false;
    static inline bool showing_ = false;
    static inline std::shared_ptr<Ad> rewarded_, interstitial_;
    static inline std::shared_ptr<Ad> onScreen_;  // kept alive while it shows
    static inline engine::Engine* engine_ = nullptr;
};
