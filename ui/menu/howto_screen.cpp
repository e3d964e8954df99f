// The how-to screen of the first run: the controls in five lines, then the training race or on to the
// main menu.
#include <array>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/image.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

namespace {
constexpr std::array<std::string_view, 5> kLines{
    "SAĞ: GAZ ve FREN tuşları, EL FRENİ ile kay",
    "SOL: tuşlar, direksiyon ya da telefonu yatırarak dön",
    "Aracın hızlandıkça vitesi otomatik yükselir",
    "Pist dışında 3 saniye kalırsan araç yola geri döner",
    "Yarışları bitir, puan kazan, yeni araçlar aç ve boya",
};
}  // namespace

engine::Node* MenuUI::BuildHowTo() {
    engine::Node* p = NewPanel("HowTo");
    // Far larger than the 1920-wide layout the menus are drawn for, so the dark backdrop still
    // reaches the edges on wide screens.
    UiKit::Img(p, "Dim", CC, {0, 0}, {4000, 2400}, {0, 0, 0, 0.88f});
    UiKit::Txt(p, "Title", "NASIL OYNANIR", 90, engine::TextAlign::MiddleCenter, {1, 1, 1, 1}, CC, {0, 340},
               {1400, 120});
    // The lines step down 76 units from y 220, so the fifth sits at -84. A sixth would land at
    // -160, close to the buttons at -240. Even lines are fully opaque and odd ones 0.8, to tell
    // neighbours apart.
    for (size_t i = 0; i < kLines.size(); ++i)
        UiKit::Txt(p, "Line" + std::to_string(i), kLines[i], 38, engine::TextAlign::MiddleCenter,
                   {1, 1, 1, i % 2 == 0 ? 1.0f : 0.8f}, CC, {0, 220 - 76 * float(i)}, {1700, 60});
    UiKit::Btn(p, "EĞİTİMİ BAŞLAT", CC, {-240, -240}, {520, 110}, [this] { StartTraining(); }, 42);
    // Skipping stores the seen flag itself and flushes it before leaving for the main menu. The
    // other button writes nothing here and leaves everything to StartTraining().
    UiKit::Btn(p, "GEÇ", CC, {260, -240}, {380, 110}, [this] {
        engine::Prefs& store = GetEngine().prefs;
        store.SetInt("howto.seen", 1);
        store.Flush();
        ShowMain();
    }, 42);
    return p;
}

void MenuUI::ShowHowTo() { Show(howP, "howto", false); }
