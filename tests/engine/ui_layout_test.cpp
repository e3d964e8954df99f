// UI layout: the canvas scaled from 1920 x 1080 by screen height on 16:9, 19.5:9 and 4:3 screens,
// anchors, pivots, offsets, sizes and stretching, rotation and scale about the pivot, the grid, the
// geometry of images (stretched, nine-sliced, filled) and labels (alignment, wrapping, truncation,
// best fit, line spacing, outline), and that a steady UI rebuilds and allocates nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/alloc_count.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

using engine::Rect2;
using engine::TextAlign;
using engine::UiRect;
using engine::Vec2;
using ui_test::Screen;

// The tolerance applies to each axis on its own, not to the distance between the points, and a
// miss in x still lets y be checked. The default of 0.01 absorbs float rounding; checks that pass
// through the screen scale or a rotation hand in a looser one.
void ExpectVec(Vec2 got, Vec2 want, float tol = 0.01f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// --- The canvas on different screens ---------------------------------------------------------

struct ScreenCase {
    // Shown through SCOPED_TRACE, so a failure inside the loop says which screen it came from.
    const char* name;
    int w, h;
    float canvasWidth;  // always 1080 high
};

// The expected width is 1080 * w / h. For 2532 x 1170 that is 2337.23 units, and for 1024 x 768 it
// is 1440, narrower than the 1920 of the reference.
TEST(UiLayout, CanvasIs1080UnitsHighAndAsWideAsTheScreenAllows) {
    const ScreenCase cases[] = {
        {"16:9 1920x1080", 1920, 1080, 1920},   {"16:9 1280x720", 1280, 720, 1920},
        {"19.5:9 2340x1080", 2340, 1080, 2340}, {"19.5:9 2532x1170", 2532, 1170, 2337.23f},
        {"4:3 1024x768", 1024, 768, 1440},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, before any node is made, so each case lays out on a screen of
        // its own size.
        Screen s(c.w, c.h);
        engine::Canvas* canvas = UiKit::NewCanvas("Canvas", 20);
        engine::Node* root = &canvas->GetNode();
        // A top-left button, a top-right line and a centred box, as the menus place them.
        UiRect* tl = UiKit::Rect(root, "TopLeft", {0, 1}, {80, -52}, {96, 96});
        // Rect takes the anchor, the offset and the size. The checks below rely on the pivot being
        // the same point as the anchor: here the offset moves the rectangle's top-right corner,
        // and for TopLeft its top-left one.
        UiRect* tr = UiKit::Rect(root, "TopRight", {1, 1}, {-60, -72}, {900, 56});
        UiRect* cc = UiKit::Rect(root, "Centre", {0.5f, 0.5f}, {0, 30}, {1400, 120});
        UiRect* fill = UiKit::Fill(root, "Fill");
        // One frame runs the scaler and the layout; sizes and screen positions are read after it.
        s.Frame();

        ExpectVec(canvas->Size(), {c.canvasWidth, 1080}, 0.05f);
        const float k = float(c.h) / 1080;  // screen pixels per canvas unit
        EXPECT_NEAR(canvas->ScaleFactor(), k, 1e-4f);
        // Corners on the screen (pixels, origin bottom-left).
        ExpectVec(tl->LocalToScreen(tl->GetRect().min), {80 * k, float(c.h) - (52 + 96) * k}, 0.05f);
        // At 1280 x 720, k is 2/3, so the corner lands at 1280 - 40 = 1240 and 720 - 48 = 672.
        // Offsets shrink with the screen just as sizes do.
        ExpectVec(tr->LocalToScreen(tr->GetRect().max), {float(c.w) - 60 * k, float(c.h) - 72 * k}, 0.05f);
        ExpectVec(cc->LocalToScreen(cc->GetRect().Center()), {c.w / 2.0f, c.h / 2.0f + 30 * k}, 0.05f);
        ExpectVec(fill->LocalToScreen(fill->GetRect().min), {0, 0}, 0.05f);
        ExpectVec(fill->LocalToScreen(fill->GetRect().max), {float(c.w), float(c.h)}, 0.05f);
    }
}

// ScaleFor is handed the screen size directly, so no canvas, layout or frame is needed here.
TEST(UiLayout, ScalerCanFollowTheWidthOrBothInLogSpace) {
    engine::Engine e;
    auto* scaler = e.CreateNode("S")->AddComponent<engine::CanvasScaler>();
    scaler->matchWidthOrHeight = 0;
    // Against the 1920 x 1080 reference the width ratio is 960 / 1920 = 0.5 and the height ratio
    // is 1. A match of 0 takes the first, a match of 1 the second.
    EXPECT_NEAR(scaler->ScaleFor({960, 1080}), 0.5f, 1e-5f);
    scaler->matchWidthOrHeight = 1;
    EXPECT_NEAR(scaler->ScaleFor({960, 1080}), 1.0f, 1e-5f);
    scaler->matchWidthOrHeight = 0.5f;  // halfway between x0.5 and x1 in ratio
    // The mix is made on the logarithms: halfway between log 0.5 and log 1 gives sqrt(0.5), about
    // 0.707. A plain average of the ratios would give 0.75 and fail.
    EXPECT_NEAR(scaler->ScaleFor({960, 1080}), std::sqrt(0.5f), 1e-5f);
    scaler->scaleWithScreen = false;
    EXPECT_EQ(scaler->ScaleFor({960, 1080}), 1.0f);
    scaler->scaleWithScreen = true;
    // The match is still 0.5 here, so the zero width would enter the ratio as a divisor; the
    // scaler has to fall back to 1 instead.
    scaler->referenceResolution = {0, 1080};
    EXPECT_EQ(scaler->ScaleFor({960, 1080}), 1.0f) << "a bad reference draws unscaled, logged";
}

// --- Anchors, pivot, offset, size ---------------------------------------------------------------

struct RectCase {
    const char* name;
    // Anchors are fractions of the parent and the pivot is a fraction of the rectangle itself,
    // while offset and sizeDelta are in canvas units. sizeDelta is added to the span between the
    // anchors, so a negative one leaves margins.
    Vec2 anchorMin, anchorMax, pivot, offset, sizeDelta;
    Rect2 inParent;  // parent is 400 x 200 centred on its pivot: x -200..200, y -100..100
};

// The size is the anchor span plus sizeDelta. The pivot sits at its own fraction between the
// anchors, moved by the offset. For "stretched across the top" the size is 400 - 120 = 280 by 30
// and the pivot is at (0, 100 - 10), so x runs from -140 to 140 and y from 60 to 90.
TEST(UiLayout, AnchorsPivotOffsetAndSizePlaceTheRectangleInItsParent) {
    const RectCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {{-50, -25}, {50, 25}}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, {{-190, 30}, {-90, 80}}},
        {"bottom-right corner", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {60, 40}, {{135, -95}, {195, -55}}},
        {"pivot apart from anchor",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {0, 0},
         {100, 50},
         {{0, 0}, {100, 50}}},
        {"stretched, no margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {{-200, -100}, {200, 100}}},
        {"stretched, margins 20", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}, {{-180, -80}, {180, 80}}},
        {"stretched across the top",
         {0, 1},
         {1, 1},
         {0.5f, 1},
         {0, -10},
         {-120, 30},
         {{-140, 60}, {140, 90}}},
        {"left half", {0, 0}, {0.5f, 1}, {0, 0.5f}, {0, 0}, {0, 0}, {{-200, -100}, {0, 100}}},
    };
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    UiRect* parent = UiKit::Rect(root, "Parent", {0.5f, 0.5f}, {0, 0}, {400, 200});
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made with neutral values first, then every layout field is overwritten from the case, so
        // nothing the helper chose takes part in the result.
        UiRect* r = UiKit::Rect(&parent->GetNode(), c.name, {0.5f, 0.5f}, {0, 0}, {0, 0});
        r->anchorMin = c.anchorMin;
        r->anchorMax = c.anchorMax;
        r->pivot = c.pivot;
        r->offset = c.offset;
        r->sizeDelta = c.sizeDelta;
        // Read before the frame below, so the rectangle must follow from the fields themselves and
        // not from an earlier layout pass.
        const Rect2 got = r->RectInParent();
        ExpectVec(got.min, c.inParent.min);
        ExpectVec(got.max, c.inParent.max);
        // The layout puts the node's pivot where the fields say.
        s.Frame();
        // Half is subtracted because the parent's pivot is its middle. For the top-left case, (0,
        // 1) - 0.5 gives (-0.5, 0.5), times 400 x 200 is (-200, 100), and the offset brings it to
        // (-190, 80).
        ExpectVec(
            Vec2(r->GetNode().LocalPosition()),
            c.offset + (c.anchorMin + (c.anchorMax - c.anchorMin) * c.pivot - Vec2(0.5f)) * Vec2(400, 200));
    }
}

TEST(UiLayout, OffsetsSetTheEdgesFromTheAnchors) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    UiRect* r = UiKit::Rect(root, "Margins", {0.5f, 0.5f}, {0, 0}, {0, 0});
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    // The first pair is measured from the lower-left anchor and the second from the upper-right
    // one, so positive values in the first and negative ones in the second both point inwards.
    r->SetOffsets({60, 100}, {-60, -20});
    ExpectVec(r->OffsetMin(), {60, 100});
    ExpectVec(r->OffsetMax(), {-60, -20});
    const Rect2 got = r->RectInParent();
    // The parent is the canvas itself, 1920 x 1080 about its centre, which needs the fixture's
    // default screen to be 16:9. The result runs from (-900, -440) to (900, 520).
    ExpectVec(got.min, {-960 + 60, -540 + 100});
    ExpectVec(got.max, {960 - 60, 540 - 20});
}

TEST(UiLayout, RotationAndScaleTurnAboutThePivot) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    UiRect* r = UiKit::Rect(root, "Turned", {0.5f, 0.5f}, {100, 0}, {200, 100});
    // Moving the pivot does not touch the offset, so (100, 0) now places the left middle of the
    // rectangle instead of its centre, and own-space x runs from 0 to 200.
    r->pivot = {0, 0.5f};  // turns about its left middle
    r->SetRotation(90);
    s.Frame();
    // (200, 0) of its own space: 200 along its x, now pointing up.
    ExpectVec(r->ToCanvas() * Vec2(200, 0), {100, 200}, 0.02f);
    // A quarter turn anticlockwise takes (0, 50) to (-50, 0); adding the pivot's place at (100, 0)
    // gives (50, 0).
    ExpectVec(r->ToCanvas() * Vec2(0, 50), {50, 0}, 0.02f);
    r->SetRotation(0);
    r->SetScale(2);
    s.Frame();
    // Scaling happens before the move to the pivot's place: (200, 50) * 2 + (100, 0) = (500, 100).
    // The offset itself is not doubled.
    ExpectVec(r->ToCanvas() * Vec2(200, 50), {500, 100}, 0.02f);
    // Screen round trip: back to its own space.
    Vec2 local;
    // The scale of 2 is still set, so the way back has to undo it as well as the canvas scale. The
    // assert stops the test before local is read if the conversion fails.
    ASSERT_TRUE(r->ScreenToLocal(r->LocalToScreen({37, -12}), local));
    ExpectVec(local, {37, -12}, 0.02f);
}

TEST(UiLayout, GridPlacesActiveChildrenRowByRowCentredAtTheTop) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    // In its own space the grid spans x -574..574 and y -251..251, which is where the 574 and 251
    // in the checks come from.
    UiRect* grid = UiKit::Rect(root, "Grid", {0.5f, 0.5f}, {0, -70}, {1148, 502});
    auto* g = grid->GetNode().AddComponent<engine::GridLayout>();
    g->cellSize = {360, 240};
    g->spacing = {22, 22};
    g->columns = 3;
    g->childAlignment = TextAlign::UpperCenter;
    UiRect* tiles[7];
    for (int i = 0; i < 7; ++i)
        tiles[i] = UiKit::Rect(&grid->GetNode(), "Tile", {0.5f, 0.5f}, {0, 0}, {10, 10});
    // Tile 3 therefore moves up into the third cell of the first row, and the entry for tile 2 in
    // the table below is a filler that the loop skips.
    tiles[2]->GetNode().SetActive(false);  // an inactive child takes no cell
    s.Frame();
    // Six tiles: 3 + 3, block 1124 wide, so 12 from each side; rows 262 apart.
    const Vec2 corners[] = {{12, 0}, {394, 0}, {0, 0}, {776, 0}, {12, 262}, {394, 262}, {776, 262}};
    for (int i = 0; i < 7; ++i) {
        if (i == 2) continue;
        SCOPED_TRACE(i);
        const Rect2 r = tiles[i]->RectInParent();
        // The corners are measured right and down from the grid's top-left, while y grows upwards,
        // so the cell height comes off to reach the lower edge. Tile 4 gets 251 - 262 - 240 =
        // -251, exactly the grid's bottom.
        ExpectVec(r.min, {-574 + corners[i].x, 251 - corners[i].y - 240});
        // The tiles were made 10 x 10, so this shows that the grid sets the size of its children
        // too.
        ExpectVec(r.Size(), {360, 240});
    }
    // Without a column count it takes what fits.
    g->columns = 0;
    // Three cells need 3 * 360 + 2 * 22 = 1124 units and fit in 1148; a fourth would need 1506.
    EXPECT_EQ(g->ColumnsFor(6, {1148, 502}), 3);
    // Two cells need 742 units, more than 700, so one column is left.
    EXPECT_EQ(g->ColumnsFor(6, {700, 502}), 1);
    // There is room for 13 columns here, but the count is held to the number of children.
    EXPECT_EQ(g->ColumnsFor(2, {5000, 502}), 2);
}

// --- Image geometry -------------------------------------------------------------------------------

std::vector<float> Distinct(const engine::UiMesh& m, bool xs, bool uv) {
    // Collects one coordinate of all vertices: uv chooses texture coordinates over positions, xs
    // chooses x over y. Quads repeat the values on the edges they share, so near-equal ones are
    // merged, and sorting makes the result independent of the order the quads were written in.
    std::vector<float> out;
    for (const engine::UiVertex& v : m.vertices) {
        float f = uv ? (xs ? v.uv.x : v.uv.y) : (xs ? v.position.x : v.position.y);
        bool seen = false;
        for (float o : out) seen = seen || std::abs(o - f) < 1e-4f;
        if (!seen) out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct SliceCase {
    const char* name;
    Vec2 size;
    float pixelsPerUnit;
    bool fillCenter;
    // Nine pieces when all are drawn, eight without the centre, and four when the middle row and
    // column have shrunk to nothing.
    size_t quads;
    std::vector<float> xs, ys;  // distinct vertex x and y, the image centred at its pivot
};

// A border of 22 pixels is 22 * 100 / pixelsPerUnit units wide: 22 at 100, 11 at 200. In the 30 x
// 20 image two borders of 22 do not fit, so they shrink to 15 each across and 10 each down and
// meet in the middle.
TEST(UiLayout, NineSliceKeepsBordersWholeAndShrinksThemWhenTheRectIsSmall) {
    const SliceCase cases[] = {
        {"roomy", {200, 100}, 100, true, 9, {-100, -78, 78, 100}, {-50, -28, 28, 50}},
        {"hollow", {200, 100}, 100, false, 8, {-100, -78, 78, 100}, {-50, -28, 28, 50}},
        {"sharper sprite: half the border",
         {200, 100},
         200,
         true,
         9,
         {-100, -89, 89, 100},
         {-50, -39, 39, 50}},
        {"narrower than two borders", {30, 20}, 100, true, 4, {-15, 0, 15}, {-10, 0, 10}},
    };
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because pixelsPerUnit is changed on the next line and the sprite that Rounded
        // returns should keep its own value.
        auto sprite = std::make_shared<engine::Sprite>(*UiKit::Rounded());
        sprite->pixelsPerUnit = c.pixelsPerUnit;
        engine::Image* img = UiKit::Img(root, c.name, {0.5f, 0.5f}, {0, 0}, c.size, {1, 1, 1, 1}, sprite);
        img->type = engine::ImageType::Sliced;
        img->fillCenter = c.fillCenter;
        img->RebuildNow();
        const engine::UiMesh& m = img->Mesh();
        // Each quad brings its own four vertices and two triangles; neighbours do not share
        // vertices even where they touch.
        EXPECT_EQ(m.vertices.size(), c.quads * 4);
        EXPECT_EQ(m.indices.size(), c.quads * 6);
        EXPECT_EQ(Distinct(m, true, false), c.xs);
        EXPECT_EQ(Distinct(m, false, false), c.ys);
        if (c.quads == 9) {  // the texture is cut at its 22-pixel borders
            // The sprite is 64 pixels across, so the far cut is at 64 - 22 = 42.
            const std::vector<float> uvs{0, 22 / 64.0f, 42 / 64.0f, 1};
            const std::vector<float> gotU = Distinct(m, true, true), gotV = Distinct(m, false, true);
            ASSERT_EQ(gotU.size(), 4u);
            for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(gotU[i], uvs[i], 1e-5f);
            for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(gotV[i], uvs[i], 1e-5f);
        }
    }
}

TEST(UiLayout, SimpleAndFilledImagesAreOneQuad) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    engine::Image* img =
        UiKit::Img(root, "Bar", {0.5f, 0.5f}, {0, 0}, {360, 12}, {1, 0, 0, 1}, UiKit::Rounded());
    img->RebuildNow();
    EXPECT_EQ(img->Mesh().vertices.size(), 4u) << "a bordered sprite drawn simple is stretched";
    EXPECT_EQ(Distinct(img->Mesh(), true, false), (std::vector<float>{-180, 180}));

    img->type = engine::ImageType::Filled;
    img->fillAmount = 0.25f;
    img->RebuildNow();
    // A quarter of 360 units is 90, counted from the left edge at -180.
    EXPECT_EQ(Distinct(img->Mesh(), true, false), (std::vector<float>{-180, -90}));
    // The texture is cut at the same fraction, so the bar reveals its picture instead of squeezing
    // it.
    EXPECT_EQ(Distinct(img->Mesh(), true, true), (std::vector<float>{0, 0.25f}));
    img->fillOrigin = engine::FillOrigin::Right;
    img->RebuildNow();
    // From the right the same 90 units run back from 180.
    EXPECT_EQ(Distinct(img->Mesh(), true, false), (std::vector<float>{90, 180}));
    img->fillAmount = -3;  // clamped: nothing shows
    img->RebuildNow();
    EXPECT_TRUE(img->Mesh().vertices.empty());
    // Clamped to 1 at this end, so the bar is full and never wider than its rectangle.
    img->fillAmount = 7;
    img->RebuildNow();
    EXPECT_EQ(Distinct(img->Mesh(), true, false), (std::vector<float>{-180, 180}));

    // Colours are what the image is tinted; no sprite means the plain white texture.
    engine::Image* plain = UiKit::Img(root, "Plain", {0.5f, 0.5f}, {0, 0}, {10, 10}, {0, 1, 0, 0.5f});
    plain->sprite = nullptr;
    plain->RebuildNow();
    ASSERT_EQ(plain->Mesh().sections.size(), 1u);
    EXPECT_EQ(plain->Mesh().sections[0].texture, nullptr);
    // Half of 255 is 127.5, which is rounded up to 128.
    EXPECT_EQ(plain->Mesh().vertices[0].color, (engine::Rgba8{0, 255, 0, 128}));
}

// --- Labels --------------------------------------------------------------------------------------

engine::Label* MakeLabel(engine::Node* parent, std::string_view text, Vec2 size, TextAlign align) {
    // The anchor and so the pivot are the middle, which makes the label's own space symmetric: a
    // 600 x 200 label spans -300..300 by -100..100.
    UiRect* r = UiKit::Rect(parent, "Label", {0.5f, 0.5f}, {0, 0}, size);
    auto* l = r->GetNode().AddComponent<engine::Label>();
    l->text = text;
    l->fontSize = 40;
    l->alignment = align;
    return l;
}

// The text block's box in the label's own space.
Rect2 Block(const engine::Label* l) {
    // The layout measures its lines from its own origin; adding LayoutOrigin moves the box into
    // the label's rectangle space. It reflects the last rebuild, so call RebuildNow first.
    return {l->Layout().min + l->LayoutOrigin(), l->Layout().max + l->LayoutOrigin()};
}

TEST(UiLayout, LabelsPutTheirBlockAtTheAlignmentPointOfTheirRectangle) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    const Rect2 rect{{-300, -100}, {300, 100}};
    // Walks the nine alignments by their number; AlignColumn and AlignRow split each into column
    // 0..2 from the left and row 0..2 from the top.
    for (int a = 0; a < 9; ++a) {
        SCOPED_TRACE(a);
        engine::Label* l = MakeLabel(root, "SIRADAKİ YARIŞ", {600, 200}, TextAlign(a));
        l->RebuildNow();
        const Rect2 b = Block(l);
        const int col = engine::AlignColumn(TextAlign(a)), row = engine::AlignRow(TextAlign(a));
        if (col == 0) EXPECT_NEAR(b.min.x, rect.min.x, 0.01f);
        if (col == 1) EXPECT_NEAR(b.Center().x, 0, 0.01f);
        if (col == 2) EXPECT_NEAR(b.max.x, rect.max.x, 0.01f);
        // y grows upwards, so the top row compares the upper edges and the bottom row the lower
        // ones.
        if (row == 0) EXPECT_NEAR(b.max.y, rect.max.y, 0.01f);
        if (row == 1) EXPECT_NEAR(b.Center().y, 0, 0.01f);
        if (row == 2) EXPECT_NEAR(b.min.y, rect.min.y, 0.01f);
        EXPECT_FALSE(l->Mesh().Empty());
    }
}

TEST(UiLayout, LabelsWrapOrOverflowSidewaysAndTruncateOrOverflowDownwards) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    const std::string text =
        "Yarışı bitirirsen ya da yarıştan çıkarsan bu yarışı kaybedersin ve puanların iptal olur.";
    engine::Label* l = MakeLabel(root, text, {400, 1000}, TextAlign::UpperLeft);
    l->RebuildNow();
    // Kept as the full line count, to be compared once truncation is switched off again further
    // down.
    const size_t wrapped = l->Layout().lines.size();
    EXPECT_GE(wrapped, 4u);
    EXPECT_LE(l->Layout().Size().x, 400.01f);

    l->horizontalOverflow = engine::HorizontalOverflow::Overflow;
    l->RebuildNow();
    EXPECT_EQ(l->Layout().lines.size(), 1u);
    EXPECT_GT(l->Layout().Size().x, 400);
    EXPECT_NEAR(l->PreferredWidth(), l->Layout().Size().x, 0.01f);

    // Two lines' height: truncating keeps two whole lines, at the top.
    l->horizontalOverflow = engine::HorizontalOverflow::Wrap;
    // The font's metrics are per unit of font size, hence the factor 40. The descender is below
    // the baseline and negative, so asc - desc adds up to the height of one line.
    const float asc = l->Font().Ascender() * 40, desc = l->Font().Descender() * 40;
    const float line = l->Font().LineHeight() * 40;
    // The first line takes asc - desc and the second adds one line step. The extra unit keeps
    // rounding from dropping the second line and is far too little for a third.
    UiRect::Of(&l->GetNode())->sizeDelta = {400, asc - desc + line + 1};
    l->RebuildNow();
    EXPECT_EQ(l->Layout().lines.size(), 2u);
    EXPECT_NEAR(Block(l).max.y, UiRect::Of(&l->GetNode())->GetRect().max.y, 0.01f);
    l->verticalOverflow = engine::VerticalOverflow::Overflow;
    l->RebuildNow();
    EXPECT_EQ(l->Layout().lines.size(), wrapped);
    // Too low for even one line: nothing is drawn.
    l->verticalOverflow = engine::VerticalOverflow::Truncate;
    UiRect::Of(&l->GetNode())->sizeDelta = {400, 10};
    l->RebuildNow();
    EXPECT_TRUE(l->Mesh().Empty());
}

TEST(UiLayout, BestFitTakesTheLargestSizeThatFitsAndLineSpacingSpreadsLines) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    engine::Label* l =
        MakeLabel(root, "RASTGELE DENEME YARIŞI · BİR REKLAM", {300, 60}, TextAlign::MiddleCenter);
    l->horizontalOverflow = engine::HorizontalOverflow::Overflow;  // one line: the width decides
    l->bestFit = true;
    l->minSize = 14;
    l->maxSize = 40;
    l->RebuildNow();
    const int shown = l->ShownSize();
    EXPECT_GE(shown, 14);
    EXPECT_LT(shown, 40);
    EXPECT_LE(l->Layout().Size().x, 300.01f);
    // Together with the width check above, this pins the size down from both sides: the shown one
    // fits and the next whole size does not.
    EXPECT_GT(l->Measure(l->text, float(shown + 1)).x, 300) << "one size up would not fit";
    // A short text reaches the top of the range.
    l->text = "SEÇ";
    l->RebuildNow();
    EXPECT_EQ(l->ShownSize(), 40);

    engine::Label* two = MakeLabel(root, "HEMEN\nSÜR", {600, 400}, TextAlign::UpperLeft);
    two->RebuildNow();
    // Baselines descend as y falls, so the first minus the second is the positive step between
    // lines.
    const float normal = two->Layout().lines[0].baseline - two->Layout().lines[1].baseline;
    two->lineSpacing = 0.85f;
    two->RebuildNow();
    EXPECT_NEAR(two->Layout().lines[0].baseline - two->Layout().lines[1].baseline, normal * 0.85f, 0.01f);
}

TEST(UiLayout, OutlineDrawsFourShiftedCopiesBehindTheText) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 0)->GetNode();
    engine::Label* l = MakeLabel(root, "TUR", {400, 100}, TextAlign::MiddleCenter);
    l->color = {1, 1, 1, 0.5f};
    l->RebuildNow();
    // A copy and not a reference, since the next rebuild replaces the label's mesh and the plain
    // one is needed for comparison.
    const engine::UiMesh plain = l->Mesh();
    auto* o = l->GetNode().AddComponent<engine::Outline>();
    o->effectColor = {0, 0, 0, 0.7f};
    o->effectDistance = {2, -2};
    l->RebuildNow();
    const engine::UiMesh& m = l->Mesh();
    ASSERT_EQ(m.vertices.size(), plain.vertices.size() * 5);
    const size_t n = plain.vertices.size();
    // One distance gives all four diagonal shifts, by taking each sign of x with each sign of y.
    const Vec2 shifts[4] = {{2, -2}, {2, 2}, {-2, -2}, {-2, 2}};
    for (int k = 0; k < 4; ++k) {
        // The original text keeps the first n vertices and copy k starts at n * (k + 1), so this
        // is the first vertex of each copy.
        const engine::UiVertex& v = m.vertices[n * size_t(k + 1)];
        ExpectVec(v.position, plain.vertices[0].position + shifts[k]);
        // The colour is worked out from rounded bytes: 0.5 is stored as 128, and 128 * 0.7 = 89.6
        // gives 90. From the unrounded 0.35 it would be 89.
        EXPECT_EQ(v.color, (engine::Rgba8{0, 0, 0, 90})) << "alpha 0.7 of the text's 0.5";
    }
    // Drawn first: the first section is a copy's.
    ASSERT_EQ(m.sections.size(), plain.sections.size() * 5);
    // Sections set the drawing order, not the place in the buffers. The copies' indices lie behind
    // the original's but their sections come first, so the text, whose indices start at 0, is
    // painted last and on top.
    EXPECT_GE(m.sections.front().firstIndex, plain.indices.size());
    EXPECT_EQ(m.sections.back().firstIndex, 0u);
    // Switching it off rebuilds the plain text.
    o->SetEnabled(false);
    // A plain frame and no RebuildNow: switching the effect off must itself mark the label as
    // changed.
    s.Frame();
    EXPECT_EQ(l->Mesh().vertices.size(), n);
}

// --- Rebuilding only what changed ---------------------------------------------------------------

TEST(UiLayout, ASteadyUiRebuildsNothingAndAllocatesNothingPerFrame) {
    Screen s;
    engine::Canvas* canvas = UiKit::NewCanvas("MenuCanvas", 20);
    engine::Node* root = &canvas->GetNode();
    engine::Node* panel = &UiKit::Fill(root, "Panel")->GetNode();
    panel->AddComponent<engine::GroupAlpha>()->alpha = 0.9f;
    engine::Image* card =
        UiKit::Img(panel, "Card", {0, 1}, {80, -184}, {480, 832}, UiKit::PanelColor, UiKit::Rounded(), true);
    card->type = engine::ImageType::Sliced;
    card->GetNode().AddComponent<engine::Mask>();
    for (int i = 0; i < 8; ++i)
        UiKit::Btn(&card->GetNode(), "SATIR " + std::to_string(i), {0, 1}, {20, -20 - 100.0f * i}, {440, 90},
                   [] {});
    engine::Label* title = UiKit::Txt(panel, "Title", "AYARLAR", 54, TextAlign::MiddleLeft, {1, 1, 1, 1},
                                      {0, 1}, {210, -52}, {1000, 96});
    // Several frames let the first meshes, batches and buffers be built before the counters are
    // read.
    s.Frame(5);

    engine::UiSystem& ui = s.Ui();
    const uint64_t meshes = ui.MeshBuilds(), batches = canvas->BatchBuilds();
    // Read last, right before the measured frames, so that none of the setup counts.
    const uint64_t allocs = engine::AllocationCount();
    s.Frame(30);
    EXPECT_EQ(engine::AllocationCount() - allocs, 0u) << "steady frames allocate";
    EXPECT_EQ(ui.MeshBuilds(), meshes);
    EXPECT_EQ(canvas->BatchBuilds(), batches);

    // A new text rebuilds that label (and the batch); a move rebuilds only the batch.
    title->text = "GRAFİK";
    s.Frame();
    EXPECT_EQ(ui.MeshBuilds(), meshes + 1);
    EXPECT_EQ(canvas->BatchBuilds(), batches + 1);
    // The card carries eight buttons with it, yet no mesh is rebuilt, because meshes are kept in
    // each element's own space and the batch applies the position.
    UiRect::Of(&card->GetNode())->offset.x += 10;
    s.Frame();
    EXPECT_EQ(ui.MeshBuilds(), meshes + 1);
    EXPECT_EQ(canvas->BatchBuilds(), batches + 2);
    // A tint or a group's alpha changes colours only.
    panel->GetComponent<engine::GroupAlpha>()->alpha = 0.5f;
    s.Frame();
    EXPECT_EQ(ui.MeshBuilds(), meshes + 1);
    EXPECT_EQ(canvas->BatchBuilds(), batches + 3);
    // Another screen size rebuilds the labels (their glyphs follow the pixels) but no image.
    ui.SetScreenSize(1280, 720);
    s.Frame();
    // Nine labels: the eight button captions and the title. The shape of the screen stays 16:9, so
    // the canvas keeps its size in units and the images have no reason to change.
    EXPECT_EQ(ui.MeshBuilds(), meshes + 1 + 9);
}

}  // namespace
