// The ads platform for which nothing is ever ready ("-noads", and the fallback without one): consent
// settles at once, every load fails, so every show ends at once without an ad.
#pragma once

#include "ads/ad_provider.h"

class NoAdsProvider : public AdProvider {
  public:
    void SetRequestConfiguration(bool, bool) override {}
    void UpdateConsentInfo(bool, std::function<void(std::string)> done) override { done(""); }
    void LoadAndShowConsentFormIfRequired(std::function<void(std::string)> done) override { done(""); }
    bool CanRequestAds() const override { return true; }
    void Initialize(std::function<void()> done) override { done(); }
    void Load(AdFormat, const std::string&, std::function<void(std::shared_ptr<Ad>, std::string)> done) override {
        done(nullptr, "no ads in this build");
    }
};
