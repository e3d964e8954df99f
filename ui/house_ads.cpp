// HouseAds: the consent dialog and the cards.
#include "ui/house_ads.h"

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "ui/ui_kit.h"
#include "vehicle/roster.h"
#include "world/stages.h"

namespace {

constexpr int AdCanvasOrder = 120;  // above the menus, the podium and the intro

// Holds nothing but the format: the stage or car is picked in Show, not at load. The card's close
// callback keeps a raw pointer to this object, so the ad must stay alive until its card has
// closed.
class HouseAd : public Ad {
  public:
    explicit HouseAd(AdFormat f) : format_(f) {}
    void Show(std::function<void()> onReward) override;

  private:
    AdFormat format_;
};

void HouseAd::Show(std::function<void()> onReward) {
    engine::Engine& e = engine::Engine::Current();
    engine::Canvas* canvas = UiKit::NewCanvas("HouseAdCanvas", AdCanvasOrder);
    engine::Node* root = &canvas->GetNode();
    // A full-screen backing that takes every press, so nothing underneath reacts.
    UiKit::Img(root, "Backing", {0.5f, 0.5f}, {0, 0}, {4000, 1080}, {0.02f, 0.03f, 0.05f, 0.97f}, nullptr, true);

    // Even numbers advertise a stage and odd ones a car, each taken at half the number and wrapped
    // by its own list's length. Subject 5 is odd, 5 / 2 = 2, so it shows car 2 of a roster of
    // three or more. Both lists must hold an entry, or the remainder would divide by zero.
    int subject = HouseAds::NextSubject++;
    const int stages = Stages::Count, cars = int(Roster::All.size());
    std::string title, line, caption;
    if (subject % 2 == 0) {
        const StageDef& s = Stages::At((subject / 2) % stages);
        caption = "YENİ";
        title = std::string(s.name);
        line = std::string(s.description);
    } else {
        const CarDef& c = Roster::All[size_t((subject / 2) % cars)];
        caption = "GARAJ";
        title = std::string(c.name);
        line = fmt::format("{} km/s", int(c.topSpeed));
    }
    UiKit::Logo(root, "Logo", "KARVELO TUNDA ZORMEK", 64, engine::TextAlign::MiddleCenter, {0.5f, 1},
                {0, -150}, {1400, 120});
    UiKit::Img(root, "Band", {0.5f, 0.5f}, {0, 20}, {1300, 360}, UiKit::PanelColor, UiKit::Rounded())->type =
        engine::ImageType::Sliced;
    UiKit::Txt(root, "Caption", caption, 40, engine::TextAlign::MiddleCenter, UiKit::Cyan, {0.5f, 0.5f},
               {0, 150}, {1200, 60});
    UiKit::Txt(root, "Title", title, 96, engine::TextAlign::MiddleCenter, {1, 1, 1, 1}, {0.5f, 0.5f}, {0, 40},
               {1250, 130});
    UiKit::Txt(root, "Line", line, 40, engine::TextAlign::MiddleCenter, {0.85f, 0.85f, 0.85f, 1}, {0.5f, 0.5f},
               {0, -80}, {1250, 60}, engine::FontStyle::Regular);

    auto* card = root->AddComponent<HouseAdCard>();
    // An interstitial drops the callback, so a full run of the card pays nothing.
    card->onReward = format_ == AdFormat::Rewarded ? std::move(onReward) : nullptr;
    // The ad's onClosed is looked up when the card closes, not copied here, so a handler set after
    // Show is still called.
    card->onClosed = [this] {
        if (onClosed) onClosed();
    };
    // The starting "5" stands until HouseAdCard::Update first rewrites it from the time left.
    card->countdown = UiKit::Txt(root, "Countdown", "5", 44, engine::TextAlign::MiddleCenter, UiKit::Cyan,
                                 {1, 1}, {-250, -70}, {80, 80});
    UiKit::Btn(root, "X", {1, 1}, {-120, -70}, {110, 100}, [card] { card->Close(); }, 48);
    (void)e;
    engine::Log::Info("ADS|house {} card: {}", format_ == AdFormat::Rewarded ? "rewarded" : "interstitial",
                      title);
}

}  // namespace

bool HouseAds::CanRequestAds() const {
    // An unanswered question reads as -1, so it counts as no consent, just as a refusal does.
    return engine::Engine::Current().prefs.GetInt(ConsentKey, -1) == 1;
}

void HouseAds::LoadAndShowConsentFormIfRequired(std::function<void(std::string)> done) {
    engine::Engine& e = engine::Engine::Current();
    int stored = e.prefs.GetInt(ConsentKey, -1);
    // A stored answer, yes or no, ends the matter at once. The empty string reports no error, not
    // consent: the caller learns the answer from CanRequestAds.
    if (stored == 0 || stored == 1) return done("");
    if (stored != -1) engine::Log::Warn("ADS|stored consent {} is not an answer; asking again", stored);
    if (MayAsk && !MayAsk()) {
        engine::Node* n = e.CreateNode("ConsentWait");
        e.MakePersistent(n);  // a stage load in between must not lose the question
        n->AddComponent<ConsentWait>()->done = std::move(done);
        engine::Log::Info("ADS|consent asked once the game allows it (not over a race or the intro)");
        return;
    }
    ShowConsent(std::move(done));
}

// Polls until the question is allowed, then removes its own node, so the dialog opens once.
void ConsentWait::Update() {
    if (HouseAds::MayAsk && !HouseAds::MayAsk()) return;
    GetEngine().Destroy(&GetNode());
    HouseAds::ShowConsent(std::move(done));
}

void HouseAds::ShowConsent(std::function<void(std::string)> done) {
    engine::Canvas* canvas = UiKit::NewCanvas("ConsentCanvas", AdCanvasOrder);
    engine::Node* root = &canvas->GetNode();
    UiKit::Img(root, "Backing", {0.5f, 0.5f}, {0, 0}, {4000, 1080}, {0, 0, 0, 0.6f}, nullptr, true);
    UiKit::Img(root, "Dialog", {0.5f, 0.5f}, {0, 0}, {1100, 520}, UiKit::PanelColor, UiKit::Rounded())->type =
        engine::ImageType::Sliced;
    UiKit::Txt(root, "Title", "REKLAMLAR", 56, engine::TextAlign::MiddleCenter, UiKit::Cyan, {0.5f, 0.5f},
               {0, 170}, {1000, 80});
    // Two phrases of the table; the first wraps where a translation runs longer than the Turkish.
    UiKit::Txt(root, "Text", "Oyun, kendi arabalarını ve pistlerini tanıtan kısa reklamlar gösterebilir.\nİzin veriyor musun?",
               34, engine::TextAlign::MiddleCenter, {1, 1, 1, 1}, {0.5f, 0.5f}, {0, 30}, {1000, 170},
               engine::FontStyle::Regular)
        ->horizontalOverflow = engine::HorizontalOverflow::Wrap;
    // Both buttons share this. The answer is stored before done runs, so a CanRequestAds call made
    // from inside done already sees it.
    auto answer = [root, done](int v) {
        engine::Engine& en = engine::Engine::Current();
        en.prefs.SetInt(ConsentKey, v);
        en.prefs.Flush();
        en.Destroy(root);
        engine::Log::Info("ADS|consent {}", v == 1 ? "given" : "refused");
        done("");
    };
    UiKit::Primary(root, "EVET", {0.5f, 0.5f}, {200, -160}, {340, 110}, [answer] { answer(1); });
    UiKit::Btn(root, "HAYIR", {0.5f, 0.5f}, {-200, -160}, {340, 110}, [answer] { answer(0); });
}

// The unit id plays no part, and done runs before Load returns, so the caller must be ready for
// its callback during the call.
void HouseAds::Load(AdFormat format, const std::string&, std::function<void(std::shared_ptr<Ad>, std::string)> done) {
    done(std::make_shared<HouseAd>(format), "");
}

void HouseAdCard::Update() {
    if (closed_) return;
    left -= GetEngine().time.realDelta;
    if (engine::Label* l = countdown.Get()) {
        // Rounded up, so 4.2 s left still reads 5 and 0 appears when the time is spent. The cap at
        // 9 keeps the text to the one digit the buffer is filled with.
        int s = std::max(0, int(std::ceil(left)));
        char buf[4] = {char('0' + std::min(s, 9)), 0};
        if (l->text != buf) l->SetText(buf);
    }
    if (left <= 0) {
        // The reward goes out before Close, so the onClosed handler runs after it and can rely on
        // it.
        rewarded = true;
        if (onReward) onReward();
        Close();
    }
}

// Reached from the X button and from Update; closed_ lets the first call through, so onClosed runs
// once.
void HouseAdCard::Close() {
    if (closed_) return;
    closed_ = true;
    // Taken out of the card before its node is destroyed, and called last, when the handler no
    // longer depends on the card.
    auto closed = std::move(onClosed);
    GetEngine().Destroy(&GetNode());
    if (closed) closed();
}
