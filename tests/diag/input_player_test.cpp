// The scripted player in process: a script drives a small UI built with the kit through SDL's queue
// and the headless back end's pump (the road of a player's events), presses by label, focuses a field
// and types over its text, taps by design coordinates and quits; a label that is not on screen stops
// the run with exit code 4.
#include "diag/input_player.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/app.h"
#include "engine/platform/event_injection.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};

// A 1280 x 720 screen with a button, a card with its label one level down, and a name box.
struct Menu {
    // The engine, its screen and its UI live in here, so each Menu is a fresh world with its own
    // counters and captured log.
    ui_test::Screen s{1280, 720};
    std::unique_ptr<engine::Backend> backend = engine::MakeHeadlessBackend();
    int starts = 0, cards = 0;
    engine::InputField* field = nullptr;
    std::string ended;
    std::vector<std::string> lines;
    // Id of the log hook. The hook's lambda holds this Menu's address, so the destructor has to
    // remove it before the object goes.
    int hook = 0;

    Menu() {
        // EXPECT rather than ASSERT: a gtest ASSERT returns from the function it stands in, which
        // a constructor does not allow.
        EXPECT_TRUE(engine::StartEventQueue());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // nothing left over from another test
        hook = engine::Log::AddHook([this](engine::LogLevel, std::string_view l) {
            if (l.starts_with("INPUT|")) lines.emplace_back(l);
        });
        engine::Node* root = &UiKit::NewCanvas("Menu", 10)->GetNode();
        // The offset is from the middle of the 1920 x 1080 design with y upwards, so the button's
        // centre is at 960 - 500 = 460 and 540 - 200 = 340 in the coordinates a tap line uses,
        // with y downwards.
        UiKit::Btn(root, "BAŞLA", {0.5f, 0.5f}, {-500, 200}, {400, 100}, [this] { ++starts; });
        engine::Image* card = UiKit::Img(root, "Card", {0.5f, 0.5f}, {400, 200}, {420, 300}, {0, 0, 0, 0.6f},
                                         nullptr, true);
        // The listener sits on the card's node, while the text that names it hangs under Strip, a
        // child of the card. A press by label therefore has to climb from the text to the node
        // that takes the click.
        card->GetNode().AddComponent<engine::Button>()->AddListener([this] { ++cards; });
        engine::Image* strip = UiKit::Img(&card->GetNode(), "Strip", {0.5f, 0}, {0, 40}, {420, 80}, kWhite);
        // The title breaks over two lines, yet the script writes it with a space, so the match has
        // to treat the line break as a space.
        UiKit::Txt(&strip->GetNode(), "Title", "KARİYER\nMODU", 40, engine::TextAlign::MiddleCenter, kWhite,
                   {0.5f, 0.5f}, {0, 0}, {400, 80});
        engine::Image* box = UiKit::Img(root, "NameBox", {0.5f, 0.5f}, {0, -200}, {700, 100}, {1, 1, 1, 0.12f},
                                        nullptr, true);
        engine::Label* text = UiKit::Txt(&box->GetNode(), "Text", "Oyuncu", 52, engine::TextAlign::MiddleCenter,
                                         kWhite, {0.5f, 0.5f}, {0, 0}, {660, 100});
        engine::Label* hint = UiKit::Txt(&box->GetNode(), "Placeholder", "İSMİNİ YAZ", 44,
                                         engine::TextAlign::MiddleCenter, {1, 1, 1, 0.35f}, {0.5f, 0.5f}, {0, 0},
                                         {660, 100}, engine::FontStyle::Italic);
        // The field shares its node with the box image. Its text starts as "Oyuncu" and its
        // placeholder reads "İSMİNİ YAZ"; the scripts find the field by either of the two.
        field = box->GetNode().AddComponent<engine::InputField>();
        field->textComponent = text;
        field->placeholder = hint;
        field->onEndEdit = [this](const std::string& t) { ended = t; };
        s.Frame();
    }
    ~Menu() { engine::Log::RemoveHook(hook); }

    // Installs the parsed script and runs at most `frames` frames of 1/60 s, so 600 frames allow
    // 10 s, stopping early once a quit is requested. The pump comes before the frame because it
    // hands the queued SDL events to the engine; an event queued during a frame waits for the next
    // pump.
    void Play(const char* script, int frames) {
        InputPlayer::Install(s.e, ParseInputScript(script), "menu.txt");
        for (int i = 0; i < frames && !s.e.QuitRequested(); ++i) {
            backend->PumpEvents(s.e);
            s.e.Frame(1.0f / 60);
        }
    }
    // Counts the captured lines that contain the text; a line holding it twice still counts once.
    int Count(std::string_view what) const {
        int n = 0;
        for (const std::string& l : lines) n += l.find(what) != std::string::npos;
        return n;
    }
};

TEST(InputPlayer, DrivesTheUiThroughTheEventQueueAsAPlayerWould) {
    Menu m;
    m.Play("0.1 press BAŞLA\n"
           "0.3 press KARİYER MODU\n"
           "0.5 field Oyuncu\n"
           "0.8 text Ayşe\n"
           "1.0 key Return\n"
           "1.2 tap 460 340\n"  // BAŞLA by its place on the design canvas
           "1.4 field İSMİNİ YAZ\n"
           "1.6 key Backspace\n"
           "2 quit\n",
           600);
    EXPECT_EQ(m.starts, 2);
    EXPECT_EQ(m.cards, 1) << "the label two levels down names the card";
    EXPECT_EQ(m.ended, "Ayşe") << "the box's text selected, the typing replaced it";
    EXPECT_TRUE(m.field->Focused()) << "focused again by its placeholder's text";
    EXPECT_EQ(m.field->Text(), "") << "its placeholder names the box too; Backspace clears the selected text";
    EXPECT_TRUE(m.s.e.QuitRequested());
    EXPECT_EQ(m.s.e.ExitCode(), 0);
    // The script has nine actions, quit among them, and each logs one line with its time.
    EXPECT_EQ(m.Count("INPUT|t="), 9);
    EXPECT_EQ(m.Count("line=2 press \"KARİYER MODU\" node=Card"), 1);
    // The 1280 x 720 window is 2/3 of the design: 460 becomes 306.67 and 340 becomes 226.67,
    // logged rounded as 307,227.
    EXPECT_EQ(m.Count("line=6 tap x=460 y=340 at=307,227"), 1);
    // Quit is due at 2 s; the margin of 0.1 s is six frames, so the script may not drift behind
    // its own times.
    EXPECT_LT(m.s.e.time.realTime, 2.1);
}

TEST(InputPlayer, ALabelThatIsNotOnScreenEndsTheRunWithCodeFour) {
    // "BAŞLAT" and "Oyuncu Adı" each begin with a text that is on screen, so a match on a part of
    // the label would wrongly let them pass.
    const char* scripts[] = {"0.1 press BAŞLAT\n0.5 press BAŞLA\n", "0.1 field Oyuncu Adı\n0.5 press BAŞLA\n",
                             "0.1 field BAŞLA\n0.5 press BAŞLA\n"};  // a button is no input box
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        Menu m;
        m.Play(script, 120);
        EXPECT_TRUE(m.s.e.QuitRequested());
        EXPECT_EQ(m.s.e.ExitCode(), InputPlayer::ExitNotOnScreen);
        EXPECT_EQ(m.starts, 0) << "nothing after the failure runs";
        // The message names the script and the line at fault, and it appears once, not on each
        // later frame.
        EXPECT_EQ(m.Count("INPUT|menu.txt:1:"), 1);
    }
}

}  // namespace

namespace {

TEST(InputPlayer, AWaitHoldsTheScriptUntilItsLabelShowsAndEndsTheRunWhenItNeverDoes) {
    {
        Menu m;
        engine::Node* late = m.s.e.Find("BAŞLA");
        ASSERT_NE(late, nullptr);
        late->SetActive(false);
        // Installed by hand with a copy of Play's loop, because the button has to be switched on
        // in the middle of the run.
        InputPlayer::Install(m.s.e, ParseInputScript("0.1 wait BAŞLA 30\n0.2 press BAŞLA\n0.3 quit\n"), "menu.txt");
        for (int i = 0; i < 600 && !m.s.e.QuitRequested(); ++i) {
            if (i == 120) late->SetActive(true);  // the screen comes up after 2 s
            m.backend->PumpEvents(m.s.e);
            m.s.e.Frame(1.0f / 60);
        }
        EXPECT_EQ(m.starts, 1);
        EXPECT_EQ(m.s.e.ExitCode(), 0);
        // The label shows at 2 s and the press waits one second more. By then the times 0.2 and
        // 0.3 written in the script are long past, so a wait has to hold back the lines after it.
        EXPECT_GT(m.s.e.time.realTime, 3.0) << "the press came after the label and a second to settle";
        EXPECT_EQ(m.Count("line=1 \"BAŞLA\" is on screen"), 1);
    }
    {
        // Either of two labels: whichever screen comes (one of them never does).
        Menu m;
        // The bar separates alternatives, and one of them showing is enough. The 600 frames end at
        // 10 s, before the 30 s limit, so a player that waited for both labels would never reach
        // the press.
        m.Play("0.1 wait NICHTS|BAŞLA 30\n0.2 press BAŞLA\n0.3 quit\n", 600);
        EXPECT_EQ(m.s.e.ExitCode(), 0);
        EXPECT_EQ(m.starts, 1);
        EXPECT_EQ(m.Count("line=1 \"NICHTS|BAŞLA\" is on screen"), 1);
    }
    Menu m;
    // The wait gives up about 1.1 s into the run, well inside the 5 s that 300 frames allow.
    m.Play("0.1 wait NICHTS|NIENTE 1\n0.2 press BAŞLA\n", 300);
    EXPECT_EQ(m.s.e.ExitCode(), InputPlayer::ExitNotOnScreen);
    EXPECT_EQ(m.starts, 0);
    EXPECT_EQ(m.Count("INPUT|menu.txt:1: wait \"NICHTS|NIENTE\""), 1);
}

}  // namespace
