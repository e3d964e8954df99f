// The UI kit every screen, the HUD, the podium and the intro are built with: the house colours, the
// default font, the sprites and the sand texture painted in code on first use (and kept for the run),
// and the construction operations for canvases, rectangles, images, labels, the title and buttons.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/text/text_types.h"

namespace engine {
class Button;
class Canvas;
class FontLibrary;
class Image;
class Label;
class Node;
class Texture;
class UiRect;
struct Sprite;
}  // namespace engine

struct UiKit {
    static constexpr engine::Color Accent{0.82f, 0.40f, 0.08f, 1};  // primary buttons, bars, underlines
    static constexpr engine::Color Cyan{0.45f, 0.78f, 0.92f, 1};    // captions, highlighted values
    static constexpr engine::Color PanelColor{0.03f, 0.04f, 0.06f, 0.86f};  // dark translucent panels

    // The engine's font chain (Latin, Korean and Japanese faces, then a last resort).
    static engine::FontLibrary& DefaultFont();

    // Sprites: RGBA8, pivot at the centre, 100 texture pixels per canvas unit, made once a run.
    static const std::shared_ptr<engine::Sprite>& White();
    static const std::shared_ptr<engine::Sprite>& Rounded();        // 64 x 64, corner radius 22, sliced 22
    static const std::shared_ptr<engine::Sprite>& RoundedBorder();  // its outline only, sliced 22
    static const std::shared_ptr<engine::Sprite>& Checker();        // 16 x 16, 8-pixel squares
    static const std::shared_ptr<engine::Sprite>& IconPause();
    static const std::shared_ptr<engine::Sprite>& IconReset();
    static const std::shared_ptr<engine::Sprite>& IconGear();
    static const std::shared_ptr<engine::Sprite>& FadeUp();    // opaque at the bottom
    static const std::shared_ptr<engine::Sprite>& FadeDown();  // opaque at the top
    static const std::shared_ptr<engine::Sprite>& CupSprite();
    static const std::shared_ptr<engine::Sprite>& Parallelogram();
    static const std::shared_ptr<engine::Sprite>& Gradient();  // opaque at the left
    static const std::shared_ptr<engine::Sprite>& Circle();
    static const std::shared_ptr<engine::Sprite>& Wheel();
    // 1024 x 256 warm sand with ripples and grain, for the title's letters.
    static const std::shared_ptr<engine::Texture>& SandTexture();
    // Textures painted so far this run (each sprite's once).
    static int PaintCount();

    // A top-level screen canvas drawn at sort order `order`, 1080 units high whatever the screen, with
    // a pointer hit-tester; makes sure an event system exists.
    static engine::Canvas* NewCanvas(const std::string& name, int order);
    static void EnsureEventSystem();
    // A child rectangle whose anchor and pivot are both `anchor`, offset `pos`, size `size`.
    static engine::UiRect* Rect(engine::Node* parent, const std::string& name, engine::Vec2 anchor,
                                engine::Vec2 pos, engine::Vec2 size);
    // A child stretched over the whole parent.
    static engine::UiRect* Fill(engine::Node* parent, const std::string& name);
    // Rect plus an image of sprite s (White when none), stretched, tinted c; a pointer target only when
    // raycast is set.
    static engine::Image* Img(engine::Node* parent, const std::string& name, engine::Vec2 anchor,
                              engine::Vec2 pos, engine::Vec2 size, engine::Color c,
                              std::shared_ptr<engine::Sprite> s = nullptr, bool raycast = false);
    // Rect plus a label in the default font that overflows its rectangle freely and takes no presses,
    // with the kit's outline, the localisation component, and for big bold text a UiStyle.
    static engine::Label* Txt(engine::Node* parent, const std::string& name, std::string_view text, int size,
                              engine::TextAlign align, engine::Color col, engine::Vec2 anchor,
                              engine::Vec2 pos, engine::Vec2 rectSize,
                              engine::FontStyle style = engine::FontStyle::Bold);
    // The game's title lettering: an extruded brown edge, a rim, and a face filled with sand.
    static engine::UiRect* Logo(engine::Node* parent, const std::string& name, std::string_view text,
                                int size, engine::TextAlign align, engine::Vec2 anchor, engine::Vec2 pos,
                                engine::Vec2 rectSize);
    // The standard dark slanted button; a click plays the click sound for the label, then onClick.
    static engine::Button* Btn(engine::Node* parent, const std::string& label, engine::Vec2 anchor,
                               engine::Vec2 pos, engine::Vec2 size, std::function<void()> onClick,
                               int fontSize = 40);
    // Btn as the orange call to action.
    static engine::Button* Primary(engine::Node* parent, const std::string& label, engine::Vec2 anchor,
                                   engine::Vec2 pos, engine::Vec2 size, std::function<void()> onClick,
                                   int fontSize = 40);

    // The label size of a button with font size f: 0.88 f, to the nearest integer (ties to even).
    static int ButtonLabelSize(int fontSize);
    // The width of a button's accent bar.
    static float BarWidth(float buttonWidth);
};
