// The championship and record screens: the championship menu's steps, the path of circles, the
// standings rows with the player's own in the tenth, and the career figures.
#include <gtest/gtest.h>

#include <vector>

#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "tests/support/ui_fixture.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "world/stages.h"

namespace {

// Creates the menu on a 1920 x 1080 test screen, feeds it seasons and lap times, and reads back
// its steps, circles and labels. Results go into League through Race and the panels are opened
// after that, so they show what the season holds by then. Buttons are found by node name under
// their panel and clicked directly. The settings are reset before the menu is made, as the order
// in SetUp shows. The rules for rows, texts and bars are static functions and are tested without a
// screen.
class LeagueScreens : public ::testing::Test {
  protected:
    ui_test::Screen s{1920, 1080};
    MenuUI* menu = nullptr;
    void SetUp() override {
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        menu = MenuUI::Create();
    }
    engine::Button* ButtonIn(engine::Node* root, std::string_view name) {
        engine::Node* n = root->Find(name);
        return n ? n->GetComponent<engine::Button>() : nullptr;
    }
    // A node shows only if it and every parent up to the root are switched on. Null reads as
    // visible, so the count of 13 circles below also needs all 32 nodes to exist.
    bool Visible(engine::Node* n) {
        for (; n; n = n->Parent())
            if (!n->ActiveSelf()) return false;
        return true;
    }
    // Runs the season's next race with the player in `place` and the others in driver order.
    void Race(int place) {
        const int drivers = League::DriverCount(), player = League::PlayerIndex();
        std::vector<int> places(static_cast<size_t>(drivers), 0);
        int next = 1;
        for (int d = 0; d < drivers; ++d) {
            if (d == player) continue;
            // Steps over the player's place so that no two drivers share one. With four drivers,
            // the player last in the list and place 3, the others get 1, 2 and 4. This holds for a
            // place from 1 to the number of drivers.
            if (next == place) ++next;
            places[size_t(d)] = next++;
        }
        places[size_t(player)] = place;
        League::Submit(places, 0);
    }
};

TEST_F(LeagueScreens, TheChampionshipMenuLandsOnSetupUntilARaceIsRunThenConfirmsANewGame) {
    // Step 0 is the entry page, 1 the question before a running season is given up, and 2 the
    // set-up.
    menu->ShowLeagueEntry();
    EXPECT_EQ(menu->leagueStep, 2) << "a fresh profile lands on the set-up, even through the entry";
    EXPECT_EQ(menu->ShownName(), "leaguemenu");
    League::NewSeason();
    Race(3);
    menu->ShowLeagueEntry();
    EXPECT_EQ(menu->leagueStep, 0);
    ButtonIn(menu->leagueMenuP, "YENİ OYUN")->Click();
    EXPECT_EQ(menu->leagueStep, 1) << "a running season asks first";
    ButtonIn(menu->leagueMenuP, "HAYIR, GERİ DÖN")->Click();
    EXPECT_EQ(menu->leagueStep, 0);
    while (!League::SeasonOver()) Race(1);
    menu->ShowLeagueEntry();
    ButtonIn(menu->leagueMenuP, "YENİ OYUN")->Click();
    EXPECT_EQ(menu->leagueStep, 2) << "after the last race: straight to the set-up";
}

TEST_F(LeagueScreens, AfterTheEighthRaceOfThirteenTheNinthCircleIsTheCurrentOne) {
    // The length has to be set before NewSeason, which takes it over for the season it starts.
    League::SetPendingRaces(13);
    League::NewSeason();
    ASSERT_EQ(League::RaceCount(), 13);
    for (int i = 0; i < 8; ++i) Race(2);
    menu->ShowLeague();
    int shown = 0;
    for (int i = 0; i < 32; ++i) shown += Visible(menu->leagueP->Find("C" + std::to_string(i)));
    EXPECT_EQ(shown, 13);
    // Circles count from 0: C0 to C7 are the eight races run, C8 is the ninth and current one in
    // plain white, and C9 is still to come and faint.
    for (int i = 0; i < 8; ++i) {
        auto* c = menu->leagueP->Find("C" + std::to_string(i))->GetComponent<engine::Image>();
        EXPECT_EQ(c->color, UiKit::Accent) << "race " << i + 1 << " run";
    }
    auto* now = menu->leagueP->Find("C8")->GetComponent<engine::Image>();
    EXPECT_EQ(now->color, (engine::Color{1, 1, 1, 1}));
    auto* later = menu->leagueP->Find("C9")->GetComponent<engine::Image>();
    EXPECT_FLOAT_EQ(later->color.a, 0.16f);
}

TEST(LeagueScreenRules, TheTenthRowIsThePlayersOwnWhenTheyRankLower) {
    std::vector<int> standings(21);
    for (int i = 0; i < 21; ++i) standings[size_t(i)] = (i + 5) % 21;  // the player, 20, is 14th (index 13)
    // 20 sits at index 15, as 15 + 5 is 20, so outside the ten rows. By rank the tenth row would
    // be driver 14; the player takes it and the first nine stay as they are.
    const std::vector<int> rows = MenuUI::StandingsRows(standings, 20, 10);
    ASSERT_EQ(rows.size(), 10u);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(rows[size_t(k)], standings[size_t(k)]);
    EXPECT_EQ(rows[9], 20);
    std::vector<int> few{3, 0, 1};
    EXPECT_EQ(MenuUI::StandingsRows(few, 3, 10), few) << "a short field shows what there is";
}

TEST(LeagueScreenRules, TextsOfTheSeasonLineAndTheCareer) {
    // The second number is the races already run, so 4 shows as race 5; after all 13 it stays at
    // 13.
    EXPECT_EQ(MenuUI::SeasonLine(2, 4, 13, 3), "SEZON 2      YARIŞ 5 / 13      SIRAN  3.");
    EXPECT_EQ(MenuUI::SeasonLine(1, 13, 13, 1), "SEZON 1      YARIŞ 13 / 13      SIRAN  1.") << "never past the last";
    EXPECT_EQ(MenuUI::WinRate(3, 1), "33%");
    EXPECT_EQ(MenuUI::WinRate(0, 0), "-");
    EXPECT_EQ(MenuUI::AveragePlace(0, 0), "-");
    EXPECT_EQ(MenuUI::AveragePlace(7, 2), "3.5");
    // 3725 s is one hour, two minutes and five seconds; the seconds are dropped.
    EXPECT_EQ(MenuUI::DriveHours(3725), "1 SA 2 DK");
    // An empty bar still keeps a stub of 4. One in 1000 of the full 560 would be 0.56, so the
    // minimum of 8 applies.
    EXPECT_EQ(MenuUI::ChartBar(0, 5), 4);
    EXPECT_EQ(MenuUI::ChartBar(1, 1000), 8) << "a bar with finishes never thinner than 8";
    EXPECT_EQ(MenuUI::ChartBar(5, 5), 560);
}

TEST_F(LeagueScreens, RecordsShowDashesPastTheLapsAndWrapBackToTheLastStage) {
    Profile::AddScore("kum", "A", 80);
    Profile::AddScore("kum", "B", 81);
    Profile::AddScore("kum", "C", 82);
    menu->scoreStage = 0;
    menu->ShowScores();
    int dashes = 0;
    std::vector<engine::Label*> labels;
    menu->scoresP->GetComponentsInChildren(labels);
    for (engine::Label* l : labels) dashes += l->text == "-";
    // The three laps fill three of eight rows, leaving five rows with two dashes each. Had they
    // not shown up for stage 0, there would be 16.
    EXPECT_EQ(dashes, 10) << "rows 4 to 8, name and time";
    ButtonIn(menu->scoresP->Find("Stage"), "<")->Click();
    EXPECT_EQ(menu->scoreStage, Stages::Count - 1);
}

}  // namespace
