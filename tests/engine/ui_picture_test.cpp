// The UI drawn offscreen over a camera: stencil masks (with and without their own graphic, nested, and
// leaving later siblings alone), group alpha, a turned image, a canvas drawn into a render texture and
// shown on a screen canvas, screen canvases layered by sort order (on the screen and moved together into
// one texture), and text in its nine alignments with wrapping, truncation and best fit.
// KARVELO_TEST_PICTURES=DIR keeps the frames.
#include <gtest/gtest.h>

#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

using engine::Color;
using engine::Image;
using engine::TextAlign;
using engine::Vec2;
using ui_test::ExpectColor;
using ui_test::GlScreen;

constexpr Color kBack{0.1f, 0.12f, 0.16f, 1};
constexpr Color kWhite() {
    return {1, 1, 1, 1};
}
constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 1, 0, 1};

// 960 x 540 pixels show the 1920 x 1080 canvas: a canvas point (origin centre, y up) to a pixel.
Color At(const GlScreen& s, Vec2 p) {
    return s.At(int(p.x / 2 + 480), int(p.y / 2 + 270));
}

TEST(UiPicture, MasksClipChildrenWithStencilAndLeaveTheRestAlone) {
    GlScreen s(960, 540, kBack);
    ASSERT_TRUE(s.Ok()) << "no offscreen GL here";
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();

    // Left: a hidden rectangular mask over a red child twice its size.
    Image* hidden = UiKit::Img(root, "Hidden", {0.5f, 0.5f}, {-600, 0}, {200, 200}, kWhite());
    hidden->GetNode().AddComponent<engine::Mask>()->showMaskGraphic = false;
    UiKit::Img(&hidden->GetNode(), "Red", {0.5f, 0.5f}, {0, 0}, {400, 400}, kRed);
    // Middle: a rounded mask drawn in blue, a green child over its corners.
    Image* rounded =
        UiKit::Img(root, "Rounded", {0.5f, 0.5f}, {-100, 0}, {300, 300}, kBlue, UiKit::Rounded());
    rounded->type = engine::ImageType::Sliced;
    rounded->GetNode().AddComponent<engine::Mask>();
    UiKit::Img(&rounded->GetNode(), "Green", {0.5f, 0.5f}, {100, 0}, {300, 300}, kGreen);
    // Right: nested masks: only where both rectangles overlap.
    Image* outer = UiKit::Img(root, "Outer", {0.5f, 0.5f}, {450, 0}, {300, 300}, kWhite());
    outer->GetNode().AddComponent<engine::Mask>()->showMaskGraphic = false;
    Image* inner = UiKit::Img(&outer->GetNode(), "Inner", {0.5f, 0.5f}, {150, 150}, {300, 300}, kWhite());
    inner->GetNode().AddComponent<engine::Mask>()->showMaskGraphic = false;
    UiKit::Img(&inner->GetNode(), "Yellow", {0.5f, 0.5f}, {0, 0}, {1000, 1000}, kYellow);
    // A later sibling is not clipped by any of them.
    UiKit::Img(root, "After", {0.5f, 0.5f}, {-600, 350}, {100, 100}, kGreen);
    s.Draw(2);
    s.Keep("ui_masks");

    ExpectColor(At(s, {-600, 0}), kRed);
    ExpectColor(At(s, {-600, 150}), kBack, 0.04f, "the red beyond the hidden mask is clipped");
    ExpectColor(At(s, {-710, 0}), kBack);
    ExpectColor(At(s, {-600, 350}), kGreen, 0.04f, "a later sibling draws outside");
    ExpectColor(At(s, {-200, 0}), kBlue, 0.04f, "the mask's own graphic shows left of its child");
    ExpectColor(At(s, {0, 0}), kGreen);
    ExpectColor(At(s, {45, 145}), kBack, 0.04f, "the rounded corner clips the child too");
    ExpectColor(At(s, {550, 100}), kYellow, 0.04f, "inside both");
    ExpectColor(At(s, {350, 100}), kBack, 0.04f, "inside the outer only");
    ExpectColor(At(s, {550, 200}), kBack, 0.04f, "inside the inner only");
}

// The same shader on OpenGL ES 3.0, as on a phone (Mesa's ES compiler is strict): a mask and a label.
TEST(UiPicture, DrawsOnOpenGlEsToo) {
    GlScreen s(480, 270, kBack, true);
    ASSERT_TRUE(s.Ok());
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    Image* view = UiKit::Img(root, "View", {0.5f, 0.5f}, {0, 0}, {400, 400}, kWhite());
    view->GetNode().AddComponent<engine::Mask>()->showMaskGraphic = false;
    UiKit::Img(&view->GetNode(), "Red", {0.5f, 0.5f}, {0, 0}, {800, 200}, kRed);
    UiKit::Txt(root, "Text", "KARVELO", 80, TextAlign::MiddleCenter, kWhite(), {0.5f, 0.5f}, {0, 300},
               {800, 120});
    s.Draw(2);
    s.Keep("ui_gles");
    ExpectColor(s.At(240, 135), kRed);
    ExpectColor(s.At(240 + 150, 135), kBack, 0.04f, "clipped");
    int lit = 0;
    for (int x = 140; x < 340; ++x) lit += s.At(x, 135 + 75).r > 0.8f;
    EXPECT_GT(lit, 10) << "the label drew";
}

TEST(UiPicture, GroupAlphaTurnedImagesAndTextureCanvases) {
    GlScreen s(960, 540, kBack);
    ASSERT_TRUE(s.Ok());
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    // A half-faded group of two images.
    engine::Node* group = &UiKit::Rect(root, "Group", {0.5f, 0.5f}, {-600, 0}, {300, 300})->GetNode();
    group->AddComponent<engine::GroupAlpha>()->alpha = 0.5f;
    UiKit::Img(group, "Red", {0.5f, 0.5f}, {0, 50}, {200, 100}, kRed);
    UiKit::Img(group, "Blue", {0.5f, 0.5f}, {0, -50}, {200, 100}, kBlue);
    // A thin bar turned a quarter: it stands upright.
    Image* bar = UiKit::Img(root, "Bar", {0.5f, 0.5f}, {-200, 0}, {400, 40}, kYellow);
    engine::UiRect::Of(&bar->GetNode())->SetRotation(90);
    // A picture canvas drawn into a texture (a green square on red), shown by a raw image.
    auto target = std::make_shared<engine::RenderTexture>(256, 128, false);
    engine::Node* pic = engine::Engine::Current().CreateNode("PictureCanvas");
    pic->AddComponent<engine::UiRect>();
    auto* pc = pic->AddComponent<engine::Canvas>();
    pc->mode = engine::CanvasMode::Texture;
    pc->targetTexture = target;
    pc->clearTarget = true;
    pc->clearColor = kRed;
    UiKit::Img(pic, "Square", {0, 0}, {0, 0}, {128, 128}, kGreen);
    auto* shown = UiKit::Rect(root, "Shown", {0.5f, 0.5f}, {400, 0}, {512, 256})
                      ->GetNode()
                      .AddComponent<engine::RawImage>();
    shown->texture = target;
    // Sort order: the later canvas has the lower order and draws underneath.
    engine::Node* under = &UiKit::NewCanvas("Under", 10)->GetNode();
    UiKit::Img(under, "Cover", {0.5f, 0.5f}, {400, -200}, {300, 100}, kBlue);
    UiKit::Img(root, "OverCover", {0.5f, 0.5f}, {400, -200}, {100, 100}, kYellow);
    s.Draw(2);
    s.Keep("ui_group_turn_texture");

    const Color half{(1 + kBack.r) / 2, kBack.g / 2, kBack.b / 2, 1};
    ExpectColor(At(s, {-600, 50}), half);
    ExpectColor(At(s, {-200, 150}), kYellow, 0.04f, "the turned bar reaches up");
    ExpectColor(At(s, {-350, 0}), kBack, 0.04f, "and no longer sideways");
    ExpectColor(At(s, {400 - 200, 0}), kGreen, 0.04f, "the texture's left half");
    ExpectColor(At(s, {400 + 150, 0}), kRed, 0.04f, "its right half");
    ExpectColor(At(s, {400, -200}), kYellow);
    ExpectColor(At(s, {400 + 120, -200}), kBlue);
}

TEST(UiPicture, CanvasesDrawnIntoTheCamerasTextureLayerBySortOrder) {
    // As a picture job takes one: the camera and two screen canvases all drawn into one texture, the
    // canvas made first having the higher order.
    GlScreen s(320, 180, kBack);
    ASSERT_TRUE(s.Ok());
    auto target = std::make_shared<engine::RenderTexture>(400, 200, true);
    s.e.Find("Cam")->GetComponent<engine::Camera>()->targetTexture = target;
    engine::Canvas* over = UiKit::NewCanvas("Over", 30);
    engine::Canvas* under = UiKit::NewCanvas("Under", 10);
    UiKit::Img(&over->GetNode(), "Small", {0.5f, 0.5f}, {0, 0}, {200, 200}, kYellow);
    UiKit::Img(&under->GetNode(), "Wide", {0.5f, 0.5f}, {0, 0}, {1200, 400}, kBlue);
    for (engine::Canvas* c : {over, under}) {
        c->mode = engine::CanvasMode::Texture;
        c->targetTexture = target;
    }
    s.Draw(2);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(s.e.Get<engine::RenderSystem>().ReadPixels(target.get(), px, false, &w, &h));
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 200);
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    };
    // The texture is 2:1, so its canvas is 2160 units wide and 1080 high: 5.4 units a pixel.
    ExpectColor(at(200, 100), kYellow, 0.04f, "the higher order on top");
    ExpectColor(at(200 + 60, 100), kBlue, 0.04f, "the lower one beneath it");
    ExpectColor(at(5, 100), kBack, 0.04f, "the camera's picture around them");
}

TEST(UiPicture, TextAlignmentsWrappingTruncationAndBestFit) {
    GlScreen s(1280, 720, kBack);
    ASSERT_TRUE(s.Ok());
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    const char* names[9] = {"UL", "UC", "UR", "ML", "MC", "MR", "LL", "LC", "LR"};
    for (int a = 0; a < 9; ++a) {
        const Vec2 pos{-700.0f + 250 * float(a % 3), 300.0f - 160 * float(a / 3)};
        Image* box = UiKit::Img(root, "Box", {0.5f, 0.5f}, pos, {230, 140}, {1, 1, 1, 0.1f});
        UiKit::Txt(&box->GetNode(), names[a], std::string("HIZ ") + names[a], 30, TextAlign(a), kWhite(),
                   {0.5f, 0.5f}, {0, 0}, {230, 140});
    }
    const char* long_ =
        "Yarışı bitirirsen ya da yarıştan çıkarsan bu yarışı kaybedersin ve bu yarıştaki "
        "puanların iptal olur.";
    struct Block {
        const char* name;
        engine::HorizontalOverflow h;
        engine::VerticalOverflow v;
        bool fit;
        float y;
    };
    const Block blocks[] = {
        {"Wrap", engine::HorizontalOverflow::Wrap, engine::VerticalOverflow::Overflow, false, 300},
        {"Truncate", engine::HorizontalOverflow::Wrap, engine::VerticalOverflow::Truncate, false, 60},
        {"BestFit", engine::HorizontalOverflow::Wrap, engine::VerticalOverflow::Truncate, true, -200},
    };
    for (const Block& b : blocks) {
        Image* box = UiKit::Img(root, b.name, {0.5f, 0.5f}, {450, b.y}, {700, 90}, {1, 1, 1, 0.1f});
        engine::Label* l = UiKit::Txt(&box->GetNode(), "Text", long_, 32, TextAlign::UpperLeft, kWhite(),
                                      {0.5f, 0.5f}, {0, 0}, {700, 90}, engine::FontStyle::Regular);
        l->horizontalOverflow = b.h;
        l->verticalOverflow = b.v;
        l->bestFit = b.fit;
        l->minSize = 12;
        l->maxSize = 60;
    }
    s.Draw(2);
    s.Keep("ui_text_layout");
    // The wrapped block spills below its box; the truncated one does not.
    const float k = 720.0f / 1080;
    auto row = [&](float y) {
        int lit = 0;
        for (int x = int((1050 + 110) * k); x < int((1050 + 780) * k); ++x) {
            Color c = s.At(x, int(360 + y * k));
            lit += c.r > 0.6f;
        }
        return lit;
    };
    // Rows of pixels 30 units below each box, and in the lower part of the last one.
    int spill = 0, inside = 0, fitted = 0;
    for (int dy = 0; dy < 20; ++dy) {
        spill += row(300 - 45 - 25 - float(dy));
        inside += row(60 - 45 - 25 - float(dy));
        fitted += row(-200 - 5 - float(dy));
    }
    EXPECT_GT(spill, 0) << "wrapped text runs on below its box";
    EXPECT_EQ(inside, 0) << "truncated text stays inside";
    EXPECT_GT(fitted, 0) << "best fit brings the whole text into its box";
}

}  // namespace
