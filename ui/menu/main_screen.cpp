// The main menu: the brand, the greeting, the drive card with the quick race over the showcase car,
// the championship card with the season's progress and next race, the four menu cards, the daily
// chest card (chest_card.cpp) and the exit button; and the entry to the menus, which sends a first
// run through the name and how-to screens.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "vehicle/roster.h"
#include "world/stages.h"
#include "world/time_of_day.h"

using engine::Color;
using engine::Vec2;

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kCardDark{0.05f, 0.06f, 0.09f, 0.9f};

// The y given is the distance down from the parent's top edge. It is negated here because
// positions anchored to the top left count upwards: y 190 becomes -190. The sprite is drawn sliced
// so its corners keep their shape at any card size. Raycast is off by default, so plain
// backgrounds do not take taps meant for what lies under them.
engine::Image* Rounded(engine::Node* p, const std::string& name, float x, float y, float w, float h, Color c,
                       bool raycast = false) {
    engine::Image* img = UiKit::Img(p, name, MenuWidgets::TL, {x, -y}, {w, h}, c, UiKit::Rounded(), raycast);
    img->type = engine::ImageType::Sliced;
    return img;
}

// Finds the caption through the child node named "Label" and gives null when the button has no
// such child, so callers have to allow for that.
engine::Label* LabelOf(engine::Button* b) {
    engine::Node* n = b->GetNode().Find("Label");
    return n ? n->GetComponent<engine::Label>() : nullptr;
}

// A button label with extra room at the sides that shrinks to fit.
void Margins(engine::Button* b, float left, float right, int min) {
    engine::Label* l = LabelOf(b);
    if (!l) return;
    // The stretch comes first because the offsets are insets from the parent's edges. The right
    // one is negative to move that edge inwards: a 400 wide button with margins 22 and 12 leaves
    // 366 for the text. Squeeze comes last, when the label has its final width to fit into.
    engine::UiRect* r = l->Rect();
    r->StretchToParent();
    r->SetOffsets({left, 0}, {-right, 0});
    MenuWidgets::Squeeze(l, min);
}

}  // namespace

// The whole card is the button, so its background takes raycasts and is what Tap is given. subText
// is an optional out parameter: pass it when a refresh will rewrite the second line, or null when
// the line stays fixed. The node is named "Card_" plus name, and BuildMain finds the cards again
// by that name.
engine::Button* MenuUI::MainCard(engine::Node* p, const std::string& name, std::string_view title,
                                 std::string_view sub, Vec2 pos, Vec2 size, Color edge, std::function<void()> click,
                                 engine::Label** subText) {
    engine::Image* card = Rounded(p, "Card_" + name, pos.x, pos.y, size.x, size.y, kCardDark, true);
    engine::Node* c = &card->GetNode();
    UiKit::Img(c, "Edge", TL, {0, 0}, {8, size.y}, edge);
    // Title and sub line share the card's height without touching: the title covers 26 to 86, the
    // sub line starts at 92 and, on a 210 high card, is 110 high and ends at 202. Both are 48
    // narrower than the card, 32 on the left and 16 on the right.
    engine::Label* t = UiKit::Txt(c, "Title", title, 44, engine::TextAlign::MiddleLeft, kWhite, TL, {32, -26},
                                  {size.x - 48, 60});
    Squeeze(t, 26);
    engine::Label* s = UiKit::Txt(c, "Sub", sub, 26, engine::TextAlign::UpperLeft, Dim, TL, {32, -92},
                                  {size.x - 48, size.y - 100}, engine::FontStyle::Regular);
    Squeeze(s, 18);
    if (subText) *subText = s;
    return Tap(card, std::move(click));
}

// Builds the static parts once and keeps pointers in main_ to the ones that change. Texts created
// empty here are filled by RefreshMain, which uses those pointers without checking them, so a part
// it rewrites must be created before the first refresh at the end of this method.
engine::Node* MenuUI::BuildMain() {
    engine::Node* p = NewPanel("Main");
    UiKit::Img(p, "Dim", CC, {0, 0}, {4000, 2400}, {0.02f, 0.03f, 0.06f, 0.5f});
    UiKit::Img(p, "BottomShade", {0.5f, 0}, {0, 0}, {4000, 380}, {0, 0, 0, 0.55f}, UiKit::FadeUp());

    // The brand. The build ships no logo picture, so the title lettering stands for it, and the greeting
    // goes below the lettering rather than beside a picture.
    UiKit::Logo(p, "Logo", "KARVELO TUNDA ZORMEK", 66, engine::TextAlign::MiddleLeft, TL, {64, -44}, {1100, 120});
    main_.hello = UiKit::Txt(p, "Hello", "", 26, engine::TextAlign::MiddleLeft, UiKit::Cyan, TL, {70, -146},
                             {900, 36}, engine::FontStyle::Regular);

    // The drive card: see-through in the middle, where the showcase car stands.
    engine::Image* drive = Rounded(p, "Card_Drive", 64, 190, 700, 820, {0.05f, 0.06f, 0.09f, 0.28f});
    engine::Node* d = &drive->GetNode();
    Rounded(d, "Top", 0, 0, 700, 330, {0.05f, 0.06f, 0.09f, 0.82f});
    Rounded(d, "Bottom", 0, 640, 700, 180, {0.05f, 0.06f, 0.09f, 0.88f});
    UiKit::Img(d, "Line", TL, {22, 0}, {656, 4}, UiKit::Accent);
    Label(d, "YARIŞ", 28, UiKit::Accent, 40, 22, 620, 36);
    engine::Label* big = Upright(Label(d, "HEMEN\nSÜR", 104, kWhite, 36, 40, 640, 230,
                                       engine::TextAlign::UpperLeft));
    big->lineSpacing = 0.85f;
    Label(d, "Rastgele pist, hava ve rakiplerle başla.", 26, Dim, 40, 298, 620, 28, engine::TextAlign::MiddleLeft,
          engine::FontStyle::Regular);
    main_.car = Label(d, "", 34, kWhite, 20, 648, 660, 48, engine::TextAlign::MiddleCenter);
    Squeeze(main_.car, 20);
    // The two buttons share one row of the 700 wide card: 36 to 436 for the quick race and 452 to
    // 664 for the modes, which leaves 36 free on both sides.
    engine::Button* quick = UiKit::Primary(d, "HIZLI YARIŞ", TL, {36, -706}, {400, 84}, [this] { StartQuickRace(); }, 40);
    Margins(quick, 22, 12, 14);
    engine::Button* modes = UiKit::Btn(d, "TÜM MODLAR", TL, {452, -706}, {212, 84}, [this] { ShowRaceMenu(); }, 26);
    Margins(modes, 22, 12, 14);

    // The championship card.
    engine::Image* league = Rounded(p, "Card_League", 800, 190, 1056, 360, kCardDark);
    engine::Node* l = &league->GetNode();
    // The mask clips the children to the card's rounded shape, which keeps the square edge strip
    // inside the corners. showMaskGraphic keeps the card's own background drawn as well.
    l->AddComponent<engine::Mask>()->showMaskGraphic = true;
    UiKit::Img(l, "Edge", TL, {0, 0}, {8, 360}, UiKit::Cyan);
    Label(l, "DÜNYA ŞAMPİYONASI", 28, UiKit::Cyan, 36, 26, 640, 36);
    main_.season = Label(l, "", 44, kWhite, 36, 62, 660, 56);
    Squeeze(main_.season, 24);
    main_.rank = Label(l, "", 24, Dim, 36, 114, 660, 32, engine::TextAlign::MiddleLeft, engine::FontStyle::Regular);
    Squeeze(main_.rank, 16);
    // One segment for each race, made for up to 20 and shown by RefreshMain as far as the season
    // needs. At a pitch of 32 and a width of 26 the last one ends at 36 + 608 + 26 = 670, left of
    // the picture at 716.
    for (int i = 0; i < 20; ++i)
        main_.segs[i] = Rounded(l, "Seg" + std::to_string(i), 36 + 32 * float(i), 152, 26, 12, kWhite);
    engine::UiRect* picRect = UiKit::Rect(l, "NextPic", TL, {716, -24}, {300, 190});
    main_.pic = picRect->GetNode().AddComponent<engine::RawImage>();
    main_.pic->color = {0.95f, 0.95f, 0.95f, 1};
    // The picture is decoration and must not catch taps.
    main_.pic->raycastTarget = false;
    main_.nextHead = Label(l, "SIRADAKİ YARIŞ", 22, UiKit::Accent, 36, 184, 460, 30);
    main_.stage = Label(l, "", 40, kWhite, 36, 214, 460, 50);
    Squeeze(main_.stage, 24);
    main_.info = Label(l, "", 24, Dim, 36, 266, 460, 60, engine::TextAlign::UpperLeft, engine::FontStyle::Regular);
    Squeeze(main_.info, 16);
    // This button and the next are laid out for a season under way. RefreshMain hides this one
    // otherwise and lets the other take over its place.
    main_.cont = UiKit::Primary(l, "DEVAM ET", TL, {716, -246}, {300, 84}, [this] { ShowLeague(); }, 38);
    Squeeze(LabelOf(main_.cont), 20);
    main_.fresh = UiKit::Btn(l, "YENİ", TL, {520, -246}, {170, 84}, [this] { ShowLeagueNew(); }, 34);
    Squeeze(LabelOf(main_.fresh), 18);

    MainCard(p, "Career", "KARİYER", "", {800, 570}, {336, 210}, UiKit::Accent, [this] { ShowCareer(); },
             &main_.careerSub);
    MainCard(p, "Garage", "GARAJ", "", {1154, 570}, {336, 210}, UiKit::Cyan, [this] { ShowGarage(); },
             &main_.garageSub);
    MainCard(p, "Scores", "REKORLAR", "Her pistin en hızlı turları", {800, 800}, {336, 210},
             {1, 0.82f, 0.2f, 1}, [this] { ShowScores(); }, nullptr);
    // The settings can be opened from more than one place, so the way back is handed over as a
    // callback.
    MainCard(p, "Settings", "AYARLAR", "Kontrol, ses, grafik ve dil", {1154, 800}, {336, 210},
             {0.7f, 0.72f, 0.8f, 1}, [this] { ShowSettings([this] { ShowMain(); }); }, nullptr);
    // The card's refresh comes back as a function, so the same one can be put on two refresh lists
    // below and run once here.
    std::function<void()> chestRefresh = BuildChestCard(p, {1508, 570}, {348, 438});
    // Looked up by node name and used unchecked: BuildChestCard must have run before, and the name
    // it gives the card must match this one.
    engine::Image* chestCard = p->Find("Card_Chest")->GetComponent<engine::Image>();

    // The game flow may take over leaving through onQuit. The handler is looked up at the press,
    // so it can be set after the menu is built; with none set the engine is asked to quit
    // directly.
    engine::Button* exit = UiKit::Btn(p, "ÇIKIŞ", TR, {-64, -134}, {150, 48}, [this] {
        if (onQuit)
            onQuit();
        else
            GetEngine().RequestQuit(0);
    }, 22);
    exit->GetNode().SetName("Exit");

    for (engine::Image* card : {league, chestCard}) Right(card->Rect());
    // MainCard returns the button rather than the card, so these four are found by the names it
    // gave them.
    for (const char* name : {"Card_Career", "Card_Garage", "Card_Scores", "Card_Settings"})
        if (engine::Node* n = p->Find(name)) Right(engine::UiRect::Of(n));

    // The screen shows both season and garage data, so its refresh joins both lists and a run of
    // either one brings it up to date.
    refreshLeague.push_back([this] { RefreshMain(); });
    refreshGarage.push_back([this] { RefreshMain(); });
    refreshGarage.push_back(chestRefresh);
    // The main menu shows the chest's count too.
    refreshLeague.push_back(chestRefresh);
    RefreshMain();
    chestRefresh();
    return p;
}

// Rewrites every changing part from the profile and the season. The championship card has three
// states: fresh (not over, no race run), running (not over, at least one race run) and over. Each
// state sets the visibility of the buttons and the next race block itself, so nothing is carried
// over from the state before.
void MenuUI::RefreshMain() {
    main_.hello->SetText("HOŞ GELDİN, " + CleanName(Profile::PlayerName()));
    const SeasonView s = readSeason ? readSeason() : SeasonView{};
    // The season's car is named while a season that has one is open. Once the season is over the
    // player's selected car is shown again.
    const bool seasonCar = !s.seasonCar.empty() && !s.over;
    const CarDef& car = seasonCar ? Roster::Get(s.seasonCar) : Roster::Selected();
    main_.car->SetText(std::string(car.name) + (seasonCar ? "  (SEZON ARABASI)" : ""));
    main_.garageSub->SetText(std::string(car.name) + "\nÖzellikler ve boya");
    main_.careerSub->SetText(std::to_string(Profile::Races()) + " yarış  ·  " + std::to_string(Profile::Wins()) +
                             " galibiyet\nSırala, kupalarını gör");

    const bool running = !s.over && s.raceIndex > 0;
    main_.cont->GetNode().SetActive(running);
    // While running, the button covers 520 to 690 beside DEVAM ET at 716. Otherwise DEVAM ET is
    // hidden and this one takes exactly its place, 716 with a width of 300.
    const float freshW = running ? 170 : 300;
    Place(main_.fresh, running ? 520 : 716, 246, freshW, 84);
    // Place leaves the children alone; the hairline and the label follow the new width.
    for (const char* part : {"Line", "Label"})
        if (engine::Node* n = main_.fresh->GetNode().Find(part)) engine::UiRect::Of(n)->sizeDelta.x = freshW;
    if (engine::Label* l = LabelOf(main_.fresh)) l->SetText(running ? "YENİ" : "BAŞLA");

    // raceIndex counts from zero, so 3 of 10 reads "YARIŞ 4 / 10". The minimum stops the number at
    // raceCount if the index has already reached it while the season is not marked over.
    main_.season->SetText("SEZON " + std::to_string(s.season) +
                          (s.over ? std::string("  ·  BİTTİ")
                                  : "  ·  YARIŞ " + std::to_string(std::min(s.raceIndex + 1, s.raceCount)) + " / " +
                                        std::to_string(s.raceCount)));
    main_.rank->SetText(s.raceIndex <= 0 ? std::string("Henüz yarış yok")
                                         : "Genel sıran  " + std::to_string(s.playerRank) + ".");
    // Race 3 of 10 gives segments 0 to 2 in the accent colour, 3 in white, 4 to 9 faint and 10 to
    // 19 hidden. In a finished season no segment is marked as next.
    const int next = std::min(s.raceIndex, s.raceCount - 1);
    for (int i = 0; i < 20; ++i) {
        engine::Image* seg = main_.segs[i];
        seg->GetNode().SetActive(i < s.raceCount);
        seg->color = i < s.raceIndex ? UiKit::Accent : (i == next && !s.over) ? kWhite : Color{1, 1, 1, 0.2f};
    }

    const bool fresh = !s.over && s.raceIndex == 0;
    for (engine::Node* n : {&main_.pic->GetNode(), &main_.nextHead->GetNode(), &main_.stage->GetNode(),
                            &main_.info->GetNode()})
        n->SetActive(!fresh);
    // Cleared first so that a finished season or an unknown stage cannot keep the picture of an
    // earlier refresh.
    main_.pic->texture = nullptr;
    if (fresh) {
        main_.pic->GetNode().SetActive(false);
    } else if (!s.over) {
        static constexpr std::string_view kLevels[] = {"KOLAY", "NORMAL", "ZOR"};
        // For a stage number out of range, stage 0 merely gives the reference something valid to
        // bind to; its name and picture are not used. The difficulty is clamped for the same
        // reason, so 5 reads as ZOR.
        const bool known = s.stage >= 0 && s.stage < Stages::Count;
        const StageDef& def = Stages::At(known ? s.stage : 0);
        main_.pic->texture = known ? Preview(def.id) : nullptr;
        main_.stage->SetText(known ? std::string(def.name) : std::string("-"));
        main_.info->SetText(std::to_string(s.laps) + " tur  ·  " + std::string(TimeOfDay::At(s.timeOfDay).name) +
                            "  ·  " + std::string(kLevels[std::clamp(s.difficulty, 0, 2)]));
    } else {
        main_.stage->SetText("Şampiyona bitti");
        main_.info->SetText("Sıralaman " + std::to_string(s.playerRank) +
                            ". Yeni bir şampiyona başlatabilirsin.");
    }
    // A missing picture leaves the view empty rather than a white block.
    main_.pic->GetNode().SetActive(!fresh && main_.pic->texture != nullptr);
}

// Also the gate for a first run: the name is asked for first, and its callback comes back here to
// go on to the how-to check. The main panel is reached once a name exists and "howto.seen" is no
// longer 0. The refresh runs before Show so the panel never appears with old values.
void MenuUI::ShowMain() {
    if (!Profile::HasName()) {
        ShowName([this] { ShowMain(); });
        return;
    }
    if (GetEngine().prefs.GetInt("howto.seen", 0) == 0) {
        ShowHowTo();
        return;
    }
    RunAll(refreshLeague);
    Show(mainP, "main", true);
}
