// GameFlow's race end: what happens once the player's race has its result — recording it in the
// season, the podium ceremony where one is due, the interstitial every third race, the result screen
// — and giving up from the pause screen.
#include <limits>
#include <memory>

#include "ads/ads.h"
#include "common/race_records.h"
#include "common/route_path.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "game/game_flow.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "race/pickup.h"
#include "race/race_manager.h"
#include "ui/hud_ui.h"
#include "ui/menu/menu_ui.h"
#include "vehicle/car_controller.h"
#include "vehicle/follow_camera.h"
#include "world/podium_site.h"

namespace {
// The race's pickups standing in the scene.
std::vector<engine::Node*> PickupNodes(engine::Engine&) {
    return Pickup::Nodes();
}
}  // namespace

const char* GameFlow::PodiumHead(int position) {
    switch (position) {
        case 1: return "BİRİNCİ OLDUN!";
        case 2: return "İKİNCİ OLDUN!";
        case 3: return "ÜÇÜNCÜ OLDUN!";
        default: return "PODYUM";
    }
}

std::vector<int> GameFlow::PodiumTop(const RaceResult& r) {
    std::vector<int> top;
    for (int place = 1; place <= 3; ++place)
        for (int j = 0; j < RaceResult::MaxDrivers; ++j)
            if (r.driverPlaces[size_t(j)] == place) {
                top.push_back(j);
                break;
            }
    return top;
}

bool GameFlow::InterstitialDue(const RaceConfig* c, const RaceResult& r, int racesEnded) {
    if ((c && c->tutorial) || r.net) return false;
    return racesEnded > 0 && racesEnded % 3 == 0;
}

void GameFlow::OnFinished(RaceResultPtr r) {
    DebugLast = r;
    engine::Log::Info("RACE|ended pos={}/{} points={} forfeited={} league={} races={}", r->position, r->count,
                      r->points, r->forfeited ? 1 : 0, cfg && cfg->league ? 1 : 0, Profile::Races());
    // A result that arrives under the pause screen (a LAN race runs on beneath it) ends the pause:
    // frozen time would hold the parade forever, and the back key would resume into the result.
    if (state == State::Paused) {
        engine::Engine& e = GetEngine();
        e.time.timeScale = 1;
        e.gameAudioPaused = false;
        state = State::Race;
        if (MenuUI* m = menu.Get()) m->HideAll();
    }
    // Recorded first, so a championship race counts even when the player goes straight to the menu.
    RecordLeagueRace(*r);
    if (DebugOnFinished && DebugOnFinished(*this, *r)) return;
    if (quitAfterFinish) {
        quitAfterFinish = false;
        afterMenu = nullptr;
        StartRoutine(ToMenuRoutine());
        return;
    }
    if ((cfg && cfg->tutorial) || r->net || r->forfeited) {
        ShowAfterCeremony(r);
        return;
    }
    ceremonyRun = StartRoutine(AfterFinishLine(r, PodiumTop(*r), PodiumHead(r->position)));
}

engine::Routine GameFlow::AfterFinishLine(RaceResultPtr r, std::vector<int> top, std::string head) {
    co_await engine::WaitSeconds(5);  // the cars parade on under their computer drivers
    // Named, not a temporary in the co_await: g++ 12 destroys such a temporary's captures twice when the
    // routine is killed mid-ceremony (ASan catches it at quit).
    std::function<void()> after = [this, r] { ShowAfterCeremony(r); };
    co_await StartRoutine(PodiumRoutine(std::move(top), std::move(head), std::move(after)));
}

engine::Routine GameFlow::PodiumRoutine(std::vector<int> top, std::string head, std::function<void()> after) {
    RoutePath* route = RoutePath::Instance;
    auto then = [this, &after] {
        if (after)
            after();
        else if (MenuUI* m = menu.Get())
            m->ShowLeague();
    };
    if (!route || route->Count() == 0) {
        then();
        co_return;
    }
    engine::Engine& e = GetEngine();
    ceremony = true;
    if (MenuUI* m = menu.Get()) m->HideAll();
    if (HudUI* h = hud.Get()) h->SetVisible(false);
    // Pickups would stand in the ceremony's way; they come back afterwards.
    hiddenPickups.clear();
    for (engine::Node* p : PickupNodes(e)) {
        p->SetActive(false);
        hiddenPickups.push_back(p);
    }
    if (FollowCamera* f = follow.Get()) f->SetEnabled(false);
    if (RaceManager* rm = race.Get()) rm->HideCars();
    if (CarController* c = showcase.Get()) c->GetNode().SetActive(false);

    PodiumSite site = PodiumSite::Choose(*route);
    // Shared, not a local the callback points into: this routine may be ended before the ceremony.
    auto over = std::make_shared<bool>(false);
    if (PlayPodium)
        PlayPodium(site.center, site.across, top, head, [over] { *over = true; });
    else
        *over = true;
    while (!*over) co_await engine::NextFrame();

    for (auto& w : hiddenPickups)
        if (engine::Node* n = w.Get()) n->SetActive(true);
    hiddenPickups.clear();
    if (CarController* c = showcase.Get()) c->GetNode().SetActive(true);
    ceremony = false;
    then();
}

void GameFlow::ShowAfterCeremony(RaceResultPtr r) {
    if (HudUI* h = hud.Get()) h->SetVisible(false);
    auto show = [this, r] {
        if (MenuUI* m = menu.Get()) m->ShowResult(*r);
    };
    if (!InterstitialDue(cfg.get(), *r, Profile::Races())) {
        show();
        return;
    }
    Ads::ShowInterstitial(show);
}

void GameFlow::OnFinishLast(bool thenMenu) {
    RaceManager* r = race.Get();
    if (!r || r->IsFinished()) return;
    engine::Engine& e = GetEngine();
    if (r->CanFinishLast()) {
        quitAfterFinish = thenMenu;
        e.time.timeScale = 1;
        e.gameAudioPaused = false;
        state = State::Race;
        r->FinishLast();
        return;
    }
    if (thenMenu) {
        e.time.timeScale = 1;
        e.gameAudioPaused = false;
        StartRoutine(ToMenuRoutine());
    }
}

void GameFlow::OnPodium() {
    ceremonyRun = StartRoutine(PodiumRoutine(
        League::Standings(), League::PlayerRank() == 1 ? "ŞAMPİYON!" : "İKİNCİ OLDUN!", nullptr));
}

void GameFlow::StopCeremony() {
    // The routine first, so that what was to follow the ceremony (the result screen, the championship
    // screen) never comes; then the ceremony itself.
    ceremonyRun.Stop();
    ceremonyRun = {};
    if (StopPodium) StopPodium();
    if (!ceremony) return;
    for (auto& w : hiddenPickups)
        if (engine::Node* n = w.Get()) n->SetActive(true);
    hiddenPickups.clear();
    if (CarController* c = showcase.Get()) c->GetNode().SetActive(true);
    ceremony = false;
}
