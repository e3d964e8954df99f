// The race HUD: its time format, speed rounding and bar, the texts the race sets, and the banner and
// message timers.
#include "ui/hud_ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "ui/steer_zone.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

using ui_test::Screen;

TEST(HudUI, FormatTimeReadsMinutesAndSecondsWithATenth) {
    const struct {
        // 83.24 s is one minute and 23.24 s, shown with a single decimal as 01:23.2. 59.5 stays
        // below the minute, and 600 fills both minute digits.
        float t;
        const char* shown;
    } cases[] = {{0, "00:00.0"}, {600, "10:00.0"}, {83.24f, "01:23.2"}, {59.5f, "00:59.5"}};
    for (const auto& c : cases) EXPECT_EQ(HudUI::FormatTime(c.t), c.shown) << c.t;
}

TEST(HudUI, SpeedRoundsHalvesToEvenAndFillsTheBarWithinItsEnds) {
    Screen s;
    HudUI* hud = HudUI::Create();
    // 87.5 and 86.5 are exact in binary, so they are true halves: one goes up to 88 and the other
    // down to 86, each to its even neighbour. The text keeps -12 and 300 as they are while the bar
    // stops at 0 and 1. A maximum of 0 gives an empty bar instead of a division by zero, and a
    // speed that is not a number reads as 0.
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
    // The expected words are Turkish, so this test relies on language 0 being in force.
    EXPECT_EQ(hud->bestText->text, "EN İYİ TUR  01:01.0");
    EXPECT_EQ(hud->coinsText->text, "+150 PUAN");
    // A bonus of zero empties the text instead of showing "+0".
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
    // Sixty frames make one second, past the 0.5 s of both texts but not past the banner's time.
    // The 120 frames that follow bring it to three seconds, by when the banner has gone.
    s.Frame(60);
    EXPECT_EQ(hud->messageText->text, "");
    EXPECT_EQ(hud->hintText->text, "");
    EXPECT_TRUE(hud->banner->GetNode().ActiveSelf());
    s.Frame(120);
    EXPECT_FALSE(hud->banner->GetNode().ActiveSelf());
    // The alpha is checked once the banner is hidden: it must stand at 0.82 again, so that the
    // next banner does not start out faded.
    EXPECT_FLOAT_EQ(hud->banner->color.a, 0.82f);

    // When the lap equals the total, the title is the last-lap wording and not "TUR 3/3".
    hud->LapBanner(3, 3, "01:00.0");
    EXPECT_EQ(hud->bannerTitle->text, "SON TUR");
    EXPECT_FLOAT_EQ(hud->bannerEdge->color.r, 1);
}

TEST(HudUI, HidingAndShowingTheWholeCanvas) {
    Screen s;
    HudUI* hud = HudUI::Create();
    hud->SetVisible(false);
    // Read with no frame in between, so the switch has to take effect at once.
    EXPECT_FALSE(hud->Visible());
    hud->SetVisible(true);
    EXPECT_TRUE(hud->Visible());
}

// Puts the control settings back however a test leaves them; the touch controls are switched on,
// as on a phone.
struct ControlSettings {
    int mode = GameSettings::ControlMode, opacity = GameSettings::ControlOpacity;
    // The member initialisers run before the constructor's body, so the value kept here is the one
    // from before the controls are switched on.
    bool show = GameSettings::ShowControls;
    ControlSettings() { GameSettings::ShowControls = true; }
    // Runs on every way out of a test, including the early return of a failed ASSERT, so these
    // static settings do not leak into the next test.
    ~ControlSettings() {
        GameSettings::ControlMode = mode;
        GameSettings::ControlOpacity = opacity;
        GameSettings::ShowControls = show;
    }
};

// False both for a control that is missing and for one that is switched off. It looks at the
// node's own switch, so hiding a parent does not change the answer.
bool Shown(const HudUI& hud, TouchButton::Kind kind) {
    const HudUI::Control* c = hud.ControlOf(kind);
    return c && c->image->GetNode().ActiveSelf();
}

TEST(HudUI, EachControlModeShowsItsOwnSteering) {
    Screen s;
    ControlSettings keep;
    GameSettings::ControlOpacity = 10;
    HudUI* hud = HudUI::Create();
    using Kind = TouchButton::Kind;
    // Mode 0 steers with arrows, mode 1 with the zone, and mode 2 shows neither. The pedals,
    // handbrake and look-back button stay in all three.
    const struct {
        int mode;
        bool arrows, zone;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        GameSettings::ControlMode = c.mode;
        // Applied directly, without a frame, so this loop checks the method alone; the frame after
        // the loop checks that the HUD also follows the setting by itself.
        hud->ApplyControlVisibility();
        EXPECT_EQ(Shown(*hud, Kind::Left), c.arrows) << c.mode;
        EXPECT_EQ(Shown(*hud, Kind::Right), c.arrows) << c.mode;
        EXPECT_EQ(hud->steerZone->GetNode().ActiveSelf(), c.zone) << c.mode;
        for (Kind k : {Kind::Gas, Kind::Brake, Kind::Handbrake, Kind::LookBack})
            EXPECT_TRUE(Shown(*hud, k)) << c.mode << " kind " << int(k);
    }
    EXPECT_TRUE(hud->steerZone->angular);
    // A change in the settings mid-race is followed on the next frame.
    GameSettings::ControlMode = 0;
    // The loop ended in mode 2 with the arrows hidden, so seeing one now proves that the frame
    // read the new mode.
    s.Frame();
    EXPECT_TRUE(Shown(*hud, Kind::Left));
}

TEST(HudUI, ControlOpacityFadesTheTouchControlsButNotTheSmallButtons) {
    Screen s;
    ControlSettings keep;
    GameSettings::ControlMode = 0;
    HudUI* hud = HudUI::Create();
    engine::Node* pause = hud->canvas->GetNode().Find("Pause");
    ASSERT_NE(pause, nullptr);
    // Remembers the look before any opacity is applied, as the reference for every case.
    const engine::Color pauseLook = pause->GetComponent<engine::Image>()->color;
    const struct {
        int opacity;
        float alpha;
        bool labels;
    } cases[] = {{10, 1, true}, {5, 0.5f, true}, {0, 0, false}, {14, 1, true}};
    for (const auto& c : cases) {
        GameSettings::ControlOpacity = c.opacity;
        s.Frame();
        const HudUI::Control* gas = hud->ControlOf(TouchButton::Kind::Gas);
        ASSERT_NE(gas, nullptr);
        // The opacity multiplies each part's own alpha rather than replacing it: at 5 the button's
        // 0.5 becomes 0.25 and its edge's 0.16 becomes 0.08.
        EXPECT_NEAR(gas->image->color.a, 0.5f * c.alpha, 1e-5) << c.opacity;
        EXPECT_NEAR(gas->edge->color.a, 0.16f * c.alpha, 1e-5) << c.opacity;
        EXPECT_EQ(gas->label->Enabled(), c.labels) << c.opacity;
        EXPECT_TRUE(gas->image->GetNode().ActiveSelf()) << c.opacity;  // still takes presses
        EXPECT_EQ(pause->GetComponent<engine::Image>()->color, pauseLook) << c.opacity;
    }
}

TEST(HudUI, TouchControlsTakenOffLeaveOnlyTheSmallButtonsInEveryMode) {
    Screen s;
    ControlSettings keep;
    GameSettings::ControlOpacity = 10;
    HudUI* hud = HudUI::Create();
    hud->SetVisible(true);
    using Kind = TouchButton::Kind;
    const Kind touch[] = {Kind::Left, Kind::Right, Kind::Gas, Kind::Brake, Kind::Handbrake, Kind::LookBack};
    for (int mode = 0; mode < 3; ++mode) {
        GameSettings::ControlMode = mode;
        GameSettings::ShowControls = false;
        s.Frame();  // a change from the settings screen mid-race is followed on the next frame
        for (Kind k : touch) EXPECT_FALSE(Shown(*hud, k)) << mode << " kind " << int(k);
        EXPECT_FALSE(hud->steerZone->GetNode().ActiveSelf()) << mode;
        for (const char* name : {"Pause", "Reset", "Camera", "Lights", "Settings"}) {
            engine::Node* n = hud->canvas->GetNode().Find(name);
            ASSERT_NE(n, nullptr) << name;
            // Unlike Shown, this also needs every parent to be on, so the button must really be
            // visible in the scene.
            EXPECT_TRUE(n->ActiveInHierarchy()) << mode << " " << name;
        }
        // Switching the controls back on must return only the steering that belongs to the mode,
        // not everything that was hidden. It also gives the next mode a HUD with its controls
        // showing.
        GameSettings::ShowControls = true;
        s.Frame();
        EXPECT_TRUE(Shown(*hud, Kind::Gas)) << mode;
        EXPECT_EQ(Shown(*hud, Kind::Left), mode == 0) << mode;
        EXPECT_EQ(hud->steerZone->GetNode().ActiveSelf(), mode == 1) << mode;
    }
}

TEST(HudUI, TheGearButtonAsksForTheSettings) {
    Screen s;
    HudUI* hud = HudUI::Create();
    bool asked = false, paused = false;
    hud->onSettings = [&] { asked = true; };
    hud->onPause = [&] { paused = true; };
    engine::Node* gear = hud->canvas->GetNode().Find("Settings");
    ASSERT_NE(gear, nullptr);
    // Node positions come from the last layout, so one frame has to run before a centre can be
    // asked for.
    s.Frame();
    s.Finger(1, engine::TouchPhase::Began, s.CentreOf(gear));
    s.Finger(1, engine::TouchPhase::Ended, s.CentreOf(gear));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(paused) << "the pause button is a button of its own";
}

TEST(HudUI, SmallButtonsKeepTheirDarkLookWhenTheHudIsHiddenAtOnce) {
    Screen s;
    HudUI* hud = HudUI::Create();
    hud->SetVisible(false);  // as the game flow does at start-up, before the HUD's first frame
    // This frame passes while the HUD is hidden, so the buttons must get their dark colour even
    // though their first frame on screen comes later. A red channel of 0.1 or more counts as
    // having lost it.
    s.Frame();
    hud->SetVisible(true);
    s.Frame();
    for (const char* name : {"Pause", "Reset", "Camera", "Lights", "Settings"}) {
        engine::Node* n = hud->canvas->GetNode().Find(name);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_LT(n->GetComponent<engine::Image>()->color.r, 0.1f) << name;
    }
}

TEST(HudUI, ThePauseButtonCallsOnPause) {
    Screen s;
    HudUI* hud = HudUI::Create();
    int paused = 0;
    hud->onPause = [&] { ++paused; };
    engine::Node* pause = hud->canvas->GetNode().Find("Pause");
    ASSERT_NE(pause, nullptr);
    s.Frame();
    s.Click(s.CentreOf(pause));
    // Counts the calls instead of setting a flag, so a button that fired on both the press and the
    // release would fail.
    EXPECT_EQ(paused, 1);
}

TEST(HudUI, ASecondStuntReplacesTheFirstAndRestartsItsTime) {
    Screen s;
    HudUI* hud = HudUI::Create();
    hud->Stunt("UÇUŞ!");
    s.Frame(90);  // 1.5 s of 2.2
    hud->Stunt("TAKLA!");
    EXPECT_EQ(hud->stuntText->text, "TAKLA!");
    // By now 190 frames, about 3.2 s, have passed since the first stunt, well over its 2.2 s; the
    // text still standing shows that the second one started its own time. With 0.53 s left it is
    // inside the fade.
    s.Frame(100);  // 1.67 s of the new 2.2
    EXPECT_EQ(hud->stuntText->text, "TAKLA!");
    EXPECT_LT(hud->stuntText->color.a, 1);  // fading over its last 0.6 s
    // This makes 140 frames since the second stunt, about 2.33 s, just past its end.
    s.Frame(40);
    EXPECT_EQ(hud->stuntText->text, "");
}

TEST(HudUI, BoostAnnouncesItselfOnceAndItsGlowFollowsIt) {
    Screen s;
    HudUI* hud = HudUI::Create();
    s.Frame();
    hud->SetBoost(true);
    EXPECT_EQ(hud->messageText->text, "TURBO!");
    // Clears the announcement, so that any repeat during the next frames would show up.
    hud->Flash("", 0);
    // The boost is reported on every frame as a state, as long as it lasts, and only the change
    // from off to on may write the message.
    for (int i = 0; i < 30; ++i) {
        s.Frame();
        hud->SetBoost(true);
    }
    EXPECT_EQ(hud->messageText->text, "") << "only when the boost comes on";
    // Half a second is enough for the amount to reach exactly 1, and the second of frames without
    // boost brings it back to exactly 0.
    EXPECT_FLOAT_EQ(hud->boostAmount, 1);
    EXPECT_GT(hud->boostLines->color.a, 0.9f);
    for (int i = 0; i < 60; ++i) {
        s.Frame();
        hud->SetBoost(false);
    }
    EXPECT_FLOAT_EQ(hud->boostAmount, 0);
    EXPECT_FLOAT_EQ(hud->boostGlow->color.a, 0);
}

TEST(HudUI, WeatherTintsTheScreenAndOnlyRainBringsLightning) {
    Screen s;
    HudUI* hud = HudUI::Create();
    // Numbers outside the range fall to its ends: 7 is tinted like 3, and -2 behaves like 0, with
    // no tint.
    const struct {
        int weather;
        bool tint;
        float alpha;
    } cases[] = {{0, false, 0}, {1, true, 0.34f}, {2, true, 0.16f}, {3, true, 0.14f}, {7, true, 0.14f}, {-2, false, 0}};
    for (const auto& c : cases) {
        hud->SetWeather(c.weather);
        EXPECT_EQ(hud->weatherTint->GetNode().ActiveSelf(), c.tint) << c.weather;
        if (c.tint) EXPECT_FLOAT_EQ(hud->weatherTint->color.a, c.alpha) << c.weather;
        // Each change of weather draws a new time for the next bolt, 6 to 14 s ahead on the real
        // clock, even for weather that never shows one.
        EXPECT_GE(hud->nextBolt - s.e.time.realTime, 6) << c.weather;
        EXPECT_LE(hud->nextBolt - s.e.time.realTime, 14) << c.weather;
    }
    hud->SetWeather(0);
    bool lit = false;
    // 900 frames are 15 s, longer than the longest wait of 14 s, so a bolt that was due would have
    // come. The alpha is looked at after every frame, and lit stays true once set, so a short
    // flash is not missed.
    for (int i = 0; i < 60 * 15; ++i) s.Frame(), lit = lit || hud->lightning->color.a > 0;
    EXPECT_FALSE(lit) << "sunny";
    hud->SetWeather(1);
    // lit should still be false from the sunny run, so a true at the end comes from the rain.
    for (int i = 0; i < 60 * 15; ++i) s.Frame(), lit = lit || hud->lightning->color.a > 0;
    EXPECT_TRUE(lit) << "rain, within its first 14 s";
}

// With the mirror the plate goes beside it where the screen leaves room before the minimap, else under
// the minimap; the controls come in on screens narrower than 16:9.
TEST(HudUI, ThePlatesPlaceFollowsTheScreensWidth) {
    // Under the minimap x is half the width less 234: 720 - 234 = 486 and 960 - 234 = 726. Beside
    // the mirror it is a quarter of the width less 84: 585 - 84 = 501 and 750 - 84 = 666. Without
    // the mirror the width plays no part.
    const struct {
        float width;
        engine::Vec2 spot;
        float scale;
    } cases[] = {{1440, {486, -444}, 0.8f}, {1920, {726, -444}, 1}, {2340, {501, -128}, 1}, {3000, {666, -128}, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(HudUI::PlateSpot(c.width, true), c.spot) << c.width;
        EXPECT_EQ(HudUI::PlateSpot(c.width, false), engine::Vec2(0, -140)) << c.width;
        EXPECT_FLOAT_EQ(HudUI::ControlScale(c.width), c.scale) << c.width;
    }
}

TEST(HudUI, TheMirrorTakesTheTopCentreAndMovesThePlateAside) {
    Screen s;
    HudUI* hud = HudUI::Create();
    // Reads the offset anew at each call, so the same line serves before and after the mirror is
    // switched.
    auto plate = [&] { return engine::UiRect::Of(&hud->lapPlate->GetNode())->offset; };
    auto sub = [&] { return engine::UiRect::Of(&hud->subBand->GetNode())->offset; };
    hud->SetMirror(nullptr, true);
    s.Frame();
    EXPECT_TRUE(hud->mirrorFrame->GetNode().ActiveSelf());
    EXPECT_EQ(plate(), HudUI::PlateSpot(1920, true));
    EXPECT_EQ(sub(), engine::Vec2(0, -270));
    hud->SetMirror(nullptr, false);
    // No frame runs after the mirror goes off, so the frame, the plate and the band must all be
    // back in place as soon as SetMirror returns.
    EXPECT_FALSE(hud->mirrorFrame->GetNode().ActiveSelf());
    EXPECT_EQ(plate(), engine::Vec2(0, -140));
    EXPECT_EQ(sub(), engine::Vec2(0, -96));
}

// A square route 100 m a side from (0, 0) to (100, 100) on the ground, 40 points.
RoutePath* SquareRoute(engine::Engine& e) {
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    for (int side = 0; side < 4; ++side)
        for (int i = 0; i < 10; ++i) {
            const float t = float(i) * 10;
            // Each side starts at the corner where the one before it ends, and t stops at 90, so
            // no corner comes twice and the first point is not repeated to close the loop.
            const engine::Vec3 p[] = {{t, 0, 0}, {100, 0, t}, {100 - t, 0, 100}, {0, 0, 100 - t}};
            route->points.push_back(p[side]);
        }
    return route;
}

TEST(HudUI, TheMinimapFitsTheRouteWithAMarginAndPlacesPointsFromItsCentre) {
    Screen s;
    HudUI* hud = HudUI::Create();
    hud->SetupMinimap(*SquareRoute(s.e));
    // The route is 100 m wide and gets 7 m of margin on either side, hence a span of 114 starting
    // at -7.
    EXPECT_NEAR(hud->mapSpan, 114, 1e-3);
    EXPECT_NEAR(hud->mapMin.x, -7, 1e-3);
    EXPECT_NEAR(hud->mapMin.y, -7, 1e-3);
    // The map is 380 units across with its origin in the middle, so the corners of the span land
    // on -190 and 190. A point 50 m east of the centre lands at 50 / 114 * 380, about 166.7. The
    // height of 5 in the first case must not matter.
    const struct {
        engine::Vec3 world;
        engine::Vec2 fromCentre;
    } cases[] = {{{50, 5, 50}, {0, 0}},
                 {{-7, 0, -7}, {-190, -190}},
                 {{107, 0, 107}, {190, 190}},
                 {{100, 0, 50}, {50.0f / 114 * 380, 0}}};
    for (const auto& c : cases) {
        const engine::Vec2 got = hud->MapPoint(c.world);
        EXPECT_NEAR(got.x, c.fromCentre.x, 1e-3) << c.world.x << "," << c.world.z;
        EXPECT_NEAR(got.y, c.fromCentre.y, 1e-3) << c.world.x << "," << c.world.z;
    }
    // The road is white with a dark outline; far from it the map is clear.
    const engine::Texture& tex = *hud->mapTexture;
    ASSERT_EQ(tex.Width(), 384);
    // MapPixel gives a place in the 384-pixel texture, not in the map's units as MapPoint does.
    // The point lies halfway along the first side, and five pixels below it the outline is
    // expected.
    const engine::Vec2 road = hud->MapPixel({50, 0, 0});
    EXPECT_GT(tex.GetPixel(int(road.x), int(road.y)).r, 0.9f);
    EXPECT_GT(tex.GetPixel(int(road.x), int(road.y)).a, 0.9f);
    EXPECT_LT(tex.GetPixel(int(road.x), int(road.y) - 5).r, 0.1f);
    EXPECT_GT(tex.GetPixel(int(road.x), int(road.y) - 5).a, 0.9f);
    // The texture's middle is the centre of the square, far from all four sides.
    EXPECT_EQ(tex.GetPixel(192, 192).a, 0);
}

TEST(HudUI, MinimapDotsFollowTheCarsWithThePlayersLargestAndOnTop) {
    Screen s;
    HudUI* hud = HudUI::Create();
    hud->SetupMinimap(*SquareRoute(s.e));
    const engine::Vec3 pos[] = {{0, 0, 0}, {50, 0, 50}, {100, 0, 100}};
    const engine::Color col[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    // The last argument is the index of the player's car. The others take the first dots in order
    // and the player the last one, so car 2 sits in dot 1 and car 1, the player, in dot 2.
    hud->UpdateMinimap(pos, col, 1);
    ASSERT_EQ(hud->dots.size(), 3u);
    engine::Image* player = hud->dots.back();  // the last made draws on top
    EXPECT_EQ(player->color, col[1]);
    EXPECT_EQ(engine::UiRect::Of(&player->GetNode())->sizeDelta, engine::Vec2(30, 30));
    EXPECT_EQ(engine::UiRect::Of(&player->GetNode())->offset, hud->MapPoint(pos[1]));
    EXPECT_EQ(hud->dots[1]->color, col[2]);
    EXPECT_EQ(engine::UiRect::Of(&hud->dots[1]->GetNode())->sizeDelta, engine::Vec2(18, 18));
    // With fewer cars the dots are kept for reuse and the spare one is only switched off. Dots
    // belong to places in the drawing order, not to cars: the player, now car 0, moves to dot 1.
    hud->UpdateMinimap(std::span(pos, 2), std::span(col, 2), 0);
    EXPECT_EQ(hud->dots.size(), 3u);
    EXPECT_FALSE(hud->dots[2]->GetNode().ActiveSelf());
    EXPECT_EQ(hud->dots[1]->color, col[0]);
}

TEST(HudUI, ARouteWithoutPointsLeavesTheMinimapEmpty) {
    Screen s;
    HudUI* hud = HudUI::Create();
    auto* route = s.e.CreateNode("Route")->AddComponent<RoutePath>();
    hud->SetupMinimap(*route);
    EXPECT_EQ(hud->mapTexture, nullptr);
    // With nothing to fit, no texture is made and the span reads 1000 rather than zero.
    EXPECT_EQ(hud->mapSpan, 1000);
}

}  // namespace
