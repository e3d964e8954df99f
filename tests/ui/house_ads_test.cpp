// The desktop's house ads: the consent dialog asked once and kept, a rewarded card that pays only
// after its full run, its close button, and an interstitial that never pays.
#include "ui/house_ads.h"

#include <gtest/gtest.h>

#include "ads/ads.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "tests/support/ui_fixture.h"

namespace {

class HouseAdsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Ads::Reset();
        s.e.prefs.SetInt(HouseAds::ConsentKey, -1);
        Ads::SetProvider(std::make_shared<HouseAds>());
        Ads::Init(s.e);
        s.Frame(2);
    }
    void TearDown() override { Ads::Reset(); }
    // Clicks the button under the node named `parent` whose label node is `label`.
    bool Click(const char* root, const char* button) {
        engine::Node* r = s.e.Find(root);
        engine::Node* b = r ? r->Find(button) : nullptr;
        auto* btn = b ? b->GetComponent<engine::Button>() : nullptr;
        if (!btn) return false;
        btn->Click();
        return true;
    }
    ui_test::Screen s;
};

TEST_F(HouseAdsTest, ConsentIsAskedOnceAndARefusalMeansNoAds) {
    ASSERT_NE(s.e.Find("ConsentCanvas"), nullptr);
    EXPECT_FALSE(Ads::RewardedReady()) << "nothing loads before the answer";
    ASSERT_TRUE(Click("ConsentCanvas", "HAYIR"));
    s.Frame(2);
    EXPECT_EQ(s.e.prefs.GetInt(HouseAds::ConsentKey, -1), 0);
    EXPECT_FALSE(Ads::RewardedReady());
    bool got = true;
    Ads::ShowRewarded([&](bool earned) { got = earned; });
    EXPECT_FALSE(got);

    // The next start keeps the answer and asks nothing.
    Ads::Reset();
    Ads::SetProvider(std::make_shared<HouseAds>());
    Ads::Init(s.e);
    s.Frame(2);
    EXPECT_EQ(s.e.Find("ConsentCanvas"), nullptr);
}

TEST_F(HouseAdsTest, ARewardedCardPaysOnlyAfterItsFullRun) {
    ASSERT_TRUE(Click("ConsentCanvas", "EVET"));
    s.Frame(2);
    ASSERT_TRUE(Ads::RewardedReady());
    ASSERT_TRUE(Ads::InterstitialReady());

    std::vector<bool> got;
    Ads::ShowRewarded([&](bool earned) { got.push_back(earned); });
    s.Frame(60);  // 1 s of 5
    ASSERT_NE(s.e.Find("HouseAdCanvas"), nullptr);
    ASSERT_TRUE(Click("HouseAdCanvas", "X"));
    s.Frame(2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]) << "closed early: no reward";
    EXPECT_EQ(s.e.Find("HouseAdCanvas"), nullptr);

    ASSERT_TRUE(Ads::RewardedReady()) << "a new one after the close";
    Ads::ShowRewarded([&](bool earned) { got.push_back(earned); });
    s.Frame(int(HouseAds::Seconds * 60) + 5);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1]);
    EXPECT_EQ(s.e.Find("HouseAdCanvas"), nullptr) << "it closes itself";

    int closed = 0;
    Ads::ShowInterstitial([&] { ++closed; });
    s.e.time.timeScale = 0;  // a paused race: the card still counts down in real time
    s.Frame(int(HouseAds::Seconds * 60) + 5);
    s.e.time.timeScale = 1;
    EXPECT_EQ(closed, 1);
}

// A race under way holds the question back (it would cover the road and the pedals); it comes up
// once the game allows it, and nothing loads before the answer.
TEST(HouseAdsWait, TheQuestionWaitsUntilTheGameAllowsIt) {
    ui_test::Screen s;
    Ads::Reset();
    s.e.prefs.SetInt(HouseAds::ConsentKey, -1);
    bool racing = true;
    HouseAds::MayAsk = [&] { return !racing; };
    Ads::SetProvider(std::make_shared<HouseAds>());
    Ads::Init(s.e);
    s.Frame(30);
    EXPECT_EQ(s.e.Find("ConsentCanvas"), nullptr);
    EXPECT_FALSE(Ads::RewardedReady());
    racing = false;
    s.Frame(2);
    ASSERT_NE(s.e.Find("ConsentCanvas"), nullptr);
    EXPECT_EQ(s.e.Find("ConsentWait"), nullptr);
    HouseAds::MayAsk = nullptr;
    Ads::Reset();
}

}  // namespace
