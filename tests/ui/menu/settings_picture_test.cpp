// The settings screen drawn offscreen at 1920 x 1080, each of its four tabs in Turkish, in German
// (the longest words) and in Japanese (the other font): every label drawable and on the screen, and
// the chosen tab's page the only one shown. KARVELO_TEST_PICTURES=DIR keeps the pictures as PNG files.
#include <gtest/gtest.h>

#include <string>

#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "loc/loc.h"
#include "progress/profile.h"
#include "support/label_check.h"
#include "support/ui_fixture.h"
#include "ui/menu/menu_ui.h"

namespace {

using ui_test::ExpectReadable;
using ui_test::GlScreen;

TEST(SettingsPicture, EveryTabInThreeLanguages) {
    GlScreen s{1920, 1080};
    if (!s.Ok()) GTEST_SKIP() << "no offscreen GL here";
    engine::Log::SetConsole(false);
    GameSettings::ResetFields();
    Profile::SetPlayerName("ŞİMŞEK AYGÜL");
    MenuUI* menu = MenuUI::Create();
    for (int lang : {0, 2, 11}) {
        Loc::Language(lang);
        menu->ShowSettings([menu] { menu->ShowMain(); });
        for (int tab = 0; tab < 4; ++tab) {
            const std::string name = "settings_" + std::to_string(lang) + "_tab" + std::to_string(tab);
            menu->ShowSettingsTab(tab);
            s.Draw(20);  // the fade-in is over after 0.2 s
            s.Keep("menu_" + name);
            ExpectReadable(s, menu->Shown(), name);
            for (int page = 0; page < 4; ++page)
                EXPECT_EQ(menu->settingsP->Find("Tab" + std::to_string(page))->ActiveInHierarchy(),
                          page == tab)
                    << name << " page " << page;
        }
    }
    Loc::Language(0);
}

}  // namespace
