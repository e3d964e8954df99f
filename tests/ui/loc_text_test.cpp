// Labels through the real phrase lookup: a text rewritten every frame stays translated without new
// lookups, and a language change reaches the label in the frame it happens.
#include "ui/loc_text.h"

#include <gtest/gtest.h>

#include "engine/ui/label.h"
#include "loc/loc.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

TEST(UiLocTextWithLoc, FollowsTheLanguageAndKeepsARewrittenTextTranslated) {
    ui_test::Screen s;
    Loc::Forget();
    LocText::Translate = nullptr;  // the real lookup
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    engine::Label* l = UiKit::Txt(root, "T", "YARIŞ BİTTİ", 40, engine::TextAlign::MiddleCenter, {1, 1, 1, 1},
                                  {0.5f, 0.5f}, {0, 0}, {600, 80});
    s.Frame();
    EXPECT_EQ(l->text, "YARIŞ BİTTİ");

    Loc::Language(1);
    s.Frame();
    EXPECT_EQ(l->text, "RACE OVER");
    const size_t cached = Loc::CacheSize();
    for (int i = 0; i < 10; ++i) {
        l->text = "YARIŞ BİTTİ";  // the code writing its Turkish text every frame
        s.Frame();
        EXPECT_EQ(l->text, "RACE OVER");
    }
    EXPECT_EQ(Loc::CacheSize(), cached) << "translated once, then served from the cache";

    l->text = "TOPLAM PUAN";
    s.Frame();
    EXPECT_EQ(l->text, "TOTAL POINTS");
    Loc::Language(4);
    s.Frame();
    EXPECT_EQ(l->text, "TOTAL DES POINTS");
    Loc::Language(0);
    s.Frame();
    EXPECT_EQ(l->text, "TOPLAM PUAN");
    Loc::Forget();
}

}  // namespace
