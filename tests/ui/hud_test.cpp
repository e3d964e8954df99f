// The race HUD: its time format, speed rounding and bar, the texts the race sets, and the banner and
// message timers.
#include "ui/hud_ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

using ui_test::Screen;

TEST(HudUI, FormatTimeReadsMinutesAndSecondsWithATenth) {
    const struct {
        float t;
        const char* shown;
    } cases[] = {{0, "00:00.0"}, {600, "10:00.0"}, {83.24f, "01:23.2"}, {59.5f, "00:59.5"}};
    for (const auto& c : cases) EXPECT_EQ(HudUI::FormatTime(c.t), c.shown) << c.t;
}

TEST(HudUI, SpeedRoundsHalvesToEvenAndFillsTheBarWithinItsEnds) {
    Screen s;
    HudUI* hud = HudUI::Create();
    const struct {
        float kmh, max;
        const char* shown;
        float fill;
    } cases[] = {{87.5f, 150, "88", 87.5f / 150}, {86.5f, 150, "86", 86.5f / 150}, {-12, 150, "-12", 0},
                 {300, 150, "300", 1},          {0, 0, "0", 0},                    {NAN, 150, "0", 0}};
    for (const auto& c : cases) {
        hud->SetSpeed(c.kmh, c.max);
        EXPECT_EQ(hud->speedText->text, c.shown) << c.kmh;
        EXPECT_NEAR(hud->speedBar->fillAmount, c.fill, 1e-6) << c.kmh;
    }
}

TEST(HudUI, TheRaceTextsReadAsThePlayerSeesThem) {
    Screen s;
    HudUI* hud = HudUI::Create();
    EXPECT_EQ(hud->canvas->sortingOrder, 10);
    EXPECT_EQ(hud->GetNode().Name(), "HUD");
    hud->SetLap(2, 3);
    hud->SetPosition(4, 21);
    hud->SetTime(83.24f);
    hud->SetBestLap(61.0f);
    hud->SetBonus(150);
    EXPECT_EQ(hud->lapText->text, "2/3");
    EXPECT_EQ(hud->positionText->text, "4/21");
    EXPECT_EQ(hud->timeText->text, "01:23.2");
    EXPECT_EQ(hud->bestText->text, "EN İYİ TUR  01:01.0");
    EXPECT_EQ(hud->coinsText->text, "+150 PUAN");
    hud->SetBonus(0);
    EXPECT_EQ(hud->coinsText->text, "");
}

TEST(HudUI, MessagesHintsAndTheLapBannerRunOutOnTheRealClock) {
    Screen s;
    HudUI* hud = HudUI::Create();
    s.e.time.timeScale = 0;  // paused: the HUD still counts down
    hud->Flash("3", 0.5f);
    hud->Hint("GAZ'A BAS", 0.5f);
    hud->LapBanner(2, 3, "01:02.3");
    EXPECT_EQ(hud->bannerTitle->text, "TUR 2/3");
    EXPECT_EQ(hud->bannerSub->text, "ÖNCEKİ TUR  01:02.3");
    EXPECT_TRUE(hud->banner->GetNode().ActiveSelf());
    s.Frame(60);
    EXPECT_EQ(hud->messageText->text, "");
    EXPECT_EQ(hud->hintText->text, "");
    EXPECT_TRUE(hud->banner->GetNode().ActiveSelf());
    s.Frame(120);
    EXPECT_FALSE(hud->banner->GetNode().ActiveSelf());
    EXPECT_FLOAT_EQ(hud->banner->color.a, 0.82f);

    hud->LapBanner(3, 3, "01:00.0");
    EXPECT_EQ(hud->bannerTitle->text, "SON TUR");
    EXPECT_FLOAT_EQ(hud->bannerEdge->color.r, 1);
}

TEST(HudUI, HidingAndShowingTheWholeCanvas) {
    Screen s;
    HudUI* hud = HudUI::Create();
    hud->SetVisible(false);
    EXPECT_FALSE(hud->Visible());
    hud->SetVisible(true);
    EXPECT_TRUE(hud->Visible());
}

}  // namespace
