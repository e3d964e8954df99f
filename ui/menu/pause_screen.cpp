// The pause screen: six large tiles (resume, camera, restart, settings, give up, main menu), the
// warning of what leaving costs, and the give-up confirmation over it.
#include <string>

#include "common/net_link.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

namespace {
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kOrange{1, 0.55f, 0.2f, 1};
// Used twice: as the warning line under the tiles in a championship race, and as the body of the
// give-up card.
constexpr const char* kLoseText =
    "Yarışı bitirirsen ya da yarıştan çıkarsan bu yarışı kaybedersin ve bu yarıştaki puanların iptal olur.";

// Returns null when the button is null, has no child named "Label", or that child carries no Label
// component. ShowPause therefore checks each result before it sets a text.
engine::Label* LabelOf(engine::Button* b) {
    engine::Node* n = b ? b->GetNode().Find("Label") : nullptr;
    return n ? n->GetComponent<engine::Label>() : nullptr;
}
}  // namespace

// The tile image itself takes the tap. Its text must stay in a child named "Label", since LabelOf
// finds it by that name when ShowPause rewrites captions.
engine::Button* MenuUI::BigTile(engine::Node* p, std::string_view text, bool accent, std::function<void()> click) {
    engine::Image* tile = UiKit::Img(p, "Tile_" + std::string(text), CC, {0, 0}, {360, 240},
                                     accent ? UiKit::Accent : CardCol, UiKit::Rounded());
    tile->type = engine::ImageType::Sliced;
    engine::Button* b = Tap(tile, std::move(click));
    engine::Label* t = UiKit::Txt(&tile->GetNode(), "Label", text, 34, engine::TextAlign::MiddleCenter, kWhite, CC,
                                  {0, 0}, {330, 120});
    t->horizontalOverflow = engine::HorizontalOverflow::Wrap;
    return b;
}

// Builds the panel once and keeps pointers to what changes between pauses; ShowPause fills those
// in, so it must run after this. The confirmation card is created last and starts hidden.
engine::Node* MenuUI::BuildPause() {
    engine::Node* p = NewPanel("Pause");
    Backdrop(p, 0.78f);
    UiKit::Txt(p, "Title", "DURAKLATILDI", 96, engine::TextAlign::MiddleCenter, kWhite, CC, {0, 380}, {1400, 130});

    // Two rows of 240 with one gap of 22 give the height of 502. Three columns need 3 * 360 + 2 *
    // 22 = 1124, so the width of 1148 leaves 24 to spare and the tiles are centred in it.
    engine::Node* grid = &UiKit::Rect(p, "Grid", CC, {0, -70}, {1148, 502})->GetNode();
    auto* layout = grid->AddComponent<engine::GridLayout>();
    layout->cellSize = {360, 240};
    layout->spacing = {22, 22};
    layout->columns = 3;
    layout->childAlignment = engine::TextAlign::UpperCenter;

    // Each callback is tested before the call, because calling an empty std::function throws.
    BigTile(grid, "DEVAM", true, [this] {
        if (onResume) onResume();
    });
    BigTile(grid, "KAMERA DEĞİŞTİR", false, [this] {
        if (onCameraNext) onCameraNext();
    });
    pauseRestart = BigTile(grid, "YENİDEN BAŞLAT", false, [this] {
        if (onRestart) onRestart();
    });
    pauseRestartLabel = LabelOf(pauseRestart);
    // Settings receives the way back as a callback, so leaving it runs ShowPause again and
    // refreshes this screen.
    BigTile(grid, "AYARLAR", false, [this] { ShowSettings([this] { ShowPause(); }); });
    pauseFinish = BigTile(grid, "YARIŞI BİTİR", false, [this] { ConfirmLose("", false); });
    pauseFinishLabel = LabelOf(pauseFinish);
    // The flag is read at the tap, not at build time, so the tile follows what the latest
    // ShowPause decided: ask first in a championship race, otherwise leave at once.
    engine::Button* home = BigTile(grid, "ANA MENÜ", false, [this] {
        if (pauseLeagueRace)
            ConfirmLose("", true);
        else if (onQuitToMenu)
            onQuitToMenu();
    });
    pauseHomeLabel = LabelOf(home);

    pauseWarn = UiKit::Txt(p, "Warn", "", 28, engine::TextAlign::MiddleCenter, {1, 0.82f, 0.4f, 1}, CC, {0, -440},
                           {1500, 44});

    // The give-up confirmation: its dim takes every press, so nothing under it can be tapped.
    loseCard = &UiKit::Fill(p, "LoseCard")->GetNode();
    UiKit::Img(loseCard, "Dim", CC, {0, 0}, {4000, 2400}, {0, 0, 0, 0.7f}, nullptr, true);
    // Nine-sliced: stretched whole, the small sprite's corners would round the box into a blob
    // that the strip on its top edge no longer meets.
    UiKit::Img(loseCard, "Box", CC, {0, 0}, {820, 440}, {0.06f, 0.07f, 0.09f, 0.98f}, UiKit::Rounded())->type =
        engine::ImageType::Sliced;
    UiKit::Img(loseCard, "Edge", CC, {0, 216}, {820, 8}, kOrange);
    UiKit::Txt(loseCard, "Title", "YARIŞ KAYBEDİLSİN Mİ?", 56, engine::TextAlign::MiddleCenter, kOrange, CC,
               {0, 130}, {780, 80});
    engine::Label* text = UiKit::Txt(loseCard, "Text", kLoseText, 32, engine::TextAlign::MiddleCenter, kWhite, CC,
                                     {0, 10}, {740, 130}, engine::FontStyle::Regular);
    text->horizontalOverflow = engine::HorizontalOverflow::Wrap;
    // Hides the card before reporting, then passes on the choice ConfirmLose stored: true to go on
    // to the main menu, false otherwise.
    loseYes = UiKit::Primary(loseCard, "KAYBET", CC, {-175, -120}, {320, 96}, [this] {
        loseCard->SetActive(false);
        if (onFinishLast) onFinishLast(loseThenMenu);
    }, 36);
    UiKit::Btn(loseCard, "VAZGEÇ", CC, {175, -120}, {320, 96}, [this] { loseCard->SetActive(false); }, 36);
    loseCard->SetActive(false);
    return p;
}

void MenuUI::ShowPause() {
    const bool net = NetLink::Active();
    pauseRestart->GetNode().SetActive(!net);
    // -1 stands for no limit and is also used when no counter is set. The tile then shows no count
    // and stays usable; 1 shows "1/1", and 0 shows "0/1" and disables it.
    const int left = restartsLeft ? restartsLeft() : -1;
    if (pauseRestartLabel)
        pauseRestartLabel->SetText(left < 0 ? std::string("YENİDEN BAŞLAT")
                                            : "YENİDEN BAŞLAT  " + std::to_string(left) + "/1");
    pauseRestart->interactable = left != 0;
    // A card left open at an earlier pause must not greet the player at the next one.
    loseCard->SetActive(false);
    // A LAN session overrules the championship, so the give-up tile and its confirmation are out
    // of reach there.
    pauseLeagueRace = inLeagueRace && inLeagueRace() && !net;
    if (net)
        pauseWarn->SetText("Yarıştan çıkarsan sonuncu sayılırsın.");
    else if (pauseLeagueRace)
        pauseWarn->SetText(kLoseText);
    else
        pauseWarn->SetText("");
    if (pauseHomeLabel) pauseHomeLabel->SetText("ANA MENÜ");
    pauseFinish->GetNode().SetActive(pauseLeagueRace);
    if (pauseFinishLabel) pauseFinishLabel->SetText("YARIŞI BİTİR");
    Show(pauseP, "pause", false);
}

// The text argument is ignored; the card always shows the text it was built with. Only thenMenu is
// kept, for the confirm button to read later.
void MenuUI::ConfirmLose(std::string_view, bool thenMenu) {
    loseThenMenu = thenMenu;
    loseCard->SetActive(true);
    engine::UiRect::Of(loseCard)->SetAsLastSibling();
}

// Hands the next step over to the owner of the callback, which decides when it runs. Without a
// callback nothing happens and the step is dropped.
void MenuUI::QuitThen(std::function<void()> next) {
    if (onQuitThen) onQuitThen(std::move(next));
}
