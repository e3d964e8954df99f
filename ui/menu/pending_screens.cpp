// The panels of the garage, settings, pause, result, loading, championship and LAN screens as far as
// they go today: each has its head and a way back, so every screen name can be shown and left.
#include <algorithm>

#include "engine/core/node.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

engine::Node* MenuUI::BuildPending(const std::string& node, std::string_view title, std::function<void()> back) {
    engine::Node* p = NewPanel(node);
    Header(p, title, std::move(back));
    return p;
}

engine::Node* MenuUI::BuildLoading() {
    engine::Node* p = NewPanel("Loading");
    Backdrop(p, 0.96f);
    UiKit::Txt(p, "Title", "YÜKLENİYOR", 54, engine::TextAlign::MiddleCenter, {1, 1, 1, 1}, CC, {0, 60},
               {1000, 96});
    UiKit::Img(p, "BarBg", CC, {0, -40}, {800, 14}, {1, 1, 1, 0.15f});
    loadBar_ = UiKit::Img(p, "Bar", CC, {0, -40}, {800, 14}, UiKit::Accent);
    loadBar_->type = engine::ImageType::Filled;
    loadBar_->fillAmount = 0;
    return p;
}

void MenuUI::ShowGarage() { Show(garageP, "garage", true); }

void MenuUI::ShowSettings(std::function<void()> back) {
    settingsBack_ = std::move(back);
    RunAll(refreshSettings);
    Show(settingsP, "settings", false);
}

void MenuUI::ShowPause() { Show(pauseP, "pause", false); }

void MenuUI::ShowLoading() {
    SetLoadProgress(0);
    Show(loadingP, "loading", false);
}

void MenuUI::SetLoadProgress(float v) {
    loadProgress = std::clamp(v, 0.0f, 1.0f);
    if (loadBar_) loadBar_->fillAmount = loadProgress;
}

void MenuUI::ShowResult(const RaceResult&) { Show(resultP, "result", false); }

void MenuUI::ShowLeague() {
    RunAll(refreshLeague);
    Show(leagueP, "league", true);
}

void MenuUI::ShowLeagueEntry() { ShowLeague(); }

void MenuUI::ShowLeagueNew() {
    RunAll(refreshLeagueMenu);
    Show(leagueMenuP, "leaguemenu", true);
}

void MenuUI::ShowCareer() {
    RunAll(refreshCareer);
    Show(careerP, "career", true);
}

void MenuUI::ShowScores() {
    RunAll(refreshScores);
    Show(scoresP, "scores", true);
}

void MenuUI::ShowNetMenu() { Show(netMenuP, "netmenu", false); }
