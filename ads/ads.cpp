// Ads: the consent and loading sequence and the main-thread queue.
#include "ads/ads.h"

#include <atomic>
#include <exception>

#include "ads/none_provider.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"

#ifndef KARVELO_ADS_APP_ID
#define KARVELO_ADS_APP_ID "karvelo-house-app"
#endif
#ifndef KARVELO_ADS_REWARDED_UNIT
#define KARVELO_ADS_REWARDED_UNIT "karvelo-house-rewarded"
#endif
#ifndef KARVELO_ADS_INTERSTITIAL_UNIT
#define KARVELO_ADS_INTERSTITIAL_UNIT "karvelo-house-interstitial"
#endif

const char* Ads::AppId() { return KARVELO_ADS_APP_ID; }
const char* Ads::RewardedUnit() { return KARVELO_ADS_REWARDED_UNIT; }
const char* Ads::InterstitialUnit() { return KARVELO_ADS_INTERSTITIAL_UNIT; }

// Init fills in a provider only when none is set. Swapping one in after Init does not configure it
// or ask it for consent, because started_ is already true; Reset clears both.
void Ads::SetProvider(std::shared_ptr<AdProvider> provider) { provider_ = std::move(provider); }

// Answers for the calling thread: false before Init, and false on every thread but the one that
// ran Init.
bool Ads::MainThreadKnown() { return mainKnown_ && std::this_thread::get_id() == mainId_; }

void Ads::Post(std::function<void()> action) {
    if (!action) return;
    {
        // The lock covers only the push. An action posted from another thread waits in the queue
        // until a pump runs on the main thread.
        std::lock_guard<std::mutex> lock(queueLock_);
        mainQueue_.push_back(std::move(action));
    }
    // A pump made on demand, only ever from the main thread (node creation is not thread-safe).
    if (!pump_ && MainThreadKnown() && engine_) {
        engine::Node* n = engine_->CreateNode("AdsPump");
        engine_->MakePersistent(n);
        pump_ = n->AddComponent<AdsPump>();
    }
}

void Ads::Pump() {
    for (;;) {
        // The loop also runs whatever the actions queue while it drains. With NoAdsProvider the
        // consent step posts ReadyToLoad and both run in one Pump, so an action that always posts
        // itself again would keep this from returning.
        std::function<void()> action;
        {
            // Released before the action runs: actions call Post, which takes this same
            // non-recursive mutex and would deadlock.
            std::lock_guard<std::mutex> lock(queueLock_);
            if (mainQueue_.empty()) return;
            action = std::move(mainQueue_.front());
            mainQueue_.pop_front();
        }
        // The action is already off the queue, so one that throws is logged and not retried, and
        // those behind it still run.
        try {
            action();
        } catch (const std::exception& ex) {
            engine::Log::Error("ADS|a queued action failed: {}", ex.what());
        } catch (...) {
            engine::Log::Error("ADS|a queued action failed");
        }
    }
}

void AdsPump::Update() { Ads::Pump(); }

void AdsPump::OnDestroy() {
    // A pump that has been replaced must not clear the pointer to its successor.
    if (Ads::pump_ == this) Ads::pump_ = nullptr;
}

void Ads::Reset() {
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        mainQueue_.clear();
    }
    provider_.reset();
    rewarded_.reset();
    interstitial_.reset();
    onScreen_.reset();
    pump_ = nullptr;
    mainKnown_ = false;
    started_ = false;
    showing_ = false;
    engine_ = nullptr;
}

void Ads::Init(engine::Engine& e) {
    mainId_ = std::this_thread::get_id();
    mainKnown_ = true;
    if (engine_ != &e) pump_ = nullptr;  // a new engine: the old pump went with the old one
    engine_ = &e;
    if (!pump_) {
        engine::Node* n = e.CreateNode("AdsPump");
        e.MakePersistent(n);
        pump_ = n->AddComponent<AdsPump>();
    }
    // A repeated Init refreshes the thread, engine and pump, but consent is asked once until
    // Reset.
    if (started_) return;
    started_ = true;
    if (!provider_) provider_ = std::make_shared<NoAdsProvider>();
    provider_->SetRequestConfiguration(false, false);
    // Weak, so a callback the provider stores does not keep the provider alive; if it is gone by
    // the time the action runs, the sequence stops there.
    std::weak_ptr<AdProvider> weak = provider_;
    provider_->UpdateConsentInfo(false, [weak](std::string error) {
        if (!error.empty()) {
            // A failed update skips the form, but ReadyToLoad still loads nothing unless
            // CanRequestAds agrees.
            Post([error] {
                engine::Log::Warn("ADS|consent update failed ({}); ads still tried", error);
                ReadyToLoad();
            });
            return;
        }
        // The form is the platform's to show; its answer is read on the main thread.
        Post([weak] {
            auto p = weak.lock();
            if (!p) return;
            // The form's error is ignored, as CanRequestAds decides what follows.
            p->LoadAndShowConsentFormIfRequired([](std::string) { Post(ReadyToLoad); });
        });
    });
}

void Ads::ReadyToLoad() {
    if (!provider_) return;
    if (!provider_->CanRequestAds()) {
        engine::Log::Info("ADS|no consent to request ads: none this run");
        return;
    }
    provider_->Initialize([] {});
    LoadAd(AdFormat::Rewarded);
    LoadAd(AdFormat::Interstitial);
}

void Ads::LoadAd(AdFormat format) {
    if (!provider_ || !started_ || !provider_->CanRequestAds()) return;
    const char* unit = format == AdFormat::Rewarded ? RewardedUnit() : InterstitialUnit();
    provider_->Load(format, unit, [format](std::shared_ptr<Ad> ad, std::string error) {
        if (!ad || !error.empty()) return;  // dropped: tried again at the next show or close
        // The slots are filled from the queue, so the main thread can test and take them without a
        // lock.
        Post([format, ad] { (format == AdFormat::Rewarded ? rewarded_ : interstitial_) = ad; });
    });
}

void Ads::ShowRewarded(std::function<void(bool)> done) {
    if (showing_) return;
    if (!rewarded_) {
        LoadAd(AdFormat::Rewarded);
        if (done) done(false);
        return;
    }
    // Taking the ad out of its slot keeps it from being shown twice; RewardedReady is false until
    // another load lands.
    std::shared_ptr<Ad> ad = std::move(rewarded_);
    rewarded_.reset();
    showing_ = true;
    // Shared and atomic because the ad's callbacks outlive this call and may come from any thread.
    auto earned = std::make_shared<std::atomic<bool>>(false);
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    // Closed and failed may both fire; only the first ends the show.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    ad->onClosed = [earned, finish, ended] {
        // exchange returns the old value: the first callback gets false and goes on, a second gets
        // true and stops.
        if (ended->exchange(true)) return;
        Post([earned, finish] {
            // Cleared before done runs, so done may itself start another show.
            showing_ = false;
            onScreen_.reset();
            LoadAd(AdFormat::Rewarded);
            if (*finish) (*finish)(earned->load());
        });
    };
    ad->onFailed = [finish, ended] {
        if (ended->exchange(true)) return;
        Post([finish] {
            showing_ = false;
            onScreen_.reset();
            LoadAd(AdFormat::Rewarded);
            // A failed show reports false even if the reward had fired.
            if (*finish) (*finish)(false);
        });
    };
    // Set before Show, as are the callbacks, since an ad may end at once; the slot no longer holds
    // it.
    onScreen_ = ad;
    ad->Show([earned] { earned->store(true); });
}

void Ads::ShowInterstitial(std::function<void()> done) {
    if (!interstitial_ || showing_) {
        // Unlike ShowRewarded, done is called even while another ad is up, so a caller waiting on
        // it moves on. A load starts only if the slot is empty.
        if (!interstitial_) LoadAd(AdFormat::Interstitial);
        if (done) done();
        return;
    }
    std::shared_ptr<Ad> ad = std::move(interstitial_);
    interstitial_.reset();
    showing_ = true;
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto over = [finish, ended] {
        if (ended->exchange(true)) return;
        Post([finish] {
            showing_ = false;
            onScreen_.reset();
            LoadAd(AdFormat::Interstitial);
            if (*finish) (*finish)();
        });
    };
    ad->onClosed = over;
    ad->onFailed = over;
    onScreen_ = ad;
    // There is no reward here, so onReward arrives empty; an Ad must test it before calling.
    ad->Show(nullptr);
}
