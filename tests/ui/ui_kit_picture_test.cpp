// Pictures of the kit drawn offscreen: every generated sprite, the title lettering in sand, the two
// button kinds in each tint state, and a line in each of the twelve display languages with every
// character drawn (no missing-glyph boxes). KARVELO_TEST_PICTURES=DIR keeps them as PNG files.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/text/font_library.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

using engine::Color;
using engine::TextAlign;
using engine::Vec2;
using ui_test::GlScreen;

// As a tint this multiplies by one, so a sprite keeps its own colours; the same value is the
// expected pixel for the white sprite.
constexpr Color kWhite{1, 1, 1, 1};

TEST(UiKitPicture, EverySpriteAndTheSandTexture) {
    GlScreen s(1600, 900);
    // ASSERT, not EXPECT: without a GL screen the test fails here instead of going on to draw and
    // read pixels.
    ASSERT_TRUE(s.Ok()) << "no offscreen GL here";
    engine::Node* root = &UiKit::NewCanvas("SheetCanvas", 20)->GetNode();
    struct Entry {
        const char* name;
        const std::shared_ptr<engine::Sprite>& sprite;
        Vec2 size;
        // Set for the two rounded shapes, which are then drawn as ImageType::Sliced so the corners
        // are not stretched along with the 200 by 120 box.
        bool sliced;
    };
    // The order matters: the pixel checks at the end expect White in cell 0 and Checker in cell 3.
    // An entry added before either one moves it to another card and breaks those coordinates.
    const Entry entries[] = {
        {"White", UiKit::White(), {150, 150}, false},
        {"Rounded", UiKit::Rounded(), {200, 120}, true},
        {"RoundedBorder", UiKit::RoundedBorder(), {200, 120}, true},
        {"Checker", UiKit::Checker(), {150, 150}, false},
        {"IconPause", UiKit::IconPause(), {150, 150}, false},
        {"IconReset", UiKit::IconReset(), {150, 150}, false},
        {"FadeUp", UiKit::FadeUp(), {150, 150}, false},
        {"FadeDown", UiKit::FadeDown(), {150, 150}, false},
        {"CupSprite", UiKit::CupSprite(), {150, 150}, false},
        {"Parallelogram", UiKit::Parallelogram(), {200, 50}, false},
        {"Gradient", UiKit::Gradient(), {200, 50}, false},
        {"Circle", UiKit::Circle(), {150, 150}, false},
        {"Wheel", UiKit::Wheel(), {150, 150}, false},
    };
    // Runs one step past the table on purpose: with 13 entries, i = 13 is the extra card for the
    // sand, which is a texture and not a sprite.
    for (size_t i = 0; i <= std::size(entries); ++i) {
        // Seven cards to a row, 260 units apart, rows 500 apart; y is negative because it is
        // measured from the top-left anchor. Entry 9 gets column 2, row 1, so x = 560 and y =
        // -540.
        const float x = 40 + 260.0f * float(i % 7), y = -40 - 500.0f * float(i / 7);
        engine::Image* card =
            UiKit::Img(root, "Card", {0, 1}, {x, y}, {240, 300}, {0.22f, 0.26f, 0.34f, 1}, UiKit::Rounded());
        card->type = engine::ImageType::Sliced;
        engine::Node* c = &card->GetNode();
        if (i == std::size(entries)) {
            auto* raw = UiKit::Fill(c, "Sand")->GetNode().AddComponent<engine::RawImage>();
            raw->texture = UiKit::SandTexture();
            // Insets of 10 units on the left, right and top, and 70 at the bottom, which keeps the
            // strip for the name free.
            engine::UiRect::Of(&raw->GetNode())->SetOffsets({10, 70}, {-10, -10});
            UiKit::Txt(c, "Name", "SandTexture", 24, TextAlign::MiddleCenter, kWhite, {0.5f, 0}, {0, 30},
                       {240, 40});
            // Must skip the rest of the body, since entries[i] would read past the end of the
            // table for this cell.
            continue;
        }
        const Entry& en = entries[i];
        // Raised 25 units above the card's middle to make room for the name. For cell 0 the centre
        // is 40 + 120 = 160 across and 40 + 150 - 25 = 165 down, the point sampled below.
        engine::Image* img = UiKit::Img(c, en.name, {0.5f, 0.5f}, {0, 25}, en.size, kWhite, en.sprite);
        if (en.sliced) img->type = engine::ImageType::Sliced;
        UiKit::Txt(c, "Name", en.name, 24, TextAlign::MiddleCenter, kWhite, {0.5f, 0}, {0, 30}, {240, 40});
    }
    s.Draw(2);
    s.Keep("ui_kit_sprites");
    // Canvas points (from the top-left, y down) to pixels: 900 pixels show the 1080 units.
    auto at = [&](float x, float yDown) { return s.At(int(x * 900 / 1080), int(900 - yDown * 900 / 1080)); };
    ui_test::ExpectColor(at(160, 165), kWhite);  // the white sprite
    // Centre of the Checker card in column 3: 40 + 780 + 120 = 940. The samples lie 35 units
    // either side of it, so a sprite mirrored across or upside down would put a light square where
    // the dark one is expected.
    const float checker = 40 + 260 * 3 + 120;
    ui_test::ExpectColor(at(checker - 35, 165 - 35), {0.06f, 0.06f, 0.07f, 1});  // dark at the top-left
    ui_test::ExpectColor(at(checker + 35, 165 - 35), {0.95f, 0.95f, 0.95f, 1});
    ui_test::ExpectColor(at(checker - 35, 165 + 35), {0.95f, 0.95f, 0.95f, 1});
}

TEST(UiKitPicture, TitleLetteringInSand) {
    GlScreen s(1600, 900, {0.05f, 0.07f, 0.12f, 1});
    ASSERT_TRUE(s.Ok());
    engine::Node* root = &UiKit::NewCanvas("TitleCanvas", 100)->GetNode();
    UiKit::Logo(root, "Logo", "KARVELO TUNDA ZORMEK", 130, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 80},
                {1800, 200});
    UiKit::Logo(root, "Small", "KARVELO", 64, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, -200}, {600, 100});
    s.Draw(2);
    s.Keep("ui_kit_title");
}

// What each state's tint gives over the background: the white body times the tint, blended.
Color Blended(Color tint, Color background) {
    // The result is opaque because the background is. A white tint with alpha 0.25 over a channel
    // of 0.30 gives 0.25 + 0.30 * 0.75 = 0.475.
    return {tint.r * tint.a + background.r * (1 - tint.a), tint.g * tint.a + background.g * (1 - tint.a),
            tint.b * tint.a + background.b * (1 - tint.a), 1};
}

TEST(UiKitPicture, ButtonsInEveryTintState) {
    // Used both to clear the screen and in the expected blend, so the two cannot drift apart.
    const Color background{0.30f, 0.36f, 0.44f, 1};
    GlScreen s(1600, 900, background);
    ASSERT_TRUE(s.Ok());
    engine::Node* root = &UiKit::NewCanvas("ButtonCanvas", 20)->GetNode();
    const char* states[] = {"NORMAL", "HIGHLIGHTED", "PRESSED", "SELECTED", "DISABLED"};
    // Row 0 holds the Btn kind, row 1 the Primary kind. The column is the index into both states
    // and expected, so those lists must keep the same order.
    engine::Button* made[2][5];
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 5; ++k) {
            const Vec2 pos{80 + 360.0f * float(k), -200 - 360.0f * float(row)};
            UiKit::Txt(root, "State", states[k], 26, TextAlign::MiddleLeft, UiKit::Cyan, {0, 1},
                       pos + Vec2(0, 60), {320, 40});
            made[row][k] = row == 0 ? UiKit::Btn(root, "DEVAM", {0, 1}, pos, {320, 96}, nullptr)
                                    : UiKit::Primary(root, "BAŞLA", {0, 1}, pos, {320, 96}, nullptr, 42);
        }
    engine::PointerEvent e;
    for (int row = 0; row < 2; ++row) {
        // The handlers are called directly on each button, not through an event system, which lets
        // several buttons be hovered, pressed or selected in the same picture.
        made[row][1]->OnPointerEnter(e);
        made[row][2]->OnPointerEnter(e);
        made[row][2]->OnPointerDown(e);
        made[row][4]->interactable = false;
    }
    for (int row = 0; row < 2; ++row) made[row][3]->OnSelect();
    s.Draw(12);  // past the 0.08 s cross-fade
    s.Keep("ui_kit_buttons");

    const engine::SelectionState expected[] = {
        engine::SelectionState::Normal, engine::SelectionState::Highlighted, engine::SelectionState::Pressed,
        engine::SelectionState::Selected, engine::SelectionState::Disabled};
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(std::string(row ? "Primary " : "Btn ") + states[k]);
            engine::Button* b = made[row][k];
            EXPECT_EQ(b->State(), expected[k]);
            // Right of the label, on the body's middle line (where the slant moves nothing).
            const Vec2 centre{80 + 360.0f * float(k) + 160, 200 + 360.0f * float(row) + 48};
            // For the first button the centre is (240, 248), so the sample at x = 365 becomes
            // pixel (304, 693), with y flipped to count from the bottom. It stays 35 units inside
            // the right edge of the 320-wide body.
            const Color got = s.At(int((centre.x + 125) * 900 / 1080), int(900 - centre.y * 900 / 1080));
            // The tint comes from the button's own colour set, so a changed palette needs no edit
            // here; what is tested is that the state's tint reaches the screen.
            ui_test::ExpectColor(got, Blended(b->colors.For(expected[k]), background), 0.02f);
        }
}

TEST(UiKitPicture, OneLineInEachOfTheTwelveLanguagesWithEveryGlyph) {
    GlScreen s(1600, 900);
    ASSERT_TRUE(s.Ok());
    engine::Node* root = &UiKit::NewCanvas("LanguageCanvas", 20)->GetNode();
    struct Line {
        const char* code;
        const char* text;
    };
    // Some lines end in loose letters, such as ığüşöç İĞÜŞÖÇ, to cover characters their sentence
    // may lack.
    const Line lines[] = {
        {"TR", "Yarışı bitir, puan kazan ve ŞAMPİYON ol! ığüşöç İĞÜŞÖÇ"},
        {"EN", "Finish the race, earn points and unlock new cars!"},
        {"DE", "Fahr das Rennen zu Ende und schalte neue Wagen frei: äöüß ÄÖÜ"},
        {"ES", "¡Termina la carrera, gana puntos y desbloquea coches! ñ á é í ó ú ¿"},
        {"FR", "Termine la course, gagne des points : à bientôt, élève ! ç œ ê"},
        {"RU", "Закончи гонку, набери очки и открой новые машины! Ёё"},
        {"IT", "Finisci la gara, guadagna punti e sblocca nuove auto: è più città"},
        {"PT", "Termine a corrida, ganhe pontos e desbloqueie carros: ação, mãe, você"},
        {"PL", "Ukończ wyścig, zdobądź punkty i odblokuj nowe auta: żółć źle się"},
        {"NL", "Maak de race af, verdien punten en ontgrendel nieuwe auto's: één, ruïne"},
        {"KO", "레이스를 완주하고 점수를 얻어 새 차를 열어 보세요!"},
        {"JA", "レースを完走してポイントを稼ぎ、新しい車を手に入れよう！"},
    };
    // Summed over lines and styles, so one character missing in all four styles counts four times.
    int missing = 0;
    for (size_t i = 0; i < std::size(lines); ++i) {
        const float y = -60 - 80.0f * float(i);
        UiKit::Txt(root, "Code", lines[i].code, 34, TextAlign::MiddleLeft, UiKit::Accent, {0, 1}, {60, y},
                   {100, 60});
        engine::Label* l = UiKit::Txt(root, "Line", lines[i].text, 38, TextAlign::MiddleLeft, kWhite, {0, 1},
                                      {170, y}, {1700, 60}, engine::FontStyle::Regular);
        // Every style the game uses must draw every character of every language.
        for (engine::FontStyle st : {engine::FontStyle::Regular, engine::FontStyle::Bold,
                                     engine::FontStyle::Italic, engine::FontStyle::BoldItalic}) {
            l->style = st;
            const int n = l->MissingGlyphCount();
            // The warning names the line and style, which the total checked at the end cannot
            // tell.
            if (n > 0)
                engine::Log::Warn("UI|{} characters of the {} line have no glyph (style {})", n,
                                  lines[i].code, int(st));
            missing += n;
        }
        // Without this the picture would show each line in BoldItalic, the last style tried.
        l->style = engine::FontStyle::Regular;
    }
    engine::Log::Info("UI|characters the font chain could not draw in the twelve languages: {}", missing);
    // EXPECT lets the test go on, so the picture is still drawn when glyphs are missing.
    EXPECT_EQ(missing, 0);
    s.Draw(2);
    s.Keep("ui_kit_languages");
}

}  // namespace
