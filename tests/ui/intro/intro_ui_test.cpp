// The start-up intro: when a tap ends it, when it leaves by itself, the bar following the load, the
// music held back until it is gone, what it leaves behind, and the runs that go without it.
#include "ui/intro/intro_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/platform/assets.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "support/audio_probe.h"
#include "ui/menu_music.h"
#include "ui/ui_kit.h"

namespace {

// Plays the start-up intro on a headless engine in fixed steps and checks its clock, its exit, its
// nodes and the music it holds back. The tests answer for the game through the intro's static
// hooks: frames carry those answers into the bar, the percentage and the moment of leaving.
// Because hooks, flags and launch arguments are static, they outlast any one engine and have to be
// set again for each run. The intro removes itself when its fade ends, so the tests hold it by
// weak reference and ask again after running frames.
constexpr float Dt = 1.0f / 60;

// A headless engine at 1280 x 720 with the game's side of the intro played by the test.
struct IntroRig {
    engine::Engine e;
    bool ready = true, inMenu = true;
    float load = 0;

    // The hooks capture this and read the fields at call time, so a test steers a running intro
    // just by assigning ready, inMenu or load. It also means the rig has to stay where it was
    // built.
    IntroRig() {
        engine::Args::Set(std::vector<std::string>{});
        e.time.fastClock = Dt;
        e.Get<engine::UiSystem>().SetScreenSize(1280, 720);
        e.input.SetScreenSize(1280, 720);
        IntroUI::gameReady = [this] { return ready; };
        IntroUI::gameInMenu = [this] { return inMenu; };
        IntroUI::gameLoad = [this] { return load; };
        IntroUI::Suppressed = false;
    }
    // This body runs before the engine member is destroyed, so the hooks into this rig's fields
    // are gone by the time the engine tears down its nodes.
    ~IntroRig() {
        IntroUI::gameReady = nullptr;
        IntroUI::gameInMenu = nullptr;
        IntroUI::gameLoad = nullptr;
        MenuMusic::introShowing = nullptr;
        engine::Args::Set(std::vector<std::string>{});
    }
    // The intro as the game flow's start makes it (Play itself wants a display).
    IntroUI* Start() { return e.CreateNode("Intro")->AddComponent<IntroUI>(); }
    void Frame() { e.Frame(Dt); }
    // Frames until the intro's clock reads at least t, or it is gone.
    void RunTo(engine::Weak<IntroUI> intro, float t) {
        // The weak reference is asked before each read of the clock, as any frame may destroy the
        // intro. The cap of 2000 frames, about 33 s, ends the loop if the clock stands still.
        for (int i = 0; i < 2000 && intro.Get() && intro->t < t; ++i) Frame();
    }
    enum class Press { Key, Mouse, Touch };
    // Press and release get a frame each, so the intro sees the button held for one whole frame.
    // The clock is therefore two frames further on when this returns. Key and mouse releases are
    // reported for every kind of press, the touch end only for a touch that began.
    void Tap(Press how) {
        switch (how) {
            case Press::Key:
                e.input.ReportDown(engine::Key::Space);
                break;
            case Press::Mouse:
                e.input.ReportPointerButton(engine::MouseButton::Left, true);
                break;
            case Press::Touch:
                e.input.ReportTouch(7, engine::TouchPhase::Began, {640, 360});
                break;
        }
        Frame();
        e.input.ReportUp(engine::Key::Space);
        e.input.ReportPointerButton(engine::MouseButton::Left, false);
        if (how == Press::Touch) e.input.ReportTouch(7, engine::TouchPhase::Ended, {640, 360});
        Frame();
    }
    // A missing node reads as "none", which a test can tell from an empty text.
    std::string Percent() {
        engine::Node* n = e.Find("Percent");
        return n ? n->GetComponent<engine::Label>()->text : "none";
    }
};

TEST(IntroUI, ATapCountsOnlyAfterItsFirstMomentsAndOnlyOnceTheGameIsReady) {
    struct Case {
        const char* what;
        float at;
        IntroRig::Press how;
        bool ready;
        bool leaves;
    };
    // The times stay well apart from each other: a tap asked for at 0.5 s is over by about 0.55 s,
    // even with the overshoot of RunTo and the two frames of Tap.
    const Case cases[] = {
        {"a tap at 0.5 s is the launch's own", 0.5f, IntroRig::Press::Mouse, true, false},
        {"a finger at 0.5 s", 0.5f, IntroRig::Press::Touch, true, false},
        {"a click at 1.0 s with the menu up", 1.0f, IntroRig::Press::Mouse, true, true},
        {"a key at 1.0 s", 1.0f, IntroRig::Press::Key, true, true},
        {"a finger at 1.0 s", 1.0f, IntroRig::Press::Touch, true, true},
        {"a tap at 1.0 s while the stage still loads", 1.0f, IntroRig::Press::Mouse, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntroRig rig;
        rig.ready = c.ready;
        engine::Weak<IntroUI> intro = rig.Start();
        rig.RunTo(intro, c.at);
        rig.Tap(c.how);
        ASSERT_NE(intro.Get(), nullptr);
        // A negative leaving means the intro is staying; from the exit on it counts the seconds
        // since, which is why t minus leaving gives the moment the exit began.
        EXPECT_EQ(intro->leaving >= 0, c.leaves);
        if (!c.leaves) continue;
        // The fade takes 0.7 s, then the intro is gone.
        const float began = intro->t - intro->leaving;
        // The margins are three frames before the end and six after it. With an exit at 1.0 s the
        // intro must still be there at 1.65 s and be gone by 1.8 s.
        rig.RunTo(intro, began + IntroUI::FadeOut - 0.05f);
        EXPECT_NE(intro.Get(), nullptr) << "gone before its fade ended";
        rig.RunTo(intro, began + IntroUI::FadeOut + 0.1f);
        EXPECT_EQ(intro.Get(), nullptr);
        EXPECT_FALSE(IntroUI::Showing);
    }
}

TEST(IntroUI, LeavesAtSixSecondsOrTheMomentALateGameIsReady) {
    for (float readyAt : {0.3f, 8.0f}) {
        SCOPED_TRACE(readyAt);
        IntroRig rig;
        rig.ready = false;
        engine::Weak<IntroUI> intro = rig.Start();
        float exitAt = -1;
        for (int i = 0; i < 1200 && intro.Get() && exitAt < 0; ++i) {
            // Readiness follows the intro's own clock and is set before the frame, so the intro
            // learns of it up to a frame late; the tolerance of two frames below covers that.
            rig.ready = intro->t >= readyAt;
            rig.Frame();
            if (intro.Get() && intro->leaving >= 0) exitAt = intro->t - intro->leaving;
        }
        // The later of the two moments decides: ready at 0.3 s still waits for Total, ready at 8 s
        // leaves at 8 s. If no exit was seen, exitAt is still -1 and the check fails.
        EXPECT_NEAR(exitAt, std::max(readyAt, IntroUI::Total), 2 * Dt);
    }
}

TEST(IntroUI, ThePercentageFollowsTheLoadNeverBackwardsAndReadsAHundredWhenReady) {
    IntroRig rig;
    rig.ready = false;
    engine::Weak<IntroUI> intro = rig.Start();
    rig.Frame();
    EXPECT_EQ(rig.Percent(), "%0");
    struct Step {
        float load;
        bool ready;
        const char* shows;
    };
    const Step steps[] = {
        {0.4f, false, "%40"},
        {0.2f, false, "%40"},  // a load that reports less does not pull the bar back
        {0.85f, false, "%85"},
        {0.93f, true, "%100"},
    };
    float most = 0;  // the furthest the load has reported
    for (const Step& s : steps) {
        SCOPED_TRACE(s.shows);
        rig.load = s.load;
        rig.ready = s.ready;
        // The bound keeps the highest load so far, so after 0.4 a report of 0.2 leaves it at 0.4.
        // Being ready counts as a full load, which lets the last step reach 100 although the load
        // says only 0.93.
        most = std::max(most, s.ready ? 1.0f : s.load);
        // Sixty frames give the bar a second to catch up; the bound is checked in every one of
        // them, not just where the bar settles.
        for (int i = 0; i < 60; ++i) {
            rig.Frame();
            EXPECT_LE(intro->shown, most + 1e-4f) << "ahead of the load";
        }
        EXPECT_EQ(rig.Percent(), s.shows);
        const float wide = engine::UiRect::Of(rig.e.Find("Fill"))->sizeDelta.x;
        EXPECT_NEAR(wide, intro->shown * IntroUI::BarWidth, 0.5f);
    }
}

TEST(IntroUI, InsideCountsCrossingsSoANotchIsOutside) {
    // A square with a notch cut into its top edge, and a polygon with no area.
    const std::vector<engine::Vec2> notched = {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 4}, {4, 10}, {0, 10}};
    // At (5, 8) a line to the right meets the notch's edge at x 5.67 and the square's side at 10:
    // two crossings, so outside. At (5, 2), below the notch's tip at y 4, it meets only the side:
    // one crossing, so inside.
    const struct {
        float x, y;
        bool in;
    } points[] = {{2, 2, true},   {5, 2, true},   {5, 8, false}, {8, 9, true},
                  {11, 5, false}, {-1, 5, false}, {5, -1, false}};
    for (auto p : points) EXPECT_EQ(IntroUI::Inside(notched, p.x, p.y), p.in) << p.x << "," << p.y;
    // Two points give one segment walked there and back, so it encloses nothing, even for a point
    // lying right on it.
    EXPECT_FALSE(IntroUI::Inside({{0, 0}, {5, 5}}, 2, 2));
}

TEST(IntroUI, PercentTextRoundsHalvesToEvenAndSpacingLeavesWideCharactersAlone) {
    // The eighths are exact in binary, so they land on true halves: 12.5 goes down to 12, 37.5 up
    // to 38 and 62.5 down to 62. Rounding halves up would give 13 and 63. Values outside 0 to 1
    // are clamped.
    const std::pair<float, const char*> percents[] = {{0, "%0"},       {0.125f, "%12"}, {0.375f, "%38"},
                                                      {0.625f, "%62"}, {1, "%100"},     {1.5f, "%100"},
                                                      {-2, "%0"}};
    for (auto [p, want] : percents) EXPECT_EQ(IntroUI::PercentText(p), want) << p;
    // A blank goes between neighbouring characters, and a word gap is a character too, so one
    // blank becomes three. The Turkish letters take several bytes in UTF-8, so the text has to be
    // split by character and not by byte.
    const std::pair<const char*, const char*> spaced[] = {
        {"YÜKLENİYOR", "Y Ü K L E N İ Y O R"},
        {"ARABA YARIŞI", "A R A B A   Y A R I Ş I"},
        {"読み込み中", "読み込み中"},
        {"로딩 중", "로딩  중"},  // the blank between is below the wide range and gets one more
        {"", ""},
    };
    for (auto [in, want] : spaced) EXPECT_EQ(IntroUI::Spaced(in), want) << in;
}

TEST(IntroUI, TheMenuMusicWaitsForTheIntroAndStartsWhenItEndsOverTheMenu) {
    for (bool inMenu : {true, false}) {
        SCOPED_TRACE(inMenu ? "the intro ends over the menu" : "the intro ends over a race");
        // A recording engine with a short track in its assets.
        audio_probe::Rig audio("intro_music");
        const std::filesystem::path assets = audio_probe::TempDir("intro_assets");
        std::filesystem::create_directories(assets / "Music");
        // Four seconds of two interleaved channels at 22050 samples a second, at a constant level.
        std::vector<float> stereo(2 * 22050 * 4, 0.2f);
        std::string error;
        ASSERT_TRUE(engine::WriteWav((assets / "Music/RacingGameMenu.wav").string(), 22050, 2,
                                     engine::WavEncoding::Pcm16, stereo, error))
            << error;
        engine::Assets::SetRoot(assets.string());
        engine::Args::Set(std::vector<std::string>{});
        audio.engine.Get<engine::UiSystem>().SetScreenSize(1280, 720);
        IntroUI::gameReady = nullptr;  // ready, and in the menu or not as the case says
        IntroUI::gameInMenu = [inMenu] { return inMenu; };
        IntroUI::gameLoad = nullptr;

        engine::Weak<IntroUI> intro = audio.engine.CreateNode("Intro")->AddComponent<IntroUI>();
        audio.Frames(2);
        MenuMusic::Play();  // the game flow reaching the menu under the intro
        EXPECT_EQ(audio.engine.Find("MenuMusic"), nullptr) << "the music did not wait";
        for (int i = 0; i < 600 && intro.Get(); ++i) audio.Frames(1);
        ASSERT_EQ(intro.Get(), nullptr);
        engine::AudioSource* s = MenuMusic::src.Get();
        if (inMenu) {
            ASSERT_NE(s, nullptr) << "the intro's end did not start the music";
            EXPECT_TRUE(s->IsPlaying());
        } else {
            // No source and a silent source both pass. The Play asked for under the intro must not
            // come through once a race is on.
            EXPECT_TRUE(!s || !s->IsPlaying()) << "menu music under a race";
        }
        engine::Assets::SetRoot("");
        MenuMusic::introShowing = nullptr;
        IntroUI::gameInMenu = nullptr;
    }
}

TEST(IntroUI, LeavesNoCanvasNodeOrTextureBehindAndTheWorldDrawnAgain) {
    IntroRig rig;
    engine::Node* camNode = rig.e.CreateNode("Main Camera");
    camNode->SetTag("MainCamera");
    auto* cam = camNode->AddComponent<engine::Camera>();
    engine::Weak<IntroUI> intro = rig.Start();
    rig.Frame();
    EXPECT_FALSE(cam->Enabled()) << "the stage is drawn under an intro that covers it";
    ASSERT_NE(rig.e.Find("IntroCanvas"), nullptr);
    EXPECT_TRUE(IntroUI::Showing);
    const int kitPaints = UiKit::PaintCount();
    // Weak pointers watch the textures without keeping them alive. They are checked as live first,
    // since a pointer that was empty from the start would also read as expired at the end.
    std::vector<std::weak_ptr<engine::Texture>> painted;
    painted.push_back(rig.e.Find("Desert")->GetComponent<engine::RawImage>()->texture);
    painted.push_back(rig.e.Find("Vignette")->GetComponent<engine::RawImage>()->texture);
    for (const char* name : {"Car", "Wheel", "Streak"})
        painted.push_back(rig.e.Find(name)->GetComponent<engine::Image>()->sprite->texture);
    for (auto& w : painted) ASSERT_FALSE(w.expired());

    // Nobody taps and the game is ready, so the exit starts at Total. This looks 0.1 s into the
    // 0.7 s fade, while the intro is still on screen.
    rig.RunTo(intro, IntroUI::Total + 0.1f);
    EXPECT_TRUE(cam->Enabled()) << "the menu must show through the closing fade";
    rig.RunTo(intro, 7.5f);
    rig.Frame();
    EXPECT_EQ(intro.Get(), nullptr);
    EXPECT_FALSE(IntroUI::Showing);
    for (const char* name : {"Intro", "IntroCanvas", "All", "Desert", "Car", "Title0", "Percent"})
        EXPECT_EQ(rig.e.Find(name), nullptr) << name;
    for (size_t i = 0; i < painted.size(); ++i)
        EXPECT_TRUE(painted[i].expired()) << "texture " << i << " kept";
    EXPECT_EQ(UiKit::PaintCount(), kitPaints) << "its artwork is its own, not the kit's kept sprites";
    EXPECT_TRUE(cam->Enabled());
}

TEST(IntroUI, PlaysOnlyWithADisplayOrTheShotSwitchAndNeverWithTheSmokeTest) {
    struct Case {
        std::vector<std::string> args;
        bool display, suppressed, wanted;
    };
    const Case cases[] = {
        {{}, true, false, true},
        {{"-flat", "-noads"}, true, false, true},
        {{}, false, false, false},             // no display: nobody to show it to
        {{"-introshot"}, false, false, true},  // the picture hook draws it anyway
        {{"-smoke"}, true, false, false},
        {{"-smoke", "-introshot"}, true, false, false},
        {{}, true, true, false},  // a driver that needs the menu at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + (c.display ? " display" : "") +
                     (c.suppressed ? " suppressed" : ""));
        engine::Args::Set(c.args);
        IntroUI::Suppressed = c.suppressed;
        // The display is passed in as an argument, so the cases with one can be tried on a machine
        // that has none.
        EXPECT_EQ(IntroUI::Wanted(c.display), c.wanted);
    }
    // A headless engine is a run without a display: Play makes nothing, with or without "-smoke".
    for (std::vector<std::string> args : {std::vector<std::string>{}, std::vector<std::string>{"-smoke"}}) {
        // The rig comes first because its constructor empties the arguments; set before it,
        // "-smoke" would be lost. It also clears the Suppressed left on by the last case above.
        IntroRig rig;
        engine::Args::Set(args);
        EXPECT_EQ(IntroUI::Play(), nullptr);
        rig.Frame();
        EXPECT_EQ(rig.e.Find("IntroCanvas"), nullptr);
        EXPECT_FALSE(IntroUI::Showing);
    }
    IntroUI::Suppressed = false;
    engine::Args::Set(std::vector<std::string>{});
}

}  // namespace
