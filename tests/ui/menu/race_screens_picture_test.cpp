// The screens around a race drawn offscreen at 1920 x 1080: loading at about half, the pause of a
// free and of a championship race, the give-up card, the results of a win with its cup and fastest
// lap, of a forfeit and of a championship race, and the house ad over the result. Every label must
// be drawable and on the screen. KARVELO_TEST_PICTURES=DIR keeps the pictures as PNG files.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ads/ads.h"
#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "support/label_check.h"
#include "support/ui_fixture.h"
#include "ui/house_ads.h"
#include "ui/menu/menu_ui.h"

namespace {

using ui_test::GlScreen;

using ui_test::ExpectReadable;

class RaceScreenPicture : public ::testing::Test {
  protected:
    GlScreen s{1920, 1080};
    MenuUI* menu = nullptr;

    void SetUp() override {
        if (!s.Ok()) GTEST_SKIP() << "no offscreen GL here";
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        Ads::Reset();
        menu = MenuUI::Create();
    }
    void TearDown() override { Ads::Reset(); }
    void Picture(const std::string& name, int frames = 30) {
        s.Draw(frames);  // past the fade-in and the offer's pop-in
        s.Keep("race_" + name);
        ExpectReadable(s, menu->Shown(), name);
    }
    static RaceResult Win() {
        RaceResult r;
        r.position = 1;
        r.count = 8;
        r.time = 187.4f;
        r.bestLap = 61.9f;
        r.positionPoints = 10;
        r.fastestLap = true;
        r.points = 11;
        r.cup = 1;
        return r;
    }
};

TEST_F(RaceScreenPicture, LoadingAndPause) {
    menu->ShowLoading();
    menu->SetLoadProgress(0.5f);
    Picture("loading");
    EXPECT_EQ(menu->loadText->text, "YÜKLENİYOR  %50");

    menu->ShowPause();
    Picture("pause_free");
    menu->restartsLeft = [] { return 1; };
    menu->inLeagueRace = [] { return true; };
    menu->ShowPause();
    Picture("pause_league");
    menu->ConfirmLose("", true);
    Picture("giveup");
}

TEST_F(RaceScreenPicture, Results) {
    Profile::AddCup(1);
    Profile::AddCup(1);
    Profile::AddCup(3);
    menu->ShowResult(Win());
    Picture("result_win_offer");
    menu->bonusNo->Click();
    Picture("result_win");

    RaceResult lost;
    lost.position = 8;
    lost.count = 8;
    lost.time = 44.0f;
    lost.forfeited = true;
    menu->ShowResult(lost);
    Picture("result_forfeit");

    League::SetPendingOpponents(10);
    League::SetPendingRaces(13);
    League::NewSeason();
    RaceResult league = Win();
    league.position = 2;
    league.count = 11;
    league.positionPoints = 7;
    league.points = 8;
    league.leaguePoints = 8;
    league.cup = 2;
    league.league = true;
    std::vector<int> places(size_t(League::DriverCount()));
    for (size_t d = 0; d < places.size(); ++d) places[d] = int(d) + 1;
    std::swap(places[1], places[size_t(League::PlayerIndex())]);
    League::Submit(places, 1);
    menu->ShowResult(league);
    Picture("result_league_offer");
    menu->bonusNo->Click();
    Picture("result_league");
}

TEST_F(RaceScreenPicture, TheHouseAdOverTheResult) {
    s.e.prefs.SetInt(HouseAds::ConsentKey, 1);
    Ads::SetProvider(std::make_shared<HouseAds>());
    Ads::Init(s.e);
    s.Draw(3);
    ASSERT_TRUE(Ads::RewardedReady());
    menu->ShowResult(Win());
    s.Draw(30);
    menu->GiveBonus();
    s.Draw(60);  // a second of the card's five
    ASSERT_TRUE(Ads::Showing());
    s.Keep("race_result_house_ad");
    s.Draw(300);  // the card runs out: the reward is paid after its close
    EXPECT_FALSE(Ads::Showing());
    EXPECT_EQ(menu->resPts->text, "+22 PUAN");
    Picture("result_doubled");
}

}  // namespace
