// The menu widgets.
#include "ui/menu/menu_widgets.h"

#include <algorithm>

#include "common/game_settings.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "ui/ui_kit.h"
#include "ui/ui_sound.h"
#include "ui/ui_style.h"
#include "world/time_of_day.h"

using engine::Color;
using engine::Vec2;

namespace {
constexpr Color kWhite{1, 1, 1, 1};

// Screens count y downwards and the rects count it upwards, so the sign flips here: At(80, 150)
// gives {80, -150}. Offsets written as literals in this file are already in the upward form.
Vec2 At(float x, float y) { return {x, -y}; }
}  // namespace

// Runs the actions in list order and passes over empty ones. The loop walks the vector itself, so
// an action must not add to or clear the list it is being run from.
void MenuWidgets::RunAll(const RefreshList& list) {
    for (const auto& f : list)
        if (f) f();
}

engine::Node* MenuWidgets::Group(engine::Node* parent, const std::string& name) {
    return &UiKit::Fill(parent, name)->GetNode();
}

engine::Label* MenuWidgets::Label(engine::Node* p, std::string_view text, int size, Color col, float x, float y,
                                  float w, float h, engine::TextAlign a, engine::FontStyle st) {
    return UiKit::Txt(p, "T_" + std::string(text), text, size, a, col, TL, At(x, y), {w, h}, st);
}

engine::Button* MenuWidgets::Btn(engine::Node* p, const std::string& text, float x, float y, float w, float h,
                                 std::function<void()> click, int font) {
    return UiKit::Btn(p, text, TL, At(x, y), {w, h}, std::move(click), font);
}

// The offset is a literal measured from the bottom-right corner, 60 to the left and 100 up, so it
// does not go through At.
engine::Button* MenuWidgets::Primary(engine::Node* p, const std::string& text, std::function<void()> click,
                                     float w) {
    return UiKit::Primary(p, text, BRc, {-60, 100}, {w, 96}, std::move(click), 42);
}

// Centred and far larger than the 1920-wide design, it reaches (4000 - 1920) / 2 = 1040 units past
// each side, so wider screens stay covered too.
void MenuWidgets::Backdrop(engine::Node* p, float a) {
    UiKit::Img(p, "Dim", CC, {0, 0}, {4000, 2400}, {0.02f, 0.03f, 0.06f, a});
}

engine::Label* MenuWidgets::Header(engine::Node* p, std::string_view title, std::function<void()> back,
                                   float dim) {
    Backdrop(p, dim);
    // Taken before back is moved into the button, because the title's position below still depends
    // on it. With a button, which spans x 80 to 176, the title starts at 210; without one it takes
    // the button's place at 80.
    const bool hasBack = bool(back);
    if (hasBack) UiKit::Btn(p, "<", TL, {80, -52}, {96, 96}, std::move(back), 48);
    return UiKit::Txt(p, "Title", title, 54, engine::TextAlign::MiddleLeft, kWhite, TL,
                      {hasBack ? 210.0f : 80.0f, -52}, {1000, 96});
}

// The image is sliced so that its rounded corners keep their shape at any size. A null edge means
// no coloured strip; otherwise a strip 6 high and w wide is laid along the top as a child of the
// card.
engine::Image* MenuWidgets::Card(engine::Node* p, const std::string& name, float x, float y, float w, float h,
                                 const Color* edge, float a) {
    engine::Image* card = UiKit::Img(p, name, TL, At(x, y), {w, h}, {0.07f, 0.08f, 0.11f, a}, UiKit::Rounded());
    card->type = engine::ImageType::Sliced;
    if (edge) UiKit::Img(&card->GetNode(), "Edge", TL, {0, 0}, {w, 6}, *edge);
    return card;
}

engine::Button* MenuWidgets::Tap(engine::Image* card, std::function<void()> click) {
    // The card becomes the button's own target graphic, so it has to receive pointer hits itself.
    card->raycastTarget = true;
    auto* b = card->GetNode().AddComponent<engine::Button>();
    b->targetGraphic = card;
    b->colors.normal = {1, 1, 1, 1};
    // The state colours multiply the card's colour: white leaves it as it is, and values above 1
    // brighten it.
    b->colors.highlighted = {1.25f, 1.2f, 1.1f, 1};
    b->colors.pressed = {1, 0.85f, 0.6f, 1};
    b->colors.selected = {1, 1, 1, 1};
    b->colors.disabled = {1, 1, 1, 0.4f};
    b->colors.fadeDuration = 0.08f;
    // The sound comes before the action, and a card with an empty click still makes it.
    b->AddListener([click = std::move(click)] {
        UiSound::Click("");
        if (click) click();
    });
    return b;
}

engine::Label* MenuWidgets::Tile(engine::Node* p, std::string_view caption, float x, float y, float w, float h,
                                 int big, const Color* edge) {
    engine::Image* card = Card(p, "Tile_" + std::string(caption), x, y, w, h, edge, 0.92f);
    engine::Node* c = &card->GetNode();
    // Translations run longer than the Turkish captions and values: both may shrink a little.
    Shrink(Label(c, caption, 26, Dim, 24, 14, w - 48, 38), 18);
    // The value box starts below the caption and is at least 1.4 times the font size high. With h
    // = 120 and big = 54 that is max(64, 75.6) = 75.6, so the digits are not cut on a low tile.
    // The text may shrink to two thirds of its size, here 36.
    return Shrink(Upright(UiKit::Txt(c, "T_Value", "", big, engine::TextAlign::MiddleLeft, kWhite, TL,
                                     At(24, 46), {w - 48, std::max(h - 56, big * 1.4f)})),
                  big * 2 / 3);
}

// Keeps the gap the element had to the right edge of the 1920 design and ties it to the parent's
// right edge instead. For x = 980 and w = 860 the offset becomes 980 + 860 - 1920 = -80, which is
// 80 inside the edge. It expects a top-left pinned rect, so a second call would start from the
// wrong x.
engine::UiRect* MenuWidgets::Right(engine::UiRect* c) {
    const float x = c->offset.x, w = c->sizeDelta.x;
    c->anchorMin = c->anchorMax = c->pivot = {1, 1};
    c->offset.x = x + w - 1920;
    return c;
}

// Turns the left edge into the distance of the element's centre from the design's centre line: x =
// 80 and w = 1760 give 80 + 880 - 960 = 0, exactly centred. The vertical offset is kept, since the
// pivot stays at the top.
engine::UiRect* MenuWidgets::Middle(engine::UiRect* c) {
    const float x = c->offset.x, w = c->sizeDelta.x;
    c->anchorMin = c->anchorMax = c->pivot = {0.5f, 1};
    c->offset.x = x + w / 2 - 960;
    return c;
}

engine::UiRect* MenuWidgets::StretchX(engine::UiRect* c, float margin) {
    const float top = c->offset.y, h = c->sizeDelta.y;
    c->anchorMin = {0, 1};
    c->anchorMax = {1, 1};
    c->pivot = {0.5f, 1};
    c->offset = {0, top};
    // With the anchors on both sides of the parent, the width is counted relative to the parent's,
    // so the two margins go in as a negative number: a margin of 80 leaves 1760 of 1920.
    c->sizeDelta = {-2 * margin, h};
    return c;
}

engine::Label* MenuWidgets::Upright(engine::Label* t) {
    // An inactive style does nothing: the label stays straight and flat.
    if (auto* s = t->GetNode().GetComponent<UiStyle>()) s->SetEnabled(false);
    return t;
}

// The present font size becomes the upper limit, so set the size before calling this.
void MenuWidgets::Squeeze(engine::Label* t, int min) {
    t->horizontalOverflow = engine::HorizontalOverflow::Wrap;
    t->verticalOverflow = engine::VerticalOverflow::Truncate;
    t->bestFit = true;
    t->maxSize = t->fontSize;
    t->minSize = std::min(min, t->fontSize);
}

engine::Label* MenuWidgets::Shrink(engine::Label* t, int min) {
    t->bestFit = true;
    t->maxSize = t->fontSize;
    // Holds the lower limit at or below the upper one when the font is already smaller than min:
    // size 16 with min 18 gives 16 for both.
    t->minSize = std::min(min, t->fontSize);
    return t;
}

// Opt and Seg call this after change or set has run, so the new value is already in the settings
// when they are saved and applied.
void MenuWidgets::SaveSettings() {
    GameSettings::Save();
    GameSettings::Apply(TimeOfDay::NightNow);
}

engine::Node* MenuWidgets::Opt(engine::Node* parent, std::string_view label, float x, float y, float w,
                               std::function<std::string()> value, std::function<void(int)> change,
                               RefreshList& refresh, bool isRace, std::function<void()> settingsChanged) {
    engine::Node* n = &UiKit::Rect(parent, "Opt_" + std::string(label), TL, At(x, y), {w, 100})->GetNode();
    Label(n, label, 26, UiKit::Cyan, 0, 0, w, 30);
    engine::Image* bg = UiKit::Img(n, "Bg", TL, At(0, 32), {w, 66}, {0, 0, 0, 0.45f}, UiKit::Rounded());
    bg->type = engine::ImageType::Sliced;
    // The value sits between the two 84-wide buttons with a gap of 6 on each side. For w = 400 the
    // left button ends at 84, the value runs from 90 to 310 and the right button starts at 316.
    engine::Label* v = Label(n, "", 36, kWhite, 90, 32, w - 180, 66, engine::TextAlign::MiddleCenter);
    v->GetNode().SetName("V");
    // The list outlives the widget (both belong to the shell), so the step may hold it by address.
    auto step = [change, refresh = &refresh, isRace, settingsChanged](int d) {
        if (change) change(d);
        if (!isRace) {
            SaveSettings();
            if (settingsChanged) settingsChanged();
        }
        // Runs the whole list, not just this option's entry, because one change may alter what
        // other widgets on the screen show.
        RunAll(*refresh);
    };
    Btn(n, "<", 0, 32, 84, 66, [step] { step(-1); }, 40);
    Btn(n, ">", w - 84, 32, 84, 66, [step] { step(+1); }, 40);
    // Only this entry writes the value, so the text stays blank until the list is first run.
    refresh.push_back([v, value = std::move(value)] {
        if (value) v->SetText(value());
    });
    return n;
}

engine::Node* MenuWidgets::Seg(engine::Node* parent, std::string_view label, float x, float y, float w,
                               const std::vector<std::string>& names, std::function<int()> get,
                               std::function<void(int)> set, RefreshList& refresh, bool isRace,
                               std::function<void()> settingsChanged) {
    engine::Node* n = &UiKit::Rect(parent, "Seg_" + std::string(label), TL, At(x, y), {w, 100})->GetNode();
    Label(n, label, 26, UiKit::Cyan, 0, 0, w, 30);
    const int count = int(names.size());
    // Leaves before SegWidth would divide by zero. Such a row has only its caption and adds
    // nothing to refresh.
    if (count == 0) return n;
    const float bw = SegWidth(w, count);
    auto buttons = std::make_shared<std::vector<engine::Button*>>();
    for (int i = 0; i < count; ++i) {
        auto press = [i, set, refresh = &refresh, isRace, settingsChanged] {
            if (set) set(i);
            if (!isRace) {
                SaveSettings();
                if (settingsChanged) settingsChanged();
            }
            RunAll(*refresh);
        };
        // Buttons are 12 apart and fill the row exactly. For w = 612 and three names each is (612
        // - 24) / 3 = 196 wide, at x 0, 208 and 416, and the last one ends at 612.
        buttons->push_back(Btn(n, names[size_t(i)], float(i) * (bw + 12), 32, bw, 66, press, 32));
    }
    // The highlight is read back through get rather than set by the press, so a choice that set
    // refuses is not shown as taken. Without get, or with an index outside the row, no button is
    // lit.
    refresh.push_back([buttons, get = std::move(get)] {
        const int on = get ? get() : -1;
        for (size_t i = 0; i < buttons->size(); ++i) Sel((*buttons)[i], int(i) == on);
    });
    return n;
}

// Only the normal and selected colours change, so the hover and press tints stay as they were. The
// bar turns white on a selected button because it would vanish against the accent colour; a button
// without a "Bar" child just skips that part.
void MenuWidgets::Sel(engine::Button* b, bool on) {
    const Color c = on ? UiKit::Accent : SegOff;
    b->colors.normal = c;
    b->colors.selected = c;
    if (engine::Node* bar = b->GetNode().Find("Bar"))
        if (auto* img = bar->GetComponent<engine::Image>()) img->color = on ? kWhite : UiKit::Accent;
}

engine::Image* MenuWidgets::Shape(engine::Node* p, const std::shared_ptr<engine::Sprite>& sprite, float cx, float cy,
                                  float w, float h, Color col, float rot) {
    engine::Image* img = UiKit::Img(p, "S", CC, {0, 0}, {w, h}, col, sprite);
    engine::UiRect* r = img->Rect();
    // Pinned to the parent's top-left but pivoted at its own middle, so cx, cy is the centre of
    // the shape and a rotation turns it in place. With cx = 50 and w = 20 it spans x 40 to 60.
    r->anchorMin = r->anchorMax = TL;
    r->pivot = {0.5f, 0.5f};
    r->offset = At(cx, cy);
    // Compares the sprite pointers, so this relies on UiKit::Rounded() handing out the same sprite
    // each time.
    if (sprite == UiKit::Rounded()) img->type = engine::ImageType::Sliced;
    if (rot != 0) r->SetRotation(rot);
    return img;
}

engine::Button* MenuWidgets::Back(engine::Node* p, std::function<void()> click, const std::string& text) {
    return UiKit::Btn(p, text, BLc, {60, 100}, {300, 84}, std::move(click), 34);
}

engine::Label* MenuWidgets::Title(engine::Node* p, std::string_view text) {
    engine::Label* t = UiKit::Txt(p, "Title", text, 64, engine::TextAlign::MiddleLeft, kWhite, TL, {80, -86},
                                  {1000, 90});
    // The title box ends at 86 + 90 = 176, so the line lies 10 below it.
    Stripe(p, 84, 186, 120);
    return t;
}

// The width is capped: 300 still draws a line of 120.
engine::Image* MenuWidgets::Stripe(engine::Node* p, float x, float y, float width) {
    return UiKit::Img(p, "Line", TL, At(x, y), {std::min(width, 120.0f), 4}, UiKit::Accent);
}

engine::Image* MenuWidgets::Shade(engine::Node* p, float width) {
    return UiKit::Img(p, "Shade", LC, {0, 0}, {width, 1080}, {0, 0, 0, 0.9f}, UiKit::Gradient());
}

// Resets anchors and pivot as well as the offset, so the button lands at x, y from the top-left
// corner however it was pinned before.
void MenuWidgets::Place(engine::Button* b, float x, float y, float w, float h) {
    engine::UiRect* r = engine::UiRect::Of(&b->GetNode());
    r->anchorMin = r->anchorMax = r->pivot = TL;
    r->offset = At(x, y);
    r->sizeDelta = {w, h};
}
