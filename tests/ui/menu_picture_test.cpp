// The player's menu screens drawn offscreen at 1920 x 1080: the name entry with a typed name, the
// how-to, the main menu on a fresh profile and in a running season, the race-mode menu and the
// free-race screen in free and time-attack modes. Every label must be drawable (no missing-glyph
// boxes, the Turkish capitals included) and stay inside the screen. KARVELO_TEST_PICTURES=DIR keeps
// the pictures as PNG files.
#include <gtest/gtest.h>

#include <vector>

#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "support/label_check.h"
#include "support/ui_fixture.h"
#include "ui/menu/menu_ui.h"
#include "world/stages.h"

namespace {

using ui_test::GlScreen;

using ui_test::ExpectReadable;

class MenuPicture : public ::testing::Test {
  protected:
    GlScreen s{1920, 1080};
    MenuUI* menu = nullptr;

    void SetUp() override {
        if (!s.Ok()) GTEST_SKIP() << "no offscreen GL here";
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        menu = MenuUI::Create();
    }
    void Picture(const std::string& name) {
        s.Draw(20);  // the fade-in is over after 0.2 s
        s.Keep("menu_" + name);
        ExpectReadable(s, menu->Shown(), name);
    }
    void Named() {
        Profile::SetPlayerName("ŞİMŞEK AYGÜL");
        s.e.prefs.SetInt("howto.seen", 1);
    }
};

TEST_F(MenuPicture, FirstRunScreens) {
    menu->ShowMain();
    ASSERT_EQ(menu->ShownName(), "name");
    menu->nameInput->SetText("Ğüzel İpek Şah");
    Picture("name");
    menu->SubmitName();
    EXPECT_EQ(Profile::PlayerName(), "ĞÜZEL İPEK ŞAH");
    ASSERT_EQ(menu->ShownName(), "howto");
    Picture("howto");
}

TEST_F(MenuPicture, MainOnAFreshProfile) {
    Named();
    menu->ShowMain();
    ASSERT_EQ(menu->ShownName(), "main");
    Picture("main_fresh");
}

TEST_F(MenuPicture, MainInARunningSeason) {
    Named();
    std::string order;
    for (int i = Stages::Count - 1; i >= 0; --i) order += std::string(Stages::All[size_t(i)].id) + (i ? "," : "");
    s.e.prefs.SetString("lg.order", order);
    s.e.prefs.SetInt("lg.race", 3);
    s.e.prefs.SetInt("lg.races", 15);
    s.e.prefs.SetInt("lg.season", 2);
    s.e.prefs.SetInt("lg.pts9", 17);
    s.e.prefs.SetInt("lg.pts0", 21);
    s.e.prefs.SetString("lg.car", "Dakar");
    menu->ShowMain();
    Picture("main_season");
}

TEST_F(MenuPicture, RaceMenuAndFreeRace) {
    Named();
    menu->ShowRaceMenu();
    Picture("racemenu");
    menu->ShowFree();
    menu->freeStage = 8;
    menu->SetTimeAttack(false);
    Picture("free");
    menu->SetTimeAttack(true);
    Picture("free_timeattack");
}

}  // namespace
