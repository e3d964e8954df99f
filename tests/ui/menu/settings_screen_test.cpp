// The settings screen, headless: each option stored and applied the moment it is pressed and still
// there after the settings are read again, the volume's ends, the language stepping round and
// re-labelling the screen, the tab kept between visits and across a name change, the way back to
// the screen that opened it, and stored values out of range shown clamped with one line each.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "loc/loc.h"
#include "progress/profile.h"
#include "support/ui_fixture.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

namespace {

using ui_test::Screen;

// Drives a whole MenuUI by its own buttons on a headless screen and checks each option in up to
// four places: the stored prefs, the GameSettings fields, the engine's quality settings and the
// text on the screen. A test calls Open first, which shows the settings with a callback that only
// notes a name, then Press, which goes through the tab button to the page and its widget, and
// Back, which runs that callback. Value, Text and Chosen look their nodes up afresh at every call,
// so they read the panel as it is now. The settings and the language are static and outlive a
// test, so both ends of the fixture reset them.
class SettingsScreen : public ::testing::Test {
  protected:
    Screen s{1920, 1080};
    MenuUI* menu = nullptr;
    std::vector<std::string> opened;  // the screens that "<" went back to

    void SetUp() override {
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        Loc::Language(0);
        Profile::SetPlayerName("TEST");
        s.e.prefs.SetInt("howto.seen", 1);
        s.e.prefs.SetInt("perf.v2", 1);  // the device's quality default was taken long ago
        menu = MenuUI::Create();
        s.Frame();
    }
    // The next test in this process would otherwise start with the language and the fields this
    // one left behind.
    void TearDown() override {
        Loc::Language(0);
        GameSettings::ResetFields();
    }

    // Searches in two steps because names repeat: "GİZLİ" is in both the mirror and the screen
    // controls rows, and "<" is a stepper as well as the way back. An empty widget searches root
    // itself, and anything not found gives null.
    engine::Button* ButtonIn(engine::Node* root, std::string_view widget, std::string_view name) {
        engine::Node* w = widget.empty() ? root : root->Find(widget);
        engine::Node* n = w ? w->Find(name) : nullptr;
        return n ? n->GetComponent<engine::Button>() : nullptr;
    }
    // Opens the tab by its button and presses a button of one of its widgets.
    void Press(int tab, std::string_view widget, std::string_view name) {
        // A failed ASSERT in here leaves only Press, not the test that called it, so the caller's
        // own checks still run.
        engine::Button* t = ButtonIn(menu->settingsP, "", "TabButton" + std::to_string(tab));
        ASSERT_NE(t, nullptr) << "tab " << tab;
        t->Click();
        engine::Node* page = menu->settingsP->Find("Tab" + std::to_string(tab));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->ActiveInHierarchy()) << "tab " << tab << " shown";
        engine::Button* b = ButtonIn(page, widget, name);
        ASSERT_NE(b, nullptr) << widget << " " << name;
        // Click is called on the component itself, so no screen position takes part.
        b->Click();
        s.Frame();
    }
    std::string Value(std::string_view widget) {
        engine::Node* w = menu->settingsP->Find(widget);
        engine::Node* v = w ? w->Find("V") : nullptr;
        auto* l = v ? v->GetComponent<engine::Label>() : nullptr;
        return l ? l->text : "<none>";
    }
    std::string Text(engine::Node* root, std::string_view node) {
        engine::Node* n = root->Find(node);
        if (n && !n->GetComponent<engine::Label>()) n = n->Find(n->Find("Label") ? "Label" : "Title");
        auto* l = n ? n->GetComponent<engine::Label>() : nullptr;
        return l ? l->text : "<none>";
    }
    // The segment button shown as chosen in a row.
    std::string Chosen(std::string_view widget) {
        engine::Node* w = menu->settingsP->Find(widget);
        // Joins every accent-coloured child with commas, so two segments lit at once give
        // something like "30,60" and fail the comparison. The result is made of node names, not
        // label texts, and is empty when the widget is missing or nothing is lit.
        std::string on;
        for (size_t i = 0; w && i < w->ChildCount(); ++i)
            if (auto* b = w->Child(i)->GetComponent<engine::Button>())
                if (b->colors.normal.r == UiKit::Accent.r && b->colors.normal.g == UiKit::Accent.g)
                    on += (on.empty() ? "" : ",") + w->Child(i)->Name();
        return on;
    }
    void Open(std::string name) {
        // The name is captured by value because the callback runs later, at Back, when Open's
        // parameter is gone.
        menu->ShowSettings([this, name] { opened.push_back(name); });
        s.Frame();
    }
    void Back() {
        engine::Button* b = ButtonIn(menu->settingsP, "", "<");
        ASSERT_NE(b, nullptr);
        b->Click();
        s.Frame();
    }
};

TEST_F(SettingsScreen, EachOptionIsStoredAppliedAndReadBackAfterARestart) {
    // A reference, so the checks below see the engine's values as they are after the press, not a
    // copy from the start.
    const engine::QualitySettings& q = s.e.quality;
    struct Case {
        int tab;
        const char* widget;
        const char* press;
        const char* key;
        int stored;
        std::function<bool()> applied;  // what the engine or the field shows at once
        const char* shown;              // the option's value text; "" for a segment row
    };
    // The stepper rows move one step from the reset value: volume 8 to 7 gives 0.7 and "70%",
    // sensitivity 5 to 6 gives 1.1 and "%110". Both sides of the screen controls are listed, so
    // one of the two has to change the field whichever way it was reset.
    const Case cases[] = {
        {1, "Seg_GRAFİK", "DÜŞÜK", "set.quality", 0,
         [&] {
             return q.shadows == engine::ShadowMode::Off && q.shadowDistance == 30 && q.pixelLightCount == 0;
         },
         ""},
        {1, "Seg_GRAFİK", "ORTA", "set.quality", 1,
         [&] { return q.shadowDistance == 45 && q.anisotropicFiltering && q.pixelLightCount == 2; }, ""},
        {1, "Seg_FPS", "30", "set.fps", 30, [&] { return q.targetFrameRate == 30; }, ""},
        {1, "Seg_DİKİZ AYNASI", "GİZLİ", "set.mirror", 0, [] { return !GameSettings::Mirror; }, ""},
        {2, "Opt_SES", "<", "set.volume", 7, [&] { return q.masterVolume == 0.7f; }, "70%"},
        {3, "Seg_KONTROL TİPİ", "JİROSKOP", "set.control", 2, [] { return GameSettings::ControlMode == 2; },
         ""},
        {3, "Opt_TUŞ GÖRÜNÜRLÜĞÜ", "<", "set.ctrlop", 9, [] { return GameSettings::ControlOpacity == 9; },
         "%90"},
        {3, "Seg_EKRAN KONTROLLERİ", "GÖRÜNÜR", "set.showcontrols", 1,
         [] { return GameSettings::ShowControls; }, ""},
        {3, "Seg_EKRAN KONTROLLERİ", "GİZLİ", "set.showcontrols", 0,
         [] { return !GameSettings::ShowControls; }, ""},
        {3, "Seg_EĞİM YÖNÜ", "TERS", "set.tiltinvert", 1, [] { return GameSettings::TiltInvert; }, ""},
        {3, "Opt_HASSASİYET", ">", "set.sens", 6,
         [] { return std::abs(GameSettings::Sensitivity() - 1.1f) < 1e-5f; }, "%110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.widget) + " " + c.press);
        GameSettings::ResetFields();
        // Neither of the two quality cases presses this level, so 0 and 1 are both real changes.
        GameSettings::Quality = 2;
        // Puts the reset fields over what the previous case stored; the prefs live as long as the
        // whole test.
        GameSettings::Save();
        GameSettings::Apply(false);
        Open("main");
        Press(c.tab, c.widget, c.press);
        // The fallback -99 is a value no case expects, so a key that was never written fails even
        // where 0 is the right answer.
        EXPECT_EQ(s.e.prefs.GetInt(c.key, -99), c.stored) << "stored at once";
        EXPECT_TRUE(c.applied()) << "applied at once";
        if (*c.shown) EXPECT_EQ(Value(c.widget), c.shown);
        if (!*c.shown) EXPECT_EQ(Chosen(c.widget), c.press);

        // The settings read again, as at the next start.
        GameSettings::ResetFields();
        GameSettings::Load();
        EXPECT_EQ(s.e.prefs.GetInt(c.key, -99), c.stored);
        // Nothing goes back from this visit, so it needs no callback; the next case's Open sets a
        // new one.
        menu->ShowSettings(nullptr);
        if (*c.shown) EXPECT_EQ(Value(c.widget), c.shown) << "after a restart";
        if (!*c.shown) EXPECT_EQ(Chosen(c.widget), c.press) << "after a restart";
    }
}

TEST_F(SettingsScreen, TheVolumeStopsAtItsEndsAndZeroSilencesAtOnce) {
    GameSettings::Volume = 10;
    Open("main");
    Press(2, "Opt_SES", ">");
    EXPECT_EQ(GameSettings::Volume, 10);
    EXPECT_EQ(Value("Opt_SES"), "100%");
    EXPECT_FLOAT_EQ(s.e.quality.masterVolume, 1);
    // Ten presses go from 10 to 0, and the last two must leave it there.
    for (int i = 0; i < 12; ++i) Press(2, "Opt_SES", "<");
    EXPECT_EQ(GameSettings::Volume, 0);
    EXPECT_EQ(Value("Opt_SES"), "0%");
    EXPECT_FLOAT_EQ(s.e.quality.masterVolume, 0);
    EXPECT_EQ(s.e.prefs.GetInt("set.volume", -1), 0);
}

TEST_F(SettingsScreen, TheLanguageStepsRoundAndRelabelsTheScreenInTheSameFrame) {
    Open("main");
    Press(0, "Opt_DİL", "<");
    EXPECT_EQ(Loc::Language(), 11) << "left of the first language is the last";
    EXPECT_EQ(s.e.prefs.GetInt("lang", -1), 11);
    EXPECT_EQ(Value("Opt_DİL"), "日本語");
    EXPECT_EQ(Text(menu->settingsP, "Title"), "設定");

    // Two steps: from 11 round to 0, then to 1, which is English.
    Press(0, "Opt_DİL", ">");
    Press(0, "Opt_DİL", ">");
    EXPECT_EQ(Value("Opt_DİL"), "ENGLISH");
    struct Shown {
        const char* node;
        const char* text;
    };
    // Nodes keep their Turkish names in every language and only the label text changes, so the
    // lookups stay the same after a switch.
    for (const Shown& c :
         {Shown{"Title", "SETTINGS"}, Shown{"TabButton0", "GENERAL"}, Shown{"TabButton1", "DISPLAY"},
          Shown{"T_OYUNCU ADI", "PLAYER NAME"}, Shown{"ADI DEĞİŞTİR", "CHANGE NAME"}})
        EXPECT_EQ(Text(menu->settingsP, c.node), c.text) << c.node;

    // The screen it returns to speaks the new language too.
    Back();
    // Open's callback only notes the name, so the main menu has to be shown by hand here.
    menu->ShowMain();
    s.Frame();
    EXPECT_EQ(Text(menu->mainP, "Card_Settings"), "SETTINGS");
}

TEST_F(SettingsScreen, BackReturnsWhereItCameFromAndSavesOnceMore) {
    for (const char* from : {"main", "pause"}) {
        opened.clear();
        Open(from);
        EXPECT_EQ(menu->ShownName(), "settings");
        // Set on the field directly, past the screen's buttons, so writing it is left to the way
        // out.
        GameSettings::Volume = 3;  // a change the store has not seen
        Back();
        // Comparing the whole list also proves that the callback ran just once.
        EXPECT_EQ(opened, std::vector<std::string>{from});
        EXPECT_EQ(s.e.prefs.GetInt("set.volume", -1), 3);
    }
    // The shell's own callers: the main menu's card and the pause screen's tile.
    struct Route {
        engine::Node* panel;
        const char* button;
        const char* back;
    };
    menu->ShowMain();
    // Both panel pointers are read before ShowPause runs, so the pause panel has to exist by then
    // and stay the same node when it is shown.
    for (const Route& r :
         {Route{menu->mainP, "Card_Settings", "main"}, Route{menu->pauseP, "Tile_AYARLAR", "pause"}}) {
        if (r.panel == menu->pauseP) menu->ShowPause();
        engine::Button* b = ButtonIn(r.panel, "", r.button);
        ASSERT_NE(b, nullptr) << r.button;
        b->Click();
        s.Frame();
        EXPECT_EQ(menu->ShownName(), "settings");
        EXPECT_TRUE(menu->PressBack()) << "the back key is the screen's \"<\"";
        s.Frame();
        EXPECT_EQ(menu->ShownName(), r.back);
    }
}

TEST_F(SettingsScreen, TheOpenTabSurvivesLeavingAndAChangeOfName) {
    Open("pause");
    // Pressed for its side effect: it leaves tab 2 open.
    Press(2, "Opt_SES", ">");
    Back();
    Open("pause");
    EXPECT_EQ(menu->SettingsTab(), 2);
    EXPECT_TRUE(menu->settingsP->Find("Tab2")->ActiveInHierarchy());
    EXPECT_FALSE(menu->settingsP->Find("Tab0")->ActiveInHierarchy());

    Press(0, "", "ADI DEĞİŞTİR");
    ASSERT_EQ(menu->ShownName(), "name");
    EXPECT_EQ(menu->nameInput->Text(), "TEST") << "the current name, for editing";
    // Small letters on purpose: the name is kept in capitals, and the dotless ı has to become I.
    menu->nameInput->SetText("ayşe ılgaz");
    menu->SubmitName();
    s.Frame();
    EXPECT_EQ(Profile::PlayerName(), "AYŞE ILGAZ");
    EXPECT_EQ(menu->ShownName(), "settings");
    EXPECT_EQ(menu->SettingsTab(), 0);
    EXPECT_TRUE(menu->settingsP->Find("Tab0")->ActiveInHierarchy());
    // Drops the "pause" noted by the first Back, so the list below holds only the exit after the
    // name change.
    opened.clear();
    Back();
    EXPECT_EQ(opened, std::vector<std::string>{"pause"}) << "the way out is the one from before the name";
}

TEST_F(SettingsScreen, StoredValuesOutOfRangeShowClampedWithOneLineEach) {
    struct Case {
        const char* key;
        int stored;
        const char* widget;
        const char* shown;  // the value text, or the chosen segment
    };
    // Most values go to the nearest end, such as volume 99 to 10 and language 15 to 11. The frame
    // rate 45 lies between two choices and is shown as 60.
    const Case cases[] = {
        {"set.volume", 99, "Opt_SES", "100%"},      {"set.ctrlop", -5, "Opt_TUŞ GÖRÜNÜRLÜĞÜ", "%0"},
        {"set.sens", 11, "Opt_HASSASİYET", "%150"}, {"set.control", 7, "Seg_KONTROL TİPİ", "JİROSKOP"},
        {"set.quality", -3, "Seg_GRAFİK", "DÜŞÜK"}, {"set.fps", 45, "Seg_FPS", "60"},
        {"lang", 15, "Opt_DİL", "日本語"}};
    for (const Case& c : cases) s.e.prefs.SetInt(c.key, c.stored);
    std::vector<std::string> warnings;
    // Added before Load so that warnings from reading the store are caught too.
    int hook = engine::Log::AddHook([&](engine::LogLevel l, std::string_view line) {
        if (l == engine::LogLevel::Warning) warnings.emplace_back(line);
    });
    GameSettings::Load();
    Open("main");
    // Visits every tab, so a page that warned again about the same value would push its count past
    // one.
    for (int tab = 0; tab < 4; ++tab) menu->ShowSettingsTab(tab);
    s.Frame(3);
    // The hook writes into the local list by reference, so it has to go before that list does.
    engine::Log::RemoveHook(hook);
    for (const Case& c : cases) {
        const std::string shown =
            std::string(c.widget).starts_with("Opt_") ? Value(c.widget) : Chosen(c.widget);
        EXPECT_EQ(shown, c.shown) << c.key;
        int lines = 0;
        // Keys are matched as plain text, so a new case's key must not be part of another key or
        // of another key's warning.
        for (const std::string& w : warnings) lines += w.find(c.key) != std::string::npos;
        EXPECT_EQ(lines, 1) << c.key;
    }
    // Stepping from a clamped value moves from what is shown.
    Press(2, "Opt_SES", "<");
    EXPECT_EQ(Value("Opt_SES"), "90%");
}

}  // namespace
