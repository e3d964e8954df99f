// The menu screens' shared building blocks on top of the UI kit: layout constants, panels, labels,
// cards, tiles, the option selector and segment row, the re-pinning helpers and the icon shapes. The
// screens give positions from their parent's top-left corner with y growing downwards.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/text/text_types.h"

namespace engine {
class Button;
class Image;
class Label;
class Node;
class UiRect;
struct Sprite;
}  // namespace engine

// An ordered list of actions that rewrite a screen from the current data.
using RefreshList = std::vector<std::function<void()>>;

struct MenuWidgets {
    static constexpr engine::Vec2 TL{0, 1};
    static constexpr engine::Vec2 LC{0, 0.5f};
    static constexpr engine::Vec2 CC{0.5f, 0.5f};
    static constexpr engine::Vec2 TR{1, 1};
    static constexpr engine::Vec2 BLc{0, 0};
    static constexpr engine::Vec2 BRc{1, 0};
    static constexpr engine::Color Dim{1, 1, 1, 0.8f};
    static constexpr engine::Color CardCol{0.07f, 0.08f, 0.11f, 0.92f};
    static constexpr engine::Color SegOff{0.07f, 0.08f, 0.11f, 0.88f};

    static void RunAll(const RefreshList& list);

    // A node stretched over its parent, for switchable sub-pages.
    static engine::Node* Group(engine::Node* parent, const std::string& name);
    static engine::Label* Label(engine::Node* p, std::string_view text, int size, engine::Color col, float x,
                                float y, float w, float h,
                                engine::TextAlign a = engine::TextAlign::MiddleLeft,
                                engine::FontStyle st = engine::FontStyle::Bold);
    static engine::Button* Btn(engine::Node* p, const std::string& text, float x, float y, float w, float h,
                               std::function<void()> click, int font = 38);
    // The screen's call to action at the bottom-right corner.
    static engine::Button* Primary(engine::Node* p, const std::string& text, std::function<void()> click,
                                   float w = 520);
    // "Dim": darkens the 3D scene behind the screen.
    static void Backdrop(engine::Node* p, float a = 0.55f);
    // The standard head: the dim, a "<" button when back is given, and the title; returns the title.
    static engine::Label* Header(engine::Node* p, std::string_view title, std::function<void()> back,
                                 float dim = 0.55f);
    static engine::Image* Card(engine::Node* p, const std::string& name, float x, float y, float w, float h,
                               const engine::Color* edge = nullptr, float a = 0.92f);
    // Makes a card image pressable, tinted by state over its own colour.
    static engine::Button* Tap(engine::Image* card, std::function<void()> click);
    // A captioned card; returns its empty value label.
    static engine::Label* Tile(engine::Node* p, std::string_view caption, float x, float y, float w, float h,
                               int big, const engine::Color* edge = nullptr);

    // Re-pinning of a top-left anchored element laid out on the 1920-wide design.
    static engine::UiRect* Right(engine::UiRect* c);
    static engine::UiRect* Middle(engine::UiRect* c);
    static engine::UiRect* StretchX(engine::UiRect* c, float margin);
    static engine::Label* Upright(engine::Label* t);
    // Wraps, truncates and shrinks the label to fit, between min and its present size.
    static void Squeeze(engine::Label* t, int min);
    // Keeps the label on one line and shrinks it, down to min, when its text is wider than its box.
    static engine::Label* Shrink(engine::Label* t, int min);

    // A previous/next selector. A step calls change(d); unless isRace, the settings are saved and
    // applied and settingsChanged fires; then refresh runs. Adds the value writer to refresh.
    static engine::Node* Opt(engine::Node* parent, std::string_view label, float x, float y, float w,
                             std::function<std::string()> value, std::function<void(int)> change,
                             RefreshList& refresh, bool isRace, std::function<void()> settingsChanged);
    // A row of mutually exclusive buttons, of width (w - 12 (n - 1)) / n each.
    static engine::Node* Seg(engine::Node* parent, std::string_view label, float x, float y, float w,
                             const std::vector<std::string>& names, std::function<int()> get,
                             std::function<void(int)> set, RefreshList& refresh, bool isRace,
                             std::function<void()> settingsChanged);
    static float SegWidth(float w, int n) { return (w - 12 * float(n - 1)) / float(n); }
    // Recolours a kit button as selected (like a primary button) or not.
    static void Sel(engine::Button* b, bool on);
    static engine::Image* Shape(engine::Node* p, const std::shared_ptr<engine::Sprite>& sprite, float cx,
                                float cy, float w, float h, engine::Color col, float rot = 0);

    // Kept in the kit though no screen uses them.
    static engine::Button* Back(engine::Node* p, std::function<void()> click, const std::string& text = "GERİ");
    static engine::Label* Title(engine::Node* p, std::string_view text);
    static engine::Image* Stripe(engine::Node* p, float x, float y, float width);
    static engine::Image* Shade(engine::Node* p, float width);
    static void Place(engine::Button* b, float x, float y, float w, float h);

    // The settings side of a non-race option: save, apply to the loaded stage, tell the game.
    static void SaveSettings();
};
