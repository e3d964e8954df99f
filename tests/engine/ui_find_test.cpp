// Finding what to press by its shown text: only what a press at its centre would reach counts (not a
// disabled, hidden, faded-out or covered element, nor a label that belongs to nothing pressable), a
// label names the nearest pressable above it, and input fields answer to their text or placeholder.
#include "engine/ui/ui_find.h"

#include <gtest/gtest.h>

#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};

TEST(UiFind, OnlyWhatAPressWouldReachIsFound) {
    ui_test::Screen s(1280, 720);
    engine::Node* root = &UiKit::NewCanvas("Menu", 10)->GetNode();
    auto button = [&](const char* label, float x, float y) {
        return UiKit::Btn(root, label, {0.5f, 0.5f}, {x, y}, {300, 90}, nullptr);
    };
    button("AÇIK", -600, 300);
    button("KAPALI", -200, 300)->interactable = false;
    button("GİZLİ", 200, 300)->GetNode().SetActive(false);
    button("SOLUK", 600, 300)->GetNode().AddComponent<engine::GroupAlpha>()->alpha = 0;
    button("ALTTA", -600, 0);
    engine::Node* over = &UiKit::NewCanvas("Over", 20)->GetNode();
    UiKit::Img(over, "Panel", {0.5f, 0.5f}, {-600, 0}, {400, 200}, {0, 0, 0, 0.8f}, nullptr, true);
    UiKit::Txt(root, "Caption", "YAZI", 40, engine::TextAlign::MiddleCenter, kWhite, {0.5f, 0.5f}, {0, 0},
               {300, 90});
    // A card: the label sits on a strip inside it; a button on the card keeps its own label.
    engine::Image* card =
        UiKit::Img(root, "Card", {0.5f, 0.5f}, {400, -200}, {500, 400}, {0, 0, 0, 0.6f}, nullptr, true);
    card->GetNode().AddComponent<engine::Button>();
    engine::Image* strip = UiKit::Img(&card->GetNode(), "Strip", {0.5f, 1}, {0, -40}, {500, 80}, kWhite);
    UiKit::Txt(&strip->GetNode(), "Title", "  SERBEST\n YARIŞ ", 40, engine::TextAlign::MiddleCenter, kWhite,
               {0.5f, 0.5f}, {0, 0}, {480, 80});
    engine::Button* inner = UiKit::Btn(&card->GetNode(), "SEÇ", {0.5f, 0}, {0, 80}, {200, 80}, nullptr);
    s.Frame();

    struct Case {
        const char* text;
        const char* node;  // nullptr: nothing
    };
    const Case cases[] = {
        {"AÇIK", "AÇIK"},     {"KAPALI", nullptr},  {"GİZLİ", nullptr}, {"SOLUK", nullptr},
        {"ALTTA", nullptr},   {"YAZI", nullptr},    {"açık", nullptr},  {"SERBEST YARIŞ", "Card"},
        {"SEÇ", "SEÇ"},       {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const engine::UiTarget t = engine::FindPressable(s.e, c.text);
        if (!c.node) {
            EXPECT_FALSE(t);
            continue;
        }
        ASSERT_TRUE(t);
        EXPECT_EQ(t.node->Name(), c.node);
        // The point given is where the element lies, in window pixels (y down).
        const engine::Vec2 centre = s.CentreOf(t.node);
        EXPECT_NEAR(t.window.x, centre.x, 0.5f);
        EXPECT_NEAR(t.window.y, 720 - centre.y, 0.5f);
    }
    EXPECT_EQ(engine::FindPressable(s.e, "SEÇ").node, &inner->GetNode());
}

TEST(UiFind, AFieldAnswersToItsTextOrItsPlaceholder) {
    ui_test::Screen s;
    engine::Node* root = &UiKit::NewCanvas("Menu", 10)->GetNode();
    engine::Image* box =
        UiKit::Img(root, "NameBox", {0.5f, 0.5f}, {0, 0}, {700, 100}, {1, 1, 1, 0.12f}, nullptr, true);
    engine::Label* text = UiKit::Txt(&box->GetNode(), "Text", "", 52, engine::TextAlign::MiddleCenter, kWhite,
                                     {0.5f, 0.5f}, {0, 0}, {660, 100});
    engine::Label* hint = UiKit::Txt(&box->GetNode(), "Placeholder", "İSMİNİ YAZ", 44,
                                     engine::TextAlign::MiddleCenter, kWhite, {0.5f, 0.5f}, {0, 0}, {660, 100});
    auto* field = box->GetNode().AddComponent<engine::InputField>();
    field->textComponent = text;
    field->placeholder = hint;
    field->SetText("Deniz");
    s.Frame();
    EXPECT_EQ(engine::FindInputField(s.e, "Deniz").node, &box->GetNode());
    EXPECT_EQ(engine::FindInputField(s.e, "İSMİNİ YAZ").node, &box->GetNode());
    EXPECT_FALSE(engine::FindInputField(s.e, "Ali"));
    field->interactable = false;
    s.Frame();
    EXPECT_FALSE(engine::FindInputField(s.e, "Deniz"));
}

TEST(UiFind, WhiteSpaceRunsCompareAsOneSpace) {
    EXPECT_EQ(engine::NormalisedUiText("  HIZLI\n\t YARIŞ  "), "HIZLI YARIŞ");
    EXPECT_EQ(engine::NormalisedUiText(""), "");
    EXPECT_EQ(engine::NormalisedUiText(" \n "), "");
}

}  // namespace
