// What the game needs from an ads platform: the consent form, start-up, and loading and showing
// rewarded and interstitial full-screen ads. Every callback may arrive on any thread; the Ads facade
// turns them into work on the main thread. A phone build implements this over its vendor's SDK; the
// desktop ships its own providers (house ads, none) and the tests a double.
#pragma once

#include <functional>
#include <memory>
#include <string>

enum class AdFormat { Rewarded, Interstitial };

// One loaded ad, shown at most once.
class Ad {
  public:
    virtual ~Ad() = default;
    // Fired once when the ad leaves the screen: closed after showing, or failed to show.
    std::function<void()> onClosed;
    std::function<void()> onFailed;
    // Puts the ad on screen; for a rewarded ad, onReward fires when the player has earned it
    // (before the close).
    virtual void Show(std::function<void()> onReward) = 0;
};

class AdProvider {
  public:
    virtual ~AdProvider() = default;
    // The global request configuration: not child-directed, not under the age of consent.
    virtual void SetRequestConfiguration(bool childDirected, bool underAgeOfConsent) = 0;
    // Refreshes what the platform knows of the player's consent; done(error), empty when none.
    virtual void UpdateConsentInfo(bool underAgeOfConsent, std::function<void(std::string error)> done) = 0;
    // Shows the consent form when the platform says one is required; done(error) when dismissed.
    virtual void LoadAndShowConsentFormIfRequired(std::function<void(std::string error)> done) = 0;
    // The consent outcome: may ads be requested at all.
    virtual bool CanRequestAds() const = 0;
    virtual void Initialize(std::function<void()> done) = 0;
    // Loads one ad for the unit id; done(ad, error): an ad and no error on success.
    virtual void Load(AdFormat format, const std::string& unitId,
                      std::function<void(std::shared_ptr<Ad>, std::string error)> done) = 0;
};
