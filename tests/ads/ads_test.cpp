// Ads: the consent and loading sequence, rewards only after the close, never two ads at once, and
// platform callbacks from another thread landing on the main thread.
#include "ads/ads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/engine.h"

namespace {

// A platform double. Callbacks run on a thread of its own when `threaded`, else at once.
struct FakeAd : Ad {
    // Kept instead of called, so a test decides whether the reward comes before the close.
    std::function<void()> reward;
    bool shown = false;
    // Lets a test reach the ad that Ads chose to show. It does not own the ad; the provider's made
    // list keeps it alive.
    static inline FakeAd* lastShown = nullptr;
    void Show(std::function<void()> onReward) override {
        shown = true;
        lastShown = this;
        reward = std::move(onReward);
    }
};

struct FakeProvider : AdProvider {
    bool threaded = false;
    bool consent = true;
    std::string consentError;
    bool loadsSucceed = true;
    // Load calls by format: [0] rewarded, [1] interstitial.
    int loads[2] = {0, 0};
    std::vector<std::shared_ptr<FakeAd>> made;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> callbackThreads;

    ~FakeProvider() override {
        // Destroying a thread that is still joinable ends the program, so whatever is left in the
        // list is joined here.
        for (std::thread& t : threads) t.join();
    }
    // Runs f at once or on a new thread, and in both cases returns only after f has finished.
    // Because of that wait, callbackThreads needs no lock.
    void Call(std::function<void()> f) {
        if (!threaded) return f();
        threads.emplace_back([this, f] {
            callbackThreads.push_back(std::this_thread::get_id());
            f();
        });
        threads.back().join();  // one at a time keeps the double simple; still another thread
        threads.pop_back();
    }
    void SetRequestConfiguration(bool, bool) override {}
    void UpdateConsentInfo(bool, std::function<void(std::string)> done) override {
        Call([this, done] { done(consentError); });
    }
    void LoadAndShowConsentFormIfRequired(std::function<void(std::string)> done) override {
        Call([done] { done(""); });
    }
    bool CanRequestAds() const override { return consent; }
    void Initialize(std::function<void()> done) override { done(); }
    void Load(AdFormat f, const std::string&, std::function<void(std::shared_ptr<Ad>, std::string)> done) override {
        ++loads[f == AdFormat::Rewarded ? 0 : 1];
        // A failed load still answers, with a null ad and a reason, so the caller is not left
        // waiting.
        if (!loadsSucceed) return Call([done] { done(nullptr, "no fill"); });
        auto ad = std::make_shared<FakeAd>();
        made.push_back(ad);
        Call([done, ad] { done(ad, ""); });
    }
};

// Gives each test a fresh provider and an engine whose frames it steps by hand. Ads keeps its
// state in statics, so it is reset on both sides of a test; otherwise a loaded ad or a provider
// could carry over into the next one.
class AdsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Ads::Reset();
        provider = std::make_shared<FakeProvider>();
        Ads::SetProvider(provider);
    }
    void TearDown() override { Ads::Reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Frame(1.0f / 60);
    }
    std::shared_ptr<FakeAd> Last() { return provider->made.back(); }

    engine::Engine e;
    std::shared_ptr<FakeProvider> provider;
};

TEST_F(AdsTest, ConsentThenOneAdOfEachFormatIsLoadedOnTheMainThread) {
    provider->threaded = true;
    Ads::Init(e);
    EXPECT_FALSE(Ads::RewardedReady()) << "nothing lands before the pump runs";
    Frames(3);
    EXPECT_TRUE(Ads::RewardedReady());
    EXPECT_TRUE(Ads::InterstitialReady());
    EXPECT_EQ(provider->loads[0], 1);
    EXPECT_EQ(provider->loads[1], 1);
    ASSERT_FALSE(provider->callbackThreads.empty());
    // Shows that the callbacks really came from another thread; without this the main-thread claim
    // would go untested.
    for (auto id : provider->callbackThreads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_NE(e.Find("AdsPump"), nullptr);
}

TEST_F(AdsTest, ARewardCountsOnlyWhenEarnedBeforeTheCloseAndArrivesAfterIt) {
    Ads::Init(e);
    Frames(2);
    struct Case {
        bool rewardFirst;
        bool want;
    };
    // The same ad flow twice: closed without a reward gives false, rewarded and then closed gives
    // true. The second round needs the ad loaded after the first round's close.
    for (Case c : {Case{false, false}, Case{true, true}}) {
        ASSERT_TRUE(Ads::RewardedReady());
        std::vector<bool> got;
        Ads::ShowRewarded([&](bool earned) { got.push_back(earned); });
        FakeAd* ad = FakeAd::lastShown;
        ASSERT_TRUE(ad && ad->shown);
        // Cleared so that the next round cannot pass by finding this round's ad.
        FakeAd::lastShown = nullptr;
        EXPECT_TRUE(Ads::Showing());
        // A second request while one shows is ignored without a call.
        std::vector<bool> second;
        Ads::ShowRewarded([&](bool earned) { second.push_back(earned); });
        if (c.rewardFirst) ad->reward();
        // The close, not the reward, settles the answer, and it only queues it: got stays empty
        // until a frame runs.
        ad->onClosed();
        EXPECT_TRUE(got.empty()) << "the answer comes on the main thread's next pump";
        Frames(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.want);
        EXPECT_TRUE(second.empty());
        EXPECT_FALSE(Ads::Showing());
        Frames(1);  // the next one, loaded after the close
    }
}

TEST_F(AdsTest, NothingReadyNeverBlocksTheCaller) {
    provider->loadsSucceed = false;
    Ads::Init(e);
    Frames(2);
    // Each starts at the opposite of what is expected, so a callback that is never called fails
    // the test.
    bool rewarded = true, closed = false;
    Ads::ShowRewarded([&](bool earned) { rewarded = earned; });
    Ads::ShowInterstitial([&] { closed = true; });
    EXPECT_FALSE(rewarded) << "done(false) at once";
    EXPECT_TRUE(closed) << "done() at once";
    // One load from Init and one from the ShowRewarded that found nothing.
    EXPECT_EQ(provider->loads[0], 2) << "a show that finds nothing starts a load";
}

TEST_F(AdsTest, RefusedConsentMeansNoAdsThisRunAndAFailedUpdateStillTries) {
    provider->consent = false;
    Ads::Init(e);
    Frames(2);
    // Refusal has to stop the load requests themselves, not just the showing.
    EXPECT_EQ(provider->loads[0] + provider->loads[1], 0);
    bool closed = false;
    Ads::ShowInterstitial([&] { closed = true; });
    EXPECT_TRUE(closed);

    Ads::Reset();
    // consent keeps its default of true here, so the failed update is the only thing that differs
    // from a normal start.
    auto p = std::make_shared<FakeProvider>();
    p->consentError = "offline";
    Ads::SetProvider(p);
    Ads::Init(e);
    Frames(2);
    EXPECT_TRUE(Ads::InterstitialReady());
}

TEST_F(AdsTest, AnInterstitialFailingToShowEndsOnceAndLoadsTheNext) {
    Ads::Init(e);
    Frames(2);
    int done = 0;
    Ads::ShowInterstitial([&] { ++done; });
    FakeAd* ad = FakeAd::lastShown;
    ASSERT_NE(ad, nullptr);
    ad->onFailed();
    // Both reports belong to one show, so done may run only once and only one new load may start:
    // Init's plus this one makes 2, where a load per report would make 3.
    ad->onClosed();  // a platform that reports both
    Frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(provider->loads[1], 2);
    EXPECT_TRUE(Ads::InterstitialReady());
}

TEST_F(AdsTest, AQueuedActionThatThrowsDoesNotStopTheNext) {
    Ads::Init(e);
    bool ran = false;
    // The exception is thrown while the frame runs the queue. The pump has to catch it there, or
    // the second action would be lost and the frame would fail.
    Ads::Post([] { throw std::runtime_error("boom"); });
    Ads::Post([&] { ran = true; });
    Frames(1);
    EXPECT_TRUE(ran);
}

}  // namespace
