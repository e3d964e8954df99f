// The desktop's own ads: instead of a vendor's network, a full-screen card for one of the game's own
// stages or cars, shown for 5 s with a close button. The consent form is a small dialog asked once
// and kept in the preference store ("ads.consent": 1 allowed, 0 refused); a rewarded card pays only
// when it has run its 5 s.
#pragma once

#include <functional>
#include <string>

#include "ads/ad_provider.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"

namespace engine {
class Label;
class Node;
}  // namespace engine

class HouseAds : public AdProvider {
  public:
    static constexpr const char* ConsentKey = "ads.consent";
    static constexpr float Seconds = 5;

    void SetRequestConfiguration(bool, bool) override {}
    void UpdateConsentInfo(bool, std::function<void(std::string)> done) override { done(""); }
    void LoadAndShowConsentFormIfRequired(std::function<void(std::string)> done) override;
    bool CanRequestAds() const override;
    void Initialize(std::function<void()> done) override { done(); }
    void Load(AdFormat format, const std::string& unitId,
              std::function<void(std::shared_ptr<Ad>, std::string)> done) override;

    // The next card's subject, in turn over the stages and cars (tests read it).
    static inline int NextSubject = 0;
    // Whether a dialog may come up now; the game says no while a race runs, so the question waits
    // for the menu instead of covering the road and the touch controls. Empty: at once.
    static inline std::function<bool()> MayAsk;

  private:
    friend class ConsentWait;
    static void ShowConsent(std::function<void(std::string)> done);
};

// Holds the consent question until HouseAds::MayAsk allows it.
class ConsentWait : public engine::Component {
  public:
    std::function<void(std::string)> done;

  protected:
    void Update() override;
};

// The card on screen: counts down in real time (a paused race keeps its clock at 0), closes itself
// after Seconds, or earlier by its close button.
class HouseAdCard : public engine::Component {
  public:
    std::function<void()> onReward;  // fired at the end of the full run, before the close
    std::function<void()> onClosed;
    engine::Weak<engine::Label> countdown;
    float left = HouseAds::Seconds;
    bool rewarded = false;

    // Ends the card now; earned only after the full run.
    void Close();

  protected:
    void Update() override;

  private:
    bool closed_ = false;
};
