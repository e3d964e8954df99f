// The UI kit: sprites painted once with their recipes and settings, the construction operations
// (Img, Txt with its outline, localisation and lean, Btn and Primary with their tints, bars and label
// sizes, the title's layers, NewCanvas), UiStyle and UiSkew on meshes, FitWords and LocText.
#include "ui/ui_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/node.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/sprite.h"
#include "support/ui_fixture.h"
#include "ui/fit_words.h"
#include "ui/loc_text.h"
#include "ui/ui_sound.h"
#include "ui/ui_style.h"

namespace {

using engine::Color;
using engine::FontStyle;
using engine::TextAlign;
using engine::Vec2;
using ui_test::Screen;

constexpr Color kWhite{1, 1, 1, 1};

// --- Sprites ---------------------------------------------------------------------------------------

using SpriteFn = const std::shared_ptr<engine::Sprite>& (*)();

// One row of the sprite table. `get` is a plain function pointer, so a row names a getter without
// calling it and nothing is painted until the loop reaches it. `border` is one number that is
// compared on all four sides.
struct SpriteCase {
    const char* name;
    SpriteFn get;
    int w, h;
    bool mipmaps;
    engine::FilterMode filter;
    engine::WrapMode wrap;
    float border;
};

TEST(UiKit, SpritesArePaintedOnceAndKeptWithTheirSettings) {
    using engine::FilterMode;
    using engine::WrapMode;
    // A border of 22 on a 64 pixel sprite leaves a 20 pixel middle that can stretch while the
    // corners keep their shape. Sprites with border 0 have no such fixed edge.
    const SpriteCase cases[] = {
        {"Rounded", UiKit::Rounded, 64, 64, false, FilterMode::Bilinear, WrapMode::Clamp, 22},
        {"RoundedBorder", UiKit::RoundedBorder, 64, 64, false, FilterMode::Bilinear, WrapMode::Clamp, 22},
        {"Checker", UiKit::Checker, 16, 16, false, FilterMode::Point, WrapMode::Repeat, 0},
        {"IconPause", UiKit::IconPause, 96, 96, true, FilterMode::Bilinear, WrapMode::Clamp, 0},
        {"IconReset", UiKit::IconReset, 96, 96, true, FilterMode::Bilinear, WrapMode::Clamp, 0},
        {"FadeUp", UiKit::FadeUp, 2, 64, false, FilterMode::Bilinear, WrapMode::Clamp, 0},
        {"FadeDown", UiKit::FadeDown, 2, 64, false, FilterMode::Bilinear, WrapMode::Clamp, 0},
        {"CupSprite", UiKit::CupSprite, 128, 128, false, FilterMode::Bilinear, WrapMode::Repeat, 0},
        {"Parallelogram", UiKit::Parallelogram, 256, 64, false, FilterMode::Bilinear, WrapMode::Clamp, 0},
        {"Gradient", UiKit::Gradient, 128, 4, false, FilterMode::Bilinear, WrapMode::Clamp, 0},
        {"Circle", UiKit::Circle, 64, 64, false, FilterMode::Bilinear, WrapMode::Clamp, 0},
        {"Wheel", UiKit::Wheel, 256, 256, false, FilterMode::Bilinear, WrapMode::Clamp, 0},
    };
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first call paints the sprite unless an earlier caller already has. Taking the count
        // only after it makes the check hold in either case, whatever order the tests run in.
        const std::shared_ptr<engine::Sprite>& first = c.get();
        const int painted = UiKit::PaintCount();
        // Comparing the raw pointers shows that the second call hands back the same sprite object,
        // not an equal copy.
        EXPECT_EQ(c.get().get(), first.get());
        EXPECT_EQ(UiKit::PaintCount(), painted) << "painted once";
        const engine::Texture& t = *first->texture;
        EXPECT_EQ(t.Width(), c.w);
        EXPECT_EQ(t.Height(), c.h);
        EXPECT_EQ(t.mipmaps, c.mipmaps);
        EXPECT_EQ(t.filter, c.filter);
        EXPECT_EQ(t.wrap, c.wrap);
        EXPECT_EQ(first->border, engine::Vec4(c.border));
        EXPECT_EQ(first->pivot, Vec2(0.5f));
        EXPECT_EQ(first->pixelsPerUnit, 100);
        // The sprite's rectangle must cover its whole texture, so the size expected here is the
        // texture's own width and height.
        EXPECT_EQ(first->rect.Size(), Vec2(float(c.w), float(c.h)));
    }
    EXPECT_EQ(UiKit::White()->texture, engine::Texture::White());
    const int painted = UiKit::PaintCount();
    EXPECT_EQ(UiKit::SandTexture().get(), UiKit::SandTexture().get());
    // Both calls to SandTexture together may add one painting at most: one if this is its first
    // use in the process, none if another test has used it before.
    EXPECT_LE(UiKit::PaintCount(), painted + 1);
    EXPECT_EQ(UiKit::SandTexture()->Width(), 1024);
    EXPECT_EQ(UiKit::SandTexture()->Height(), 256);
}

// One pixel to look up. The y axis runs upwards: the rows below call y 0 the bottom of the checker
// and of the fades, and y 63 the top.
struct PixelCase {
    const char* name;
    SpriteFn get;
    int x, y;
    Color want;
};

TEST(UiKit, SpritePixelsFollowTheirRecipes) {
    constexpr Color clear{0, 0, 0, 0}, light{0.95f, 0.95f, 0.95f, 1}, dark{0.06f, 0.06f, 0.07f, 1};
    auto a = [](float alpha) { return Color{1, 1, 1, alpha}; };
    // Many rows come in pairs on either side of an edge, so a shape that moves by a pixel is
    // caught. The parallelogram is opaque from x 0 in its bottom row and clear from 232, which is
    // 24 short of its 256 width; its top row is clear at 23 and opaque from 24. The slant is
    // therefore 24 pixels over the full height.
    const PixelCase cases[] = {
        {"rounded middle", UiKit::Rounded, 32, 32, a(1)},
        {"rounded straight edge", UiKit::Rounded, 0, 32, a(1)},
        {"rounded corner outside", UiKit::Rounded, 3, 3, a(0)},
        {"rounded corner's soft edge", UiKit::Rounded, 6, 6, a(0.58f)},
        {"border middle is empty", UiKit::RoundedBorder, 32, 32, a(0)},
        {"border line", UiKit::RoundedBorder, 0, 32, a(1)},
        {"border line's inner edge", UiKit::RoundedBorder, 2, 32, a(0.2f)},
        {"checker bottom-left", UiKit::Checker, 0, 0, light},
        {"checker bottom-right", UiKit::Checker, 8, 0, dark},
        {"checker top-right", UiKit::Checker, 15, 15, light},
        {"pause left bar", UiKit::IconPause, 26, 22, a(1)},
        {"pause between the bars", UiKit::IconPause, 45, 40, a(0)},
        {"pause below the bars", UiKit::IconPause, 30, 21, a(0)},
        {"pause right bar's top", UiKit::IconPause, 69, 73, a(1)},
        {"pause right of it", UiKit::IconPause, 70, 73, a(0)},
        {"reset ring on the left", UiKit::IconReset, 21, 48, a(1)},
        {"reset centre", UiKit::IconReset, 47, 47, a(0)},
        {"reset gap at the upper right", UiKit::IconReset, 66, 66, a(0)},
        {"reset arrowhead", UiKit::IconReset, 47 + 9, 47 + 24, a(1)},
        {"fade down's bottom", UiKit::FadeDown, 0, 0, a(0)},
        {"fade down's top", UiKit::FadeDown, 1, 63, a(1)},
        {"fade up's bottom", UiKit::FadeUp, 0, 0, a(1)},
        {"fade up's middle", UiKit::FadeUp, 1, 32, a(0.488f)},
        {"cup base", UiKit::CupSprite, 64, 22, kWhite},
        {"cup below its base", UiKit::CupSprite, 64, 10, clear},
        {"cup shine", UiKit::CupSprite, 40, 90, {0.75f, 0.75f, 0.75f, 1}},
        {"cup rim", UiKit::CupSprite, 24, 114, kWhite},
        {"cup right handle", UiKit::CupSprite, 124, 92, kWhite},
        {"inside the right handle", UiKit::CupSprite, 110, 92, clear},
        {"parallelogram bottom-left", UiKit::Parallelogram, 0, 0, kWhite},
        {"past its bottom-right", UiKit::Parallelogram, 232, 0, clear},
        {"left of its top-left", UiKit::Parallelogram, 23, 63, clear},
        {"its top-left", UiKit::Parallelogram, 24, 63, kWhite},
        {"gradient left", UiKit::Gradient, 0, 2, a(1)},
        {"gradient right", UiKit::Gradient, 127, 2, a(0)},
        {"circle centre", UiKit::Circle, 32, 32, a(1)},
        {"circle's soft rim", UiKit::Circle, 0, 32, a(0.333f)},
        {"circle's corner", UiKit::Circle, 0, 0, a(0)},
        {"wheel hub", UiKit::Wheel, 128, 128, kWhite},
        {"wheel rim at the top", UiKit::Wheel, 128, 238, kWhite},
        {"wheel spoke to the right", UiKit::Wheel, 188, 128, kWhite},
        {"no spoke upwards", UiKit::Wheel, 128, 188, clear},
        {"wheel spoke downwards", UiKit::Wheel, 128, 68, kWhite},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Color got = c.get()->texture->GetPixel(c.x, c.y);
        // The tolerance of 0.01 is about two and a half steps of 1/255, enough to absorb rounding
        // to 8 bits while still telling the soft edge values apart from 0 and 1.
        EXPECT_NEAR(got.r, c.want.r, 0.01f);
        EXPECT_NEAR(got.g, c.want.g, 0.01f);
        EXPECT_NEAR(got.b, c.want.b, 0.01f);
        EXPECT_NEAR(got.a, c.want.a, 0.01f);
    }
}

// The grain makes single pixels unpredictable, so each row is judged by its statistics: the mean
// over its full width has to match the base colour, and the spread has to show that there is grain
// at all.
TEST(UiKit, SandIsAWarmGradientWithGrain) {
    const engine::Texture& t = *UiKit::SandTexture();
    struct Row {
        int y;
        Color base;
    };
    // The bottom, middle and top rows pin the gradient at both ends and halfway, where a straight
    // blend from bottom to top would give other values: red would be near 0.86 and not 0.96.
    for (Row r : {Row{0, {0.72f, 0.45f, 0.20f, 1}}, Row{128, {0.96f, 0.761f, 0.421f, 1}},
                  Row{255, {1.0f, 0.93f, 0.72f, 1}}}) {
        SCOPED_TRACE(r.y);
        double sum[3] = {0, 0, 0}, sq = 0;
        for (int x = 0; x < t.Width(); ++x) {
            const Color c = t.GetPixel(x, r.y);
            sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
            // The sum of squares is kept for green alone; together with the green mean it gives
            // the spread further down without a second pass over the row.
            sq += double(c.g) * c.g;
        }
        const double n = t.Width(), mean = sum[1] / n;
        // Grain cannot push red above 1, so where the base is already 1.0 the clipped half pulls
        // the mean down. The expectation is capped at 0.985 for that; the other two rows, at 0.72
        // and 0.96, are not touched by the cap.
        EXPECT_NEAR(sum[0] / n, std::min(r.base.r, 0.985f), 0.03);
        EXPECT_NEAR(mean, r.base.g, 0.03);
        EXPECT_NEAR(sum[2] / n, r.base.b, 0.03);
        // This is the standard deviation, the root of the mean square less the squared mean. A
        // flat gradient without grain would give about 0 here and fail.
        EXPECT_GT(std::sqrt(sq / n - mean * mean), 0.02) << "ripples and grain";
        EXPECT_EQ(t.GetPixel(17, r.y).a, 1.0f);
    }
}

// --- Construction --------------------------------------------------------------------------------

TEST(UiKit, NewCanvasIsAScreenCanvasScaledByHeightWithOneEventSystem) {
    // NewCanvas is given no engine, yet what it builds is found through `s.e` below, so the
    // fixture has to exist before the first call into the kit.
    Screen s;
    engine::Canvas* hud = UiKit::NewCanvas("HudCanvas", 10);
    engine::Canvas* menu = UiKit::NewCanvas("MenuCanvas", 20);
    EXPECT_EQ(hud->GetNode().Name(), "HudCanvas");
    EXPECT_EQ(hud->mode, engine::CanvasMode::ScreenOverlay);
    EXPECT_EQ(hud->sortingOrder, 10);
    EXPECT_EQ(menu->sortingOrder, 20);
    auto* scaler = hud->GetNode().GetComponent<engine::CanvasScaler>();
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(scaler->referenceResolution, Vec2(1920, 1080));
    // A match of 1 scales by height alone: on a wider screen of the same height the elements keep
    // their size and gain room at the sides.
    EXPECT_EQ(scaler->matchWidthOrHeight, 1);
    EXPECT_NE(hud->GetNode().GetComponent<engine::PointerHitTester>(), nullptr);
    // Called once more on purpose. After two canvases and this direct call there must still be a
    // single event system.
    UiKit::EnsureEventSystem();
    std::vector<engine::EventSystem*> all;
    s.e.FindComponents(all, true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->GetNode().Name(), "EventSystem");
    // The event system lives in the persistent scene, so it does not go away together with the
    // scene of the canvas that first needed it.
    EXPECT_EQ(all[0]->GetNode().GetScene(), &s.e.PersistentScene());
}

TEST(UiKit, ImgIsAStretchedSpriteInItsTintThatTakesPressesOnlyWhenAsked) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    // The one corner {0, 1} is used both as the anchor and as the pivot, so the position is
    // measured between the top-left corners: 10 to the right and, as y points up, 20 down. Sprite
    // and press handling are left at their defaults here.
    engine::Image* plain = UiKit::Img(root, "Plain", {0, 1}, {10, -20}, {300, 40}, {0.2f, 0.4f, 0.6f, 0.8f});
    EXPECT_EQ(plain->sprite, UiKit::White());
    EXPECT_EQ(plain->type, engine::ImageType::Simple);
    EXPECT_FALSE(plain->raycastTarget);
    auto* r = engine::UiRect::Of(&plain->GetNode());
    EXPECT_EQ(r->anchorMin, Vec2(0, 1));
    EXPECT_EQ(r->pivot, Vec2(0, 1));
    EXPECT_EQ(r->offset, Vec2(10, -20));
    // Builds the mesh at once, without waiting for a frame, so that its vertices can be read on
    // the next lines.
    plain->RebuildNow();
    EXPECT_EQ(plain->Mesh().vertices.size(), 4u);
    // The tint ends up in the vertices as bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153
    // and 0.8 * 255 = 204.
    EXPECT_EQ(plain->Mesh().vertices[0].color, (engine::Rgba8{51, 102, 153, 204}));
    EXPECT_TRUE(
        UiKit::Img(root, "Hit", {0, 1}, {0, 0}, {1, 1}, kWhite, UiKit::Circle(), true)->raycastTarget);
    // No parent: logged, made all the same.
    EXPECT_NE(UiKit::Img(nullptr, "Orphan", {0, 1}, {0, 0}, {1, 1}, kWhite), nullptr);
}

// One label to build; `leans` says whether Txt is expected to add a UiStyle to it.
struct TxtCase {
    int size;
    FontStyle style;
    bool leans;
};

TEST(UiKit, TxtMakesAnOutlinedLocalisedLabelThatLeansOnlyWhenBigAndBold) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    // Sizes 44 and 43 sit on either side of the limit, which is inclusive. The 60 and 90 rows show
    // that size is not enough: BoldItalic and Regular stay upright however large they are.
    const TxtCase cases[] = {{44, FontStyle::Bold, true},
                             {43, FontStyle::Bold, false},
                             {60, FontStyle::BoldItalic, false},
                             {90, FontStyle::Regular, false},
                             {104, FontStyle::Bold, true}};
    for (const TxtCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " style " + std::to_string(int(c.style)));
        engine::Label* l = UiKit::Txt(root, "T", "YARIŞ", c.size, TextAlign::MiddleLeft, UiKit::Cyan, {0, 1},
                                      {80, -86}, {1000, 90}, c.style);
        engine::Node& n = l->GetNode();
        EXPECT_EQ(l->text, "YARIŞ");
        EXPECT_EQ(l->fontSize, c.size);
        EXPECT_EQ(l->style, c.style);
        EXPECT_EQ(l->horizontalOverflow, engine::HorizontalOverflow::Overflow);
        EXPECT_EQ(l->verticalOverflow, engine::VerticalOverflow::Overflow);
        EXPECT_FALSE(l->raycastTarget);
        // The addresses are compared, so the label has to use the kit's one shared font and not
        // another font that looks the same.
        EXPECT_EQ(&l->Font(), &UiKit::DefaultFont());
        auto* o = n.GetComponent<engine::Outline>();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->effectColor, (Color{0, 0, 0, 0.7f}));
        EXPECT_EQ(o->effectDistance, Vec2(2, -2));
        EXPECT_NE(n.GetComponent<LocText>(), nullptr);
        UiStyle* style = n.GetComponent<UiStyle>();
        EXPECT_EQ(style != nullptr, c.leans);
        // Labels that do not lean are finished here; the rest of the loop needs a style that it
        // can switch off.
        if (!style) continue;
        // Leaning: the top of the glyphs sits further right than without the style.
        l->RebuildNow();
        // This has to be a copy. The label is rebuilt below with its style off, and a reference
        // would then show the upright mesh on both sides of the comparison.
        const engine::UiMesh leaning = l->Mesh();
        style->SetEnabled(false);
        l->RebuildNow();
        float shift = 0;
        // The meshes can be compared vertex by vertex because the style moves and recolours
        // vertices but adds and removes none.
        for (size_t i = 0; i < leaning.vertices.size(); ++i)
            shift = std::max(shift, leaning.vertices[i].position.x - l->Mesh().vertices[i].position.x);
        // With a lean of 0.16, a shift above this means that some vertex lies more than a tenth of
        // the font size above the middle of the text. At size 44 the limit is 0.1 * 44 * 0.16,
        // about 0.7 units.
        EXPECT_GT(shift, 0.1f * float(c.size) * 0.16f);
    }
}

// A button's width and requested font size, with the accent bar's width and the label size that
// should come out of them.
struct ButtonCase {
    float width;
    int fontSize;
    float bar;
    int label;
};

TEST(UiKit, ButtonLabelSizesAndAccentBarsFollowTheButton) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    // The bar widths fit a tenth of the button's width capped at 7: 30 gives 3, 60 gives 6, and 84
    // would give 8.4 but stays at 7. The label sizes fit 0.88 of the font size, rounded: 34 * 0.88
    // = 29.92 gives 30, and 48 * 0.88 = 42.24 gives 42.
    const ButtonCase cases[] = {
        {60, 40, 6, 35}, {70, 34, 7, 30}, {400, 48, 7, 42},
        {84, 42, 7, 37}, {30, 26, 3, 23}, {212, 38, 7, 33},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide, font " + std::to_string(c.fontSize));
        EXPECT_EQ(UiKit::ButtonLabelSize(c.fontSize), c.label);
        EXPECT_FLOAT_EQ(UiKit::BarWidth(c.width), c.bar);
        engine::Button* b = UiKit::Btn(root, "GERİ", {0, 0}, {60, 100}, {c.width, 84}, nullptr, c.fontSize);
        engine::Node& n = b->GetNode();
        EXPECT_EQ(n.Name(), "GERİ");
        // The button tints its own background image, the same one that takes the presses.
        EXPECT_EQ(b->targetGraphic.Get(), n.GetComponent<engine::Image>());
        EXPECT_TRUE(n.GetComponent<engine::Image>()->raycastTarget);
        EXPECT_FLOAT_EQ(n.GetComponent<UiSkew>()->slant, 0.22f);

        engine::UiRect* bar = engine::UiRect::Of(n.Find("Bar"));
        EXPECT_EQ(bar->sizeDelta, Vec2(c.bar, 84));
        EXPECT_EQ(bar->pivot, Vec2(0, 0.5f));
        // The pivot is on the bar's left edge, so this offset places that edge half a bar to the
        // right of its anchor: 3.5 for a bar of 7.
        EXPECT_EQ(bar->offset, Vec2(c.bar / 2, 0));
        EXPECT_EQ(n.Find("Bar")->GetComponent<engine::Image>()->color, UiKit::Accent);
        // The bar has the same slant as the button and, at 84, the same height, so their slanted
        // edges run parallel.
        EXPECT_FLOAT_EQ(n.Find("Bar")->GetComponent<UiSkew>()->slant, 0.22f);
        engine::UiRect* line = engine::UiRect::Of(n.Find("Line"));
        EXPECT_EQ(line->sizeDelta, Vec2(c.width, 2));
        EXPECT_EQ(n.Find("Line")->GetComponent<UiSkew>(), nullptr);

        auto* label = n.Find("Label")->GetComponent<engine::Label>();
        EXPECT_EQ(label->fontSize, c.label);
        EXPECT_EQ(label->alignment, TextAlign::MiddleCenter);
        EXPECT_EQ(engine::UiRect::Of(n.Find("Label"))->sizeDelta, Vec2(c.width, 84));
        // The label sizes here stop at 42, below the 44 from which Txt adds a style, so having
        // none is fine. If there is one, it must be switched off.
        if (auto* style = n.Find("Label")->GetComponent<UiStyle>())
            EXPECT_FALSE(style->Enabled()) << "never leans";
    }
}

TEST(UiKit, ButtonsPlayTheClickThenCallTheirAction) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    int clicks = 0;
    bool soundFirst = false;
    engine::Button* b = UiKit::Btn(root, "DEVAM", {0.5f, 0.5f}, {0, 0}, {300, 90}, [&] {
        ++clicks;
        // The source is looked up inside the action, because after the click it would exist
        // whichever of the two had come first.
        soundFirst = UiSound::src.Get() != nullptr;
    });
    const engine::ColorBlock& c = b->colors;
    EXPECT_EQ(c.normal, (Color{0.07f, 0.08f, 0.11f, 0.88f}));
    EXPECT_EQ(c.highlighted, (Color{0.16f, 0.17f, 0.21f, 0.96f}));
    EXPECT_EQ(c.pressed, (Color{0.30f, 0.20f, 0.12f, 1}));
    // A button can stay selected after it was pressed; with the normal colour it then looks as it
    // does at rest.
    EXPECT_EQ(c.selected, c.normal);
    EXPECT_EQ(c.disabled, (Color{0.10f, 0.10f, 0.10f, 0.45f}));
    EXPECT_FLOAT_EQ(c.fadeDuration, 0.08f);
    // One frame has to pass first so that the new button is laid out before the pointer looks for
    // it.
    s.Frame();
    // The button is anchored at the centre with no offset, so the middle of the 1920 by 1080
    // reference lies on it.
    s.Click({960, 540});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(soundFirst) << "the click sound was made before the action ran";
    // No action: the sound alone.
    engine::Button* quiet = UiKit::Btn(root, "X", {0.5f, 0.5f}, {0, 300}, {300, 90}, nullptr);
    // Clicked directly, without a pointer. There is nothing to expect afterwards: the step passes
    // when a missing action is skipped and not called.
    quiet->Click();
}

TEST(UiKit, PrimaryIsTheOrangeCallToAction) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    engine::Button* p = UiKit::Primary(root, "HIZLI YARIŞ", {1, 0}, {-60, 100}, {520, 96}, nullptr, 42);
    const engine::ColorBlock& c = p->colors;
    EXPECT_EQ(c.normal, UiKit::Accent);
    EXPECT_EQ(c.highlighted, (Color{0.93f, 0.50f, 0.14f, 1}));
    EXPECT_EQ(c.pressed, (Color{1.00f, 0.62f, 0.28f, 1}));
    EXPECT_EQ(c.selected, UiKit::Accent);
    EXPECT_EQ(c.disabled, (Color{0.10f, 0.10f, 0.10f, 0.45f}));
    EXPECT_FLOAT_EQ(c.fadeDuration, 0.08f);
    // The button's tint is multiplied with the image's own colour, so the image has to be white
    // for the accent to appear unchanged.
    EXPECT_EQ(p->GetNode().GetComponent<engine::Image>()->color, kWhite);
    EXPECT_EQ(p->GetNode().Find("Bar")->GetComponent<engine::Image>()->color, kWhite);
    // The font size goes through the same reduction as on a plain button: 42 * 0.88 = 36.96, which
    // gives 37.
    EXPECT_EQ(p->GetNode().Find("Label")->GetComponent<engine::Label>()->fontSize, 37);
}

TEST(UiKit, LogoLayersTheTitleAsDepthRimAndASandFace) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("IntroCanvas", 100)->GetNode();
    engine::UiRect* logo = UiKit::Logo(root, "Title", "KARVELO TUNDA ZORMEK", 120, TextAlign::MiddleCenter,
                                       {0.5f, 0.5f}, {0, 120}, {1800, 200});
    engine::Node& n = logo->GetNode();
    // Seven depth copies, the rim and the face. Later children are drawn over earlier ones, so the
    // order is part of the look: the deepest copy comes first and the face last.
    ASSERT_EQ(n.ChildCount(), 9u);
    const char* names[] = {"Depth7", "Depth6", "Depth5", "Depth4", "Depth3",
                           "Depth2", "Depth1", "Rim",    "Face"};
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(names[i]);
        engine::Node* layer = n.Child(i);
        EXPECT_EQ(layer->Name(), names[i]);
        auto* l = layer->GetComponent<engine::Label>();
        EXPECT_EQ(l->text, "KARVELO TUNDA ZORMEK");
        EXPECT_EQ(l->style, FontStyle::BoldItalic);
        EXPECT_FALSE(l->raycastTarget);
        std::vector<UiStyle*> styles;
        layer->GetComponentsInChildren(styles);
        // Searching the layer's whole subtree also catches a second style. Txt adds none to
        // BoldItalic text, even at this size, so the one found must be the logo's own, with a lean
        // of 0.06 instead of 0.16.
        ASSERT_EQ(styles.size(), 1u) << "its own, none from Txt";
        EXPECT_FLOAT_EQ(styles[0]->lean, 0.06f);
        auto* outline = layer->GetComponent<engine::Outline>();
        // Txt gives each label an outline, so on the other layers it is still there but switched
        // off. That is why the check asks whether it is enabled and not whether it exists.
        EXPECT_EQ(outline->Enabled(), i == 7) << "only the rim keeps an outline";
        if (i < 7) {
            // `k` runs from 1 at the back to 1/7 just behind the rim. Depth7 has red 0.30 and
            // offset (9.1, -9.1); Depth1 has red 0.62 - 0.32 / 7, about 0.574, and offset (1.3,
            // -1.3). The layers thus get darker as they step down and to the right.
            const float k = float(7 - i) / 7;
            EXPECT_NEAR(l->color.r, 0.62f + (0.30f - 0.62f) * k, 1e-5f);
            EXPECT_NEAR(l->color.b, 0.17f + (0.07f - 0.17f) * k, 1e-5f);
            EXPECT_EQ(engine::UiRect::Of(layer)->offset, Vec2(1.3f * float(7 - i), -1.3f * float(7 - i)));
        }
    }
    auto* rim = n.Child(7)->GetComponent<engine::Outline>();
    EXPECT_EQ(rim->effectColor, (Color{0.26f, 0.13f, 0.04f, 1}));
    EXPECT_EQ(rim->effectDistance, Vec2(4, -4));
    engine::Node* face = n.Child(8);
    ASSERT_NE(face->GetComponent<engine::Mask>(), nullptr);
    // The face's letters only cut out the shape and are not drawn themselves; what is seen is the
    // sand child inside them.
    EXPECT_FALSE(face->GetComponent<engine::Mask>()->showMaskGraphic);
    engine::Node* sand = face->Find("Sand");
    ASSERT_NE(sand, nullptr);
    EXPECT_EQ(sand->GetComponent<engine::RawImage>()->texture, UiKit::SandTexture());
    EXPECT_FALSE(sand->GetComponent<engine::RawImage>()->raycastTarget);
}

// --- UiStyle and UiSkew ---------------------------------------------------------------------------

engine::UiMesh Quad(float y0, float y1, engine::Rgba8 c) {
    engine::UiMesh m;
    m.AddQuad({-10, y0}, {10, y1}, {0, 0}, {1, 1}, c);
    return m;
}

TEST(UiStyle, GradesVertexColoursFromBottomToTopAndLeans) {
    Screen s;
    auto* style = s.e.CreateNode("Styled")->AddComponent<UiStyle>();
    const engine::Rgba8 c{200, 100, 50, 180};
    engine::UiMesh m = Quad(-20, 20, c);
    // The mesh is handed over directly, so the style is tested without a label, a font or a frame.
    style->ModifyMesh(m);
    // Corners: bottom-left, top-left, top-right, bottom-right.
    const engine::Rgba8 bottom{144, 72, 36, 180}, top{219, 154, 122, 180};
    // The bottom is the vertex colour times 0.72: 200 gives 144 and 50 gives 36. The top goes 35
    // percent of the way to white: 200 + 55 * 0.35 = 219.25 gives 219, and 50 + 205 * 0.35 =
    // 121.75 gives 122. Alpha stays 180.
    EXPECT_EQ(m.vertices[0].color, bottom);
    EXPECT_EQ(m.vertices[1].color, top);
    // The middle of the quad is at y 0 and its top 20 above it, so the corner moves by 20 * 0.16 =
    // 3.2, from -10 to -6.8. The bottom corner moves as far the other way, to -13.2.
    EXPECT_NEAR(m.vertices[1].position.x, -10 + 20 * 0.16f, 1e-4f);
    EXPECT_NEAR(m.vertices[0].position.x, -10 - 20 * 0.16f, 1e-4f);

    style->useColors = true;
    style->topColor = {1, 0, 0, 1};
    style->bottomColor = {0, 0, 1, 1};
    m = Quad(-20, 20, c);
    style->ModifyMesh(m);
    // With its own colours the style replaces the vertex colour and does not multiply it: nothing
    // of 200, 100, 50 is left.
    EXPECT_EQ(m.vertices[0].color, (engine::Rgba8{0, 0, 255, 180})) << "alpha stays the vertex's";
    EXPECT_EQ(m.vertices[2].color, (engine::Rgba8{255, 0, 0, 180}));

    // Every vertex on one line: the bottom colour, no shift.
    style->useColors = false;
    // A mesh without height has no bottom-to-top range to divide by, so this case needs a defined
    // result. The line lies at y 5 and not 0 so that a lean measured from the origin would show up
    // as a shift.
    m = Quad(5, 5, c);
    style->ModifyMesh(m);
    for (const engine::UiVertex& v : m.vertices) {
        EXPECT_EQ(v.color, bottom);
        EXPECT_EQ(std::abs(v.position.x), 10.0f);
    }
    // Switched off, or nothing to work on: nothing happens.
    style->SetEnabled(false);
    m = Quad(-20, 20, c);
    style->ModifyMesh(m);
    // ModifyMesh itself has to respect the switch, since it is called here directly and nothing
    // else would skip it.
    EXPECT_EQ(m.vertices[1].color, c);
    engine::UiMesh empty;
    style->SetEnabled(true);
    style->ModifyMesh(empty);
    EXPECT_TRUE(empty.vertices.empty());
}

TEST(UiStyle, SkewShearsAboutTheMiddleSoTheCentreStays) {
    Screen s;
    auto* skew = s.e.CreateNode("Skewed")->AddComponent<UiSkew>();
    skew->slant = 0.22f;
    // The quad stands on y 0, so its middle is at 48. A shear about the origin would leave the
    // bottom edge in place and move the top by 21.12; about the middle, each edge moves by 48 *
    // 0.22 = 10.56.
    engine::UiMesh m = Quad(0, 96, {255, 255, 255, 255});
    skew->ModifyMesh(m);
    EXPECT_NEAR(m.vertices[1].position.x, -10 + 48 * 0.22f, 1e-4f) << "top edge right";
    EXPECT_NEAR(m.vertices[0].position.x, -10 - 48 * 0.22f, 1e-4f) << "bottom edge left";
    float cx = 0;
    for (const engine::UiVertex& v : m.vertices) cx += v.position.x / 4;
    EXPECT_NEAR(cx, 0, 1e-4f);
    EXPECT_EQ(m.vertices[0].color, (engine::Rgba8{255, 255, 255, 255}));
}

// --- FitWords -------------------------------------------------------------------------------------

struct FitScene {
    // Declared first, so the fixture exists before the label is made and goes last. The two
    // pointers below do not own anything; the node keeps its components.
    Screen s;
    engine::Label* label = nullptr;
    FitWords* fit = nullptr;
    explicit FitScene(float width) {
        engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
        label =
            UiKit::Txt(root, "Name", "", 42, TextAlign::UpperLeft, kWhite, {0, 1}, {30, -412}, {width, 110});
        // Txt lets text run over its box. With wrapping, lines break between words, so the longest
        // word is what decides whether the text fits the width.
        label->horizontalOverflow = engine::HorizontalOverflow::Wrap;
        fit = label->GetNode().AddComponent<FitWords>();
        s.Frame();
    }
    // Sets the text, lets one frame pass so that FitWords can react, and returns the font size it
    // settled on.
    int FitOf(const std::string& text) {
        label->text = text;
        s.Frame();
        return label->fontSize;
    }
};

TEST(FitWords, TakesTheLargestSizeWhoseLongestWordFitsStepping2) {
    FitScene t(280);
    const int size = t.FitOf("BOZKIR BUGGY'Sİ");
    EXPECT_EQ((42 - size) % 2, 0);
    EXPECT_LE(t.label->Measure("BUGGY'Sİ", float(size)).x, 280);
    // The next size up must be too wide, or the search stopped too early. If 38 came out, for
    // example, the word has to overflow at 40. At 42 there is no larger size to try.
    if (size < 42) EXPECT_GT(t.label->Measure("BUGGY'Sİ", float(size + 2)).x, 280);
    // Short words keep the largest size.
    EXPECT_EQ(t.FitOf("ÇÖL JİPİ"), 42);
}

TEST(FitWords, EndsAtTheMinimumWhenNothingFitsAndTakesAWholeTextWithoutSpacesAsOneWord) {
    FitScene t(60);
    // From 42 down in steps of 2 the last size tried is 22. When that is still too wide the result
    // is 20, whether the word fits at 20 or not.
    EXPECT_EQ(t.FitOf("SÜSPANSİYON AYARI"), 20) << "not even 22 fits";
    FitScene u(280);
    const int joined = u.FitOf("KUMFIRTINASIVOLKANİK");
    // Joined, the text is one word of 20 characters; with spaces the longest word is FIRTINASI
    // with 9, so it can be set larger.
    EXPECT_LT(joined, u.FitOf("KUM FIRTINASI VOLKANİK")) << "no spaces: the whole text is the word";
}

TEST(FitWords, CountsCharactersNotBytesAndCostsNothingForAnUnchangedText) {
    FitScene t(150);
    // ŞŞŞ has more bytes, WWWWW more characters: the five W decide.
    const int size = t.FitOf("ŞŞŞ WWWWW");
    int want = 42;
    while (want > 20 && t.label->Measure("WWWWW", float(want)).x > 150) want -= 2;
    EXPECT_EQ(size, want);
    // The same text again is not fitted again.
    t.label->fontSize = 99;
    // The odd size 99 serves as a marker: any new fitting during these three frames would
    // overwrite it.
    t.s.Frame(3);
    EXPECT_EQ(t.label->fontSize, 99);
    // The last fitted text is remembered here, which is how an unchanged text is recognised.
    EXPECT_EQ(t.fit->seen, "ŞŞŞ WWWWW");
}

// --- LocText ---------------------------------------------------------------------------------------

TEST(UiLocText, ShowsTheTurkishTextAsWrittenUntilATranslationIsInstalled) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    engine::Label* l = UiKit::Txt(root, "T", "YARIŞ BİTTİ", 40, TextAlign::MiddleCenter, kWhite, {0.5f, 0.5f},
                                  {0, 0}, {600, 80});
    auto* loc = l->GetNode().GetComponent<LocText>();
    // With no translation installed, the frames must leave the text alone, while LocText already
    // notes it as the source.
    s.Frame(2);
    EXPECT_EQ(l->text, "YARIŞ BİTTİ");
    EXPECT_EQ(loc->source, "YARIŞ BİTTİ");

    int calls = 0;
    // The lookup is static, shared by all labels, and this one refers to the local `calls`. It
    // therefore has to be removed again before the test ends.
    LocText::Translate = [&calls](const std::string& tr) {
        ++calls;
        return tr == "YARIŞ BİTTİ" ? std::string("RACE OVER") : tr;
    };
    ++LocText::Version;  // a language change
    s.Frame();
    EXPECT_EQ(l->text, "RACE OVER");
    // The source stays Turkish after the label has changed; without it there would be nothing to
    // translate from at the next language change.
    EXPECT_EQ(loc->source, "YARIŞ BİTTİ");
    // Code keeps writing Turkish into the label, and it keeps showing the translation.
    l->text = "YARIŞ BİTTİ";
    s.Frame();
    const int after = calls;
    for (int i = 0; i < 5; ++i) {
        l->text = "YARIŞ BİTTİ";
        s.Frame();
    }
    EXPECT_EQ(l->text, "RACE OVER");
    // The count starts after a first rewrite has been handled, so the five rewrites in the loop
    // account for all of the calls.
    EXPECT_EQ(calls - after, 5) << "each rewrite asks the lookup once (the lookup keeps a cache)";
    const int steady = calls;
    s.Frame(5);
    // The label now holds the translated text. LocText has to know it as its own output, or it
    // would take "RACE OVER" for a new source and look it up.
    EXPECT_EQ(calls, steady) << "nothing to do on steady frames";
    LocText::Translate = nullptr;
    ++LocText::Version;
    s.Frame();
    // The label read "RACE OVER" until now, so the Turkish text can only have come back from the
    // stored source.
    EXPECT_EQ(l->text, "YARIŞ BİTTİ");
}

}  // namespace
