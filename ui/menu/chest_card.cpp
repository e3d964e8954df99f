// The daily chest on the main menu: a chest drawn from rounded shapes, the day's count, and a
// rewarded ad that opens one for stunt points.
#include "ads/ads.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

using engine::Color;
using engine::Vec2;

namespace {

constexpr Color kGold{1, 0.8f, 0.25f, 1};
constexpr Color kLid{0.36f, 0.19f, 0.07f, 1};

// Takes y as a distance down from the parent's top edge and negates it. The sliced type goes only
// to rounded pieces, so their corners keep their shape at any size.
engine::Image* Piece(engine::Node* p, const std::string& name, float x, float y, float w, float h, Color c,
                     bool rounded) {
    engine::Image* img = UiKit::Img(p, name, MenuWidgets::TL, {x, -y}, {w, h}, c,
                                    rounded ? UiKit::Rounded() : UiKit::White(), false);
    if (rounded) img->type = engine::ImageType::Sliced;
    return img;
}

engine::Label* LabelOf(engine::Button* b) {
    engine::Node* n = b ? b->GetNode().Find("Label") : nullptr;
    return n ? n->GetComponent<engine::Label>() : nullptr;
}

}  // namespace

// Builds the card once and returns the function that fills it in. Until that runs, the state line
// is empty. The chest's parts share edges: the lid spans 62 to 120 and the body 112 to 188, so the
// rim at 112, 8 high, covers exactly their overlap, and the bands, 126 high from 62, end with the
// body at 188.
std::function<void()> MenuUI::BuildChestCard(engine::Node* parent, Vec2 pos, Vec2 size) {
    const float w = size.x;
    engine::Image* card = Piece(parent, "Card_Chest", pos.x, pos.y, w, size.y, {0.05f, 0.06f, 0.09f, 0.9f}, true);
    engine::Node* c = &card->GetNode();
    Piece(c, "Edge", 0, 0, 8, size.y, kGold, false);
    chest.glow = Piece(c, "Glow", w / 2 - 130, 10, 260, 200, {1, 0.75f, 0.2f, 0.22f}, true);
    Piece(c, "ChestBody", w / 2 - 80, 112, 160, 76, {0.5f, 0.27f, 0.1f, 1}, true);
    Piece(c, "ChestLid", w / 2 - 88, 62, 176, 58, kLid, true);
    Piece(c, "BandL", w / 2 - 56, 62, 18, 126, kGold, false);
    Piece(c, "BandR", w / 2 + 38, 62, 18, 126, kGold, false);
    Piece(c, "Rim", w / 2 - 88, 112, 176, 8, kGold, false);
    Piece(c, "Lock", w / 2 - 14, 98, 28, 34, {1, 0.9f, 0.5f, 1}, true);
    Piece(c, "Key", w / 2 - 4, 108, 8, 14, kLid, false);

    engine::Label* title = UiKit::Txt(c, "Title", "GÜNLÜK SANDIK", 34, engine::TextAlign::MiddleCenter, {1, 1, 1, 1},
                                      TL, {16, -206}, {w - 32, 46});
    Squeeze(title, 20);
    engine::Label* reward = UiKit::Txt(c, "Reward", "+" + std::to_string(Profile::ChestReward) + " AKROBASİ PUANI", 28,
                                       engine::TextAlign::MiddleCenter, kGold, TL, {16, -256}, {w - 32, 40});
    Squeeze(reward, 16);
    chest.state = UiKit::Txt(c, "State", "", 24, engine::TextAlign::UpperCenter, Dim, TL, {16, -300}, {w - 32, 40},
                             engine::FontStyle::Regular);
    Squeeze(chest.state, 14);
    chest.button = UiKit::Primary(c, "REKLAM İZLE", TL, {20, -346}, {w - 40, 72}, [this] { OpenChest(); }, 30);
    if (engine::Label* l = LabelOf(chest.button)) {
        engine::UiRect* r = l->Rect();
        r->StretchToParent();
        r->SetOffsets({14, 0}, {-6, 0});
        Squeeze(l, 14);
    }
    return [this] { RefreshChest(); };
}

void MenuUI::OpenChest() {
    // Checked again here, as the button's state dates from the last refresh.
    if (Profile::ChestLeft() <= 0) return;
    // The ad ends later, perhaps after this menu is destroyed, so the callback holds a weak
    // reference instead of "this".
    engine::Weak<MenuUI> self = this;
    Ads::ShowRewarded([self](bool earned) {
        // Booked before the menu is looked up: an earned chest counts even when the menu has gone.
        if (earned) Profile::ChestOpened();
        MenuUI* m = self.Get();
        if (!m) return;
        if (!earned) {
            // The deadline is set before the refresh below, so that the refresh can already see
            // it; the delayed one is there to take the message off again.
            m->chestMsgUntil = m->GetEngine().time.realTime + Garage::MessageSeconds;
            m->ChestRefreshLater();
        }
        RunAll(m->refreshGarage);
    });
}

void MenuUI::RefreshChest() {
    if (!chest.button) return;
    chest.day = Garage::Day();
    chest.refreshedAt = GetEngine().time.realTime;
    const int left = Profile::ChestLeft();
    chest.button->interactable = left > 0;
    // 0.22 is the alpha the glow was built with; with no chest left it fades to 0.04 instead of
    // being hidden.
    chest.glow->color.a = left > 0 ? 0.22f : 0.04f;
    chest.state->SetText(left < 1 ? std::string("YARIN YENİDEN GEL")
                                  : "BUGÜN  " + std::to_string(left) + " / " + std::to_string(Profile::ChestPerDay));
    // The "not ready" message wins over the count while its time runs; after that the text depends
    // on the chests left.
    if (engine::Label* l = LabelOf(chest.button))
        l->SetText(GetEngine().time.realTime < chestMsgUntil ? "REKLAM HAZIR DEĞİL"
                   : left > 0                                ? "REKLAM İZLE"
                                                             : "BUGÜNLÜK HAK BİTTİ");
}
