// The scripted player's file: a table of lines it reads and of lines it leaves out (with the line's
// number and a reason), and where a design point of the 1920 x 1080 canvas lands on other screens.
#include "diag/input_script.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "diag/input_player.h"
#include "engine/platform/event_injection.h"

namespace {

using Kind = InputAction::Kind;

TEST(InputScript, ReadsEveryActionWithItsTimeAndArguments) {
    const InputScript s = ParseInputScript(
        "# name entry, then the race menu\n"
        "\n"
        "0.5 tap 960 540\n"
        "  2\tpress   HIZLI YARIŞ  \n"
        "2.25 field \"İSMİNİ YAZ\"\n"
        "3 text \"  Ayşe Nur \"\r\n"
        "3.5 text Şükrü # not a comment\n"
        "4 key Escape\n"
        "4 key return\n"
        "5 hold Left Shift 1.5\n"
        "6 shot out/menu.PNG\n"
        "7 quit");
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(s.problems.empty()) << s.problems.front().line << ": " << s.problems.front().why;
    struct Want {
        int line;
        double at;
        Kind kind;
        const char* text;
    };
    const Want want[] = {
        {3, 0.5, Kind::Tap, ""},           {4, 2, Kind::Press, "HIZLI YARIŞ"},
        {5, 2.25, Kind::Field, "İSMİNİ YAZ"}, {6, 3, Kind::Text, "  Ayşe Nur "},
        {7, 3.5, Kind::Text, "Şükrü # not a comment"}, {8, 4, Kind::Key, "Escape"},
        {9, 4, Kind::Key, "return"},       {10, 5, Kind::Hold, "Left Shift"},
        {11, 6, Kind::Shot, "out/menu.PNG"}, {12, 7, Kind::Quit, ""},
    };
    // ASSERT, since the loop and the checks below index into the actions.
    ASSERT_EQ(s.actions.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].line);
        EXPECT_EQ(s.actions[i].line, want[i].line);
        EXPECT_DOUBLE_EQ(s.actions[i].at, want[i].at);
        EXPECT_EQ(s.actions[i].kind, want[i].kind);
        EXPECT_EQ(s.actions[i].text, want[i].text);
    }
    EXPECT_EQ(s.actions[0].point, engine::Vec2(960, 540));
    // SDL uses scancode 0 for an unknown key, so a value other than 0 means that the name was
    // resolved.
    EXPECT_NE(s.actions[5].scancode, 0);
    EXPECT_EQ(s.actions[6].scancode, engine::ScancodeFromKeyName("Return")) << "key names in any case";
    EXPECT_NE(s.actions[7].scancode, 0) << "a name with a space";
    // The last word of a hold is its seconds and what stands before it is the key name: "Left
    // Shift 1.5" splits into "Left Shift" and 1.5.
    EXPECT_DOUBLE_EQ(s.actions[7].seconds, 1.5);
}

TEST(InputScript, BadLinesAreLeftOutWithTheirNumberAndTheRestStillRuns) {
    struct Case {
        const char* line;
        const char* why;  // a piece of the reason
    };
    // "nan" and "inf" are here because the standard number parsers accept both as floating-point
    // values. "Tap" shows that action names are case-sensitive, unlike key names. "3 wait 20" has
    // a single argument, which cannot be both the label and the time.
    const Case cases[] = {
        {"soon tap 1 2", "not a time"},
        {"-1 quit", "before start-up"},
        {"nan quit", "not a time"},
        {"inf quit", "not a time"},
        {"3", "no action"},
        {"3 jump", "unknown action \"jump\""},
        {"3 Tap 1 2", "unknown action"},
        {"3 tap 1", "tap wants X Y"},
        {"3 tap 1 2 3", "tap wants X Y"},
        {"3 tap x 2", "tap wants X Y"},
        {"3 press", "wants a label"},
        {"3 press \"\"", "wants a label"},
        {"3 field", "wants a label"},
        {"3 text", "wants the text"},
        {"3 key", "wants a key name"},
        {"3 key Flurb", "not an SDL key name"},
        {"3 hold Escape", "hold wants NAME SECONDS"},
        {"3 hold Escape 0", "seconds above 0"},
        {"3 hold Escape 99999", "up to 3600"},
        {"3 hold Flurb 1", "not an SDL key name"},
        {"3 shot picture.jpg", "FILE.png"},
        {"3 shot", "FILE.png"},
        {"3 quit now", "nothing after"},
        {"3 wait TEKRAR", "wait wants"},
        {"3 wait 20", "wait wants"},
        {"3 wait TEKRAR 0", "seconds above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line stands between two good ones, so the test sees that the action before it
        // survives and that reading goes on after it.
        const InputScript s = ParseInputScript(std::string("1 key Escape\n") + c.line + "\n2 quit\n");
        // One bad line gives exactly one problem; the check also guards the index below.
        ASSERT_EQ(s.problems.size(), 1u);
        EXPECT_EQ(s.problems[0].line, 2);
        EXPECT_NE(s.problems[0].why.find(c.why), std::string::npos) << s.problems[0].why;
        ASSERT_EQ(s.actions.size(), 2u);
        // The quit keeps its number 3 in the file, although it is the second action: lines left
        // out are still counted.
        EXPECT_EQ(s.actions[1].line, 3);
    }
}

// As with hold, the last word is the time, so "HIZLI YARIŞ 90" gives a two-word label and 90 s.
// Quotes around the label are removed.
TEST(InputScript, AWaitTakesALabelWithSpacesAndItsLongestTime) {
    const InputScript s = ParseInputScript("10 wait HIZLI YARIŞ 90\n11 wait \"ANA MENÜ\" 2.5");
    ASSERT_TRUE(s.problems.empty()) << s.problems.front().why;
    ASSERT_EQ(s.actions.size(), 2u);
    EXPECT_EQ(s.actions[0].kind, Kind::Wait);
    EXPECT_EQ(s.actions[0].text, "HIZLI YARIŞ");
    EXPECT_DOUBLE_EQ(s.actions[0].seconds, 90);
    EXPECT_EQ(s.actions[1].text, "ANA MENÜ");
    EXPECT_DOUBLE_EQ(s.actions[1].seconds, 2.5);
}

// The result is an empty optional, which differs from a script without actions. The folder is a
// case of its own because on Linux a folder can be opened for reading and fails only when it is
// read.
TEST(InputScript, AFileThatCannotBeReadIsNone) {
    EXPECT_FALSE(LoadInputScript("/nonexistent/script.txt").has_value());
    EXPECT_FALSE(LoadInputScript(std::filesystem::temp_directory_path().string()).has_value()) << "a folder";
}

TEST(InputScript, DesignPointsScaleWithTheScreensHeightAboutItsCentre) {
    struct Case {
        engine::Vec2 design, screen, window;
    };
    // The scale is the screen's height over 1080, and x is measured from the middle. 914 on 1280 x
    // 720 gives 640 + (914 - 960) * 2/3 = 609.333; 0 on a width of 2400 gives 1200 - 960 = 240;
    // 1920 on a width of 1440 gives 720 + 960 = 1680, past the right edge. The result is not
    // clamped to the screen.
    const Case cases[] = {
        {{0, 0}, {1920, 1080}, {0, 0}},
        {{914, 50}, {1280, 720}, {609.333f, 33.333f}},
        {{960, 540}, {2400, 1080}, {1200, 540}},  // wider: the canvas grows at both sides
        {{0, 1080}, {2400, 1080}, {240, 1080}},
        {{1920, 0}, {1440, 1080}, {1680, 0}},      // narrower: the design's edges lie off screen
    };
    for (const Case& c : cases) {
        const engine::Vec2 w = InputPlayer::DesignToWindow(c.design, c.screen);
        // The tolerance covers the table's thirds, which are written to three decimals.
        EXPECT_NEAR(w.x, c.window.x, 0.01f) << c.design.x << "," << c.design.y << " on " << c.screen.x;
        EXPECT_NEAR(w.y, c.window.y, 0.01f) << c.design.x << "," << c.design.y << " on " << c.screen.x;
    }
}

}  // namespace
