// The settings screen: four tab pages (general, display, sound, controls) on one card. Every option is
// saved and applied the moment it changes, so its effect shows while the screen is still open, and
// the "<" button returns to whichever screen opened it (the main menu or the pause screen).
#include <algorithm>
#include <string>

#include "common/game_settings.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_rect.h"
#include "loc/loc.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

namespace {

constexpr float kOptionW = 800;
constexpr const char* kTabNames[4] = {"GENEL", "GÖRÜNTÜ", "SES", "KONTROL"};

std::string Percent(int value, bool signFirst) {
    return signFirst ? "%" + std::to_string(value) : std::to_string(value) + "%";
}

int Step(int value, int d, int lo, int hi) {
    return std::clamp(value + d, lo, hi);
}

}  // namespace

engine::Node* MenuUI::BuildSettings() {
    engine::Node* p = NewPanel("Settings");
    Header(
        p, "AYARLAR", [this] { LeaveSettings(); }, 0.55f);
    engine::Image* body = Card(p, "Body", 80, 296, 1760, 700, &UiKit::Accent);
    StretchX(body->Rect(), 80);
    engine::Node* b = &body->GetNode();
    if (engine::Node* edge = b->Find("Edge")) StretchX(engine::UiRect::Of(edge), 0);

    for (int i = 0; i < 4; ++i) settings_.pages[size_t(i)] = Group(b, "Tab" + std::to_string(i));
    const auto hook = SettingsHook();
    RefreshList& r = refreshSettings;

    // General: the language and the player's name.
    engine::Node* general = settings_.pages[0];
    Opt(
        general, "DİL", 60, 50, kOptionW, [] { return std::string(Loc::Names[size_t(Loc::Language())]); },
        [](int d) { Loc::Language((Loc::Language() + d + Loc::Count) % Loc::Count); }, r, false, hook);
    Label(general, "OYUNCU ADI", 24, UiKit::Cyan, 60, 190, kOptionW, 30);
    Btn(
        general, "ADI DEĞİŞTİR", 60, 222, kOptionW, 66,
        [this] {
            // The name screen comes back here with the same way out, on the tab that was open.
            auto back = settingsBack_;
            ShowName([this, back] { ShowSettings(back); });
        },
        32);

    // Display.
    engine::Node* display = settings_.pages[1];
    Seg(
        display, "GRAFİK", 60, 50, kOptionW, {"DÜŞÜK", "ORTA", "YÜKSEK"},
        [] { return GameSettings::Quality; }, [](int i) { GameSettings::Quality = i; }, r, false, hook);
    Seg(
        display, "FPS", 60, 190, kOptionW, {"30", "60"}, [] { return GameSettings::Fps >= 60 ? 1 : 0; },
        [](int i) { GameSettings::Fps = i == 1 ? 60 : 30; }, r, false, hook);
    Seg(
        display, "DİKİZ AYNASI", 60, 330, kOptionW, {"GÖRÜNÜR", "GİZLİ"},
        [] { return GameSettings::Mirror ? 0 : 1; }, [](int i) { GameSettings::Mirror = i == 0; }, r, false,
        hook);

    // Sound.
    engine::Node* sound = settings_.pages[2];
    Opt(
        sound, "SES", 60, 50, kOptionW, [] { return Percent(GameSettings::Volume * 10, false); },
        [](int d) { GameSettings::Volume = Step(GameSettings::Volume, d, 0, 10); }, r, false, hook);

    // Controls. The on-screen controls can be taken off altogether (a keyboard or pad needs none).
    engine::Node* controls = settings_.pages[3];
    Seg(
        controls, "KONTROL TİPİ", 60, 50, kOptionW, {"TUŞLAR", "DİREKSİYON", "JİROSKOP"},
        [] { return GameSettings::ControlMode; }, [](int i) { GameSettings::ControlMode = i; }, r, false,
        hook);
    Opt(
        controls, "TUŞ GÖRÜNÜRLÜĞÜ", 60, 190, kOptionW,
        [] { return Percent(GameSettings::ControlOpacity * 10, true); },
        [](int d) { GameSettings::ControlOpacity = Step(GameSettings::ControlOpacity, d, 0, 10); }, r, false,
        hook);
    Seg(
        controls, "EKRAN KONTROLLERİ", 60, 330, kOptionW, {"GÖRÜNÜR", "GİZLİ"},
        [] { return GameSettings::ShowControls ? 0 : 1; }, [](int i) { GameSettings::ShowControls = i == 0; },
        r, false, hook);
    Seg(
        controls, "EĞİM YÖNÜ", 900, 50, kOptionW, {"NORMAL", "TERS"},
        [] { return GameSettings::TiltInvert ? 1 : 0; }, [](int i) { GameSettings::TiltInvert = i == 1; }, r,
        false, hook);
    Opt(
        controls, "HASSASİYET", 900, 190, kOptionW,
        [] { return Percent(GameSettings::SensitivityStep * 10 + 50, true); },
        [](int d) { GameSettings::SensitivityStep = Step(GameSettings::SensitivityStep, d, 0, 10); }, r,
        false, hook);

    for (int i = 0; i < 4; ++i) {
        engine::Button* t = Btn(
            p, kTabNames[i], 80 + 320 * float(i), 184, 300, 84, [this, i] { ShowSettingsTab(i); }, 36);
        t->GetNode().SetName(std::string("TabButton") + std::to_string(i));
        settings_.tabs[size_t(i)] = t;
    }
    ShowSettingsTab(settings_.tab);
    return p;
}

void MenuUI::ShowSettingsTab(int tab) {
    settings_.tab = std::clamp(tab, 0, 3);
    for (size_t i = 0; i < 4; ++i) {
        const bool on = int(i) == settings_.tab;
        if (settings_.pages[i]) settings_.pages[i]->SetActive(on);
        if (settings_.tabs[i]) Sel(settings_.tabs[i], on);
    }
}

void MenuUI::ShowSettings(std::function<void()> back) {
    settingsBack_ = std::move(back);
    RunAll(refreshSettings);
    ShowSettingsTab(settings_.tab);
    Show(settingsP, "settings", false);
}

void MenuUI::LeaveSettings() {
    // Every change was saved when it was made; this once more covers a store that missed one.
    GameSettings::Save();
    if (settingsBack_)
        settingsBack_();
    else
        ShowMain();
}
