// The result screen: place and cup, time, best lap, points, the championship line or the LAN
// standings, what comes next, and the offer to double the race's points by watching a rewarded ad.
#include <algorithm>
#include <cmath>
#include <string>

#include "ads/ads.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "ui/hud_ui.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

namespace {
constexpr engine::Color kWhite{1, 1, 1, 1};
// Shown in the offer when the ad callback reports that nothing was earned.
constexpr const char* kNotReady = "Reklam şu an hazır değil, daha sonra tekrar dene.";
constexpr const char* kForfeit = "YARIŞ KAYBEDİLDİ  ·  PUAN İPTAL";

// Null when the button, its "Label" child or the component is missing.
engine::Label* LabelOf(engine::Button* b) {
    engine::Node* n = b ? b->GetNode().Find("Label") : nullptr;
    return n ? n->GetComponent<engine::Label>() : nullptr;
}

// Every value other than 1 and 2 gives bronze, so "no cup" has to be sorted out first; ShowResult
// asks for a colour only when the cup is above 0.
engine::Color CupColour(int cup) {
    switch (cup) {
        case 1: return {1, 0.82f, 0.2f, 1};
        case 2: return {0.82f, 0.85f, 0.92f, 1};
        default: return {0.82f, 0.52f, 0.28f, 1};
    }
}
}  // namespace

// Creates the fixed parts and keeps pointers to the changing ones. ShowResult fills them for each
// race, GiveBonus rewrites the offer and the points, and FrameBonus animates the offer's card.
engine::Node* MenuUI::BuildResult() {
    engine::Node* p = NewPanel("Result");
    Header(p, "YARIŞ BİTTİ", nullptr, 0.7f);

    const engine::Color accent = UiKit::Accent;
    engine::Image* rank = Card(p, "RankCard", 80, 184, 560, 560, &accent);
    rank->color = {0.12f, 0.09f, 0.07f, 0.94f};
    engine::Node* rc = &rank->GetNode();
    Label(rc, "SIRAN", 26, Dim, 24, 14, 512, 34);
    resPos = Upright(Label(rc, "", 250, UiKit::Accent, 34, 62, 500, 320));
    resPos->GetNode().SetName("Pos");
    resCup = UiKit::Img(rc, "Cup", TL, {380, -60}, {150, 150}, kWhite, UiKit::CupSprite());
    resCups = Label(rc, "", 26, Dim, 40, 400, 480, 130, engine::TextAlign::LowerLeft);
    resCups->GetNode().SetName("Cups");
    resCups->horizontalOverflow = engine::HorizontalOverflow::Wrap;

    resTime = Tile(p, "SÜRE", 660, 184, 560, 180, 72);
    resBest = Tile(p, "EN İYİ TUR", 660, 384, 560, 180, 72);
    resPts = Tile(p, "KAZANILAN", 660, 584, 560, 160, 54, &accent);
    resPts->color = UiKit::Accent;
    engine::UiRect::Of(&resPts->GetNode())->sizeDelta = {512, 70};
    // The whole tile is kept as well as its label, because a LAN result hides it altogether.
    resPtsTile = resPts->GetNode().Parent();
    resPtsSub = Label(resPtsTile, "", 24, Dim, 24, 118, 512, 32);
    resPtsSub->GetNode().SetName("Sub");

    engine::Image* league = Card(p, "LeagueCard", 80, 764, 1140, 110);
    resLeague = Label(&league->GetNode(), "", 34, UiKit::Cyan, 35, 0, 1070, 110);
    resLeague->GetNode().SetName("Line");

    engine::Image* stand = Card(p, "Standings", 1240, 184, 600, 690);
    Right(engine::UiRect::Of(&stand->GetNode()));
    resStand = Label(&stand->GetNode(), "", 32, kWhite, 30, 25, 540, 640, engine::TextAlign::UpperLeft);
    resStand->GetNode().SetName("Lines");

    // The button is wired once and looks up resAct1 at the tap, so ShowResult can change what it
    // does by assigning a new action. A LAN result leaves the action empty, hence the test.
    resBtn1 = UiKit::Primary(p, "TEKRAR", TL, {720, -904}, {440, 96}, [this] {
        if (resAct1) resAct1();
    }, 38);
    resBtn1Label = LabelOf(resBtn1);
    Btn(p, "ANA MENÜ", 80, 904, 300, 96, [this] {
        if (onQuitToMenu) onQuitToMenu();
    }, 36);
    // The garage is passed as the step to run after leaving the race, not opened directly.
    Btn(p, "GARAJ", 400, 904, 300, 96, [this] { QuitThen([this] { ShowGarage(); }); }, 36);

    // The double-points offer, drawn like the give-up confirmation with the house colour.
    bonusCard = &UiKit::Rect(p, "BonusCard", CC, {0, 0}, {1920, 1080})->GetNode();
    UiKit::Img(bonusCard, "Dim", CC, {0, 0}, {4000, 2400}, {0, 0, 0, 0.7f}, nullptr, true);
    // Nine-sliced: stretched whole, the small sprite's corners would round the box into a blob
    // that the strip on its top edge no longer meets.
    UiKit::Img(bonusCard, "Box", CC, {0, 0}, {820, 440}, {0.06f, 0.07f, 0.09f, 0.98f}, UiKit::Rounded())->type =
        engine::ImageType::Sliced;
    UiKit::Img(bonusCard, "Edge", CC, {0, 216}, {820, 8}, UiKit::Accent);
    bonusTitle = UiKit::Txt(bonusCard, "Title", "2 KATINA ÇIKAR?", 66, engine::TextAlign::MiddleCenter,
                            UiKit::Accent, CC, {0, 130}, {780, 90});
    bonusText = UiKit::Txt(bonusCard, "Text", "", 34, engine::TextAlign::MiddleCenter, kWhite, CC, {0, 8},
                           {740, 150}, engine::FontStyle::Regular);
    Squeeze(bonusText, 26);
    bonusYes = UiKit::Primary(bonusCard, "REKLAM İZLE", CC, {-195, -120}, {360, 96}, [this] { GiveBonus(); }, 36);
    // Closing also sets the timer to -1, which stops a pop-in still under way.
    bonusNo = UiKit::Btn(bonusCard, "HAYIR", CC, {195, -120}, {360, 96}, [this] {
        bonusCard->SetActive(false);
        bonusPopT = -1;
    }, 36);
    bonusNoLabel = LabelOf(bonusNo);
    bonusCard->SetActive(false);
    return p;
}

// Rewrites everything an earlier result or a taken bonus may have changed, since the panel is
// reused. The new serial comes first: it lets the callback of an ad started for an earlier result
// see that the screen is no longer its own.
void MenuUI::ShowResult(const RaceResult& r) {
    ++resultSerial_;
    bonusTaken_ = false;
    resBtn1->GetNode().SetActive(!r.net);
    resPos->SetText(std::to_string(r.position) + ".");
    // Kept for GiveBonus, which runs on a later tap and reads the points from here.
    resLast = r;

    // The offer: a race that earned nothing has nothing to double.
    const bool offer = !r.net && r.points > 0;
    bonusCard->SetActive(offer);
    // 0 starts the pop-in in FrameBonus, -1 means none is running. The starting scale of 0.3 is
    // set at once, so the card is not seen at full size before the first frame step.
    bonusPopT = offer ? 0.0f : -1.0f;
    engine::UiRect::Of(bonusCard)->SetScale(offer ? BonusScale(0) : 1.0f);
    if (offer) {
        // GiveBonus changes the text, hides the yes button and relabels the other one, so all are
        // put back for each new offer.
        bonusTitle->SetText("2 KATINA ÇIKAR?");
        std::string text = "Bir reklam izle, bu yarışta kazandığın puan bir kez daha eklensin:  +" +
                           std::to_string(r.points);
        if (r.league) text += "\nŞampiyona puanına dokunulmaz.";
        bonusText->SetText(text);
        bonusYes->GetNode().SetActive(true);
        if (bonusNoLabel) bonusNoLabel->SetText("HAYIR");
    }

    resCup->GetNode().SetActive(r.cup > 0);
    if (r.cup > 0) resCup->color = CupColour(r.cup);
    resCups->SetText("KUPALAR    ALTIN " + std::to_string(Profile::Cups(1)) + "   ·   GÜMÜŞ " +
                     std::to_string(Profile::Cups(2)) + "   ·   BRONZ " + std::to_string(Profile::Cups(3)));

    std::string lines;
    // Standings are listed for LAN races only, with a line break before each entry but the first.
    // Other results clear the text.
    if (r.net)
        for (size_t i = 0; i < r.standings.size(); ++i) lines += (i ? "\n" : "") + r.standings[i];
    resStand->SetText(lines);

    resTime->SetText(HudUI::FormatTime(r.time));
    // A best lap of 0 or less means there is none to show.
    resBest->SetText(r.bestLap > 0 ? HudUI::FormatTime(r.bestLap) : std::string("-"));

    resPtsTile->SetActive(!r.net);
    resPts->SetText("+" + std::to_string(r.points) + " PUAN");
    resPtsSub->SetText("sıra " + std::to_string(r.positionPoints) + (r.fastestLap ? "  +  en hızlı tur 1" : ""));

    // Three cases set the championship line and the main button's action: LAN has neither, a
    // championship race moves the season on, and any other race can be run again.
    if (r.net) {
        resLeague->SetText("");
        resAct1 = nullptr;
    } else if (r.league) {
        const bool over = League::SeasonOver();
        // A forfeit takes over the line even at the end of the season, while the button below
        // still depends on whether the season is over.
        if (r.forfeited)
            resLeague->SetText(kForfeit);
        else if (over)
            resLeague->SetText("SEZON BİTTİ  —  SIRALAMA " + std::to_string(League::LastRank()) + ".");
        else
            resLeague->SetText("ŞAMPİYONA PUANI  +" + std::to_string(r.leaguePoints) + "     GENEL SIRA  " +
                               std::to_string(League::PlayerRank()) + ".");
        if (!over) {
            resBtn1Label->SetText("SONRAKİ YARIŞ");
            resAct1 = [this] {
                if (onStartLeague) onStartLeague();
            };
        } else if (League::PlayerRank() > 2) {
            resBtn1Label->SetText("SIRALAMA");
            resAct1 = [this] { QuitThen([this] { ShowLeague(); }); };
        } else {
            resBtn1Label->SetText("MADALYA TÖRENİ");
            resAct1 = [this] {
                QuitThen([this] {
                    if (onPodium) onPodium();
                });
            };
        }
    } else {
        resLeague->SetText(r.forfeited ? kForfeit : "");
        resBtn1Label->SetText("TEKRAR");
        resAct1 = [this] {
            if (onRestart) onRestart();
        };
    }
    Show(resultP, "result", false);
    // The offer stands above everything else on the screen.
    engine::UiRect::Of(bonusCard)->SetAsLastSibling();
}

// Shows the ad and pays the race's points a second time if it was earned. Does nothing before the
// first result or once this result's bonus is paid.
void MenuUI::GiveBonus() {
    if (!resLast || bonusTaken_) return;
    // Points and serial are copied before the ad starts, because resLast may belong to another
    // race by the time the callback runs.
    const int points = resLast->points;
    const int serial = resultSerial_;
    // A weak reference, as the menus may be gone when the ad ends; the callback must check it
    // before touching any widget.
    engine::Weak<MenuUI> self = this;
    Ads::ShowRewarded([self, points, serial](bool earned) {
        MenuUI* m = self.Get();
        // Another result replaced this one while the ad was on screen (or the menus went away): the
        // player still gets what was earned, but the screen now shown is not rewritten.
        if (!m || serial != m->resultSerial_) {
            if (earned) {
                Profile::AddPoints(points);
                engine::Log::Info("ADS|doubled points of an earlier result paid: +{}", points);
            }
            return;
        }
        // The bonus is not marked as taken here and the yes button stays, so the player can try
        // again.
        if (!earned) {
            m->bonusText->SetText(kNotReady);
            return;
        }
        // Two taps can start two requests for the same result. The first to be earned sets the
        // flag and the second stops here.
        if (m->bonusTaken_) return;
        m->bonusTaken_ = true;
        Profile::AddPoints(points);
        m->bonusText->SetText("+" + std::to_string(points) + " PUAN EKLENDİ");
        m->bonusYes->GetNode().SetActive(false);
        if (m->bonusNoLabel) m->bonusNoLabel->SetText("TAMAM");
        // Shows the race's total, not the added part: 12 points become "+24 PUAN".
        m->resPts->SetText("+" + std::to_string(2 * points) + " PUAN");
        m->resPtsSub->SetText("2 KATI");
        m->RefreshTopInfo();
    });
}

// Pop-in scale over 0.35 seconds: a cubic ease-out from 0.3 to 1 plus a small sine bump that is
// zero at both ends. Halfway, at 0.175, the ease is 0.875 and the scale 0.3 + 0.6125 + 0.025 =
// 0.9375. Times outside the range are clamped.
float MenuUI::BonusScale(float t) {
    constexpr float kPi = 3.14159265f;
    const float u = std::clamp(t / 0.35f, 0.0f, 1.0f);
    const float e = 1 - (1 - u) * (1 - u) * (1 - u);
    return 0.3f + 0.7f * e + 0.05f * (1 - u) * std::sin(kPi * u);
}

// Meant to be called with the time passed since the last step. It does nothing while no pop-in
// runs, and the timer stands still while the card is hidden.
void MenuUI::FrameBonus(float dt) {
    if (bonusPopT < 0 || !bonusCard) return;
    if (!bonusCard->ActiveInHierarchy()) return;
    bonusPopT += dt;
    engine::UiRect::Of(bonusCard)->SetScale(BonusScale(bonusPopT));
    // The same 0.35 as in BonusScale; change both together, or the card jumps to full size early
    // or rests there before the timer stops. The exact 1 clears any rounding left by the curve.
    if (bonusPopT >= 0.35f) {
        engine::UiRect::Of(bonusCard)->SetScale(1);
        bonusPopT = -1;
    }
}
