// The shell: creation, building the panels in their order, switching screens with the fade-in, the
// top line and the per-frame work.
#include "ui/menu/menu_ui.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "ui/ui_kit.h"
#include "vehicle/roster.h"

// Build runs before the pointer is handed out, so a caller finds every panel in place and can set
// its callbacks afterwards.
MenuUI* MenuUI::Create() {
    engine::Node* n = engine::Engine::Current().CreateNode("Menus");
    auto* m = n->AddComponent<MenuUI>();
    m->Build();
    return m;
}

// The order matters: the canvas and the top line must exist before the first panel, because
// NewPanel hangs each panel on the canvas and raises the top line over it.
void MenuUI::Build() {
    canvas = UiKit::NewCanvas("MenuCanvas", 20);
    canvas->GetNode().SetParent(&GetNode(), false);
    bars = &UiKit::Fill(&canvas->GetNode(), "Letterbox")->GetNode();
    topInfo = UiKit::Txt(&canvas->GetNode(), "TopInfo", "", 34, engine::TextAlign::MiddleRight, UiKit::Accent, TR,
                         {-60, -72}, {1080, 56});

    freeStage = 0;
    freeTod = 2;
    // Opens the garage at the selected car, matched by id; with no match it stays at the first
    // car.
    garageIndex = 0;
    const CarDef& selected = Roster::Selected();
    for (int i = 0; i < Roster::Count; ++i)
        if (Roster::All[size_t(i)].id == selected.id) garageIndex = i;

    mainP = BuildMain();
    leagueP = BuildLeague();
    freeP = BuildFree();
    garageP = BuildGarage();
    settingsP = BuildSettings();
    pauseP = BuildPause();
    resultP = BuildResult();
    loadingP = BuildLoading();
    nameP = BuildName();
    leagueMenuP = BuildLeagueMenu();
    raceMenuP = BuildRaceMenu();
    scoresP = BuildScores();
    careerP = BuildCareer();
    howP = BuildHowTo();
    netMenuP = BuildPending("NetMenu", "ÇOK OYUNCULU", [this] { ShowRaceMenu(); });
    netJoinP = BuildPending("NetJoin", "ODAYA KATIL", [this] { ShowNetMenu(); });
    netLobbyP = BuildPending("NetLobby", "ODA", [this] { ShowNetMenu(); });
    // The LAN session's lobby, rooms, closed and notice handlers join here with the LAN screens.

    all = {mainP,   leagueP,     freeP,     garageP, settingsP, pauseP,   resultP,   loadingP, nameP,
           leagueMenuP, raceMenuP, scoresP, careerP, howP,      netMenuP, netJoinP, netLobbyP};
    // Show, HideAll and Shown know the panels through the list above alone, so a new panel has to
    // be added there or it will stay on screen behind the others.
    HideAll();
}

// The GroupAlpha added here is what Show looks up and Update fades, so a panel made another way
// would appear without the fade.
engine::Node* MenuUI::NewPanel(const std::string& name) {
    engine::Node* p = &UiKit::Fill(&canvas->GetNode(), name)->GetNode();
    p->AddComponent<engine::GroupAlpha>();
    // The top line is drawn above every panel.
    engine::UiRect::Of(&topInfo->GetNode())->SetAsLastSibling();
    return p;
}

// Switches to p, or to no panel when p is null, and restarts the fade even if p was already shown.
// The alpha is set to 0 at once, otherwise the panel could be drawn opaque until the next Update.
// onScreenChanged is called last, when ShownName and the panel states already agree, so the
// handler may query them.
void MenuUI::Show(engine::Node* p, const std::string& name, bool info) {
    for (engine::Node* n : all)
        if (n && n != p) n->SetActive(false);
    if (p) p->SetActive(true);
    bars->SetActive(true);
    topInfo->GetNode().SetActive(info);
    RefreshTopInfo();
    shownGroup = p ? p->GetComponent<engine::GroupAlpha>() : nullptr;
    fade = 0;
    if (engine::GroupAlpha* g = shownGroup.Get()) g->alpha = 0;
    shownName_ = name;
    if (onScreenChanged) onScreenChanged(name);
}

void MenuUI::HideAll() {
    for (engine::Node* n : all)
        if (n) n->SetActive(false);
    bars->SetActive(false);
    topInfo->GetNode().SetActive(false);
    // Without a group Update has nothing left to fade.
    shownGroup.Reset();
    shownName_ = "none";
    if (onScreenChanged) onScreenChanged("none");
}

// Goes by the nodes' own active flags, not by the stored name, and returns the first active panel
// in the list's order.
engine::Node* MenuUI::Shown() const {
    for (engine::Node* n : all)
        if (n && n->ActiveSelf()) return n;
    return nullptr;
}

void MenuUI::RefreshTopInfo() {
    topInfo->SetText("PUAN  " + std::to_string(Profile::Balance()) + "      AKROBASİ PUANI  " +
                     std::to_string(Profile::StuntPoints()) + "      ŞAMPİYONLUK  " +
                     std::to_string(Profile::LeagueTitles()));
}

std::function<void()> MenuUI::SettingsHook() {
    // The callback is looked up when the hook fires, so it may be set or replaced after the
    // settings screen was built.
    return [this] {
        if (onSettingsChanged) onSettingsChanged();
    };
}

// The clamp keeps the lookup inside the roster: -1 gives the first car, Roster::Count the last.
const CarDef& MenuUI::Cur() const {
    return Roster::All[size_t(std::clamp(garageIndex, 0, Roster::Count - 1))];
}

// Runs on real time throughout. The staleness checks are limited to one a second and to the screen
// that is showing; the loading screen, the bonus card and the fade move every frame.
void MenuUI::Update() {
    const engine::Time& t = GetEngine().time;
    // The garage's daily counters and countdowns change with the clock; the chest's on the main menu
    // too.
    if (t.realTime >= nextGarageTick) {
        nextGarageTick = t.realTime + 1;
        const double now = t.realTime;
        if (garageP && garageP->ActiveSelf()) {
            if (Garage::Stale(garage.day, garage.refreshedAt, now, {trialMsgUntil, paintAdMsgUntil, chestMsgUntil}))
                RunAll(refreshGarage);
        } else if (mainP && mainP->ActiveSelf()) {
            if (Garage::Stale(chest.day, chest.refreshedAt, now, {chestMsgUntil})) RefreshChest();
        }
    }
    if (loadingP && loadingP->ActiveSelf()) FrameLoading(float(t.realTime), t.realDelta);
    FrameBonus(t.realDelta);
    if (engine::GroupAlpha* g = shownGroup.Get(); g && fade < 1) {
        // At 5 a second the fade takes 0.2 seconds, about 12 frames at 60 a second. The minimum
        // ends it at exactly 1, after which this block is skipped.
        fade = std::min(1.0f, fade + 5 * t.realDelta);
        g->alpha = fade;
    }
}

// True means the key was used up, by closing a card or pressing a button; false leaves it to the
// caller.
bool MenuUI::PressBack() {
    // The back key does what the screen's own "<" does; a screen without one (the main menu, the
    // first-run screens) ignores it.
    engine::Node* p = Shown();
    if (!p || shownName_ == "main") return false;
    // A card over the screen closes first, as its cancel button would.
    if (loseCard && loseCard->ActiveInHierarchy()) {
        loseCard->SetActive(false);
        return true;
    }
    if (bonusCard && bonusCard->ActiveInHierarchy()) {
        bonusCard->SetActive(false);
        return true;
    }
    // Looks at the panel's direct children, so a screen's "<" must sit right under its panel. One
    // that is hidden or cannot be pressed is passed over and the search goes on. Click runs the
    // button's own action, so key and button cannot drift apart.
    for (size_t i = 0; i < p->ChildCount(); ++i) {
        engine::Node* c = p->Child(i);
        if (c->Name() != "<" || !c->ActiveSelf()) continue;
        if (auto* b = c->GetComponent<engine::Button>(); b && b->IsInteractable()) {
            b->Click();
            return true;
        }
    }
    return false;
}
