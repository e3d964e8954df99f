// Pointer and touch events: the topmost graphic that takes presses in drawing order (canvases by sort
// order, then the tree), the raycast flag, groups and masks; enter, exit, down, up, click and drag;
// buttons' tint states and their cross-fade; the scroll view; the text field with typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "support/ui_fixture.h"
#include "ui/ui_kit.h"

namespace {

using engine::Graphic;
using engine::Image;
using engine::SelectionState;
using engine::TouchPhase;
using engine::UiRect;
using engine::Vec2;
using ui_test::Screen;

// Drives the UI through a simulated screen and checks which nodes hear an event, in what order,
// and what state they end up in. Each test builds its own canvases, runs a frame so that the
// layout exists, then feeds pointer, touch, wheel or key input and reads the result after further
// frames. Input reported straight to the engine takes effect only when a frame runs, so the order
// of reports and frames is part of what is tested. Points are screen positions with y up, and
// {960, 540} is the centre; Window() turns them into the coordinates the raw input calls expect.
constexpr engine::Color kWhite{1, 1, 1, 1};

// Everything a node hears, in order.
struct Recorder : engine::Component,
                  engine::PointerDownHandler,
                  engine::PointerUpHandler,
                  engine::PointerEnterHandler,
                  engine::PointerExitHandler,
                  engine::PointerClickHandler {
    // Must be set before input reaches the node, because Say() dereferences it unchecked.
    // Recorders share one log, so the order between nodes is recorded as well as the order within
    // one.
    std::vector<std::string>* log = nullptr;
    void Say(const char* what) { log->push_back(GetNode().Name() + ":" + what); }
    void OnPointerDown(engine::PointerEvent&) override { Say("down"); }
    void OnPointerUp(engine::PointerEvent&) override { Say("up"); }
    void OnPointerEnter(engine::PointerEvent&) override { Say("enter"); }
    void OnPointerExit(engine::PointerEvent&) override { Say("exit"); }
    void OnPointerClick(engine::PointerEvent&) override { Say("click"); }
};

// Keeps the order of the hits, topmost first, so one comparison checks both which graphics were
// hit and how they stack.
std::vector<std::string> Names(const std::vector<Graphic*>& gs) {
    std::vector<std::string> out;
    for (Graphic* g : gs) out.push_back(g->GetNode().Name());
    return out;
}

// Centred on (960, 540), A covers x 760..1160, B 860..1060 and C 910..1110, so the centre lies in
// all three and only the drawing order and the raycast flag decide the list.
TEST(UiEvents, TheTopmostPressTakerInDrawingOrderIsHit) {
    Screen s;
    engine::Node* low = &UiKit::NewCanvas("Low", 10)->GetNode();
    engine::Node* high = &UiKit::NewCanvas("High", 90)->GetNode();
    // Made after the high canvas, but drawn under it.
    engine::Node* later = &UiKit::NewCanvas("Later", 10)->GetNode();
    Image* a = UiKit::Img(low, "A", {0.5f, 0.5f}, {0, 0}, {400, 400}, kWhite, nullptr, true);
    UiKit::Img(&a->GetNode(), "B", {0.5f, 0.5f}, {0, 0}, {200, 200}, kWhite, nullptr, true);
    Image* c = UiKit::Img(low, "C", {0.5f, 0.5f}, {50, 0}, {200, 200}, kWhite, nullptr, false);
    UiKit::Img(later, "D", {0.5f, 0.5f}, {-300, 0}, {100, 100}, kWhite, nullptr, true);
    // Top lies inside D at (660, 540). A's left edge is at 760, so a ray there meets only the two
    // graphics from different canvases.
    Image* top = UiKit::Img(high, "Top", {0.5f, 0.5f}, {-300, 0}, {50, 50}, kWhite, nullptr, true);
    s.Frame();
    std::vector<Graphic*> hits;
    const Vec2 centre{960, 540};

    // The same vector goes into every RaycastAll call without being cleared here; the exact
    // comparisons rely on each call replacing its contents rather than appending.
    s.Ui().RaycastAll(centre, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"B", "A"})) << "C takes no presses";
    c->raycastTarget = true;
    s.Frame();
    s.Ui().RaycastAll(centre, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"C", "B", "A"})) << "children and later siblings on top";
    s.Ui().RaycastAll(centre + Vec2(-300, 0), hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"Top", "D"})) << "the higher canvas first";
    // This is (1110, 690): within A, which reaches 1160 and 740, but above B and C, which both end
    // at y 640.
    s.Ui().RaycastAll(centre + Vec2(150, 150), hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"A"}));
    // An inactive or disabled graphic is not there.
    top->GetNode().SetActive(false);
    c->SetEnabled(false);
    s.Frame();
    s.Ui().RaycastAll(centre + Vec2(-300, 0), hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"D"}));
    EXPECT_EQ(s.Ui().Raycast(centre)->GetNode().Name(), "B");
    // Reordering siblings reorders the drawing and the hits.
    c->SetEnabled(true);
    // As first sibling C is drawn before A, and B goes with its parent A, so C drops beneath both
    // rather than just beneath A.
    UiRect::Of(&c->GetNode())->SetAsFirstSibling();
    s.Frame();
    s.Ui().RaycastAll(centre, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"B", "A", "C"}));
    UiRect::Of(&c->GetNode())->SetAsLastSibling();
    s.Frame();
    s.Ui().RaycastAll(centre, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"C", "B", "A"}));
}

// Front, Back and the masked Row overlap in known places, so the name of the graphic hit tells
// whether the group or the mask let the press through.
TEST(UiEvents, GroupsThatLetThroughAndMasksHideWhatTheyClip) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 10)->GetNode();
    Image* back = UiKit::Img(root, "Back", {0.5f, 0.5f}, {0, 0}, {1000, 1000}, kWhite, nullptr, true);
    engine::Node* group = &UiKit::Fill(root, "Group")->GetNode();
    auto* g = group->AddComponent<engine::GroupAlpha>();
    UiKit::Img(group, "Front", {0.5f, 0.5f}, {0, 0}, {200, 200}, kWhite, nullptr, true);
    Image* view = UiKit::Img(root, "View", {0.5f, 0.5f}, {300, 0}, {100, 100}, kWhite, nullptr, true);
    // Hiding the mask's own graphic must not stop it from clipping; the Row checks below depend on
    // that.
    view->GetNode().AddComponent<engine::Mask>()->showMaskGraphic = false;
    UiKit::Img(&view->GetNode(), "Row", {0.5f, 0.5f}, {0, 0}, {100, 400}, kWhite, nullptr, true);
    s.Frame();
    const Vec2 centre{960, 540};
    EXPECT_EQ(s.Ui().Raycast(centre)->GetNode().Name(), "Front");
    g->blocksRaycasts = false;
    s.Frame();
    EXPECT_EQ(s.Ui().Raycast(centre)->GetNode().Name(), "Back");
    g->alpha = 0;  // an invisible group still catches presses when it blocks
    g->blocksRaycasts = true;
    s.Frame();
    EXPECT_EQ(s.Ui().Raycast(centre)->GetNode().Name(), "Front");
    // Inside the mask the row; above it (where the row reaches but is clipped) the back.
    EXPECT_EQ(s.Ui().Raycast(centre + Vec2(300, 0))->GetNode().Name(), "Row");
    // Row is 400 high and reaches y 740, but the mask ends at 590. The point at y 690 is therefore
    // within Row's rectangle yet clipped away, and the press falls to Back, which reaches 1040.
    EXPECT_EQ(s.Ui().Raycast(centre + Vec2(300, 150))->GetNode().Name(), "Back");
    (void)back;
}

// Outer covers x 660..1260 and Inner x 860..1060. The log shows that enter and exit follow the
// nesting, while down, up and click go to the innermost node with a handler, even when the graphic
// actually hit is its child Plain.
TEST(UiEvents, EnterExitDownUpAndClickGoToTheNodesThatHandleThem) {
    Screen s;
    std::vector<std::string> log;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 10)->GetNode();
    Image* outer = UiKit::Img(root, "Outer", {0.5f, 0.5f}, {0, 0}, {600, 600}, kWhite, nullptr, true);
    Image* inner =
        UiKit::Img(&outer->GetNode(), "Inner", {0.5f, 0.5f}, {0, 0}, {200, 200}, kWhite, nullptr, true);
    for (Image* i : {outer, inner}) i->GetNode().AddComponent<Recorder>()->log = &log;
    // A handler-less graphic passes its events to its parent.
    UiKit::Img(&inner->GetNode(), "Plain", {0.5f, 0.5f}, {0, 0}, {50, 50}, kWhite, nullptr, true);
    s.Frame();
    const Vec2 centre{960, 540};

    // x 1210 is inside Outer but beyond Inner's edge at 1060.
    s.MouseTo(centre + Vec2(250, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"Outer:enter"}));
    log.clear();
    s.MouseTo(centre);
    EXPECT_EQ(log, (std::vector<std::string>{"Inner:enter"})) << "the parent is still entered";
    log.clear();
    s.Click(centre);
    EXPECT_EQ(log, (std::vector<std::string>{"Inner:down", "Inner:up", "Inner:click"}));
    log.clear();
    // Pressed inside, released outside: up but no click.
    s.e.input.ReportPointerButton(engine::MouseButton::Left, true);
    // This frame delivers the press while the pointer is still on Inner. The move and the release
    // are then reported together, and the exit must come before the up, which still goes to the
    // node that was pressed.
    s.Frame();
    s.e.input.ReportPointerMove(s.Window(centre + Vec2(250, 0)));
    s.e.input.ReportPointerButton(engine::MouseButton::Left, false);
    s.Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"Inner:down", "Inner:exit", "Inner:up"}));
    log.clear();
    // A finger: enters, and leaves when it lifts.
    s.Finger(3, TouchPhase::Began, centre + Vec2(0, 400));
    s.Finger(3, TouchPhase::Ended, centre + Vec2(0, 400));
    EXPECT_TRUE(log.empty()) << "outside both";
    // The mouse was left over Outer. Moving it away, and dropping the exit that this logs, makes
    // the finger's own enter events start from a clean state.
    s.MouseTo(centre + Vec2(800, 0));
    log.clear();
    s.Finger(4, TouchPhase::Began, centre);
    s.Finger(4, TouchPhase::Ended, centre);
    // Enter runs from parent to child and exit from child to parent. The exits come after the
    // click, since the finger has to lift before it leaves.
    EXPECT_EQ(log, (std::vector<std::string>{"Outer:enter", "Inner:enter", "Inner:down", "Inner:up",
                                             "Inner:click", "Inner:exit", "Outer:exit"}));
}

// One button, 400 by 100 at the centre, with a click counter. The callback captures this, so a
// scene must stay where it was built: a copy's button would still count into the original.
struct ButtonScene {
    Screen s;
    engine::Button* b = nullptr;
    int clicks = 0;
    Vec2 centre{960, 540};
    ButtonScene() {
        engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
        b = UiKit::Btn(root, "DEVAM", {0.5f, 0.5f}, {0, 0}, {400, 100}, [this] { ++clicks; });
        s.Frame();
    }
    // Reads the colour the graphic has at this moment, part-way through a fade included, not the
    // colour its state is heading for.
    engine::Color Tint() { return b->targetGraphic.Get()->Tint(); }
};

TEST(UiEvents, ButtonsTintByStateAndCrossFade) {
    ButtonScene t;
    const engine::ColorBlock& c = t.b->colors;
    EXPECT_EQ(t.b->State(), SelectionState::Normal);
    ui_test::ExpectColor(t.Tint(), c.normal, 1e-4f);

    t.s.MouseTo(t.centre);
    EXPECT_EQ(t.b->State(), SelectionState::Highlighted);
    // Half-way through the 0.08 s cross-fade: half-way between the colours.
    t.s.e.Frame(0.04f);
    const engine::Color half = t.Tint();
    EXPECT_NEAR(half.r, (c.normal.r + c.highlighted.r) / 2, 0.02f);
    // Ten frames outlast the cross-fade, so the tint can be compared tightly with the final
    // colour. Checking right after a state change would catch a mixed colour.
    t.s.Frame(10);
    ui_test::ExpectColor(t.Tint(), c.highlighted, 1e-4f);

    t.s.e.input.ReportPointerButton(engine::MouseButton::Left, true);
    t.s.Frame(10);
    EXPECT_EQ(t.b->State(), SelectionState::Pressed);
    ui_test::ExpectColor(t.Tint(), c.pressed, 1e-4f);
    t.s.e.input.ReportPointerButton(engine::MouseButton::Left, false);
    t.s.Frame(10);
    EXPECT_EQ(t.clicks, 1);
    EXPECT_EQ(t.b->State(), SelectionState::Selected) << "it took the last press";
    ui_test::ExpectColor(t.Tint(), c.selected, 1e-4f);

    // Pressing elsewhere drops the selection.
    t.s.Click(t.centre + Vec2(600, 0));
    t.s.Frame(10);
    EXPECT_EQ(t.b->State(), SelectionState::Normal);

    t.b->interactable = false;
    t.s.Frame(10);
    EXPECT_EQ(t.b->State(), SelectionState::Disabled);
    ui_test::ExpectColor(t.Tint(), c.disabled, 1e-4f);
    t.s.Click(t.centre);
    EXPECT_EQ(t.clicks, 1) << "a disabled button does not click";
    t.b->interactable = true;
    // The group sits on the button's parent while the button's own flag is true again, so the
    // Disabled state can only come from above.
    auto* group = t.b->GetNode().Parent()->AddComponent<engine::GroupAlpha>();
    group->interactable = false;
    t.s.Frame();
    EXPECT_EQ(t.b->State(), SelectionState::Disabled) << "a group can disable what is below it";
}

// The offset and text are changed without anything reading the layout, so plain frames must leave
// the mesh count and the old position alone. The first hit test then has to lay out before it
// looks for a target.
TEST(UiEvents, LaidOutOnDemandFramesBuildNothingAndATapStillFindsWhereAButtonMovedTo) {
    ButtonScene t;
    t.s.e.quality.layoutOnDemand = true;
    engine::Node& n = t.b->GetNode();
    const uint64_t builds = t.s.Ui().MeshBuilds();
    UiRect::Of(&n)->offset = {500, 0};
    n.GetComponentInChildren<engine::Label>()->text = "TAMAM";
    t.s.Frame(5);
    EXPECT_EQ(t.s.Ui().MeshBuilds(), builds) << "nothing read the UI, so nothing was laid out";
    EXPECT_FLOAT_EQ(n.LocalPosition().x, 0);

    // The old centre, x 960, is now outside the button, which spans 1260..1660 after moving by
    // 500. A click here would mean the hit test used the stale layout.
    t.s.Finger(1, TouchPhase::Began, t.centre);
    t.s.Finger(1, TouchPhase::Ended, t.centre);
    EXPECT_EQ(t.clicks, 0) << "the button is no longer there";
    t.s.Finger(2, TouchPhase::Began, t.centre + Vec2(500, 0));
    t.s.Finger(2, TouchPhase::Ended, t.centre + Vec2(500, 0));
    EXPECT_EQ(t.clicks, 1);
    EXPECT_FLOAT_EQ(n.LocalPosition().x, 500) << "the hit test laid it out";
}

TEST(UiEvents, ATapClicksOnceAndSlidingOffPressesNothing) {
    ButtonScene t;
    t.s.Finger(1, TouchPhase::Began, t.centre);
    EXPECT_EQ(t.b->State(), SelectionState::Pressed);
    t.s.Finger(1, TouchPhase::Ended, t.centre);
    EXPECT_EQ(t.clicks, 1);
    // Down and up between two frames still counts once.
    t.s.e.input.ReportTouch(2, TouchPhase::Began, t.s.Window(t.centre));
    t.s.e.input.ReportTouch(2, TouchPhase::Ended, t.s.Window(t.centre));
    t.s.Frame(2);
    EXPECT_EQ(t.clicks, 2);
    // Slid off: no longer pressed; lifted outside: no click.
    t.s.Finger(5, TouchPhase::Began, t.centre);
    // 300 above the centre is y 840, past the button's top edge at 590.
    t.s.Finger(5, TouchPhase::Moved, t.centre + Vec2(0, 300));
    EXPECT_NE(t.b->State(), SelectionState::Pressed);
    t.s.Finger(5, TouchPhase::Ended, t.centre + Vec2(0, 300));
    EXPECT_EQ(t.clicks, 2);
}

TEST(UiEvents, AScrollViewFollowsTheDragClampedAndTakesThePressFromItsButtons) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    // The list's graphic is fully transparent but takes presses, so a drag can also begin in the
    // 10-unit gaps between rows.
    Image* list = UiKit::Img(root, "CarList", {0.5f, 0.5f}, {0, 0}, {480, 832}, {0, 0, 0, 0}, nullptr, true);
    list->GetNode().AddComponent<engine::Mask>()->showMaskGraphic = false;
    // Sixteen rows at a pitch of 102 make 1632 units. With a view of 832 that leaves 800 to
    // scroll, which is the maximum checked below.
    UiRect* content = UiKit::Rect(&list->GetNode(), "Content", {0.5f, 1}, {0, 0}, {480, 102 * 16});
    auto* sv = list->GetNode().AddComponent<engine::ScrollView>();
    sv->content = content;
    sv->scrollSensitivity = 40;
    // Without inertia the offset stays where the finger left it, so the positions below can be
    // checked exactly.
    sv->inertia = false;
    int clicks = 0;
    for (int i = 0; i < 16; ++i)
        UiKit::Btn(&content->GetNode(), "Car" + std::to_string(i), {0, 1}, {0, -102.0f * i}, {480, 92},
                   [&clicks] { ++clicks; });
    s.Frame();
    EXPECT_NEAR(sv->MaxScroll().y, 102 * 16 - 832, 0.01f);

    // A finger on row 2 drags the list up by 200 pixels (200 units at 1080p).
    const Vec2 start{960, 540 + 416 - 102 * 2 - 46};
    s.Finger(1, TouchPhase::Began, start);
    ASSERT_EQ(s.e.Find("Car2")->GetComponent<engine::Button>()->State(), SelectionState::Pressed);
    for (int k = 1; k <= 10; ++k) s.Finger(1, TouchPhase::Moved, start + Vec2(0, 20.0f * k));
    EXPECT_NEAR(sv->ScrollOffset().y, 200, 0.5f);
    EXPECT_NE(s.e.Find("Car2")->GetComponent<engine::Button>()->State(), SelectionState::Pressed);
    s.Finger(1, TouchPhase::Ended, start + Vec2(0, 200));
    EXPECT_EQ(clicks, 0) << "a drag is not a click";

    // Clamped at both ends.
    sv->SetScrollOffset({0, 5000});
    EXPECT_NEAR(sv->ScrollOffset().y, sv->MaxScroll().y, 0.01f);
    sv->SetScrollOffset({0, -5});
    EXPECT_NEAR(sv->ScrollOffset().y, 0, 0.01f);
    // The wheel scrolls by its sensitivity: two steps down, 80 units.
    s.MouseTo(start);
    s.e.input.ReportScroll({0, -2});
    s.Frame();
    EXPECT_NEAR(sv->ScrollOffset().y, 80, 0.01f);
    // A short tap still clicks its row.
    s.Finger(2, TouchPhase::Began, start);
    s.Finger(2, TouchPhase::Moved, start + Vec2(0, 4));
    s.Finger(2, TouchPhase::Ended, start + Vec2(0, 4));
    EXPECT_EQ(clicks, 1);
}

// Content of 1200 in a view of 400 can scroll by 800. The fast drag releases near 500, leaving
// about 300 for the glide to cover before it must stop.
TEST(UiEvents, AFlungListGlidesAndStopsAtItsEnd) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    Image* list = UiKit::Img(root, "List", {0.5f, 0.5f}, {0, 0}, {400, 400}, kWhite, nullptr, true);
    UiRect* content = UiKit::Rect(&list->GetNode(), "Content", {0.5f, 1}, {0, 0}, {400, 1200});
    auto* sv = list->GetNode().AddComponent<engine::ScrollView>();
    sv->content = content;
    s.Frame();
    const Vec2 start{960, 360};
    s.Finger(1, TouchPhase::Began, start);
    // The finger ends at y 860, above the list's top edge at 740, so the drag must go on following
    // it outside the view.
    for (int k = 1; k <= 10; ++k) s.Finger(1, TouchPhase::Moved, start + Vec2(0, 50.0f * k));
    s.Finger(1, TouchPhase::Ended, start + Vec2(0, 500));
    const float released = sv->ScrollOffset().y;
    EXPECT_GE(released, 499.5f) << "the content kept under the finger";
    s.Frame(3);
    EXPECT_GT(sv->ScrollOffset().y, released + 20) << "it glides on";
    s.Frame(300);
    EXPECT_NEAR(sv->ScrollOffset().y, sv->MaxScroll().y, 0.01f) << "and stops at the end, not past it";
    // A gentle push glides a little and stops short.
    sv->SetScrollOffset({0, 0});
    s.Finger(2, TouchPhase::Began, start);
    // The first move is 14 units and the later ones 2 each, so the drag gets going but the finger
    // is slow when it lifts at 32.
    for (int k = 1; k <= 10; ++k) s.Finger(2, TouchPhase::Moved, start + Vec2(0, 12 + 2.0f * k));
    s.Finger(2, TouchPhase::Ended, start + Vec2(0, 32));
    s.Frame(300);
    EXPECT_GT(sv->ScrollOffset().y, 32.5f);
    EXPECT_LT(sv->ScrollOffset().y, 200);
}

// The names hold multi-byte letters on purpose: "Şükrü" is 5 characters but 8 bytes in UTF-8, so
// counting bytes would break the caret, the limit and Backspace alike.
TEST(UiEvents, ATextFieldTakesTypedTextUpToItsLimit) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    Image* box = UiKit::Img(root, "Input", {0.5f, 0.5f}, {0, 0}, {700, 100}, {1, 1, 1, 0.12f}, nullptr, true);
    engine::Label* text = UiKit::Txt(&box->GetNode(), "Text", "", 52, engine::TextAlign::MiddleCenter, kWhite,
                                     {0.5f, 0.5f}, {0, 0}, {660, 100});
    engine::Label* hint =
        UiKit::Txt(&box->GetNode(), "Placeholder", "İSMİNİ YAZ", 44, engine::TextAlign::MiddleCenter,
                   {1, 1, 1, 0.35f}, {0.5f, 0.5f}, {0, 0}, {660, 100}, engine::FontStyle::Italic);
    auto* field = box->GetNode().AddComponent<engine::InputField>();
    field->textComponent = text;
    field->placeholder = hint;
    field->characterLimit = 14;
    std::string ended;
    int changes = 0;
    // Both callbacks capture locals by reference, so those locals must outlive the field's last
    // event.
    field->onEndEdit = [&](const std::string& t) { ended = t; };
    field->onValueChanged = [&](const std::string&) { ++changes; };
    s.Frame();
    EXPECT_TRUE(hint->Enabled());
    EXPECT_FALSE(s.e.input.TextInputRequested());

    s.Click({960, 540});
    ASSERT_TRUE(field->Focused());
    EXPECT_TRUE(s.e.input.TextInputRequested()) << "the phone's keyboard comes up";
    s.e.input.ReportText("Şükrü");
    s.Frame();
    EXPECT_EQ(field->Text(), "Şükrü");
    EXPECT_EQ(field->CaretPosition(), 5u) << "characters, not bytes";
    EXPECT_FALSE(hint->Enabled());
    s.Frame();
    EXPECT_EQ(text->text, "Şükrü");
    EXPECT_NE(s.e.Find("Caret"), nullptr);

    // 5 + 11 is 16 characters, so the last two letters are dropped and the part that fits is kept;
    // the input is not refused as a whole.
    s.e.input.ReportText(" Öztürkoğlu\n");  // 11 more, the line feed dropped: cut at 14
    s.Frame();
    EXPECT_EQ(field->Text(), "Şükrü Öztürkoğ");
    // The key is held over one frame and then released, so the frame sees the press and later
    // frames do not find the key still down.
    s.e.input.ReportDown(engine::Key::Backspace);
    s.Frame();
    s.e.input.ReportUp(engine::Key::Backspace);
    EXPECT_EQ(field->Text(), "Şükrü Öztürko") << "a whole character goes";
    s.e.input.ReportDown(engine::Key::Left);
    s.Frame();
    s.e.input.ReportUp(engine::Key::Left);
    s.e.input.ReportText("ğ");
    s.Frame();
    EXPECT_EQ(field->Text(), "Şükrü Öztürkğo") << "typed at the caret";

    s.e.input.ReportDown(engine::Key::Enter);
    s.Frame();
    EXPECT_FALSE(field->Focused());
    EXPECT_FALSE(s.e.input.TextInputRequested());
    EXPECT_EQ(ended, "Şükrü Öztürkğo");
    // One change per edit, not per character: the first name, the cut surname, the Backspace and
    // the inserted letter. Moving the caret and pressing Enter add none.
    EXPECT_EQ(changes, 4);
    s.e.input.ReportText("x");
    s.Frame();
    EXPECT_EQ(field->Text(), "Şükrü Öztürkğo") << "not focused: typing does nothing";
    field->SetText("");
    s.Frame();
    EXPECT_TRUE(hint->Enabled());
}

TEST(UiEvents, CtrlASelectsAFieldsTextSoTypingReplacesIt) {
    Screen s;
    engine::Node* root = &UiKit::NewCanvas("Canvas", 20)->GetNode();
    Image* box = UiKit::Img(root, "Input", {0.5f, 0.5f}, {0, 0}, {700, 100}, {1, 1, 1, 0.12f}, nullptr, true);
    engine::Label* text = UiKit::Txt(&box->GetNode(), "Text", "", 52, engine::TextAlign::MiddleCenter, kWhite,
                                     {0.5f, 0.5f}, {0, 0}, {660, 100});
    auto* field = box->GetNode().AddComponent<engine::InputField>();
    field->textComponent = text;
    field->characterLimit = 14;
    field->SetText("Oyuncu");
    s.Frame();
    // Ctrl goes down before the key so both are held when the frame runs. The second frame lets
    // the releases take effect, so later typing is not read as a chord.
    auto chord = [&](engine::Key k) {
        s.e.input.ReportDown(engine::Key::LeftCtrl);
        s.e.input.ReportDown(k);
        s.Frame();
        s.e.input.ReportUp(k);
        s.e.input.ReportUp(engine::Key::LeftCtrl);
        s.Frame();
    };
    chord(engine::Key::A);
    EXPECT_FALSE(field->AllSelected()) << "not focused: nothing to select";
    s.Click({960, 540});
    ASSERT_TRUE(field->Focused());
    EXPECT_FALSE(field->AllSelected()) << "a tap alone leaves the caret at the end";
    chord(engine::Key::A);
    EXPECT_TRUE(field->AllSelected());
    // The node that draws the caret also draws the selection, so its width tells the two apart.
    engine::Node* band = s.e.Find("Caret");
    ASSERT_NE(band, nullptr);
    EXPECT_GT(UiRect::Of(band)->sizeDelta.x, 100) << "the band covers the text";
    s.e.input.ReportText("Ayşe");
    s.Frame();
    EXPECT_EQ(field->Text(), "Ayşe");
    EXPECT_EQ(field->CaretPosition(), 4u);
    EXPECT_FALSE(field->AllSelected());

    // Backspace clears a selection; an arrow ends it at its side; focus anew starts unselected.
    chord(engine::Key::A);
    s.e.input.ReportDown(engine::Key::Backspace);
    s.Frame();
    s.e.input.ReportUp(engine::Key::Backspace);
    EXPECT_EQ(field->Text(), "");
    field->SetText("Deniz");
    chord(engine::Key::A);
    s.e.input.ReportDown(engine::Key::Left);
    s.Frame();
    s.e.input.ReportUp(engine::Key::Left);
    EXPECT_FALSE(field->AllSelected());
    // Left goes to the start of the selection, not one character back from its end, which would
    // give 4 for "Deniz". The next typed letter therefore lands in front.
    EXPECT_EQ(field->CaretPosition(), 0u);
    s.e.input.ReportText("A");
    s.Frame();
    EXPECT_EQ(field->Text(), "ADeniz");
    chord(engine::Key::A);
    // No frame runs between the two calls, so the selection has to be dropped by the calls
    // themselves.
    field->Unfocus();
    field->Focus();
    EXPECT_FALSE(field->AllSelected());
}

}  // namespace
